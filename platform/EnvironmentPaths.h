#pragma once
// Where an executable finds the files of its own installation. Two layouts:
// the build tree (Settings/, resources/ and etc/vellamora/ beside the
// executable) and an installed prefix (<prefix>/bin/vellamora with its data in
// <prefix>/share/vellamora and the machine-wide values in <prefix>/etc/vellamora).
#include <filesystem>

namespace vellamora {

// The folder holding Settings/ and resources/ for an executable in this folder:
// beside it, else <prefix>/share/vellamora when the executable lies in <prefix>/bin;
// the executable's folder when neither holds them.
std::filesystem::path ProgramFolderFor(const std::filesystem::path& executableFolder);

// The folder of the installer's machine-wide values (registry.xml) that belongs
// to an executable in this folder: <exe folder>/etc/vellamora, else
// <prefix>/etc/vellamora when it lies in <prefix>/bin; /etc/vellamora when
// neither holds the values.
std::filesystem::path MachineConfigFolderFor(const std::filesystem::path& executableFolder);

}  // namespace vellamora
