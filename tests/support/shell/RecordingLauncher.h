#pragma once
// The program launcher of a test: it starts nothing, and keeps what the
// program would have started, the web addresses and the program again with
// the project it was to open.
#include <mutex>
#include <string>
#include <vector>

#include "shell/ProgramLauncher.h"

namespace vellamora::test {

class RecordingLauncher : public ProgramLauncher {
 public:
  RecordingLauncher() { InstallProgramLauncher(this); }
  ~RecordingLauncher() override { InstallProgramLauncher(nullptr); }
  RecordingLauncher(const RecordingLauncher&) = delete;
  RecordingLauncher& operator=(const RecordingLauncher&) = delete;
  bool OpenWebAddress(const std::wstring& address) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(address);
    return true;
  }
  bool StartProgramAgain(const std::wstring& executable, const std::wstring& project) override {
    std::lock_guard lock(mutex_);
    restarted_.push_back(executable);
    projects_.push_back(project);
    return true;
  }
  std::vector<std::wstring> Opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // The executables started again, and the project each was to open (empty for none).
  std::vector<std::wstring> Restarted() const {
    std::lock_guard lock(mutex_);
    return restarted_;
  }
  std::vector<std::wstring> RestartedProjects() const {
    std::lock_guard lock(mutex_);
    return projects_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::wstring> opened_, restarted_, projects_;
};

}  // namespace vellamora::test
