// The filtering job on real files and a real SQLite database: stored
// messages into files from a template, a table file and database rows, then
// moved; a refused row leaves its message untouched and a second run
// handles nothing twice.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

#include "datasource/CDbConnection.h"
#include "support/datasource/OdbcTestSources.h"
#include "foundation/AnsiText.h"
#include "foundation/CLanguageItem.h"
#include "foundation/LangWindow.h"
#include "foundation/LanguageText.h"
#include "foundation/OptionsData.h"
#include "foundation/TextBuffers.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "rules/MailFilterJob.h"
#include "support/rules/MailFilterRules.h"
#include "support/RecordingWindowPort.h"
#include "support/EndsWithin.h"
#include "support/TestHome.h"
#include "transport/CPop3Mail.h"
#include "transport/MailJob.h"

namespace fs = std::filesystem;
using namespace vellamora;
using namespace vellamora::test;

namespace {

class MailFilter : public ::testing::Test {
 protected:
  MailFilter()
      : drivers_(home_.Root() / "odbc", {DebianOdbcDriver("SQLite3")}),
        database_(SqliteSettings(home_.Root() / "mail.sqlite")),
        in_(home_.Root() / "in"),
        out_(home_.Root() / "out"),
        made_(home_.Root() / "made") {
    fs::create_directories(in_);
    fs::create_directories(made_);
    CProjectSettings& settings = *project_.SettingsRecord;
    settings.ReceiveMailFolder = Utf8ToWide(in_.string());
    settings.FilteredMailFolder = Utf8ToWide(out_.string());
  }

  int Run(RecordingWindowPort& window, MailFilterOutcome* outcome = nullptr) {
    auto job = MakeMailJob(MailJob::kReceiveMode, project_, &options_, {}, window);
    return MailFilterWorker(*job, outcome);
  }

  // Rows of orders(subject, sender, amount) and notes(note) through the
  // database rules; notes refuses the note "refused".
  void UseDatabase() {
    DbLink link;
    auto connection = OpenOrFail(link, database_);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE orders (subject TEXT, sender TEXT, amount TEXT)"));
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE notes (note TEXT CHECK (note <> 'refused'))"));
    CloseDbConnection(link, *connection);
    CProjectSettings& settings = *project_.SettingsRecord;
    settings.DbCreate = 1;
    RuleSet& rules = *settings.DatabaseRules;
    rules.connection = database_;
    rules.connection.name = L"orders";
    CRule* subject = Require(AddRule(rules, L"subject", kRuleBetweenTexts), L"Subject:");
    subject->beforetext = L"Subject:";
    subject->aftertext = L"\r\n";
    subject->table = L"orders";
    subject->column = L"subject";
    CRule* sender = AddTitleRule(rules, L"sender", L"Sender");
    sender->table = L"orders";
    sender->column = L"sender";
    CRule* amount = AddTitleRule(rules, L"amount", L"Amount");
    amount->table = L"orders";
    amount->column = L"amount";
    CRule* note = AddTitleRule(rules, L"note", L"Note");
    note->table = L"notes";
    note->column = L"note";
  }

  std::vector<std::vector<std::wstring>> Rows(const std::wstring& table) {
    DbLink link;
    auto connection = OpenOrFail(link, database_);
    if (!connection) return {};
    auto rows = ReadWholeTable(*connection, table);
    CloseDbConnection(link, *connection);
    if (!rows.empty()) rows.erase(rows.begin());  // the column names
    return rows;
  }

  TestHome home_;
  Utf8Locale locale_;
  OdbcDriverConfig drivers_;
  DbConnectionSettings database_;
  fs::path in_, out_, made_;
  CProject project_;
  OptionsData options_;
};

TEST_F(MailFilter, StartNeedsAnOutputAndItsSettings) {
  CProjectSettings& settings = *project_.SettingsRecord;
  EXPECT_EQ(FilteringStartRefusal(settings), kFilteredNoOutputText);
  settings.BuildTable = 1;
  EXPECT_EQ(FilteringStartRefusal(settings), kFilteredNoTableFileText);
  settings.TableBuild->SaveToTableName = L"t.csv";
  EXPECT_EQ(FilteringStartRefusal(settings), 0);
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = L"out*.txt";
  EXPECT_EQ(FilteringStartRefusal(settings), kFilteredNoTemplateText);
  settings.CreateFilesRules->templateText = L"{%#a%}";
  settings.DbCreate = 1;
  EXPECT_EQ(FilteringStartRefusal(settings), kFilteredNoDatabaseText);
  settings.DatabaseRules->connection.database = L"db";
  EXPECT_EQ(FilteringStartRefusal(settings), kFilteredNoDatabaseText);
  AddRule(*settings.DatabaseRules, L"r", kRuleWholeText);
  EXPECT_EQ(FilteringStartRefusal(settings), 0);
}

// The database the dialogs describe is enough; a name alone describes no source.
TEST_F(MailFilter, DatabaseOutputStartsOnTheNamedDatabaseWhateverTheConnectionsName) {
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.DbCreate = 1;
  AddRule(*settings.DatabaseRules, L"r", kRuleWholeText);
  const struct {
    const wchar_t* name;
    const wchar_t* database;
    int refusal;
  } cases[] = {
      {L"", L"orders.sqlite", 0}, {L"orders", L"", kFilteredNoDatabaseText}, {L"", L"", kFilteredNoDatabaseText}};
  for (const auto& c : cases) {
    settings.DatabaseRules->connection.name = c.name;
    settings.DatabaseRules->connection.database = c.database;
    EXPECT_EQ(FilteringStartRefusal(settings), c.refusal) << WideToUtf8(c.name) << " / " << WideToUtf8(c.database);
  }
}

TEST_F(MailFilter, FilesTableAndRowsThenTheMessagesMove) {
  ASSERT_NO_FATAL_FAILURE(UseDatabase());
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.CreateFiles = 1;
  RuleSet& fileRules = *settings.CreateFilesRules;
  fileRules.outputPathPattern = Utf8ToWide((made_ / "order-*.txt").string());
  fileRules.templateText = L"Sender {%#who%}, amount {%#sum%}; again {%#who%}; {%#none%} {%#nope%}";
  AddTitleRule(fileRules, L"who", L"Sender");
  AddTitleRule(fileRules, L"sum", L"Amount");
  CRule* never = AddRule(fileRules, L"none", kRuleWholeText);
  never->usingcompound = 1;  // conditions on, none listed: never matches

  settings.BuildTable = 1;
  const fs::path tableFile = home_.Root() / "orders.csv";
  settings.TableBuild->SaveToTableName = Utf8ToWide(tableFile.string());
  AddTitleRule(*settings.BuildTableRules, L"tsender", L"Sender");
  AddTitleRule(*settings.BuildTableRules, L"tamount", L"Amount");
  AddBuiltTableColumn(settings, L"Кто", L"tsender");
  AddBuiltTableColumn(settings, L"Сумма", L"tamount");

  // The second subject is SQL and path text: it must land as data.
  const std::string hostile = "x'); DROP TABLE orders; -- ../../etc/passwd";
  WriteFileBytes(in_ / "a.txt",
                 Message("anna@example.test", "First", "Subject: First\r\nSender: Анна\r\nAmount: 12\r\n"));
  WriteFileBytes(in_ / "b.txt", Message("bob@example.test", hostile,
                                        "Subject: " + hostile + "\r\nSender: Bob \"B\"; Jr\r\nAmount: 7\r\n"));
  WriteFileBytes(in_ / "c.txt", Message("carl@example.test", "No data", "nothing to see\r\n"));
  WriteFileBytes(in_ / "skip.eml", "not a stored message");

  RecordingWindowPort window;
  MailFilterOutcome outcome;
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.handled, 3);
  EXPECT_EQ(outcome.left, 0);

  EXPECT_EQ(Files(in_), std::vector<fs::path>{"skip.eml"});
  EXPECT_EQ(Files(out_), (std::vector<fs::path>{"a.txt", "b.txt", "c.txt"}));
  const auto rows = window.FilteredRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cells, (std::vector<std::wstring>{L"anna@example.test", L"desk@example.test", L"First",
                                                      L"Mon, 14 Dec 2026 10:00:00 +0000", L"", L"1"}));
  EXPECT_EQ(fs::path(rows[1].filePath), out_ / "b.txt");
  EXPECT_EQ(window.FilterProgressValues().back(), 100);
  EXPECT_EQ(window.FilteringEndCount(), 1);

  // One file per message with a match, named by its number; unmatched fields stay.
  EXPECT_EQ(Files(made_), (std::vector<fs::path>{"order-0.txt", "order-1.txt"}));
  EXPECT_EQ(ReadFileBytes(made_ / "order-0.txt"),
            WideToAnsiText(L"Sender Анна, amount 12; again Анна; {%#none%} {%#nope%}"));

  EXPECT_EQ(Rows(L"orders"), (std::vector<std::vector<std::wstring>>{
                                 {L"First", L"Анна", L"12"},
                                 {Utf8ToWide(hostile), L"Bob \"B\"; Jr", L"7"},
                             }));
  const std::string table = ReadFileBytes(tableFile);
  EXPECT_NE(table.find(WideToAnsiText(L"Кто")), std::string::npos);
  EXPECT_NE(table.find(WideToAnsiText(L"Анна")), std::string::npos);
  EXPECT_NE(table.find("Bob \\\"B\\\"\\; Jr"), std::string::npos) << table;

  // A second run finds nothing left to handle.
  RecordingWindowPort again;
  ASSERT_EQ(Run(again, &outcome), 1);
  EXPECT_EQ(outcome.handled, 0);
  EXPECT_EQ(Rows(L"orders").size(), 2u);
}

// A value is text from the message: a field it names is never filled in
// turn, so a template that names a rule twice and a message whose value holds
// that field twice give the two values and end.
TEST_F(MailFilter, AValueThatNamesItsOwnFieldIsWrittenAsItStands) {
  CProjectSettings& settings = *project_.SettingsRecord;
  RuleSet& fileRules = *settings.CreateFilesRules;
  AddTitleRule(fileRules, L"who", L"Sender");
  AddTitleRule(fileRules, L"sum", L"Amount");
  struct Case {
    const wchar_t* pattern;
    const char* body;
    const wchar_t* filled;
    int replaced;
  };
  const Case cases[] = {
      {L"{%#who%} and {%#who%}", "Sender: {%#who%}{%#who%}\r\n", L"{%#who%}{%#who%} and {%#who%}{%#who%}", 1},
      {L"{%#who%}/{%#sum%}", "Sender: {%#sum%}\r\nAmount: {%#who%}\r\n", L"{%#sum%}/{%#who%}", 2},
      {L"[{%#who%}] {%#none%} {%#who", "Sender: x{%#none%}\r\n", L"[x{%#none%}] {%#none%} {%#who", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.pattern));
    fileRules.templateText = c.pattern;
    const std::string bytes = Message("anna@example.test", "Order", c.body);
    const std::wstring text = Utf8ToWide(bytes);
    std::wstring filled;
    int replaced = -1;
    EndsWithin(std::chrono::seconds(20), [&] {
      CPop3Mail mail;
      char* copy = new char[bytes.size() + 1];
      std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
      mail.SetText(copy, static_cast<std::int32_t>(bytes.size()));
      filled = FillFileTemplate(settings, mail, text, replaced);
    });
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST_F(MailFilter, ARefusedRowLeavesItsMessageWholeAndNothingRunsTwice) {
  ASSERT_NO_FATAL_FAILURE(UseDatabase());
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made_ / "*.txt").string());
  settings.CreateFilesRules->templateText = L"{%#sum%}";
  AddTitleRule(*settings.CreateFilesRules, L"sum", L"Amount");
  // The second message's orders row goes in, its notes row is refused.
  WriteFileBytes(in_ / "1.txt", Message("a@example.test", "one", "Amount: 1\r\nNote: fine\r\n"));
  WriteFileBytes(in_ / "2.txt", Message("b@example.test", "two", "Amount: 2\r\nNote: refused\r\n"));
  WriteFileBytes(in_ / "3.txt", Message("c@example.test", "three", "Amount: 3\r\nNote: fine\r\n"));

  RecordingWindowPort window;
  MailFilterOutcome outcome;
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.handled, 2);
  EXPECT_EQ(outcome.left, 1);
  EXPECT_EQ(Files(in_), std::vector<fs::path>{"2.txt"});
  EXPECT_EQ(Files(out_), (std::vector<fs::path>{"1.txt", "3.txt"}));
  // Of the refused message nothing is kept: its orders row went back with the refused note, no file.
  EXPECT_EQ(Rows(L"orders").size(), 2u);
  EXPECT_EQ(Rows(L"notes").size(), 2u);
  EXPECT_EQ(Files(made_), (std::vector<fs::path>{"0.txt", "2.txt"}));
  const auto boxes = home_.Notifications().Messages();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.find(L"1"), std::wstring::npos);
  // The refusal, met in the group and again when the message went alone, is told once.
  const auto refusals = std::count_if(boxes.begin(), boxes.end(), [](const RecordedMessage& box) {
    return box.text.find(L"CHECK constraint failed") != std::wstring::npos;
  });
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(boxes.size(), 2u);

  RecordingWindowPort again;
  ASSERT_EQ(Run(again, &outcome), 1);
  EXPECT_EQ(outcome.handled, 0);
  EXPECT_EQ(outcome.left, 1);
  EXPECT_EQ(Rows(L"orders").size(), 2u);
  EXPECT_EQ(Rows(L"notes").size(), 2u);
}

TEST_F(MailFilter, ATableThatCannotBeSavedKeepsNoFileOfItsMessages) {
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made_ / "*.txt").string());
  settings.CreateFilesRules->templateText = L"{%#sum%}";
  AddTitleRule(*settings.CreateFilesRules, L"sum", L"Amount");
  settings.BuildTable = 1;
  settings.TableBuild->SaveToTableName = Utf8ToWide((home_.Root() / "missing-folder" / "t.csv").string());
  AddTitleRule(*settings.BuildTableRules, L"tamount", L"Amount");
  AddBuiltTableColumn(settings, L"Sum", L"tamount");
  for (int i = 0; i < 3; ++i)
    WriteFileBytes(in_ / (std::to_string(i) + ".txt"),
                   Message("a@example.test", "n", "Amount: " + std::to_string(i) + "\r\n"));

  RecordingWindowPort window;
  MailFilterOutcome outcome;
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.handled, 0);
  EXPECT_EQ(outcome.left, 3);
  // Every message stays where it was, and none of them left a file behind.
  EXPECT_EQ(Files(in_).size(), 3u);
  EXPECT_TRUE(Files(out_).empty());
  EXPECT_TRUE(Files(made_).empty());
  EXPECT_TRUE(window.FilteredRows().empty());
}

TEST_F(MailFilter, StopEndsTheRunAfterTheGroupItCameInAndLosesNothing) {
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made_ / "*.txt").string());
  settings.CreateFilesRules->templateText = L"{%#sum%}";
  AddTitleRule(*settings.CreateFilesRules, L"sum", L"Amount");
  for (int i = 0; i < 200; ++i)
    WriteFileBytes(in_ / (std::to_string(1000 + i) + ".txt"),
                   Message("a@example.test", "n", "Amount: " + std::to_string(i) + "\r\n"));
  // The user presses Stop while the first message is being handled.
  struct StoppingPort : RecordingWindowPort {
    CProject* project = nullptr;
    void SetFilterProgress(std::int32_t percent) override {
      RecordingWindowPort::SetFilterProgress(percent);
      project->StopRequested.store(1);
    }
  } window;
  window.project = &project_;
  project_.StopRequested.store(1);  // an earlier Stop does not count

  MailFilterOutcome outcome;
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_GT(outcome.handled, 0);
  EXPECT_LT(outcome.handled, 200);
  EXPECT_EQ(outcome.handled + outcome.left, 200);
  EXPECT_EQ(Files(out_).size(), static_cast<std::size_t>(outcome.handled));
  EXPECT_EQ(Files(in_).size(), static_cast<std::size_t>(outcome.left));
  EXPECT_EQ(Files(made_).size(), static_cast<std::size_t>(outcome.handled));
  EXPECT_EQ(window.FilteringEndCount(), 1);
}

TEST_F(MailFilter, AMessageWhoseNameIsTakenMovesBesideIt) {
  fs::create_directories(out_);
  WriteFileBytes(out_ / "m.txt", "older message");
  WriteFileBytes(in_ / "m.txt", Message("a@example.test", "new", "Amount: 5\r\n"));
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.BuildTable = 1;
  settings.TableBuild->SaveToTableName = Utf8ToWide((home_.Root() / "t.csv").string());
  RecordingWindowPort window;
  ASSERT_EQ(Run(window), 1);
  EXPECT_TRUE(Files(in_).empty());
  EXPECT_EQ(ReadFileBytes(out_ / "m.txt"), "older message");
  ASSERT_EQ(window.FilteredRows().size(), 1u);
  EXPECT_EQ(fs::path(window.FilteredRows()[0].filePath), out_ / "m-2.txt");
  EXPECT_NE(ReadFileBytes(out_ / "m-2.txt").find("Amount: 5"), std::string::npos);
}

// The filtering list shows a message as the receiving list does: the sender,
// the subject and the Sender header decoded from encoded words.
TEST_F(MailFilter, TheListShowsTheSenderDecodedAsTheReceivingListDoes) {
  WriteFileBytes(in_ / "m.txt",
                 "Sender: =?utf-8?B?0JHQvtGA0LjRgQ==?= <b@x.ru>\r\n" +
                     Message("=?utf-8?B?0JDQvdC90LA=?= <anna@x.ru>", "=?utf-8?B?0J/RgNC40LLQtdGC?=", "Amount: 5\r\n"));
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.BuildTable = 1;
  settings.TableBuild->SaveToTableName = Utf8ToWide((home_.Root() / "t.csv").string());
  RecordingWindowPort window;
  ASSERT_EQ(Run(window), 1);
  ASSERT_EQ(window.FilteredRows().size(), 1u);
  const std::vector<std::wstring> cells = window.FilteredRows()[0].cells;
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0], L"Анна <anna@x.ru>");
  EXPECT_EQ(cells[2], L"Привет");
  EXPECT_EQ(cells[4], L"Борис <b@x.ru>");
}

// The built table's file follows the project's charset; what that charset
// cannot hold is named to the user, not turned into "?" without a word. A
// charset of two or four bytes a character makes no file of lines: the
// table is then kept in UTF-8.
TEST_F(MailFilter, TheBuiltTableIsWrittenInTheProjectsCharsetAndWhatItCannotHoldIsNamed) {
  const std::wstring value = L"Анна 100 ₽ 日本";
  struct Case {
    const wchar_t* charset;
    std::string file;  // the table file's bytes
    const wchar_t* lost;
  };
  const Case cases[] = {
      {L"utf-8", "\xEF\xBB\xBF\"Who\"\r\n\"" + WideToUtf8(value) + "\"\r\n", nullptr},
      {L"utf-16", "\xEF\xBB\xBF\"Who\"\r\n\"" + WideToUtf8(value) + "\"\r\n", nullptr},
      {L"utf-32BE", "\xEF\xBB\xBF\"Who\"\r\n\"" + WideToUtf8(value) + "\"\r\n", nullptr},
      {L"koi8-r", "\"Who\"\r\n\"\xE1\xCE\xCE\xC1 100 ? ??\"\r\n", L"₽日本"},
      {L"", "\"Who\"\r\n\"\xC0\xED\xED\xE0 100 ? ??\"\r\n", L"₽日本"},
  };
  CLanguageItem english;
  ASSERT_EQ(english.LoadLanguageFile(
                Utf8ToWide((fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / "english.xml").string())),
            1);
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.BuildTable = 1;
  AddTitleRule(*settings.BuildTableRules, L"who", L"Who");
  AddBuiltTableColumn(settings, L"Who", L"who");
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.charset));
    settings.SendEncodeName = c.charset;
    settings.CheckEncodeName = c.charset;
    const fs::path tableFile = home_.Root() / ("t" + std::to_string(run++) + ".csv");
    settings.TableBuild->SaveToTableName = Utf8ToWide(tableFile.string());
    WriteFileBytes(in_ / "m.txt", Message("a@x.ru", "s", "Who: " + WideToUtf8(value) + "\r\n"));
    const std::size_t boxesBefore = home_.Notifications().Count();

    RecordingWindowPort window;
    auto job = MakeMailJob(MailJob::kReceiveMode, project_, &options_, {}, window);
    job->currentLanguage = &english;
    ASSERT_EQ(MailFilterWorker(*job), 1);
    EXPECT_EQ(ReadFileBytes(tableFile), c.file);
    const auto boxes = home_.Notifications().Messages();
    ASSERT_EQ(boxes.size() - boxesBefore, c.lost ? 2u : 1u) << "the end report, after what was lost";
    if (c.lost) {
      const auto& lost = boxes[boxesBefore];
      EXPECT_NE(lost.text.find(Utf8ToWide(tableFile.string())), std::wstring::npos) << WideToUtf8(lost.text);
      EXPECT_NE(lost.text.find(c.lost), std::wstring::npos) << WideToUtf8(lost.text);
      EXPECT_EQ(lost.flags, kBoxOk | kIconWarning);
    }
  }
}

// The files made from the template follow the project's charset as the
// built table does, and what that charset cannot hold is named to the user,
// each character once over all the files, in the interface language; a
// charset of two or four bytes a character gives UTF-8. UTF-8 files go
// without a mark, as text files here do.
TEST_F(MailFilter, TheCreatedFilesAreWrittenInTheProjectsCharsetAndWhatTheyCannotHoldIsNamed) {
  const std::wstring values[] = {L"Анна 100 ₽ 日本", L"Zoë ₽ \U0001F600"};
  const auto file = [&](int codePage, std::size_t message) {
    std::string bytes;
    EXPECT_TRUE(WideToCodePage(L"От: " + values[message] + L"\r\nТема: заказ\r\n", codePage, bytes));
    return bytes;
  };
  struct Case {
    const wchar_t* charset;
    int codePage;  // of the files
    const wchar_t* lost;
    const wchar_t* named;  // the charset the box names
  };
  const Case cases[] = {
      {L"utf-8", 65001, nullptr, nullptr},
      {L"utf-16", 65001, nullptr, nullptr},
      {L"koi8-r", 20866, L"₽日本ë\U0001F600", L"koi8-r"},
      {L"", 1251, L"₽日本ë\U0001F600", L"windows-1251"},
  };
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made_ / "*.txt").string());
  settings.CreateFilesRules->templateText = L"От: {%#who%}\r\nТема: заказ\r\n";
  AddTitleRule(*settings.CreateFilesRules, L"who", L"Who");
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "english" : "russian");
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" /
                                                    (english ? "english.xml" : "russian.xml"))
                                                       .string())),
              1);
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8(c.charset));
      settings.SendEncodeName = c.charset;
      fs::remove_all(made_);
      fs::create_directories(made_);
      WriteFileBytes(in_ / "a.txt", Message("a@x.ru", "s", "Who: " + WideToUtf8(values[0]) + "\r\n"));
      WriteFileBytes(in_ / "b.txt", Message("b@x.ru", "s", "Who: " + WideToUtf8(values[1]) + "\r\n"));
      const std::size_t boxesBefore = home_.Notifications().Count();

      RecordingWindowPort window;
      auto job = MakeMailJob(MailJob::kReceiveMode, project_, &options_, {}, window);
      job->currentLanguage = &language;
      ASSERT_EQ(MailFilterWorker(*job), 1);
      EXPECT_EQ(ReadFileBytes(made_ / "0.txt"), file(c.codePage, 0));
      EXPECT_EQ(ReadFileBytes(made_ / "1.txt"), file(c.codePage, 1));
      const auto boxes = home_.Notifications().Messages();
      ASSERT_EQ(boxes.size() - boxesBefore, c.lost ? 2u : 1u) << "the end report, after what was lost";
      if (!c.lost) continue;
      const auto& lost = boxes[boxesBefore];
      EXPECT_EQ(lost.text, english ? L"The files made from the template (" +
                                         settings.CreateFilesRules->outputPathPattern + L") are written in " + c.named +
                                         L", which cannot hold these characters; they stand as \"?\" in the files: " +
                                         c.lost
                                   : L"Файлы, созданные по шаблону (" + settings.CreateFilesRules->outputPathPattern +
                                         L"), записаны в кодировке " + c.named +
                                         L", в которой нет этих символов; в файлах они заменены на «?»: " + c.lost);
      EXPECT_EQ(lost.flags, kBoxOk | kIconWarning);
    }
  }
}

TEST_F(MailFilter, OldOutputFilesGoOnlyWhenNamedLikeTheJobNamesThem) {
  for (const char* name : {"out-0.txt", "out-12.txt", "out-.txt", "out-x.txt", "keep.txt", "out-3.txt.bak"})
    WriteFileBytes(made_ / name, "x");
  DeleteOldOutputFiles(Utf8ToWide((made_ / "out-*.txt").string()));
  EXPECT_EQ(Files(made_), (std::vector<fs::path>{"keep.txt", "out-.txt", "out-3.txt.bak", "out-x.txt"}));
  // A bare "*" names every file of the folder: nothing is deleted.
  DeleteOldOutputFiles(Utf8ToWide((made_ / "*").string()));
  EXPECT_EQ(Files(made_).size(), 4u);
}

TEST_F(MailFilter, AFolderThatCannotBeMadeTouchesNoMessage) {
  WriteFileBytes(in_ / "m.txt", Message("a@example.test", "s", "b"));
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.FilteredMailFolder = Utf8ToWide((home_.Root() / "missing" / "below").string());
  settings.BuildTable = 1;
  settings.TableBuild->SaveToTableName = L"t.csv";
  RecordingWindowPort window;
  EXPECT_EQ(Run(window), 0);
  EXPECT_EQ(Files(in_), std::vector<fs::path>{"m.txt"});
  EXPECT_EQ(window.FilteringEndCount(), 1);
  const auto boxes = home_.Notifications().Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags & 0xF0, static_cast<unsigned>(kIconError));
}

// A project opened from a file that points outside the program's folders: no
// output, folder or move until the user has confirmed those places.
TEST_F(MailFilter, UnconfirmedPlacesOfAnOpenedProjectKeepTheJobFromStarting) {
  WriteFileBytes(in_ / "m.txt", Message("a@example.test", "s", "Amount: 5\r\n"));
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.BuildTable = 1;
  settings.TableBuild->SaveToTableName = Utf8ToWide((made_ / "t.csv").string());
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made_ / "old-*.txt").string());
  settings.CreateFilesRules->deleteOldFiles = 1;
  WriteFileBytes(made_ / "old-1.txt", "the user's file");
  const fs::path project = home_.Root() / "projects" / "mail.vdx";
  project_.ProjectPath = Utf8ToWide(project.string());
  project_.WritePlaceConsent = PlaceConsent::ForOpenedProject(settings, project_.ProjectPath, {});
  RecordingWindowPort window;
  EXPECT_EQ(Run(window), 0);
  EXPECT_EQ(Files(in_), std::vector<fs::path>{"m.txt"});
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(Files(made_), std::vector<fs::path>{"old-1.txt"});
  EXPECT_EQ(window.FilteringEndCount(), 1);
  EXPECT_TRUE(window.FilteredRows().empty());

  project_.WritePlaceConsent.Confirm(JobWritePlaces(settings, WriteJob::kFilter));
  EXPECT_EQ(Run(window), 1);
  EXPECT_TRUE(Files(in_).empty());
  EXPECT_EQ(Files(out_), std::vector<fs::path>{"m.txt"});
  EXPECT_FALSE(fs::exists(made_ / "old-1.txt"));
}

}  // namespace

namespace {

// The file output writing "{%#sum%}" for the Amount line of each message.
void UseFileOutput(CProjectSettings& settings, const fs::path& pattern) {
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide(pattern.string());
  settings.CreateFilesRules->templateText = L"{%#sum%}";
  AddTitleRule(*settings.CreateFilesRules, L"sum", L"Amount");
}

// The table output saved to the file, its one column filled by the Amount line.
void UseTableOutput(CProjectSettings& settings, const fs::path& file) {
  settings.BuildTable = 1;
  settings.TableBuild->SaveToTableName = Utf8ToWide(file.string());
  AddTitleRule(*settings.BuildTableRules, L"tamount", L"Amount");
  AddBuiltTableColumn(settings, L"Sum", L"tamount");
}

// A folder on another file system than the test's home, or empty when the
// machine has none; removed at the end.
struct OtherFileSystemFolder {
  explicit OtherFileSystemFolder(const fs::path& home) {
    std::error_code error;
    char name[] = "/dev/shm/vellamora-filter-XXXXXX";
    struct stat homeStatus, shmStatus;
    if (::stat(home.c_str(), &homeStatus) == 0 && ::stat("/dev/shm", &shmStatus) == 0 &&
        homeStatus.st_dev != shmStatus.st_dev && ::mkdtemp(name))
      path = name;
  }
  ~OtherFileSystemFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  fs::path path;
};

}  // namespace

// All or nothing on the disk: when a group is refused (here its table cannot
// be saved), the files its messages made go, and a file of an earlier run that
// one of them wrote over gets its content back.
TEST_F(MailFilter, ARefusedGroupLeavesTheOutputFilesAsTheyWere) {
  CProjectSettings& settings = *project_.SettingsRecord;
  UseFileOutput(settings, made_ / "*.txt");
  UseTableOutput(settings, home_.Root() / "missing-folder" / "t.csv");
  WriteFileBytes(made_ / "1.txt", "from an earlier run");
  WriteFileBytes(made_ / "notes.txt", "the user's own");
  for (int i = 0; i < 3; ++i)
    WriteFileBytes(in_ / (std::to_string(i) + ".txt"),
                   Message("a@example.test", "n", "Amount: " + std::to_string(10 + i) + "\r\n"));

  RecordingWindowPort window;
  MailFilterOutcome outcome;
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.left, 3);
  EXPECT_EQ(Files(made_), (std::vector<fs::path>{"1.txt", "notes.txt"}));
  EXPECT_EQ(ReadFileBytes(made_ / "1.txt"), "from an earlier run");
  EXPECT_EQ(ReadFileBytes(made_ / "notes.txt"), "the user's own");
  EXPECT_EQ(Files(in_).size(), 3u);

  // Once the table can be saved, the same messages make their files whole.
  settings.TableBuild->SaveToTableName = Utf8ToWide((home_.Root() / "t.csv").string());
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.handled, 3);
  EXPECT_EQ(Files(made_), (std::vector<fs::path>{"0.txt", "1.txt", "2.txt", "notes.txt"}));
  EXPECT_EQ(ReadFileBytes(made_ / "1.txt"), "11");
}

// A built table that cannot be written (its folder is not there, a folder
// stands at its name) is told once at the end of the run, in the interface
// language, naming the file and why, however many messages there were: each
// of the 16 messages stays where it was, and the end box says so.
TEST_F(MailFilter, ATableThatCannotBeWrittenIsToldOnceNamingTheFileAndWhy) {
  CProjectSettings& settings = *project_.SettingsRecord;
  fs::create_directories(home_.Root() / "a folder.txt");
  const struct {
    fs::path file;
    int reason;
  } cases[] = {
      {home_.Root() / "missing folder" / "t.txt", kFilteredTableNoFolderText},
      {home_.Root() / "missing folder" / "t.xls", kFilteredTableNoFolderText},
      {home_.Root() / "a folder.txt", kFilteredTableNotOpenedText},
  };
  UseTableOutput(settings, cases[0].file);
  constexpr int kMessages = 16;
  for (const char* language : {"russian.xml", "english.xml"}) {
    CLanguageItem texts;
    ASSERT_EQ(texts.LoadLanguageFile(
                  Utf8ToWide((fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / language).string())),
              1);
    LangWindow filtered;
    filtered.LoadWindowTexts(L"filtered", &texts, &texts);
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << language << " " << c.file);
      settings.TableBuild->SaveToTableName = Utf8ToWide(c.file.string());
      for (int i = 0; i < kMessages; ++i)
        WriteFileBytes(in_ / (std::to_string(i) + ".txt"),
                       Message("a@example.test", "n", "Amount: " + std::to_string(i) + "\r\n"));
      const std::size_t before = home_.Notifications().Count();

      RecordingWindowPort window;
      auto job = MakeMailJob(MailJob::kReceiveMode, project_, &options_, {}, window);
      job->currentLanguage = &texts;
      MailFilterOutcome outcome;
      ASSERT_EQ(MailFilterWorker(*job, &outcome), 1);
      EXPECT_EQ(outcome.handled, 0);
      EXPECT_EQ(outcome.left, kMessages);
      EXPECT_EQ(Files(in_).size(), static_cast<std::size_t>(kMessages));
      EXPECT_TRUE(Files(out_).empty());
      const auto boxes = home_.Notifications().Messages();
      ASSERT_EQ(boxes.size() - before, 2u) << "the table once, then the end of the run";
      EXPECT_EQ(boxes[before].text, FillLanguageText(filtered.GetLangText(kFilteredTableNotWrittenText),
                                                     {Utf8ToWide(c.file.string()), filtered.GetLangText(c.reason)}));
      EXPECT_EQ(boxes[before].caption, filtered.GetLangText(kFilteredDoneText));
      EXPECT_EQ(boxes[before].flags, kBoxOk | kIconWarning);
      EXPECT_EQ(boxes[before + 1].text, filtered.GetLangText(kFilteredLeftText) + L" " + std::to_wstring(kMessages));
      for (int n : {kFilteredTableNotWrittenText, c.reason}) EXPECT_NE(filtered.GetLangText(n), L"EMPTY") << n;
      EXPECT_FALSE(fs::exists(c.file.parent_path() / "t.xls"));
    }
  }
}

// Output files take the names the pattern gives, non-Latin letters included,
// as the file system spells names (UTF-8).
TEST_F(MailFilter, OutputFilesAreNamedInUtf8) {
  UseFileOutput(*project_.SettingsRecord, made_ / "заказ-*.txt");
  WriteFileBytes(in_ / "a.txt", Message("a@example.test", "n", "Amount: 5\r\n"));
  RecordingWindowPort window;
  ASSERT_EQ(Run(window), 1);
  EXPECT_EQ(Files(made_), std::vector<fs::path>{fs::path("заказ-0.txt")});
  EXPECT_EQ(ReadFileBytes(made_ / "заказ-0.txt"), "5");
}

// A body that names no charset is read in the project's send charset, and in
// windows-1251 when the project has none; the file made of it is written in
// the same charset.
TEST_F(MailFilter, ABodyWithoutACharsetIsReadInTheProjectsSendCharset) {
  CProjectSettings& settings = *project_.SettingsRecord;
  UseFileOutput(settings, made_ / "*.txt");
  const std::string message = "From: a@example.test\r\nSubject: n\r\n\r\nAmount: \xF6\xC1\xCD\r\n";  // koi8-r
  const struct {
    const wchar_t* sendCharset;
    const wchar_t* value;
  } cases[] = {{L"koi8-r", L"Жам"}, {L"", L"цБН"}};
  // Both read as the value they are, both written back as the bytes they were.
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.sendCharset));
    settings.SendEncodeName = c.sendCharset;
    WriteFileBytes(in_ / "a.txt", message);
    fs::remove_all(out_);
    RecordingWindowPort window;
    ASSERT_EQ(Run(window), 1);
    EXPECT_EQ(ReadFileBytes(made_ / "0.txt"), "\xF6\xC1\xCD") << WideToUtf8(c.value);
  }
}

// With DeleteFilteredMail the messages this run handled leave the source
// folder even when they cannot be moved; a refused message and the receiving
// list's other mail stay, and the receiving list is listed again from the disk.
TEST_F(MailFilter, DeleteFilteredMailTakesOnlyWhatThisRunHandled) {
  ASSERT_NO_FATAL_FAILURE(UseDatabase());
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.DeleteFilteredMail = 1;
  WriteFileBytes(in_ / "1.txt", Message("a@example.test", "one", "Amount: 1\r\nNote: fine\r\n"));
  WriteFileBytes(in_ / "2.txt", Message("b@example.test", "two", "Amount: 2\r\nNote: refused\r\n"));
  WriteFileBytes(in_ / "other.eml", "not a stored message");
  RecordingWindowPort window;
  MailFilterOutcome outcome;
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.handled, 1);
  EXPECT_EQ(outcome.left, 1);
  EXPECT_EQ(Files(in_), (std::vector<fs::path>{"2.txt", "other.eml"}));
  EXPECT_EQ(Files(out_), std::vector<fs::path>{"1.txt"});
  EXPECT_EQ(window.ReceivedRefillCount(), 1);

  // The filtered folder taken by a file: the handled message cannot be moved
  // and is deleted; its rows are in the database once.
  fs::remove_all(out_);
  WriteFileBytes(out_, "a file where the folder should be");
  WriteFileBytes(in_ / "3.txt", Message("c@example.test", "three", "Amount: 3\r\nNote: fine\r\n"));
  RecordingWindowPort again;
  ASSERT_EQ(Run(again, &outcome), 1);
  EXPECT_EQ(outcome.left, 1) << "the refused one";
  EXPECT_EQ(Files(in_), (std::vector<fs::path>{"2.txt", "other.eml"}));
  EXPECT_EQ(Rows(L"orders").size(), 2u);
  EXPECT_EQ(again.ReceivedRefillCount(), 1);
}

// A message that cannot be moved is left: the end box says how many, its
// outputs are not made a second time, and the next run that can move it does.
TEST_F(MailFilter, AMessageThatCannotBeMovedIsLeftAndItsRowsAreNotMadeTwice) {
  ASSERT_NO_FATAL_FAILURE(UseDatabase());
  fs::remove_all(out_);
  WriteFileBytes(out_, "a file where the folder should be");
  WriteFileBytes(in_ / "1.txt", Message("a@example.test", "one", "Amount: 1\r\nNote: fine\r\n"));
  WriteFileBytes(in_ / "2.txt", Message("b@example.test", "two", "Amount: 2\r\nNote: fine\r\n"));
  RecordingWindowPort window;
  MailFilterOutcome outcome;
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.handled, 0);
  EXPECT_EQ(outcome.left, 2);
  // Beside them, the note of the moves still owed.
  EXPECT_EQ(Files(in_), (std::vector<fs::path>{".filtered-not-moved", "1.txt", "2.txt"}));
  EXPECT_TRUE(window.FilteredRows().empty());
  const auto boxes = home_.Notifications().Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags & 0xF0, static_cast<unsigned>(kIconWarning));
  EXPECT_EQ(boxes[0].text.back(), L'2') << WideToUtf8(boxes[0].text);
  EXPECT_EQ(Rows(L"orders").size(), 2u);

  // Still blocked: nothing made again.
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.left, 2);
  EXPECT_EQ(Rows(L"orders").size(), 2u);

  fs::remove(out_);
  RecordingWindowPort again;
  ASSERT_EQ(Run(again, &outcome), 1);
  EXPECT_EQ(outcome.handled, 2);
  EXPECT_EQ(outcome.left, 0);
  EXPECT_TRUE(Files(in_).empty());
  EXPECT_EQ(Files(out_), (std::vector<fs::path>{"1.txt", "2.txt"}));
  EXPECT_EQ(again.FilteredRows().size(), 2u);
  EXPECT_EQ(Rows(L"orders").size(), 2u) << "the moves owed, not the rows again";
}

// The filtered folder on another file system: the messages are copied there,
// flushed, and gone from the source; the run ends with the success box.
TEST_F(MailFilter, MessagesMoveToAFilteredFolderOnAnotherFileSystem) {
  OtherFileSystemFolder other(home_.Root());
  if (other.path.empty()) GTEST_SKIP() << "/dev/shm and the test home are one file system here: no move crosses";
  CProjectSettings& settings = *project_.SettingsRecord;
  settings.FilteredMailFolder = Utf8ToWide((other.path / "filtered").string());
  UseFileOutput(settings, made_ / "*.txt");
  for (int i = 0; i < 3; ++i)
    WriteFileBytes(in_ / (std::to_string(i) + ".txt"),
                   Message("a@example.test", "n", "Amount: " + std::to_string(i) + "\r\n"));
  RecordingWindowPort window;
  MailFilterOutcome outcome;
  ASSERT_EQ(Run(window, &outcome), 1);
  EXPECT_EQ(outcome.handled, 3);
  EXPECT_EQ(outcome.left, 0);
  EXPECT_TRUE(Files(in_).empty());
  EXPECT_EQ(Files(other.path / "filtered"), (std::vector<fs::path>{"0.txt", "1.txt", "2.txt"}));
  EXPECT_NE(ReadFileBytes(other.path / "filtered" / "2.txt").find("Amount: 2"), std::string::npos);
  const auto boxes = home_.Notifications().Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags & 0xF0, static_cast<unsigned>(kIconInformation));
}
