#include "platform/CabinetArchive.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

namespace vellamora::cabinet {
namespace {

namespace fs = std::filesystem;

struct GObjectRelease {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease>;

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() {
    if (error) g_error_free(error);
  }
  std::wstring Text() const { return error ? Utf8ToWide(error->message) : std::wstring(L"unknown error"); }
};

struct GBytesRelease {
  void operator()(GBytes* bytes) const {
    if (bytes) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesRelease>;

// Offsets in the cabinet header.
constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kFilesOffset = 16;
constexpr std::size_t kFolderCountOffset = 26;
constexpr std::size_t kFileCountOffset = 28;
constexpr std::size_t kFlagsOffset = 30;
constexpr std::size_t kSetIdOffset = 32;
constexpr unsigned kFlagPreviousCabinet = 0x0001;
constexpr unsigned kFlagNextCabinet = 0x0002;
constexpr unsigned kFlagReservePresent = 0x0004;
constexpr std::size_t kFolderEntrySize = 8;      // data offset (4), data block count (2), compression (2)
constexpr std::size_t kFileEntrySize = 16;       // size, offset, folder, date, time, attributes; then the name
constexpr std::uint64_t kMaxBlockBytes = 32768;  // the most a data block unpacks to
// Names are at most 256 bytes; more room is left for writers that exceed it.
constexpr std::size_t kMaxNameBytes = 1024;

// The file attribute that marks a name in UTF-8.
constexpr guint32 kAttributeNameIsUtf8 = 0x80;
constexpr guint32 kAttributeArchive = 0x20;
// The attribute that marks the stored time as UTC rather than local time.
constexpr guint32 kAttributeTimeIsUtc = 0x100;

unsigned ReadU16(std::string_view bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
}

std::uint32_t ReadU32(std::string_view bytes, std::size_t offset) {
  return ReadU16(bytes, offset) | static_cast<std::uint32_t>(ReadU16(bytes, offset + 2)) << 16;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// An entry's name in UTF-8. Names without the UTF-8 mark are in the ANSI code
// page of the machine that made the cabinet, nameCodePage; they are
// converted before they are checked, since a multi-byte page can hide a "\"
// inside a character.
std::string NameInUtf8(std::string_view raw, std::uint32_t attributes, std::int32_t nameCodePage) {
  const std::string name(raw);
  if ((attributes & kAttributeNameIsUtf8) != 0 || IsAscii(name)) return name;
  std::wstring wide;
  return CodePageToWide(name, nameCodePage, wide) ? WideToUtf8(wide) : std::string();
}

std::string EntryName(GCabFile* file, std::int32_t nameCodePage) {
  const char* raw = gcab_file_get_name(file);
  return NameInUtf8(raw ? raw : "", gcab_file_get_attributes(file), nameCodePage);
}

// A size as a reader takes it in a message: whole megabytes, rounded up, from one megabyte on.
std::wstring SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
  if (bytes < kMegabyte) return std::to_wstring(bytes) + L" bytes";
  return std::to_wstring((bytes + kMegabyte - 1) / kMegabyte) + L" MB";
}

// The bytes of a cabinet, wherever they are.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // The count bytes at the offset, or false when the source ends before them.
  virtual bool Read(std::uint64_t offset, std::size_t count, std::string& bytes) const = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool Read(std::uint64_t offset, std::size_t count, std::string& bytes) const override {
    if (offset > bytes_.size() || bytes_.size() - offset < count) return false;
    bytes.assign(bytes_.substr(static_cast<std::size_t>(offset), count));
    return true;
  }

 private:
  std::string_view bytes_;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) size_ = static_cast<std::uint64_t>(status.st_size);
  }
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, std::size_t count, std::string& bytes) const override {
    if (offset > size_ || size_ - offset < count) return false;
    bytes.resize(count);
    for (std::size_t done = 0; done < count;) {
      const ssize_t n = ::pread(fd_, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

// Checks from the headers alone what unpacking the cabinet would take. Each
// entry's data must lie inside the data blocks of its folder and no two
// entries may share data (else a small file could declare any amount); no
// entry may be larger than the limit, and the folders together may not have
// to be decompressed further than the total limit, gaps included. Damaged
// headers fail too.
std::optional<PlatformError> CheckDeclaredLayout(const ByteSource& source, std::int32_t nameCodePage,
                                                 const UnpackLimits& limits) {
  const std::wstring damaged = L"The cabinet is damaged: its file entries do not match its data.";
  std::string header;
  if (!source.Read(0, kHeaderSize, header) || header.compare(0, 4, "MSCF") != 0) {
    return PlatformError{L"The file is not a cabinet project file, or it is truncated."};
  }
  const unsigned flags = ReadU16(header, kFlagsOffset);
  if ((flags & (kFlagPreviousCabinet | kFlagNextCabinet)) != 0) {
    return PlatformError{L"The file is one part of a cabinet set; only single cabinets are opened."};
  }
  std::uint64_t at = kHeaderSize;
  std::size_t folderReserve = 0;
  std::string bytes;
  if ((flags & kFlagReservePresent) != 0) {
    if (!source.Read(at, 4, bytes)) return PlatformError{damaged};
    at += 4 + ReadU16(bytes, 0);
    folderReserve = static_cast<unsigned char>(bytes[2]);
  }
  const unsigned folders = ReadU16(header, kFolderCountOffset);
  std::vector<std::uint64_t> room(folders);
  for (unsigned f = 0; f < folders; ++f, at += kFolderEntrySize + folderReserve) {
    if (!source.Read(at, kFolderEntrySize, bytes)) return PlatformError{damaged};
    room[f] = ReadU16(bytes, 4) * kMaxBlockBytes;
  }
  // Per folder, where each entry's data starts and how long it is.
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> spans(folders);
  at = ReadU32(header, kFilesOffset);
  for (unsigned n = ReadU16(header, kFileCountOffset); n > 0; --n) {
    if (!source.Read(at, kFileEntrySize, bytes)) return PlatformError{damaged};
    const std::uint64_t size = ReadU32(bytes, 0);
    const std::uint64_t offset = ReadU32(bytes, 4);
    const unsigned folder = ReadU16(bytes, 8);
    const std::uint32_t attributes = ReadU16(bytes, 14);
    const std::uint64_t nameAt = at + kFileEntrySize;
    std::string name;
    if (nameAt > source.Size() ||
        !source.Read(nameAt, static_cast<std::size_t>(std::min<std::uint64_t>(kMaxNameBytes, source.Size() - nameAt)),
                     name))
      return PlatformError{damaged};
    const std::size_t nameEnd = name.find('\0');
    if (nameEnd == std::string::npos || folder >= folders) return PlatformError{damaged};
    name.resize(nameEnd);
    if (size > limits.entryBytes) {
      return PlatformError{L"The cabinet is refused: its entry \"" +
                           Utf8ToWide(NameInUtf8(name, attributes, nameCodePage)) + L"\" would unpack to " +
                           SizeText(size) + L", more than the " + SizeText(limits.entryBytes) +
                           L" one entry may hold. Nothing was unpacked."};
    }
    if (size > 0) spans[folder].emplace_back(offset, size);
    at = nameAt + nameEnd + 1;
  }
  std::uint64_t total = 0;
  for (unsigned f = 0; f < folders; ++f) {
    std::sort(spans[f].begin(), spans[f].end());
    std::uint64_t end = 0;
    for (const auto& [offset, size] : spans[f]) {
      if (offset < end || offset + size > room[f]) return PlatformError{damaged};
      end = offset + size;
    }
    total += end;
  }
  if (total > limits.totalBytes) {
    return PlatformError{L"The cabinet is refused: it would unpack to " + SizeText(total) + L", more than the " +
                         SizeText(limits.totalBytes) + L" one cabinet may unpack to. Nothing was unpacked."};
  }
  return std::nullopt;
}

constexpr std::size_t kDataHeaderSize = 8;  // checksum (4), packed size (2), unpacked size (2)

// A data block's checksum as cabinet readers compute it: the block's 32-bit
// little-endian words XORed onto the seed, the last one to three bytes taken
// as one more word from its high byte down.
std::uint32_t BlockChecksum(std::string_view bytes, std::uint32_t seed) {
  std::size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) seed ^= ReadU32(bytes, at);
  std::uint32_t last = 0;
  for (; at < bytes.size(); ++at) last = last << 8 | static_cast<unsigned char>(bytes[at]);
  return seed ^ last;
}

// A checksum to put into a data block: where its field lies, and the value.
struct ChecksumFill {
  std::uint64_t offset;
  std::uint32_t checksum;
};

// The data blocks whose checksum field is 0, which the format reads as "no
// checksum" and every other reader takes, with the checksums they would have:
// the cabinet library refuses them. Blocks past a damaged header are left for
// the library to refuse.
std::vector<ChecksumFill> MissingChecksums(const ByteSource& source) {
  std::vector<ChecksumFill> fills;
  std::string header, bytes;
  if (!source.Read(0, kHeaderSize, header)) return fills;
  std::uint64_t at = kHeaderSize;
  std::size_t folderReserve = 0, blockReserve = 0;
  if ((ReadU16(header, kFlagsOffset) & kFlagReservePresent) != 0) {
    if (!source.Read(at, 4, bytes)) return fills;
    at += 4 + ReadU16(bytes, 0);
    folderReserve = static_cast<unsigned char>(bytes[2]);
    blockReserve = static_cast<unsigned char>(bytes[3]);
  }
  for (unsigned f = ReadU16(header, kFolderCountOffset); f > 0; --f, at += kFolderEntrySize + folderReserve) {
    if (!source.Read(at, kFolderEntrySize, bytes)) return fills;
    std::uint64_t block = ReadU32(bytes, 0);
    for (unsigned n = ReadU16(bytes, 4); n > 0; --n) {
      std::string blockHeader, data;
      if (!source.Read(block, kDataHeaderSize, blockHeader)) break;
      const std::uint64_t dataAt = block + kDataHeaderSize + blockReserve;
      const unsigned size = ReadU16(blockHeader, 4);
      if (ReadU32(blockHeader, 0) == 0) {
        if (!source.Read(dataAt, size, data)) break;
        fills.push_back({block, BlockChecksum(std::string_view(blockHeader).substr(4), BlockChecksum(data, 0))});
      }
      block = dataAt + size;
    }
  }
  return fills;
}

void PutU32(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A copy of the cabinet file with the missing checksums filled in, for the
// cabinet library to read; gone from the disk once the stream is closed.
GObjectPtr<GFileInputStream> CopyWithChecksums(const ByteSource& source, const std::vector<ChecksumFill>& fills) {
  // The temporary folder as it is now ($TMPDIR): the library's own answer is kept from its first asking.
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error);
  if (error) return nullptr;
  std::string name = (folder / "vellamora-cabinet-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  bool copied = true;
  constexpr std::size_t kChunk = 1 << 16;
  std::string chunk;
  for (std::uint64_t at = 0; copied && at < source.Size(); at += chunk.size()) {
    copied = source.Read(at, static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, source.Size() - at)), chunk);
    for (const ChecksumFill& fill : fills)
      if (copied && fill.offset >= at && fill.offset + 4 <= at + chunk.size())
        PutU32(chunk.data() + (fill.offset - at), fill.checksum);
    for (std::size_t done = 0; copied && done < chunk.size();) {
      const ssize_t n = ::pwrite(fd, chunk.data() + done, chunk.size() - done, static_cast<off_t>(at + done));
      copied = n > 0;
      done += copied ? static_cast<std::size_t>(n) : 0;
    }
  }
  copied = ::close(fd) == 0 && copied;
  GObjectPtr<GFile> file(g_file_new_for_path(name.c_str()));
  GObjectPtr<GFileInputStream> stream(copied ? g_file_read(file.get(), nullptr, nullptr) : nullptr);
  ::unlink(name.c_str());
  return stream;
}

// A loaded cabinet whose layout and names were checked: nothing unpacked yet.
struct CheckedCabinet {
  GObjectPtr<GCabCabinet> cabinet;
  std::vector<GCabFile*> files;  // owned by the cabinet's folders
  std::vector<EntryInfo> entries;
};

std::optional<PlatformError> LoadChecked(const ByteSource& source, GInputStream* stream, std::int32_t nameCodePage,
                                         const UnpackLimits& limits, CheckedCabinet& checked) {
  if (auto failure = CheckDeclaredLayout(source, nameCodePage, limits)) return failure;
  checked.cabinet.reset(gcab_cabinet_new());
  GErrorHolder failure;
  if (!gcab_cabinet_load(checked.cabinet.get(), stream, nullptr, &failure.error)) {
    return PlatformError{L"The cabinet is damaged: " + failure.Text()};
  }
  GPtrArray* folders = gcab_cabinet_get_folders(checked.cabinet.get());
  for (guint i = 0; folders != nullptr && i < folders->len; ++i) {
    GSList* list = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* item = list; item != nullptr; item = item->next) checked.files.push_back(GCAB_FILE(item->data));
    g_slist_free(list);
  }
  // Every name is checked before anything is unpacked: one bad name refuses the whole file.
  for (GCabFile* file : checked.files) {
    const std::string name = EntryName(file, nameCodePage);
    std::string safe = SafeEntryName(name);
    if (safe.empty()) {
      return PlatformError{L"The cabinet holds an entry that would be unpacked outside its folder: \"" +
                           Utf8ToWide(name) + L"\"; nothing was unpacked."};
    }
    checked.entries.push_back({std::move(safe), gcab_file_get_size(file)});
  }
  return std::nullopt;
}

// Whether the cabinet library unpacks a file. An empty file is made by the
// caller instead: the library sorts a folder's files by their offsets and
// goes back to the folder's start for a file that starts before where it
// stands, dropping its decompressor's state unfreed (the whole LZX window,
// zlib's state). Only an empty file can start there, since the layout check
// lets no two files share data, so leaving empty files to the caller means
// the library never goes back.
gboolean UnpacksFile(GCabFile* file, gpointer) { return gcab_file_get_size(file) > 0; }

// The archive bit, the UTC mark for the time, and the UTF-8 mark for a name outside ASCII.
void MarkEntry(GCabFile* file, const std::string& cabinetName, std::time_t modified) {
  guint32 attributes = kAttributeArchive | kAttributeTimeIsUtc;
  if (!IsAscii(cabinetName)) attributes |= kAttributeNameIsUtf8;
  gcab_file_set_attributes(file, attributes);
  if (GDateTime* time = g_date_time_new_from_unix_utc(static_cast<gint64>(modified))) {
    gcab_file_set_date_time(file, time);
    g_date_time_unref(time);
  }
}

// An empty file at the checked name below the folder, its folders made as needed.
bool MakeEmptyFile(const fs::path& folder, const std::string& name) {
  const fs::path file = folder / name;
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

std::string CabinetName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// libgcab has no setting for the set identifier; no checksum covers the header.
void PutSetIdentifier(char* header) {
  header[kSetIdOffset] = static_cast<char>(kSetIdentifier & 0xFF);
  header[kSetIdOffset + 1] = static_cast<char>(kSetIdentifier >> 8);
}

}  // namespace

std::string SafeEntryName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  if (name.front() == '/' || name.front() == '\\') return {};
  if (name.size() >= 2 && name[1] == ':') return {};  // a drive letter, "C:" or "C:\"
  std::string result;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") {
      if (!result.empty()) result += '/';
      result += part;
    }
    start = end + 1;
  }
  return result;
}

std::optional<PlatformError> BuildCabinet(const std::vector<Entry>& entries, std::string& cabinet) {
  GObjectPtr<GCabCabinet> cab(gcab_cabinet_new());
  GObjectPtr<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
  for (const Entry& entry : entries) {
    const std::string name = CabinetName(entry.name);
    GBytesPtr bytes(g_bytes_new(entry.bytes.data(), entry.bytes.size()));
    GObjectPtr<GCabFile> file(gcab_file_new_with_bytes(name.c_str(), bytes.get()));
    MarkEntry(file.get(), name, entry.modified);
    GErrorHolder failure;
    if (!gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, &failure.error)) {
      return PlatformError{L"Cannot add " + Utf8ToWide(entry.name) + L" to the cabinet: " + failure.Text()};
    }
  }
  GErrorHolder failure;
  if (!gcab_cabinet_add_folder(cab.get(), folder.get(), &failure.error)) {
    return PlatformError{L"Cannot make the cabinet: " + failure.Text()};
  }
  GObjectPtr<GOutputStream> stream(g_memory_output_stream_new_resizable());
  if (!gcab_cabinet_write_simple(cab.get(), stream.get(), nullptr, nullptr, nullptr, &failure.error) ||
      !g_output_stream_close(stream.get(), nullptr, &failure.error)) {
    return PlatformError{L"Cannot write the cabinet: " + failure.Text()};
  }
  GBytesPtr written(g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(stream.get())));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(written.get(), &size));
  cabinet.assign(data ? data : "", size);
  if (cabinet.size() < kHeaderSize) {
    return PlatformError{L"Cannot write the cabinet: it came out empty"};
  }
  PutSetIdentifier(cabinet.data());
  return std::nullopt;
}

std::optional<CabinetWriteFailure> WriteCabinetFile(const std::vector<SourceFile>& files, const fs::path& target) {
  GObjectPtr<GCabCabinet> cab(gcab_cabinet_new());
  GObjectPtr<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
  for (const SourceFile& source : files) {
    const std::string name = CabinetName(source.name);
    GObjectPtr<GFile> path(g_file_new_for_path(source.path.c_str()));
    GObjectPtr<GCabFile> file(gcab_file_new_with_file(name.c_str(), path.get()));
    GErrorHolder failure;
    if (!gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, &failure.error)) {
      return CabinetWriteFailure{CabinetWrite::kNotBuilt,
                                 L"Cannot add " + Utf8ToWide(source.name) + L" to the cabinet: " + failure.Text()};
    }
    MarkEntry(file.get(), name, source.modified);  // after adding, which takes the file's own time
  }
  GErrorHolder failure;
  if (!gcab_cabinet_add_folder(cab.get(), folder.get(), &failure.error)) {
    return CabinetWriteFailure{CabinetWrite::kNotBuilt, L"Cannot make the cabinet: " + failure.Text()};
  }

  std::string temporary = target.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());  // made with mode 0600
  if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temporary.c_str());
    }
    return CabinetWriteFailure{CabinetWrite::kNotWritten, L"Cannot make a file beside " + Utf8ToWide(target.string())};
  }
  bool written = false;
  {
    // libgcab seeks back to write the header last, so the stream must be a
    // seekable one. It is not buffered: libgcab does not write again what a
    // buffer takes only in part.
    GObjectPtr<GFile> file(g_file_new_for_path(temporary.c_str()));
    GObjectPtr<GFileIOStream> io(g_file_open_readwrite(file.get(), nullptr, &failure.error));
    written = io &&
              gcab_cabinet_write_simple(cab.get(), g_io_stream_get_output_stream(G_IO_STREAM(io.get())), nullptr,
                                        nullptr, nullptr, &failure.error) &&
              g_io_stream_close(G_IO_STREAM(io.get()), nullptr, &failure.error);
  }
  // Packed but not put in place is a write failure; not packed, a build failure.
  const CabinetWrite outcome = written ? CabinetWrite::kNotWritten : CabinetWrite::kNotBuilt;
  char header[kHeaderSize];
  written = written && ::pread(fd, header, kHeaderSize, 0) == static_cast<ssize_t>(kHeaderSize);
  if (written) PutSetIdentifier(header);
  written = written && ::pwrite(fd, header + kSetIdOffset, 2, kSetIdOffset) == 2;
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) return std::nullopt;
  ::unlink(temporary.c_str());
  return CabinetWriteFailure{outcome, L"Cannot write the cabinet " + Utf8ToWide(target.string()) +
                                          (failure.error ? L": " + failure.Text() : std::wstring())};
}

std::optional<PlatformError> ParseCabinet(const std::string& cabinet, std::int32_t nameCodePage,
                                          std::vector<Entry>& entries, const UnpackLimits& limits) {
  entries.clear();
  std::string filled;
  const std::vector<ChecksumFill> fills = MissingChecksums(MemorySource(cabinet));
  if (!fills.empty()) {
    filled = cabinet;
    for (const ChecksumFill& fill : fills) PutU32(filled.data() + fill.offset, fill.checksum);
  }
  const std::string& read = fills.empty() ? cabinet : filled;
  GBytesPtr bytes(g_bytes_new(read.data(), read.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  CheckedCabinet checked;
  if (auto refused = LoadChecked(MemorySource(read), stream.get(), nameCodePage, limits, checked)) return refused;
  GErrorHolder failure;
  if (!gcab_cabinet_extract(checked.cabinet.get(), nullptr, UnpacksFile, nullptr, nullptr, nullptr, &failure.error)) {
    return PlatformError{L"The cabinet is damaged or incomplete: " + failure.Text()};
  }
  for (std::size_t i = 0; i < checked.files.size(); ++i) {
    Entry entry;
    entry.name = checked.entries[i].name;
    if (GBytes* content = gcab_file_get_bytes(checked.files[i])) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(content, &size));
      entry.bytes.assign(data ? data : "", size);
    }
    entries.push_back(std::move(entry));
  }
  return std::nullopt;
}

namespace {

// The entries of a checked cabinet that the caller's notice lets through.
struct ExtractChoice {
  const CheckedCabinet* checked;
  const ExtractNotices* notices;
};

gboolean UnpacksChosenFile(GCabFile* file, gpointer data) {
  if (!UnpacksFile(file, nullptr)) return FALSE;
  const auto* choice = static_cast<const ExtractChoice*>(data);
  if (!choice || !choice->notices || !choice->notices->beforeFile) return TRUE;
  const std::vector<GCabFile*>& files = choice->checked->files;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i] == file) return choice->notices->beforeFile(choice->checked->entries[i]) ? TRUE : FALSE;
  return TRUE;
}

}  // namespace

std::optional<PlatformError> ExtractCabinetFile(const fs::path& cabinet, std::int32_t nameCodePage,
                                                const fs::path& folder, const EntryApproval& approve,
                                                const UnpackLimits& limits, const ExtractNotices* notices) {
  // The file is read as it is unpacked; only its headers are ever held whole.
  const int fd = ::open(cabinet.c_str(), O_RDONLY | O_CLOEXEC);
  GObjectPtr<GFile> file(g_file_new_for_path(cabinet.c_str()));
  GObjectPtr<GFileInputStream> stream(fd >= 0 ? g_file_read(file.get(), nullptr, nullptr) : nullptr);
  if (!stream) {
    if (fd >= 0) ::close(fd);
    return PlatformError{L"The file cannot be read."};
  }
  const FileSource source(fd);
  if (const std::vector<ChecksumFill> fills = MissingChecksums(source); !fills.empty()) {
    stream = CopyWithChecksums(source, fills);
    if (!stream) {
      ::close(fd);
      return PlatformError{L"The file cannot be read."};
    }
  }
  CheckedCabinet checked;
  const std::optional<PlatformError> refused =
      LoadChecked(source, G_INPUT_STREAM(stream.get()), nameCodePage, limits, checked);
  ::close(fd);
  if (refused) return refused;
  if (approve) {
    if (std::optional<std::wstring> reason = approve(checked.entries)) return PlatformError{std::move(*reason)};
  }
  if (notices && notices->cabinetInfo) notices->cabinetInfo();
  // Each entry is written under its checked name, never the one in the cabinet.
  for (std::size_t i = 0; i < checked.files.size(); ++i)
    gcab_file_set_extract_name(checked.files[i], checked.entries[i].name.c_str());
  // Empty entries first (see UnpacksFile), so that an entry of the same name with content still wins.
  for (const EntryInfo& entry : checked.entries) {
    if (entry.size > 0) continue;
    if (notices && notices->beforeFile && !notices->beforeFile(entry)) continue;
    if (!MakeEmptyFile(folder, entry.name)) {
      return PlatformError{L"The cabinet cannot be unpacked: " + Utf8ToWide(entry.name) + L" cannot be made."};
    }
  }
  GObjectPtr<GFile> target(g_file_new_for_path(folder.c_str()));
  GErrorHolder failure;
  ExtractChoice choice{&checked, notices};
  if (!gcab_cabinet_extract(checked.cabinet.get(), target.get(), UnpacksChosenFile, nullptr, &choice, nullptr,
                            &failure.error)) {
    return PlatformError{L"The cabinet is damaged or incomplete, or it cannot be unpacked: " + failure.Text()};
  }
  return std::nullopt;
}

}  // namespace vellamora::cabinet
