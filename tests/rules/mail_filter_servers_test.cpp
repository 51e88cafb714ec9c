// The filtering job the whole way with real servers: mail sent through
// Postfix, received from Dovecot by the receive job, filtered into MariaDB
// rows and files; a subject and a body holding SQL and path text land as data.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/datasource/OdbcTestSources.h"
#include "foundation/OptionsData.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "rules/MailFilterJob.h"
#include "support/peers/DbServers.h"
#include "support/Eventually.h"
#include "support/peers/MailServers.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"
#include "transport/StoredMessageIds.h"
#include "support/transport/PostfixMail.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

CRule* AddOrderRule(RuleSet& set, const std::wstring& name) {
  auto* rule = new CRule;
  rule->name = name;
  rule->findaction = kRuleAfterTitle;
  rule->titlename = L"Order";
  rule->titledelim = L":";
  auto* condition = new CompoundRule;
  condition->findtypefield = 3;
  condition->findmailtext = L"Order:";
  rule->conditions->Add(condition);
  rule->usingcompound = 1;
  set.AddRule(rule);
  return rule;
}

// Stores in the folder one message for each order, named by numbers from 1000 on.
void StoreOrders(const fs::path& inbox, const std::vector<std::string>& orders) {
  fs::create_directories(inbox);
  for (std::size_t i = 0; i < orders.size(); ++i)
    WriteFileBytes(inbox / (std::to_string(1000 + i) + ".txt"),
                   "From: a@example.test\r\nSubject: n\r\n\r\nOrder: " + orders[i] + "\r\n");
}

// Runs the filtering job of the project over the messages of inbox, moving them to filtered; its outcome.
MailFilterOutcome FilterStoredMail(CProject& project, const fs::path& inbox, const fs::path& filtered) {
  project.SettingsRecord->ReceiveMailFolder = Utf8ToWide(inbox.string());
  project.SettingsRecord->FilteredMailFolder = Utf8ToWide(filtered.string());
  OptionsData options;
  RecordingWindowPort window;
  auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
  MailFilterOutcome outcome;
  EXPECT_EQ(MailFilterWorker(*job, &outcome), 1);
  return outcome;
}

TEST(MailFilterWithServers, MailFromDovecotIntoMariaDbRowsAndFiles) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode")});
  DbServers databases(home.Root(), "mariadb");
  MailServers servers(home.Root());
  TrustedRoots roots(servers.Value("CA_FILE"));
  databases.AdminSql("mariadb", "CREATE TABLE vellamora_test.orders (number TEXT) CHARACTER SET utf8mb4");

  const std::string hostile = "x'); DROP TABLE orders; -- ../../etc/passwd";
  const std::vector<MailToSend> messages = {
      {"Order one", L"Hello\r\nOrder: 1001\r\nBye", false, false},
      {hostile, L"Order: " + Utf8ToWide(hostile), false, false},
      {"Привет", L"No order here", false, false},
  };
  ASSERT_NO_FATAL_FAILURE(SendThroughPostfix(servers, messages, {}));
  ASSERT_EQ(servers.WaitForMessages(messages.size()).size(), messages.size());

  CProject project;
  project.ProjectPath = Utf8ToWide((home.Root() / "project.vlm").string());
  project.Saved = 1;
  CProjectSettings& settings = *project.SettingsRecord;
  settings.Pop3Server = L"localhost";
  settings.Pop3Port = servers.Port("POP3_PORT");
  settings.Pop3Login = Utf8ToWide(servers.User());
  settings.Pop3Password = Utf8ToWide(servers.Password());
  const fs::path inbox = home.Root() / "inbox", filtered = home.Root() / "filtered", made = home.Root() / "made";
  settings.ReceiveMailFolder = Utf8ToWide(inbox.string());
  settings.FilteredMailFolder = Utf8ToWide(filtered.string());
  OptionsData options;
  {
    RecordingWindowPort window;
    auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
    ASSERT_EQ(ReceiveMailJob(*job), 1);
    ASSERT_EQ(window.ReceivedRows().size(), messages.size());
  }

  settings.DbCreate = 1;
  settings.DatabaseRules->connection = MariaDbSettings(databases);
  settings.DatabaseRules->connection.name = L"orders";
  CRule* number = AddOrderRule(*settings.DatabaseRules, L"number");
  number->table = L"orders";
  number->column = L"number";
  settings.CreateFiles = 1;
  fs::create_directories(made);
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made / "order-*.txt").string());
  settings.CreateFilesRules->templateText = L"Order {%#n%}\r\n";
  AddOrderRule(*settings.CreateFilesRules, L"n");

  RecordingWindowPort window;
  auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
  MailFilterOutcome outcome;
  ASSERT_EQ(MailFilterWorker(*job, &outcome), 1);
  EXPECT_EQ(outcome.handled, 3);
  EXPECT_EQ(outcome.left, 0);
  // Every message moved: only the receive job's record of what it stored stays.
  for (const auto& entry : fs::directory_iterator(inbox))
    EXPECT_EQ(entry.path().filename(), fs::path(kStoredIdsFileName));

  std::set<std::wstring> subjects;
  for (const auto& row : window.FilteredRows()) {
    subjects.insert(row.cells[2]);
    EXPECT_EQ(fs::path(row.filePath).parent_path(), filtered);
  }
  EXPECT_EQ(subjects, (std::set<std::wstring>{L"Order one", Utf8ToWide(hostile), L"Привет"}));
  EXPECT_EQ(databases.AdminSql("mariadb", "SELECT number FROM vellamora_test.orders ORDER BY number"),
            "1001\n" + hostile + "\n");
  std::set<std::string> contents;
  for (const auto& entry : fs::directory_iterator(made)) contents.insert(ReadFileBytes(entry.path()));
  EXPECT_EQ(contents, (std::set<std::string>{"Order 1001\r\n", "Order " + hostile + "\r\n"}));
}

// One connection serves the whole run, however many messages and groups of
// them it takes, and it is closed when the run ends: each row says by which
// connection it came.
TEST(MailFilterWithServers, OneDatabaseConnectionServesTheWholeRun) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode")});
  DbServers databases(home.Root(), "mariadb");
  databases.AdminSql("mariadb", "CREATE TABLE vellamora_test.orders (number TEXT, conn BIGINT) CHARACTER SET utf8mb4");
  databases.AdminSql("mariadb",
                     "CREATE TRIGGER vellamora_test.orders_conn BEFORE INSERT ON vellamora_test.orders "
                     "FOR EACH ROW SET NEW.conn = CONNECTION_ID()");

  CProject project;
  CProjectSettings& settings = *project.SettingsRecord;
  const fs::path inbox = home.Root() / "inbox", filtered = home.Root() / "filtered";
  constexpr int kMessages = 150;  // more than one group
  std::vector<std::string> orders;
  for (int i = 0; i < kMessages; ++i) orders.push_back(std::to_string(i));
  StoreOrders(inbox, orders);
  settings.DbCreate = 1;
  settings.DatabaseRules->connection = MariaDbSettings(databases);
  CRule* number = AddOrderRule(*settings.DatabaseRules, L"number");
  number->table = L"orders";
  number->column = L"number";

  EXPECT_EQ(FilterStoredMail(project, inbox, filtered).handled, kMessages);
  EXPECT_EQ(databases.AdminSql("mariadb", "SELECT COUNT(*) FROM vellamora_test.orders"),
            std::to_string(kMessages) + "\n");
  EXPECT_EQ(databases.AdminSql("mariadb", "SELECT COUNT(DISTINCT conn) FROM vellamora_test.orders"), "1\n");
  const std::string connection = databases.AdminSql("mariadb", "SELECT MIN(conn) FROM vellamora_test.orders");
  EXPECT_TRUE(Eventually([&] {
    return databases.AdminSql("mariadb", "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                             connection.substr(0, connection.find('\n'))) == "0\n";
  })) << "the run's connection is closed";
}

// A database that refuses a group's rows only at its commit (a unique key
// checked then): the files of the group go as for any other refusal, each
// message is tried alone, and only the one whose commit is refused again
// leaves no file and stays to be filtered later.
TEST(MailFilterWithServers, ACommitRefusedAtTheEndOfAGroupKeepsNoFileOfIt) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers databases(home.Root(), "postgres");
  databases.AdminSql("postgres",
                     "SET ROLE vellamora; CREATE TABLE orders (number TEXT, "
                     "CONSTRAINT once UNIQUE (number) DEFERRABLE INITIALLY DEFERRED)");

  CProject project;
  CProjectSettings& settings = *project.SettingsRecord;
  const fs::path inbox = home.Root() / "inbox", filtered = home.Root() / "filtered", made = home.Root() / "made";
  fs::create_directories(made);
  // The second message repeats the first one's order: its row is refused when it is committed.
  StoreOrders(inbox, {"1", "1", "2"});
  WriteFileBytes(made / "notes.txt", "the user's own");
  settings.DbCreate = 1;
  settings.DatabaseRules->connection = PostgresSettings(databases);
  CRule* number = AddOrderRule(*settings.DatabaseRules, L"number");
  number->table = L"orders";
  number->column = L"number";
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made / "order-*.txt").string());
  settings.CreateFilesRules->templateText = L"Order {%#n%}";
  AddOrderRule(*settings.CreateFilesRules, L"n");

  const MailFilterOutcome outcome = FilterStoredMail(project, inbox, filtered);
  EXPECT_EQ(outcome.handled, 2);
  EXPECT_EQ(outcome.left, 1);
  EXPECT_EQ(databases.AdminSql("postgres", "SELECT number FROM orders ORDER BY number"), "1\n2\n");
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(made)) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"notes.txt", "order-0.txt", "order-2.txt"}));
  EXPECT_EQ(ReadFileBytes(made / "order-0.txt"), "Order 1");
  EXPECT_EQ(ReadFileBytes(made / "order-2.txt"), "Order 2");
  EXPECT_TRUE(fs::exists(inbox / "1001.txt"));
  EXPECT_FALSE(fs::exists(inbox / "1000.txt"));
}

// Amounts cut out of mail go into a money column as the numbers they are,
// whatever the server's money conventions: on a PostgreSQL database whose
// money is German (a point groups thousands, so the money text "12.05" is
// 1205) a MONEY column, and a MariaDB DECIMAL column, hold exactly the
// amounts the messages give, and the text column before them the same
// amounts as text.
TEST(MailFilterWithServers, AmountsGoIntoMoneyColumnsAsGivenWhateverTheServersConventions) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc",
                           {DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers databases(home.Root(), "all");
  databases.UseGermanMoney();
  databases.AdminSql("postgres", "SET ROLE vellamora; CREATE TABLE payments (said TEXT, amount MONEY)");
  databases.AdminSql("mariadb", "CREATE TABLE vellamora_test.payments (said TEXT, amount DECIMAL(12,2))");

  const struct {
    const char* name;
    DbConnectionSettings connection;
    const char* server;
    const char* query;
    const char* held;
  } engines[] = {
      {"PostgreSQL money", PostgresSettings(databases), "postgres",
       "SELECT said, CAST(amount AS NUMERIC) FROM payments ORDER BY 2", "-0.5|-0.50\n12.05|12.05\n1234.56|1234.56\n"},
      {"MariaDB DECIMAL", MariaDbSettings(databases), "mariadb",
       "SELECT said, amount FROM vellamora_test.payments ORDER BY 2", "-0.5\t-0.50\n12.05\t12.05\n1234.56\t1234.56\n"},
  };
  for (const auto& engine : engines) {
    SCOPED_TRACE(engine.name);
    CProject project;
    CProjectSettings& settings = *project.SettingsRecord;
    const fs::path inbox = home.Root() / engine.server / "inbox", filtered = home.Root() / engine.server / "filtered";
    StoreOrders(inbox, {"12.05", "1234.56", "-0.5"});
    settings.DbCreate = 1;
    settings.DatabaseRules->connection = engine.connection;
    for (const wchar_t* column : {L"said", L"amount"}) {
      CRule* rule = AddOrderRule(*settings.DatabaseRules, column);
      rule->table = L"payments";
      rule->column = column;
    }
    const MailFilterOutcome outcome = FilterStoredMail(project, inbox, filtered);
    EXPECT_EQ(outcome.handled, 3);
    EXPECT_EQ(outcome.left, 0);
    EXPECT_EQ(databases.AdminSql(engine.server, engine.query), engine.held);
  }
}

}  // namespace
}  // namespace vellamora::test
