#pragma once
// What every fuzz target shares: a private home folder (XDG folders, TMPDIR
// and HOME point into it, so nothing touches the real settings), message
// boxes answered silently, and a clock whose sleeps return at once so a
// "sleep" in a formula cannot stall the run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/Clock.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"

namespace vellamora::fuzz {

class NoWaitClock : public SystemClock {
 public:
  void SleepMilliseconds(std::uint32_t) override {}
};

class FuzzHome {
 public:
  FuzzHome() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/vellamora-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    for (const char* name : {"config", "data", "tmp", "home"}) std::filesystem::create_directories(root_ / name);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    Services services;
    services.notifier = &notifier_;
    services.clock = &clock_;
    InstallServices(services);
  }
  ~FuzzHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FuzzHome(const FuzzHome&) = delete;
  FuzzHome& operator=(const FuzzHome&) = delete;

  const std::filesystem::path& Root() const { return root_; }

  // The bytes as a file of the home (a name inside it, or a whole path); its path.
  std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path file = root_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path root_;
  SilentNotifier notifier_;
  NoWaitClock clock_;
};

// One home for the whole run, made on first use.
inline FuzzHome& Home() {
  static FuzzHome home;
  return home;
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vellamora::fuzz
