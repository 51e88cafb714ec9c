/*
 * Works out where the program's files, settings, user data and temporary files lie. User folders
 * come from environment variables with a fallback under the home folder, while program and machine
 * folders are searched for around the running executable. In the variable lookups an empty value
 * counts as unset. The paths are computed anew on each call, so a changed environment takes effect
 * at once.
 */
#include "platform/EnvironmentPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/Paths.h"

namespace vellamora {
namespace {

// With XDG_DATA_HOME unset and HOME=/home/user, ".local/share" gives /home/user/.local/share. The
// variable's value is used as it stands, without the fallback part.
std::filesystem::path EnvironmentFolder(const char* variable, const char* fallbackUnderHome) {
  const char* value = std::getenv(variable);
  if (value && *value) return value;
  const char* home = std::getenv("HOME");
  std::filesystem::path base = (home && *home) ? home : "/tmp";
  return base / fallbackUnderHome;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// <prefix> when the executable lies in <prefix>/bin; empty otherwise.
std::filesystem::path InstallPrefixOf(const std::filesystem::path& executableFolder) {
  auto folder = executableFolder;
  // A path ending in a slash has an empty last part, so "/opt/app/bin/" is first reduced to
  // "/opt/app/bin", which then gives "/opt/app".
  if (!folder.has_filename()) folder = folder.parent_path();
  if (folder.filename() != "bin") return {};
  return folder.parent_path();
}

// Empty when the link cannot be read; callers test for that and choose their own fallback.
std::filesystem::path ExecutablePathOfProcess() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace

std::filesystem::path Paths::HomeFolder() const {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) return account->pw_dir;
  return "/";
}

// A Settings folder beside the executable wins over an installed one, so a build folder uses its
// own files. When neither exists the executable's folder is returned, unchecked.
std::filesystem::path ProgramFolderFor(const std::filesystem::path& executableFolder) {
  if (Exists(executableFolder / "Settings")) return executableFolder;
  const auto prefix = InstallPrefixOf(executableFolder);
  if (!prefix.empty() && Exists(prefix / "share" / "vellamora" / "Settings")) return prefix / "share" / "vellamora";
  return executableFolder;
}

std::filesystem::path MachineConfigFolderFor(const std::filesystem::path& executableFolder) {
  if (Exists(executableFolder / "etc" / "vellamora" / "registry.xml")) return executableFolder / "etc" / "vellamora";
  const auto prefix = InstallPrefixOf(executableFolder);
  if (!prefix.empty() && Exists(prefix / "etc" / "vellamora" / "registry.xml")) return prefix / "etc" / "vellamora";
  // The last resort is returned whether or not it exists. An executable in /usr/bin looks in
  // /usr/etc/vellamora first and then ends here.
  return "/etc/vellamora";
}

std::filesystem::path ExecutableFolder() {
  const auto exe = ExecutablePathOfProcess();
  if (exe.empty()) {
    std::error_code error;
    return std::filesystem::current_path(error);
  }
  return exe.parent_path();
}

std::filesystem::path EnvironmentPaths::ProgramFolder() const { return ProgramFolderFor(ExecutableFolder()); }

std::filesystem::path EnvironmentPaths::ExecutablePath() const {
  const auto exe = ExecutablePathOfProcess();
  return exe.empty() ? Paths::ExecutablePath() : exe;
}

std::filesystem::path EnvironmentPaths::DataRoot() const {
  auto root = EnvironmentFolder("XDG_DATA_HOME", ".local/share") / "Vellamora";
  std::error_code error;
  // Only a folder made here gets the private mode; one that already exists keeps the permissions
  // it has. Errors are not reported, so the path may name a folder that could not be created.
  if (!std::filesystem::exists(root, error)) {
    std::filesystem::create_directories(root, error);
    // Recipient data and received mail are private to the user.
    ::chmod(root.c_str(), 0700);
  }
  return root;
}

std::filesystem::path EnvironmentPaths::ConfigRoot() const {
  return EnvironmentFolder("XDG_CONFIG_HOME", ".config") / "vellamora";
}

std::filesystem::path EnvironmentPaths::MachineConfigRoot() const {
  const char* value = std::getenv("VELLAMORA_MACHINE_CONFIG");
  // An explicit folder skips the search and is not checked for a registry.xml.
  if (value && *value) return value;
  return MachineConfigFolderFor(ExecutableFolder());
}

std::filesystem::path EnvironmentPaths::TempRoot() const {
  const char* value = std::getenv("TMPDIR");
  if (value && *value) return value;
  return "/tmp";
}

}  // namespace vellamora
