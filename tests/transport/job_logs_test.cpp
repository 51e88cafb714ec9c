// The job log files: what each series holds, one set of files per job, the
// upkeep of the folder, the copies of virtual sending and random names.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/OptionsData.h"
#include "support/TestHome.h"
#include "transport/JobLogUpkeep.h"
#include "transport/JobReport.h"
#include "transport/JobLogs.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

// Nothing here makes the "logs" folder itself: it exists once a test writes a file into it or the
// code under test creates it.
struct LogsHome {
  TestHome home;
  OptionsData options;
  LogsHome() { options.LogsFolder = (home.Root() / "logs").wstring(); }
  fs::path Folder() const { return home.Root() / "logs"; }
  std::string Read(const char* name) const { return ReadFileBytes(Folder() / name); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    // A folder not made yet reads as no names, because directory_iterator would throw on a missing
    // path. The set sorts the names, so comparisons don't depend on the order in which the
    // directory lists them.
    if (fs::exists(Folder()))
      for (const auto& entry : fs::directory_iterator(Folder())) names.insert(entry.path().filename().string());
    return names;
  }
};

JobReport ReportWith(std::vector<std::string> done, std::vector<std::string> failed = {}) {
  JobReport report;
  report.doneList = std::move(done);
  report.failedList = std::move(failed);
  return report;
}

}  // namespace

TEST(JobLogs, EachSeriesHoldsItsListUnderItsOwnHeading) {
  LogsHome logs;
  // 3 March 2026 07:04:05 UTC.
  logs.home.TestClock().SetNow(std::chrono::system_clock::from_time_t(1772521445));

  JobReport sent = ReportWith({"ann@x.ru", "bob@x.ru"});
  WriteJobLogs(true, sent, logs.options);
  // An empty failed list makes no "unsend" file.
  EXPECT_EQ(logs.Names(), (std::set<std::string>{"send1.log"}));
  EXPECT_EQ(logs.Read("send1.log"), "send list: \r\nann@x.ru\r\nbob@x.ru\r\n");

  JobReport failing = ReportWith({"ann@x.ru"}, {Cp1251("Пётр <p@x.ru>")});
  // The last error's text closes the file of failures, after the failed addresses, and its own
  // line break is kept as it stands.
  failing.lastError = L"Server returned error after sending RCPT TO\r\nEMail: p@x.ru";
  WriteJobLogs(true, failing, logs.options);
  EXPECT_EQ(logs.Read("unsend1.log"), "System time: 03.03.2026 07:04:05\r\nerror send list: \r\n" +
                                          Cp1251("Пётр <p@x.ru>") +
                                          "\r\nServer returned error after sending RCPT TO\r\nEMail: p@x.ru\r\n");

  // The receive job's series: all retrieved, only the check file.
  JobReport received = ReportWith({"news@shop.test"});
  WriteJobLogs(false, received, logs.options);
  EXPECT_EQ(logs.Read("check1.log"), "check list: \r\nnews@shop.test\r\n");
  JobReport receiveFailed = ReportWith({}, {""});
  WriteJobLogs(false, receiveFailed, logs.options);
  // One failed entry with no text is still a failure: the file is made and holds the heading and
  // an empty line.
  EXPECT_EQ(logs.Read("uncheck1.log"), "error check list: \r\n\r\n");
  // Each series counts its own numbers. The second send job opens send2.log for its one success
  // but unsend1.log for its failure, that series being new. The failed receive job has nothing
  // done and still gets check2.log.
  EXPECT_EQ(logs.Names(), (std::set<std::string>{"send1.log", "send2.log", "unsend1.log", "check1.log", "check2.log",
                                                 "uncheck1.log"}));
}

TEST(JobLogs, OneJobRewritesItsFilesWhileEachJobGetsTheNextNumbers) {
  LogsHome logs;
  // The same report object has to go into every write of a job, since a fresh report is taken for
  // a new job and gets the next number, as the loop at the end shows.
  JobReport job;
  // The writings of a running job, every few seconds and after each failure.
  for (const char* address : {"a@x.ru", "b@x.ru", "c@x.ru"}) {
    job.doneList.push_back(address);
    WriteJobLogs(true, job, logs.options);
  }
  job.failedList.push_back("d@x.ru");
  WriteJobLogs(true, job, logs.options);
  job.failedList.push_back("e@x.ru");
  WriteJobLogs(true, job, logs.options);
  EXPECT_EQ(logs.Names(), (std::set<std::string>{"send1.log", "unsend1.log"}));
  EXPECT_EQ(logs.Read("send1.log"), "send list: \r\na@x.ru\r\nb@x.ru\r\nc@x.ru\r\n");
  // This test sets no clock time and the file's first line carries the time, so only the entries
  // are looked for.
  EXPECT_NE(logs.Read("unsend1.log").find("d@x.ru\r\ne@x.ru\r\n"), std::string::npos);

  // Two more jobs: files 2 and 3.
  for (int i = 0; i < 2; ++i) {
    // Each report is written twice: if the second write took a new number, the two jobs would
    // leave send2.log to send5.log.
    JobReport next = ReportWith({"z@x.ru"});
    WriteJobLogs(true, next, logs.options);
    WriteJobLogs(true, next, logs.options);
  }
  EXPECT_EQ(logs.Names(), (std::set<std::string>{"send1.log", "send2.log", "send3.log", "unsend1.log"}));
}

TEST(JobLogs, AGapIsFilledAndEndsTheSeriesForTheUpkeep) {
  LogsHome logs;
  // With send2.log missing, the next job takes the first free number, 2, and not the highest plus
  // one, 4.
  WriteFileBytes(logs.Folder() / "send1.log", "one");
  WriteFileBytes(logs.Folder() / "send3.log", "three");
  JobReport job = ReportWith({"a@x.ru"});
  WriteJobLogs(true, job, logs.options);
  EXPECT_EQ(logs.Read("send2.log"), "send list: \r\na@x.ru\r\n");

  // Files 1 and 3 only: the series counts one file, within a limit of one.
  fs::remove(logs.Folder() / "send2.log");
  // A size limit of 0 is no limit, so only the count of one file applies. Counting from 1 stops at
  // the missing number 2, which leaves send3.log neither counted nor removed.
  TrimJobLogs(logs.Folder(), 0, 1);
  EXPECT_EQ(logs.Names(), (std::set<std::string>{"send1.log", "send3.log"}));
}

TEST(JobLogs, TheLogsFolderIsTheOptionElseTheDataFolder) {
  LogsHome logs;
  // This call also makes the folder, so it has to come before the checks of the folder and its
  // permissions.
  EXPECT_EQ(JobLogsFolder(logs.options), logs.Folder());
  EXPECT_TRUE(fs::is_directory(logs.Folder()));
  // Addresses are personal data: a folder made here is the user's alone.
  EXPECT_EQ(fs::status(logs.Folder()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  logs.options.LogsFolder.clear();
  EXPECT_EQ(JobLogsFolder(logs.options), logs.home.TestPaths().DataRoot() / "Logs");
}

TEST(JobLogUpkeepTrim, LimitsHoldAfterwardsAndSeriesStartAtOne) {
  struct Case {
    const char* name;
    std::vector<int> files;  // send, unsend, check, uncheck
    std::size_t fileSize;
    std::int32_t maxMegs;
    std::int32_t maxFiles;
    std::vector<int> left;
  };
  // A count limit is shared in proportion. With 6 and 2 files and a limit of 4, half of each
  // series stays: 3 and 1. For size, three files of 400000 bytes exceed one megabyte and two,
  // 800000 bytes, fit. A single file of 1100000 bytes is already too large, so none stays.
  const Case cases[] = {
      {"limits off", {6, 2, 3, 1}, 10, 0, 0, {6, 2, 3, 1}},
      {"within the count", {2, 1, 1, 0}, 10, 0, 4, {2, 1, 1, 0}},
      {"count shared by each series' part", {6, 2, 0, 0}, 10, 0, 4, {3, 1, 0, 0}},
      {"count over every series", {4, 4, 4, 4}, 10, 0, 8, {2, 2, 2, 2}},
      {"size", {3, 0, 0, 0}, 400000, 1, 0, {2, 0, 0, 0}},
      {"size of files each above the limit", {2, 0, 1, 0}, 1100000, 1, 0, {0, 0, 0, 0}},
      {"both, the count binds", {5, 5, 0, 0}, 10, 1, 2, {1, 1, 0, 0}},
  };
  const char* series[] = {"send", "unsend", "check", "uncheck"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogsHome logs;
    // Each file begins with its original number and is padded with blanks to the wanted size, so
    // its content still tells which file it was after a renaming. The size must be no less than
    // the digits of the number, or the unsigned subtraction would wrap.
    for (int s = 0; s < 4; ++s)
      for (int n = 1; n <= c.files[s]; ++n)
        WriteFileBytes(logs.Folder() / (std::string(series[s]) + std::to_string(n) + ".log"),
                       std::to_string(n) + std::string(c.fileSize - std::to_string(n).size(), ' '));
    TrimJobLogs(logs.Folder(), c.maxMegs, c.maxFiles);
    std::set<std::string> expected;
    for (int s = 0; s < 4; ++s) {
      for (int n = 1; n <= c.left[s]; ++n) {
        const std::string name = std::string(series[s]) + std::to_string(n) + ".log";
        expected.insert(name);
        // The newest files stay, in their order.
        const std::string content = logs.Read(name.c_str());
        // With 6 files of which 3 stay, send1.log must hold 6 - 3 + 1 = 4, and the next two 5 and
        // 6. stoi stops at the padding.
        EXPECT_EQ(std::stoi(content), c.files[s] - c.left[s] + n) << name;
      }
    }
    EXPECT_EQ(logs.Names(), expected);
  }
}

TEST(JobLogUpkeepTrim, RunsOnTheFirstJobAndNotAgainWithinFiveSeconds) {
  LogsHome logs;
  logs.options.MaxLogInFiles = 1;
  // The differing contents show which file survived: "2" in send1.log is the newer file moved down
  // to number 1.
  auto writeTwo = [&] {
    WriteFileBytes(logs.Folder() / "send1.log", "1");
    WriteFileBytes(logs.Folder() / "send2.log", "2");
  };
  JobLogUpkeep upkeep;
  writeTwo();
  EXPECT_TRUE(upkeep.Run(logs.options));
  EXPECT_EQ(logs.Names(), (std::set<std::string>{"send1.log"}));

  writeTwo();
  logs.home.TestClock().Advance(4999);
  EXPECT_FALSE(upkeep.Run(logs.options));
  // A run that is refused leaves both files, although the limit is one.
  EXPECT_EQ(logs.Names().size(), 2u);
  // The clock now stands 9999 past the first run and 5000 past the refused one, so the run is due
  // from whichever of them the interval is counted.
  logs.home.TestClock().Advance(5000);
  EXPECT_TRUE(upkeep.Run(logs.options));
  EXPECT_EQ(logs.Read("send1.log"), "2");
}

TEST(VirtualSendCopies, EachRowHasItsFileInTheAnsiCodePage) {
  TestHome home;
  EXPECT_EQ(SaveSentMessageCopy(3, L"Здравствуйте, Анна"), 1);
  // A second copy for the same row replaces the first, and nothing of the longer text before it
  // remains.
  EXPECT_EQ(SaveSentMessageCopy(3, L"second"), 1);
  EXPECT_EQ(SaveSentMessageCopy(0, L"first"), 1);
  const fs::path folder = home.TestPaths().DataRoot() / "Mail" / "Send";
  EXPECT_EQ(ReadFileBytes(folder / "3.txt"), "second");
  EXPECT_EQ(ReadFileBytes(folder / "0.txt"), "first");
  SaveSentMessageCopy(1, L"Здравствуйте");
  EXPECT_EQ(ReadFileBytes(folder / "1.txt"), Cp1251("Здравствуйте"));
}

TEST(RandomNames, LettersAndDigitsOfTheAskedLengthDifferingEachCall) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    // The caller owns the returned array, which the array form of unique_ptr frees with delete[].
    std::unique_ptr<char[]> name(RandomAlnumName(5));
    const std::string text = name.get();
    ASSERT_EQ(text.size(), 5u);
    for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << text;
    names.insert(text);
  }
  // There are 36^5, about 60 million, names of five characters. Asking for at least 16 different
  // ones in 20 leaves room for chance repeats and still catches a generator that returns the same
  // name.
  EXPECT_GT(names.size(), 15u);
  // Length 0 gives an empty terminated string and not null, which EXPECT_STREQ would tell apart
  // from "".
  std::unique_ptr<char[]> empty(RandomAlnumName(0));
  EXPECT_STREQ(empty.get(), "");
}

}  // namespace vellamora::test
