// The filtering job killed at several points (SIGKILL of a child process
// running it), on real files and a real SQLite database: no message is lost
// or copied, none is moved without its row, and the next run finishes the
// rest so that every message ends handled exactly once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datasource/CDbConnection.h"
#include "support/datasource/OdbcTestSources.h"
#include "foundation/Files.h"
#include "foundation/OptionsData.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "rules/MailFilterJob.h"
#include "support/rules/MailFilterRules.h"
#include "support/ChildProcess.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/MailJob.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

// Ends its process at once when the chosen call comes.
class KillingPort : public RecordingWindowPort {
 public:
  std::function<bool()> killAtProgress = [] { return false; };
  int killAtRow = 0;  // 1: when the first moved message is shown; 0: never

  void SetFilterProgress(std::int32_t percent) override {
    if (killAtProgress()) ::raise(SIGKILL);
    RecordingWindowPort::SetFilterProgress(percent);
  }
  void AppendFilteredMailRow(const std::vector<std::wstring>& cells, const std::wstring& filePath) override {
    if (++rows_ == killAtRow) ::raise(SIGKILL);
    RecordingWindowPort::AppendFilteredMailRow(cells, filePath);
  }

 private:
  int rows_ = 0;
};

// More messages than one unit of work takes, so that a run has several.
constexpr int kMessages = 70;

// A folder of stored messages, each with an amount that a database rule
// makes a row of, in a home of its own.
struct FilterWorld {
  FilterWorld()
      : drivers_(home_.Root() / "odbc", {DebianOdbcDriver("SQLite3")}),
        database_(SqliteSettings(home_.Root() / "mail.sqlite")),
        in_(home_.Root() / "in"),
        out_(home_.Root() / "out") {
    fs::create_directories(in_);
    DbLink link;
    auto connection = OpenOrFail(link, database_);
    EXPECT_NE(connection, nullptr);
    if (!connection) return;
    EXPECT_TRUE(connection->Execute(L"CREATE TABLE orders (amount TEXT)"));
    CloseDbConnection(link, *connection);
    CProjectSettings& settings = *project_.SettingsRecord;
    settings.ReceiveMailFolder = Utf8ToWide(in_.string());
    settings.FilteredMailFolder = Utf8ToWide(out_.string());
    settings.DbCreate = 1;
    settings.DatabaseRules->connection = database_;
    settings.DatabaseRules->connection.name = L"orders";
    CRule* amount = AddTitleRule(*settings.DatabaseRules, L"amount", L"Amount");
    amount->table = L"orders";
    amount->column = L"amount";
    for (int i = 0; i < kMessages; ++i) WriteFileBytes(in_ / FilterWorld::Name(i), FilterWorld::Text(i));
  }

  static std::string Name(int i) { return "m" + std::to_string(100 + i) + ".txt"; }
  static std::string Text(int i) {
    return Message("a@example.test", "order", "Amount: " + std::to_string(1000 + i) + "\r\n");
  }

  int Run(RecordingWindowPort& window) {
    auto job = MakeMailJob(MailJob::kReceiveMode, project_, &options_, {}, window);
    return MailFilterWorker(*job, nullptr);
  }

  // Rows of orders by amount.
  std::map<std::wstring, int> Rows() {
    std::map<std::wstring, int> rows;
    DbLink link;
    auto connection = OpenOrFail(link, database_);
    if (!connection) return rows;
    auto table = ReadWholeTable(*connection, L"orders");
    CloseDbConnection(link, *connection);
    for (std::size_t r = 1; r < table.size(); ++r) ++rows[table[r].at(0)];
    return rows;
  }

  TestHome home_;
  OdbcDriverConfig drivers_;
  DbConnectionSettings database_;
  fs::path in_, out_;
  CProject project_;
  OptionsData options_;
};

TEST(MailFilterKilled, EveryMessageIsUntouchedOrHandledAndTheNextRunFinishesTheRest) {
  Utf8Locale locale;
  struct Case {
    const char* name;
    int killAtProgressCall;  // the message (from 1) whose start ends the run; 0: none
    int killAtRow;
  };
  const Case cases[] = {
      {"before the first message", 1, 0},
      {"inside the first unit of work", 3, 0},
      {"after the first message of a unit was moved", 0, 1},
      {"in the middle of the moves", 0, 30},
      {"at the start of the second unit", 65, 0},
      {"after the first moves of the second unit", 0, 66},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto world = std::make_unique<FilterWorld>();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KillingPort window;
      int calls = 0;
      window.killAtProgress = [&] { return ++calls == c.killAtProgressCall; };
      window.killAtRow = c.killAtRow;
      world->Run(window);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_TRUE(WaitFor(child, 60000, &status));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    // Right after the kill: every message is in one place, whole, and one
    // that has left the source has its row.
    auto rows = world->Rows();
    for (int i = 0; i < kMessages; ++i) {
      SCOPED_TRACE(FilterWorld::Name(i));
      const bool waiting = fs::exists(world->in_ / FilterWorld::Name(i));
      const bool moved = fs::exists(world->out_ / FilterWorld::Name(i));
      ASSERT_NE(waiting, moved);
      EXPECT_EQ(ReadFileBytes((moved ? world->out_ : world->in_) / FilterWorld::Name(i)), FilterWorld::Text(i));
      if (moved) {
        EXPECT_EQ(rows[std::to_wstring(1000 + i)], 1);
      }
    }

    // The next run leaves every message handled once.
    RecordingWindowPort window;
    ASSERT_EQ(world->Run(window), 1);
    rows = world->Rows();
    for (int i = 0; i < kMessages; ++i) {
      SCOPED_TRACE(FilterWorld::Name(i));
      EXPECT_FALSE(fs::exists(world->in_ / FilterWorld::Name(i)));
      EXPECT_TRUE(fs::exists(world->out_ / FilterWorld::Name(i)));
      EXPECT_EQ(rows[std::to_wstring(1000 + i)], 1);
    }
    EXPECT_EQ(Files(world->out_).size(), static_cast<std::size_t>(kMessages));
  }
}

}  // namespace
}  // namespace vellamora::test
