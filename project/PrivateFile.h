#pragma once
// Whole-file replacement for files only their owner may read, and the safe
// reading of the side files a project file names.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/CabinetArchive.h"

namespace vellamora {

// The most one side file may hold: what one file of a cabinet project may.
inline constexpr std::uint64_t kMaxSideFileBytes = cabinet::kProjectUnpackLimits.entryBytes;

// Writes the bytes into a new file beside the target (mode 0600 from its
// creation) and renames it over the target, so the old content stays whole
// when writing fails and a link planted at the target is replaced, not
// followed. False when the file could not be written.
bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes);

// A side-file name from a project file: a plain name of a file in the
// project's folder, never a path that could lead out of it.
bool IsPlainFileName(std::wstring_view name);

enum class SideFileRead { kMissing, kRead, kRefused };
struct SideFileContent {
  SideFileRead read = SideFileRead::kMissing;
  std::string bytes;     // the whole file, when read
  std::wstring refusal;  // why it was refused, in the user's words
};
// Reads a side file whole. A link (even to a file; unless links are to be
// followed), a folder or another kind of file, or one larger than maxBytes is
// refused, with the reason; so is a file that cannot be read. A file that is
// not there is kMissing.
SideFileContent ReadSideFile(const std::filesystem::path& path, std::uint64_t maxBytes, bool followLinks = false);

}  // namespace vellamora
