#pragma once
// A private home for one test: its own temporary folder with the XDG folders
// and TMPDIR pointed into it, a settings store on files there, a recording
// notifier, the program's own failure boxes shown through it, and a clock
// the test moves. Nothing touches the real home folder.
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Services.h"
#include "platform/RegistryStore.h"

namespace vellamora::test {

struct RecordedMessage {
  std::wstring text;
  std::wstring caption;
  unsigned flags = 0;
};

// Records every message box and answers from a queue, then with a default.
class RecordingNotifier : public Notifier {
 public:
  int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
  void QueueAnswer(int answer);
  void SetDefaultAnswer(int answer);
  std::vector<RecordedMessage> Messages() const;
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedMessage> messages_;
  std::deque<int> answers_;
  int defaultAnswer_ = kAnswerOk;
};

class ManualClock : public Clock {
 public:
  std::uint64_t SteadyMilliseconds() const override;
  std::chrono::system_clock::time_point Now() const override;
  void SleepMilliseconds(std::uint32_t milliseconds) override;
  void Advance(std::uint64_t milliseconds);
  void SetNow(std::chrono::system_clock::time_point now);

 private:
  mutable std::mutex mutex_;
  std::uint64_t steady_ = 1000;
  std::chrono::system_clock::time_point now_ =
      std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);
};

class FixedPaths : public Paths {
 public:
  explicit FixedPaths(const std::filesystem::path& root);
  std::filesystem::path ProgramFolder() const override;
  std::filesystem::path DataRoot() const override;
  std::filesystem::path ConfigRoot() const override;
  std::filesystem::path MachineConfigRoot() const override;
  std::filesystem::path TempRoot() const override;
  std::filesystem::path program;
  std::filesystem::path root;
};

class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  RecordingNotifier& Notifications() { return notifier_; }
  RegistryStore& Registry() { return *registry_; }
  ManualClock& TestClock() { return clock_; }
  FixedPaths& TestPaths() { return paths_; }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::string>> savedEnvironment_;
  RecordingNotifier notifier_;
  ManualClock clock_;
  FixedPaths paths_;
  std::unique_ptr<RegistryStore> registry_;
};

// Writes bytes to a file, making its folder; for fixtures made by tests.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFileBytes(const std::filesystem::path& path);
// The bytes of a text file in UTF-16 with its byte-order mark, as a
// spreadsheet's "Unicode text" is saved (little-endian), or big-endian.
std::string Utf16FileBytes(const std::wstring& text, bool bigEndian = false);
// The same in UTF-32, each character one unit of four bytes.
std::string Utf32FileBytes(const std::wstring& text, bool bigEndian = false);
// The bytes of a text in a code page, for a page or text file a test makes;
// the test fails when the code page lacks one of its characters.
std::string CodePageFileBytes(const std::wstring& text, int codePage);
// A path as the program's wide texts hold it (its bytes read as UTF-8).
std::wstring WidePath(const std::filesystem::path& path);

}  // namespace vellamora::test
