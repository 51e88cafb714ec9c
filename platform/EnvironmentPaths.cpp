#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/Paths.h"

namespace vellamora {
namespace {

std::filesystem::path EnvironmentFolder(const char* variable, const char* fallbackUnderHome) {
  const char* value = std::getenv(variable);
  if (value && *value) return value;
  const char* home = std::getenv("HOME");
  std::filesystem::path base = (home && *home) ? home : "/tmp";
  return base / fallbackUnderHome;
}

}  // namespace

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error);
  return exe.parent_path();
}

std::filesystem::path EnvironmentPaths::ProgramFolder() const { return ExecutableFolder(); }

std::filesystem::path EnvironmentPaths::DataRoot() const {
  auto root = EnvironmentFolder("XDG_DATA_HOME", ".local/share") / "Vellamora";
  std::error_code error;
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
  if (value && *value) return value;
  return "/etc/vellamora";
}

std::filesystem::path EnvironmentPaths::TempRoot() const {
  const char* value = std::getenv("TMPDIR");
  if (value && *value) return value;
  return "/tmp";
}

}  // namespace vellamora
