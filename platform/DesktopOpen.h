#pragma once
// Opens a file with the program the desktop associates with it, through the
// desktop's opener (xdg-open), the file given as one argument and no shell
// in between. It does not wait for the opener.
#include <filesystem>

namespace vellamora {

// False when the opener could not be started.
bool OpenWithDesktop(const std::filesystem::path& file);

}  // namespace vellamora
