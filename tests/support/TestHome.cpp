/*
 * Gives a test its own surroundings: a fresh temporary folder, environment variables pointed into
 * it, and a notifier, settings store, paths and clock installed as the program's services. The
 * services are members of the home, so a test queues answers, moves time and reads recorded
 * messages on the same objects it installed. Destruction takes the services out, restores the
 * environment and then removes the folder. The functions at the end write and read fixture files
 * and build their bytes in several encodings.
 */
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "datasource/ui/DataSourceFailureBoxes.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"
#include "shell/CoreServices.h"

namespace vellamora::test {

// The box is recorded before its answer is picked. Each queued answer serves one box, oldest
// first: with 2 and 7 queued, the third box gets the default.
int RecordingNotifier::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  std::lock_guard lock(mutex_);
  messages_.push_back({text, caption, flags});
  if (!answers_.empty()) {
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  return defaultAnswer_;
}

void RecordingNotifier::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void RecordingNotifier::SetDefaultAnswer(int answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = answer;
}

std::vector<RecordedMessage> RecordingNotifier::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

size_t RecordingNotifier::Count() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

std::uint64_t ManualClock::SteadyMilliseconds() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

std::chrono::system_clock::time_point ManualClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

// Sleeping moves the clock and returns at once, so a wait through this clock costs the test no
// real time.
void ManualClock::SleepMilliseconds(std::uint32_t milliseconds) { Advance(milliseconds); }

// Both times move by the same amount under one lock; SetNow moves the wall time alone and leaves
// the steady time as it was.
void ManualClock::Advance(std::uint64_t milliseconds) {
  std::lock_guard lock(mutex_);
  steady_ += milliseconds;
  now_ += std::chrono::milliseconds(milliseconds);
}

void ManualClock::SetNow(std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

FixedPaths::FixedPaths(const std::filesystem::path& rootFolder)
    : program(std::filesystem::path(VELLAMORA_BINARY_DIR)), root(rootFolder) {}
std::filesystem::path FixedPaths::ProgramFolder() const { return program; }
std::filesystem::path FixedPaths::DataRoot() const { return root / "data" / "Vellamora"; }
std::filesystem::path FixedPaths::ConfigRoot() const { return root / "config" / "vellamora"; }
std::filesystem::path FixedPaths::MachineConfigRoot() const { return root / "etc" / "vellamora"; }
std::filesystem::path FixedPaths::TempRoot() const { return root / "tmp"; }

namespace {

std::filesystem::path MakeTemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp writes the chosen name over the six X's in this string, so the string must be writable
  // and holds the finished path afterwards.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vellamora-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

}  // namespace

// root_ is declared before paths_, so the folder exists when paths_ takes its name. TMPDIR is read
// for it before the variable is changed below.
TestHome::TestHome() : root_(MakeTemporaryFolder()), paths_(root_) {
  for (const char* folder : {"data", "config", "etc", "tmp", "home"})
    std::filesystem::create_directories(root_ / folder);
  const std::pair<const char*, std::filesystem::path> environment[] = {
      {"XDG_DATA_HOME", root_ / "data"},
      {"XDG_CONFIG_HOME", root_ / "config"},
      {"VELLAMORA_MACHINE_CONFIG", root_ / "etc" / "vellamora"},
      {"TMPDIR", root_ / "tmp"},
      {"HOME", root_ / "home"},
  };
  for (const auto& [name, value] : environment) {
    const char* old = std::getenv(name);
    // The one-byte mark stands for a variable that was not set, which keeps it apart from one set
    // to an empty text.
    savedEnvironment_.emplace_back(name, old ? old : std::string("\x01"));
    ::setenv(name, value.c_str(), 1);
  }
  registry_ = std::make_unique<RegistryStore>(
      std::map<Hive, std::filesystem::path>{{Hive::CurrentUser, paths_.ConfigRoot() / "registry.xml"},
                                            {Hive::LocalMachine, paths_.MachineConfigRoot() / "registry.xml"}});
  InstallCoreServices();
  // The program's own boxes for the core's failures, shown through the recording notifier.
  InstallFailureBoxes();
  InstallServices({&notifier_, registry_.get(), &paths_, &clock_});
}

TestHome::~TestHome() {
  // The installed services point at members of this object, so they are taken out before the
  // members go.
  InstallServices({});
  for (const auto& [name, value] : savedEnvironment_) {
    if (value == "\x01")
      ::unsetenv(name.c_str());
    else
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::error_code error;
  // The error code keeps a file system error from throwing out of the destructor.
  if (!std::getenv("VELLAMORA_KEEP_TEST_FILES")) std::filesystem::remove_all(root_, error);
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Utf16FileBytes(const std::wstring& text, bool bigEndian) {
  std::string bytes;
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  unit(0xFEFF);
  for (const wchar_t c : text) {
    const auto code = static_cast<char32_t>(c);
    if (code < 0x10000) {
      unit(code);
    } else {
      // A character above 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
      // upper bits give 0xD83D and whose lower ten give 0xDE00.
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

std::string Utf32FileBytes(const std::wstring& text, bool bigEndian) {
  std::string bytes;
  const auto unit = [&](char32_t u) {
    // For 0xFEFF the little-endian shifts 0, 8, 16, 24 give FF FE 00 00, and the big-endian ones
    // give 00 00 FE FF.
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>(u >> (8 * (bigEndian ? 3 - k : k)));
  };
  unit(0xFEFF);
  for (const wchar_t c : text) unit(static_cast<char32_t>(c));
  return bytes;
}

std::string CodePageFileBytes(const std::wstring& text, int codePage) {
  std::string bytes;
  std::vector<std::size_t> missing;
  EXPECT_TRUE(CharactersNotInCodePage(text, codePage, missing) && missing.empty()) << codePage;
  EXPECT_TRUE(WideToCodePage(text, codePage, bytes)) << codePage;
  return bytes;
}

std::wstring WidePath(const std::filesystem::path& path) { return Utf8ToWide(path.string()); }

}  // namespace vellamora::test
