#pragma once
// Cabinet files (MS-CAB) over libgcab: one cabinet, never a set.
//
// Writing always uses MSZIP: libgcab has no LZX compressor. Every cabinet
// reader takes MSZIP, so the files stay readable everywhere; reading takes
// stored, MSZIP and LZX folders alike.
//
// Entry names are relative paths with "/" between folders here and "\" inside
// the cabinet. A cabinet from elsewhere is refused as a whole when any of its
// names is absolute, has a drive letter, or climbs out with "..", and when its
// headers declare more than the unpack limits allow: a file of a few
// megabytes can declare gigabytes of zeros.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformError.h"

namespace vellamora::cabinet {

struct Entry {
  std::string name;          // UTF-8, "/" between folders
  std::string bytes;         // the file's content
  std::time_t modified = 0;  // stored in UTC when writing; not read back
};

// The set identifier written into every cabinet this program makes.
inline constexpr std::uint16_t kSetIdentifier = 12345;

// What one cabinet may unpack to, checked from its headers before anything is
// unpacked. totalBytes bounds everything the folders must be decompressed to
// (the entries and any gap the headers leave between them), entryBytes one entry.
struct UnpackLimits {
  std::uint64_t totalBytes;
  std::uint64_t entryBytes;
};

// The limits for project files. The largest side file of a real project is
// its recipient table (several million rows fit in 256 MB, and the program
// holds a table in memory as wide text, several times its file size); the
// pictures of an HTML message stay far below what mail servers accept. 1 GB
// in all leaves room for the table, its copy in buildtable.lst and the
// pictures, and is half of what one cabinet folder can hold, so every project
// this program saves also opens.
inline constexpr UnpackLimits kProjectUnpackLimits{std::uint64_t{1} << 30, std::uint64_t{256} << 20};

// One entry of a checked cabinet, before it is unpacked.
struct EntryInfo {
  std::string name;  // made safe: UTF-8, "/" between folders
  std::uint64_t size = 0;
};

// The entries as one cabinet, made in memory; the failure, when it cannot be made.
std::optional<PlatformError> BuildCabinet(const std::vector<Entry>& entries, std::string& cabinet);

// One file to pack: its name in the cabinet and where it lies on disk.
struct SourceFile {
  std::string name;  // UTF-8, "/" between folders
  std::filesystem::path path;
  std::time_t modified = 0;
};
enum class CabinetWrite {
  kNotBuilt,    // a file could not be packed, or the cabinet library failed
  kNotWritten,  // the file could not be made or put in place at the target
};
struct CabinetWriteFailure {
  CabinetWrite kind = CabinetWrite::kNotBuilt;
  std::wstring message;
};
// Packs the files into the cabinet file, reading each while the cabinet is
// written, so no file is held whole in memory. The cabinet is made beside the
// target (mode 0600) and takes its place only when it is complete: on failure
// the earlier file stays as it was, and the failure says why.
std::optional<CabinetWriteFailure> WriteCabinetFile(const std::vector<SourceFile>& files,
                                                    const std::filesystem::path& target);

// Every entry of the cabinet, with its name made safe; the failure when it is
// refused (not a cabinet, part of a set, damaged or truncated data, a name
// that leads out of the folder it is extracted into, more than the limits).
// Names stored without the UTF-8 mark are read in nameCodePage, the ANSI code
// page of the maker. Everything is held in memory: for small cabinets.
std::optional<PlatformError> ParseCabinet(const std::string& cabinet, std::int32_t nameCodePage,
                                          std::vector<Entry>& entries,
                                          const UnpackLimits& limits = kProjectUnpackLimits);

// Called with the checked entries before anything is unpacked; a reason
// refuses the cabinet, nothing lets it be unpacked.
using EntryApproval = std::function<std::optional<std::wstring>(const std::vector<EntryInfo>& entries)>;
// Unpacks the cabinet file into the folder, which must exist (and should be
// new and private: files are made in it as the cabinet names them). The whole
// cabinet is checked first, as ParseCabinet does; each entry is then written
// as it is decompressed, so memory stays small whatever the sizes. The
// failure when refused or not unpacked; an unpack that fails half-way leaves
// what it wrote for the caller to remove.
// What the unpacking tells its caller as it goes: once about the cabinet
// after it has been checked, then before each entry is written; an entry
// for which beforeFile answers false is left out.
struct ExtractNotices {
  std::function<void()> cabinetInfo;
  std::function<bool(const EntryInfo& entry)> beforeFile;
};
std::optional<PlatformError> ExtractCabinetFile(const std::filesystem::path& cabinet, std::int32_t nameCodePage,
                                                const std::filesystem::path& folder, const EntryApproval& approve,
                                                const UnpackLimits& limits = kProjectUnpackLimits,
                                                const ExtractNotices* notices = nullptr);

// The entry name from a cabinet as a relative path with "/", or empty when it
// is not one that may be extracted: empty, absolute, with a drive letter or a
// NUL, or with a ".." part. "." parts and doubled separators are dropped.
std::string SafeEntryName(std::string_view name);

}  // namespace vellamora::cabinet
