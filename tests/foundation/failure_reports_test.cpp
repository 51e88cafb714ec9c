// The helpers whose result is fixed hand what failed to the interface's
// reporter and show no box of their own; the boxes the user sees are the
// reporter's (the other tests of these helpers see them through the home's
// notifier).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/CLanguageItem.h"
#include "foundation/CXRegistry.h"
#include "foundation/FailureReports.h"
#include "foundation/Files.h"
#include "platform/RegistryStore.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// One line per failure handed over: what kind of failure, and its text.
class RecordingReporter : public FailureReporter {
 public:
  // The kind is kept as its enum number in the first string, so one list can hold all three sorts
  // of failure and still be compared as plain text.
  void ReportFileFailure(const FileFailure& failure) override {
    Add(L"file " + std::to_wstring(static_cast<int>(failure.kind)), failure.text);
  }
  void ReportSettingsFailure(const SettingsFailure& failure) override { Add(L"settings", failure.text); }
  void ReportLanguageFileFailure(const LanguageFileFailure& failure) override {
    Add(L"language " + std::to_wstring(static_cast<int>(failure.kind)), failure.text);
  }
  // Gives a copy made under the lock, so a test can look through it while no lock is held.
  std::vector<std::pair<std::wstring, std::wstring>> Reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

 private:
  void Add(const std::wstring& kind, const std::wstring& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.emplace_back(kind, text);
  }
  // Mutable because the const Reports has to lock it too.
  mutable std::mutex mutex_;
  std::vector<std::pair<std::wstring, std::wstring>> reports_;
};

// Builds the same string as ReportFileFailure does, so an expected kind and a recorded one compare
// equal; the two must change together.
std::wstring FileKind(FileFailure::Kind kind) { return L"file " + std::to_wstring(static_cast<int>(kind)); }
std::wstring LanguageKind(LanguageFileFailure::Kind kind) {
  return L"language " + std::to_wstring(static_cast<int>(kind));
}

// One way to make a helper fail, with the report it must cause. The home is handed in at run time
// because every case gets a fresh one, and some texts contain its paths.
struct Case {
  const char* name;
  // Runs the helper in the home; true when it gave its failure result.
  std::function<bool(TestHome&)> fail;
  std::wstring kind;
  // The text, or its start when startOnly.
  std::function<std::wstring(TestHome&)> text;
  bool startOnly = false;
};

std::string NarrowPath(const fs::path& path) { return path.string(); }
using vellamora::test::WidePath;

// Built on the first call and shared by both tests, so the same failures run with and without a
// reporter.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a missing file read",
       [](TestHome& home) { return !ReadWholeFile(NarrowPath(home.Root() / "absent.txt").c_str()); },
       FileKind(FileFailure::Kind::kNotFound), [](TestHome&) { return std::wstring(L"File not found"); }},
      {"a folder read as a file",
       [](TestHome& home) {
         // 7 is a marker: when the path cannot be opened as a file, the helper must leave the
         // caller's size alone.
         std::uint32_t size = 7;
         return !ReadWholeFileW(WidePath(home.Root()).c_str(), &size) && size == 7;
       },
       FileKind(FileFailure::Kind::kNotOpened),
       [](TestHome&) { return std::wstring(L"File not opened: invalid handle"); }},
      {"a write into a missing folder",
       [](TestHome& home) { return WriteWholeFile(NarrowPath(home.Root() / "no" / "f.txt").c_str(), "x", 1) == 0; },
       FileKind(FileFailure::Kind::kNotOpened),
       [](TestHome&) { return std::wstring(L"File not opened: invalid handle"); }},
      {"a missing language file",
       [](TestHome& home) {
         CLanguageItem item;
         return item.LoadLanguageFile(WidePath(home.Root() / "absent.xml")) == 0;
       },
       LanguageKind(LanguageFileFailure::Kind::kNotFound),
       [](TestHome& home) { return L"File not found: " + WidePath(home.Root() / "absent.xml"); }},
      {"a language file that is not XML",
       [](TestHome& home) {
         // The root element is never closed, so the file is found and read but fails in the
         // parser. The report goes on with an error code, so only its start is compared.
         WriteFileBytes(home.Root() / "broken.xml", "<?xml version=\"1.0\"?>\n<language>\n");
         CLanguageItem item;
         return item.LoadLanguageFile(WidePath(home.Root() / "broken.xml")) == 0;
       },
       LanguageKind(LanguageFileFailure::Kind::kNotXml),
       [](TestHome&) { return std::wstring(L"Vellamora: XML parser error\r\nError code: "); }, true},
  };
  return cases;
}

}  // namespace

TEST(FailureReports, EachHelperHandsItsFailureToTheReporterAndShowsNoBoxItself) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    TestHome home;
    RecordingReporter reporter;
    // The reporter is a local that the helpers reach through a plain pointer. It is taken out
    // again before the checks, because a failing ASSERT leaves the test at once and destroys it.
    InstallFailureReporter(&reporter);
    EXPECT_TRUE(c.fail(home));
    InstallFailureReporter(nullptr);
    const auto reports = reporter.Reports();
    // Exactly one report: none would lose the failure, two would tell the user twice.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, c.kind);
    const std::wstring text = c.text(home);
    if (c.startOnly)
      EXPECT_EQ(reports[0].second.rfind(text, 0), 0u) << WideToUtf8(reports[0].second);
    else
      EXPECT_EQ(reports[0].second, text);
    EXPECT_EQ(home.Notifications().Count(), 0u);
  }
}

// The failure result must not depend on a reporter being there: the same cases run with none, and
// the helpers may not fall back to a box.
TEST(FailureReports, WithoutAReporterTheHelpersFailTheSameAndTellNobody) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    TestHome home;
    InstallFailureReporter(nullptr);
    EXPECT_TRUE(c.fail(home));
    EXPECT_EQ(home.Notifications().Count(), 0u);
  }
}

TEST(FailureReports, ASettingsValueNotWrittenIsHandedOverWithItsReason) {
  TestHome home;
  // A file where the settings folder should be: nothing can be written there.
  WriteFileBytes(home.Root() / "blocked", "not a folder");
  // The store's file would lie below "blocked", which is a regular file, so the folder it needs
  // can't be made.
  RegistryStore store({{Hive::CurrentUser, home.Root() / "blocked" / "registry.xml"}});
  // Swaps in the blocked store but keeps the home's notifier, so the count at the end still sees a
  // box if one is shown.
  InstallServices({&home.Notifications(), &store, &home.TestPaths(), &home.TestClock()});
  RecordingReporter reporter;
  InstallFailureReporter(&reporter);
  CXRegistry registry;
  registry.WriteString(HKEY_CURRENT_USER, "Software\\Vellamora\\Options", "LanguageFile", "english.xml");
  InstallFailureReporter(nullptr);
  const auto reports = reporter.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, L"settings");
  // The reason's wording is not fixed here, only that there is one.
  EXPECT_FALSE(reports[0].second.empty());
  EXPECT_EQ(home.Notifications().Count(), 0u);
}
