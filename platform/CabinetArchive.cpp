#include "platform/CabinetArchive.h"

#include <gio/gio.h>
#include <libgcab.h>

#include <memory>

#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

namespace vellamora::cabinet {
namespace {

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
constexpr std::size_t kFlagsOffset = 30;
constexpr std::size_t kSetIdOffset = 32;
constexpr unsigned kFlagPreviousCabinet = 0x0001;
constexpr unsigned kFlagNextCabinet = 0x0002;

// The file attribute that marks a name in UTF-8.
constexpr guint32 kAttributeNameIsUtf8 = 0x80;
constexpr guint32 kAttributeArchive = 0x20;
// The attribute that marks the stored time as UTC rather than local time.
constexpr guint32 kAttributeTimeIsUtc = 0x100;

unsigned ReadU16(const std::string& bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
}

std::uint32_t ReadU32(const std::string& bytes, std::size_t offset) {
  return ReadU16(bytes, offset) | static_cast<std::uint32_t>(ReadU16(bytes, offset + 2)) << 16;
}

// More header offsets: where the file entries start, how many folders and files there are.
constexpr std::size_t kFilesOffset = 16;
constexpr std::size_t kFolderCountOffset = 26;
constexpr std::size_t kFileCountOffset = 28;
constexpr unsigned kFlagReservePresent = 0x0004;
constexpr std::size_t kFolderEntrySize = 8;  // data offset (4), data block count (2), compression (2)
constexpr std::size_t kFileEntrySize = 16;   // size, offset, folder, date, time, attributes; then the name
constexpr std::uint64_t kMaxBlockBytes = 32768;  // the most a data block unpacks to

// Whether the sizes the file entries declare fit in the data blocks of their
// folders. Entries may point at the same data: a small file could then make
// the unpacking in memory ask for any amount. Damaged headers fail too.
bool DeclaredSizesFit(const std::string& cabinet, std::wstring& error) {
  error = L"The cabinet is damaged: its file entries do not match its data.";
  std::size_t at = kHeaderSize;
  std::size_t folderReserve = 0;
  if ((ReadU16(cabinet, kFlagsOffset) & kFlagReservePresent) != 0) {
    if (cabinet.size() < at + 4) return false;
    at += 4 + ReadU16(cabinet, at);
    folderReserve = static_cast<unsigned char>(cabinet[kHeaderSize + 2]);
  }
  const unsigned folders = ReadU16(cabinet, kFolderCountOffset);
  std::vector<std::uint64_t> room(folders), claimed(folders);
  for (unsigned f = 0; f < folders; ++f, at += kFolderEntrySize + folderReserve) {
    if (cabinet.size() < at + kFolderEntrySize) return false;
    room[f] = ReadU16(cabinet, at + 4) * kMaxBlockBytes;
  }
  at = ReadU32(cabinet, kFilesOffset);
  for (unsigned n = ReadU16(cabinet, kFileCountOffset); n > 0; --n) {
    if (at > cabinet.size() || cabinet.size() - at < kFileEntrySize) return false;
    const unsigned folder = ReadU16(cabinet, at + 8);
    if (folder >= folders) return false;
    claimed[folder] += ReadU32(cabinet, at);
    if (claimed[folder] > room[folder]) return false;
    const std::size_t nameEnd = cabinet.find('\0', at + kFileEntrySize);
    if (nameEnd == std::string::npos) return false;
    at = nameEnd + 1;
  }
  error.clear();
  return true;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The entry's name in UTF-8. Names without the UTF-8 mark are in the ANSI code
// page of the machine that made the cabinet, taken to be ours; they are
// converted before they are checked, since a multi-byte page can hide a "\"
// inside a character.
std::string EntryName(GCabFile* file, std::int32_t nameCodePage) {
  const char* raw = gcab_file_get_name(file);
  std::string name = raw ? raw : "";
  if ((gcab_file_get_attributes(file) & kAttributeNameIsUtf8) != 0 || IsAscii(name)) return name;
  std::wstring wide;
  return CodePageToWide(name, nameCodePage, wide) ? WideToUtf8(wide) : std::string();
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

bool BuildCabinet(const std::vector<Entry>& entries, std::string& cabinet, std::wstring& error) {
  GObjectPtr<GCabCabinet> cab(gcab_cabinet_new());
  GObjectPtr<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
  for (const Entry& entry : entries) {
    std::string name = entry.name;
    for (char& c : name)
      if (c == '/') c = '\\';
    GBytesPtr bytes(g_bytes_new(entry.bytes.data(), entry.bytes.size()));
    GObjectPtr<GCabFile> file(gcab_file_new_with_bytes(name.c_str(), bytes.get()));
    guint32 attributes = kAttributeArchive | kAttributeTimeIsUtc;
    if (!IsAscii(name)) attributes |= kAttributeNameIsUtf8;
    gcab_file_set_attributes(file.get(), attributes);
    GDateTime* time = g_date_time_new_from_unix_utc(static_cast<gint64>(entry.modified));
    if (time) {
      gcab_file_set_date_time(file.get(), time);
      g_date_time_unref(time);
    }
    GErrorHolder failure;
    if (!gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, &failure.error)) {
      error = L"Cannot add " + Utf8ToWide(entry.name) + L" to the cabinet: " + failure.Text();
      return false;
    }
  }
  GErrorHolder failure;
  if (!gcab_cabinet_add_folder(cab.get(), folder.get(), &failure.error)) {
    error = L"Cannot make the cabinet: " + failure.Text();
    return false;
  }
  GObjectPtr<GOutputStream> stream(g_memory_output_stream_new_resizable());
  if (!gcab_cabinet_write_simple(cab.get(), stream.get(), nullptr, nullptr, nullptr, &failure.error) ||
      !g_output_stream_close(stream.get(), nullptr, &failure.error)) {
    error = L"Cannot write the cabinet: " + failure.Text();
    return false;
  }
  GBytesPtr written(g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(stream.get())));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(written.get(), &size));
  cabinet.assign(data ? data : "", size);
  if (cabinet.size() < kHeaderSize) {
    error = L"Cannot write the cabinet: it came out empty";
    return false;
  }
  // libgcab has no setting for the set identifier; no checksum covers the header.
  cabinet[kSetIdOffset] = static_cast<char>(kSetIdentifier & 0xFF);
  cabinet[kSetIdOffset + 1] = static_cast<char>(kSetIdentifier >> 8);
  return true;
}

bool ParseCabinet(const std::string& cabinet, std::int32_t nameCodePage, std::vector<Entry>& entries,
                  std::wstring& error) {
  entries.clear();
  if (cabinet.size() < kHeaderSize || cabinet.compare(0, 4, "MSCF") != 0) {
    error = L"The file is not a cabinet project file, or it is truncated.";
    return false;
  }
  if ((ReadU16(cabinet, kFlagsOffset) & (kFlagPreviousCabinet | kFlagNextCabinet)) != 0) {
    error = L"The file is one part of a cabinet set; only single cabinets are opened.";
    return false;
  }
  if (!DeclaredSizesFit(cabinet, error)) return false;
  GBytesPtr bytes(g_bytes_new(cabinet.data(), cabinet.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<GCabCabinet> cab(gcab_cabinet_new());
  GErrorHolder failure;
  if (!gcab_cabinet_load(cab.get(), stream.get(), nullptr, &failure.error)) {
    error = L"The cabinet is damaged: " + failure.Text();
    return false;
  }
  // Every name is checked before anything is unpacked: one bad name refuses the whole file.
  GPtrArray* folders = gcab_cabinet_get_folders(cab.get());
  std::vector<GCabFile*> files;
  for (guint i = 0; folders != nullptr && i < folders->len; ++i) {
    GSList* list = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* item = list; item != nullptr; item = item->next) files.push_back(GCAB_FILE(item->data));
    g_slist_free(list);
  }
  for (GCabFile* file : files) {
    const std::string name = EntryName(file, nameCodePage);
    if (SafeEntryName(name).empty()) {
      error = L"The cabinet holds an entry that would be unpacked outside its folder: \"" + Utf8ToWide(name) +
              L"\"; nothing was unpacked.";
      return false;
    }
  }
  // Unpacked into memory only: the files are written by the caller, inside its own folder.
  if (!gcab_cabinet_extract(cab.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &failure.error)) {
    error = L"The cabinet is damaged or incomplete: " + failure.Text();
    return false;
  }
  for (GCabFile* file : files) {
    Entry entry;
    entry.name = SafeEntryName(EntryName(file, nameCodePage));
    if (GBytes* content = gcab_file_get_bytes(file)) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(content, &size));
      entry.bytes.assign(data ? data : "", size);
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace vellamora::cabinet
