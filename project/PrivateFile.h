#pragma once
// Whole-file replacement for files only their owner may read.
#include <filesystem>
#include <string_view>

namespace vellamora {

// Writes the bytes into a new file beside the target (mode 0600 from its
// creation) and renames it over the target, so the old content stays whole
// when writing fails and a link planted at the target is replaced, not
// followed. False when the file could not be written.
bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vellamora
