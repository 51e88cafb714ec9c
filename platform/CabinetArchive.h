#pragma once
// Cabinet files (MS-CAB) in memory, over libgcab: one cabinet, never a set.
//
// Writing always uses MSZIP: libgcab has no LZX compressor. Every cabinet
// reader takes MSZIP, so the files stay readable everywhere; reading takes
// stored, MSZIP and LZX folders alike.
//
// Entry names are relative paths with "/" between folders here and "\" inside
// the cabinet. A cabinet from elsewhere is refused as a whole when any of its
// names is absolute, has a drive letter, or climbs out with "..".
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace vellamora::cabinet {

struct Entry {
  std::string name;   // UTF-8, "/" between folders
  std::string bytes;  // the file's content
  std::time_t modified = 0;  // stored in UTC when writing; not read back
};

// The set identifier written into every cabinet this program makes.
inline constexpr std::uint16_t kSetIdentifier = 12345;

// The entries as one cabinet, made in memory; false with the reason in error.
bool BuildCabinet(const std::vector<Entry>& entries, std::string& cabinet, std::wstring& error);
// Every entry of the cabinet, with its name made safe; false with the reason
// in error (not a cabinet, part of a set, damaged or truncated data, a name
// that leads out of the folder it is extracted into). Names stored without
// the UTF-8 mark are read in nameCodePage, the ANSI code page of the maker.
bool ParseCabinet(const std::string& cabinet, std::int32_t nameCodePage, std::vector<Entry>& entries,
                  std::wstring& error);

// The entry name from a cabinet as a relative path with "/", or empty when it
// is not one that may be extracted: empty, absolute, with a drive letter or a
// NUL, or with a ".." part. "." parts and doubled separators are dropped.
std::string SafeEntryName(std::string_view name);

}  // namespace vellamora::cabinet
