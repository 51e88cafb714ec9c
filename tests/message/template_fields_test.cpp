#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formula/CCurrencyRates.h"
#include "formula/FormulaValue.h"
#include "formula/FormulaVariableTable.h"
#include "foundation/TextBuffers.h"
#include "message/TemplateFields.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "support/peers/HttpPeer.h"
#include "support/LocalTime.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"
#include "transport/MailJob.h"

using namespace vellamora;
using vellamora::test::HttpPeer;
using vellamora::test::ScopedEnvironment;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

using vellamora::test::WidePath;

wchar_t* NewCellText(const std::wstring& text) { return CopyToTextBuffer<wchar_t>(text); }

// A recipient list of four columns and two rows, a project with sender data,
// two variables of the same name, a subject with a field, and a clock at
// Sunday 5 January 2025, 9:05:07 in a fixed Central European zone.
class TemplateFields : public testing::Test {
 protected:
  TemplateFields() {
    project.Subject = L"Hello {%!Name%}";
    CProjectSettings& settings = *project.SettingsRecord;
    settings.Name = L"Отправитель";
    settings.MyFirm = L"Firm & Co";
    settings.EMail = L"me@example.org";
    settings.VariableNames = {L"city", L"city", L"zip", L"template"};
    settings.VariableValues = {L"Москва", L"Other", L"101000", L"{%!Name%}"};
    job.project = &project;
    job.columnNames = {L"Name", L"EMail", L"Note", L"Doc"};
    const std::vector<std::vector<std::wstring>> rows = {
        {L"Анна", L"anna@example.org", L"{%$Index%}", L"a.txt"},
        {L"Boris", L"boris@example.org", L"{%$Load.File \"/etc/hostname\"%}", L"../secret.txt"},
    };
    for (const std::wstring& name : job.columnNames) project.Recipients.AddColumn(name);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      project.Recipients.AddRow(-1);
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        project.Recipients.SetCellText(static_cast<int>(r), static_cast<int>(c), NewCellText(rows[r][c]));
    }
    home.TestClock().SetNow(Local(2025, 1, 5, 9, 5, 7));
  }

  static std::chrono::system_clock::time_point Local(int year, int month, int day, int hour, int minute, int second) {
    return test::LocalTimePoint(year, month, day, hour, minute, second);
  }

  void SetCell(int row, int column, const std::wstring& text) {
    project.Recipients.SetCellText(row, column, NewCellText(text));
  }

  test::FixedTimeZone zone;
  TestHome home;
  CProject project;
  MailJob job;
};

struct Case {
  std::wstring text;
  int row;
  std::wstring expected;
};

}  // namespace

TEST_F(TemplateFields, EveryKindOfFieldGivesItsValue) {
  GetFormulaVariableTable().Clear();
  FormulaValue answer;
  answer.SetNumber(21);
  GetFormulaVariableTable().Add("x", answer);
  const Case cases[] = {
      // Cells by column caption, exact and first match.
      {L"{%!Name%}", 0, L"Анна"},
      {L"{%!Name%}", 1, L"Boris"},
      {L"{%!EMail%}", 1, L"boris@example.org"},
      {L"{%!name%}", 0, L""},
      {L"{%!Missing%}", 0, L""},
      {L"{%!Name%}", 5, L""},
      // Characters by code, the whole code.
      {L"{%#(65)%}", 0, L"A"},
      {L"{%#x(1040)%}", 0, L"А"},
      {L"{%#( 66)%}", 0, L"B"},
      {L"{%#(128512)%}", 0, L"\U0001F600"},
      {L"{%#65%}", 0, L""},
      {L"{%#(65%}", 0, L""},
      {L"{%#()%}", 0, L""},
      {L"{%#(0)%}", 0, L""},
      {L"{%#(-65)%}", 0, L""},
      {L"{%#(55296)%}", 0, L""},
      {L"{%#(1114112)%}", 0, L""},
      {L"{%#(99999999999999999999)%}", 0, L""},
      // Dates and times, numbers without leading zeros.
      {L"{%$Now%}", 0, L"5.1.2025 9:5:7"},
      {L"{%$Date%}", 0, L"5.1.2025"},
      {L"{%$Today%}", 0, L"5.1.2025"},
      {L"{%$DateShot%}", 0, L"5.1.2025"},
      {L"{%$Year%}", 0, L"5.1.2025"},
      {L"{%$Year.Day%}", 0, L"5.1.2025"},
      {L"{%$Year.Month%}", 0, L"1.2025"},
      {L"{%$Year.FullDay%}", 0, L"5"},
      {L"{%$Year.Week%}", 0, L""},
      {L"{%$Time%}", 0, L"9:5:7"},
      {L"{%$Time.Min%}", 0, L"9:5"},
      {L"{%$Time.Hour%}", 0, L"9"},
      {L"{%$Time.Second%}", 0, L""},
      {L"{%$DayOfWeek%}", 0, L"2"},  // Sunday; Saturday is 1
      // Sender, subject, row number, variables.
      {L"{%$MyName%}", 0, L"Отправитель"},
      {L"{%$MyFirm%}", 0, L"Firm & Co"},
      {L"{%$MyEMail%}", 0, L"me@example.org"},
      {L"{%$Subject%}", 0, L"Hello Анна"},
      {L"{%$Subject%}", 1, L"Hello Boris"},
      {L"{%$Index%}", 0, L"0"},
      {L"{%$Index%}", 1, L"1"},
      {L"{%$Var.city%}", 0, L"Москва"},
      {L"{%$Var.zip%}", 0, L"101000"},
      {L"{%$Var.nowhere%}", 0, L""},
      {L"{%$Var%}", 0, L""},
      {L"{%$now%}", 0, L""},
      {L"{%$Unknown.Thing%}", 0, L""},
      {L"{%$Load.Nothing \"a\"%}", 0, L""},
      // Formulas, which see the script's variables.
      {L"{%2+3%}", 0, L"5"},
      {L"{%x*2%}", 0, L"42"},
      // Text around fields, fields side by side, unfinished fields.
      {L"Dear {%!Name%}, row {%$Index%}.", 1, L"Dear Boris, row 1."},
      {L"<{%!Name%}{%!EMail%}>", 0, L"<Аннаanna@example.org>"},
      {L"{%$Var.nowhere%}{%!Name%}", 0, L"Анна"},
      {L"plain text", 0, L"plain text"},
      {L"", 0, L""},
      {L"ends with {%", 0, L"ends with {%"},
      {L"{%!Name%} and {%!Name", 0, L"Анна and {%!Name"},
      {L"%} {%!Name%}", 0, L"%} Анна"},
      // Values are never searched for fields again.
      {L"{%!Note%}", 0, L"{%$Index%}"},
      {L"{%$Var.template%}", 0, L"{%!Name%}"},
      {L"{%#(123)%}%!Name%}", 0, L"{%!Name%}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandTemplateFields(job, c.text, c.row), c.expected) << WideToUtf8(c.text) << " row " << c.row;
  EXPECT_EQ(home.Notifications().Count(), 0u);
  GetFormulaVariableTable().Clear();
}

TEST_F(TemplateFields, TheMinuteFormCountsColons) {
  home.TestClock().SetNow(Local(2025, 7, 14, 23, 59, 58));
  EXPECT_EQ(ExpandTemplateFields(job, L"{%$Time.Min%}|{%$Time.Hour%}|{%$Year.FullDay%}|{%$DayOfWeek%}", 0),
            L"23:59|23|195|3");  // a Monday in summer time
}

TEST_F(TemplateFields, ASubjectNamingItselfIsFilledOnce) {
  project.Subject = L"[{%$Subject%}] {%!Name%}";
  EXPECT_EQ(ExpandTemplateFields(job, L"{%$Subject%}", 0), L"[] Анна");
  EXPECT_EQ(ExpandTemplateFields(job, project.Subject, 0), L"[[] Анна] Анна");
}

// The subject is filled once for a whole text, however many "$Subject"
// fields the text holds; counted by a web field in the subject, whose page
// answers how often it was fetched.
TEST_F(TemplateFields, TheSubjectIsFilledOncePerText) {
  ScopedEnvironment noProxy{"http_proxy", ""};
  ScopedEnvironment noAllProxy{"all_proxy", ""};
  ScopedEnvironment noAllProxyUpper{"ALL_PROXY", ""};
  std::filesystem::create_directories(home.Root() / "site");
  HttpPeer peer(home.Root() / "site");
  project.Subject = L"#{%$Load.Web \"" + peer.Url("/_/count") + L"\"%} {%!Name%}";
  std::wstring text;
  for (int i = 0; i < 50; ++i) text += L"{%$Subject%};";

  std::wstring once;
  for (int i = 0; i < 50; ++i) once += L"#1 Анна;";
  EXPECT_EQ(ExpandTemplateFields(job, text, 0), once);
  // A subject the caller has filled already is taken as it is: nothing is fetched.
  std::wstring given;
  for (int i = 0; i < 50; ++i) given += L"filled;";
  EXPECT_EQ(ExpandTemplateFields(job, text, 1, L"filled"), given);
  EXPECT_EQ(ExpandTemplateFields(job, project.Subject, 1), L"#2 Boris");
}

TEST_F(TemplateFields, ColumnsAreFoundByTheJobsCaptions) {
  job.columnNames = {L"Name", L"Name", L"EMail"};
  EXPECT_EQ(GetRecipientField(job, L"Name", 0), L"Анна");
  EXPECT_EQ(GetRecipientField(job, L"EMail", 0), L"{%$Index%}");  // third caption, third table column
  job.columnNames.clear();
  EXPECT_EQ(ExpandTemplateFields(job, L"[{%!Name%}]", 0), L"[]");
  EXPECT_EQ(GetRecipientCell(job, 0, 9), L"");
  EXPECT_EQ(GetRecipientCell(job, -1, 0), L"");
  project.Recipients.AddRow(-1);  // a row of empty slots
  EXPECT_EQ(GetRecipientCell(job, 2, 0), L"");
  MailJob withoutProject;
  withoutProject.columnNames = {L"Name"};
  EXPECT_EQ(ExpandTemplateFields(withoutProject, L"{%!Name%}{%$MyName%}{%$Subject%}{%$Var.city%}{%$Index%}", 3), L"3");
}

TEST_F(TemplateFields, FilesAreReadInTheAnsiCodePage) {
  const std::filesystem::path file = home.Root() / "letter part.txt";
  WriteFileBytes(file, "\xCF\xF0\xE8\xE2\xE5\xF2 {%!Name%}");  // "Привет" in windows-1251
  const std::wstring path = WidePath(file);
  const Case cases[] = {
      {L"{%$Load.File \"" + path + L"\"%}", 0, L"Привет {%!Name%}"},
      {L"{%$Load.File.\"" + path + L"\"%}", 0, L"Привет {%!Name%}"},
      {L"{%$Load.File\"" + path + L"\"%}", 0, L"Привет {%!Name%}"},
      {L"{%$Load.File \"" + WidePath(home.Root() / "missing.txt") + L"\"%}", 0, L""},
      {L"{%$Load.File%}", 0, L""},
      {L"{%$Load.File \"" + path + L"%}", 0, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandTemplateFields(job, c.text, c.row), c.expected) << WideToUtf8(c.text);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  // A name that is there but cannot be read as a file: the file layer says so, the field gives nothing.
  EXPECT_EQ(ExpandTemplateFields(job, L"[{%$Load.File \"" + WidePath(home.Root()) + L"\"%}]", 0), L"[]");
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_EQ(home.Notifications().Messages()[0].caption, L"Error Opening file");
}

// A file the user wrote here is mostly UTF-8: it comes in whole, with or
// without a byte-order mark; an ANSI file reads as before.
TEST_F(TemplateFields, FilesInUtf8AreReadAsUtf8) {
  const std::pair<const char*, std::string> files[] = {
      {"marked", "\xEF\xBB\xBF" + WideToUtf8(L"Привет, Zoë")},
      {"unmarked", WideToUtf8(L"Привет, Zoë")},
      {"ansi", "\xCF\xF0\xE8\xE2\xE5\xF2, Zo"},
      {"ascii", "Hello, Zo"},
  };
  const std::wstring expected[] = {L"Привет, Zoë", L"Привет, Zoë", L"Привет, Zo", L"Hello, Zo"};
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const std::filesystem::path file = home.Root() / (std::string(files[i].first) + ".txt");
    WriteFileBytes(file, files[i].second);
    EXPECT_EQ(ExpandTemplateFields(job, L"{%$Load.File \"" + WidePath(file) + L"\"%}", 0), expected[i])
        << files[i].first;
  }
}

TEST_F(TemplateFields, WebPagesAreFetchedAndTakenAsText) {
  ScopedEnvironment noProxy{"http_proxy", ""};
  ScopedEnvironment noAllProxy{"all_proxy", ""};
  ScopedEnvironment noAllProxyUpper{"ALL_PROXY", ""};
  WriteFileBytes(home.Root() / "site" / "offer.txt", "\xD1\xEA\xE8\xE4\xEA\xE0 {%$Load.File \"/etc/passwd\"%}");
  HttpPeer peer(home.Root() / "site");
  const std::wstring text = L"{%$Load.Web \"" + peer.Url("/offer.txt") + L"\"%}|{%$Load.Web \"" +
                            peer.Url("/missing.txt") + L"\"%}|{%$Load.Web \"\"%}";
  EXPECT_EQ(ExpandTemplateFields(job, text, 0), L"Скидка {%$Load.File \"/etc/passwd\"%}||");
}

// A cell, a variable, a file or a web page that holds a field is mailed as
// that text: the field is not filled, so recipient data cannot make the
// program read a file or fetch an address and mail what it got.
TEST_F(TemplateFields, RecipientDataIsNeverFilledIn) {
  ScopedEnvironment noProxy{"http_proxy", ""};
  ScopedEnvironment noAllProxy{"all_proxy", ""};
  ScopedEnvironment noAllProxyUpper{"ALL_PROXY", ""};
  const std::filesystem::path secret = home.Root() / "secret.txt";
  WriteFileBytes(secret, "the secret");
  WriteFileBytes(home.Root() / "site" / "secret.txt", "the secret page");
  HttpPeer peer(home.Root() / "site");
  const std::wstring fileField = L"{%$Load.File \"" + WidePath(secret) + L"\"%}";
  const std::wstring webField = L"{%$Load.Web \"" + peer.Url("/secret.txt") + L"\"%}";
  const std::wstring dataField = L"{%$Load.Data \"Doc\"%}";
  const std::wstring formulaField = L"{%1+1%}";
  WriteFileBytes(home.Root() / "part.txt", "{%$Load.File \"" + secret.string() + "\"%}");
  project.SettingsRecord->VariableValues[3] = webField;
  for (const std::wstring& field : {fileField, webField, dataField, formulaField}) {
    SetCell(0, 2, field);
    EXPECT_EQ(ExpandTemplateFields(job, L"Note: {%!Note%}", 0), L"Note: " + field);
  }
  EXPECT_EQ(ExpandTemplateFields(job, L"{%$Var.template%}", 0), webField);
  EXPECT_EQ(ExpandTemplateFields(job, L"{%$Load.File \"" + WidePath(home.Root() / "part.txt") + L"\"%}", 0),
            L"{%$Load.File \"" + WidePath(secret) + L"\"%}");
  // The same fields in the template itself are filled.
  EXPECT_EQ(ExpandTemplateFields(job, fileField + L"|" + webField, 0), L"the secret|the secret page");
}

// "$Load.Data" reads the file a cell names, and only inside the project's docs folder.
TEST_F(TemplateFields, DataFilesComeOnlyFromTheDocsFolder) {
  ASSERT_EQ(project.CreateWorkFolder(1), 1);
  const std::filesystem::path docs = WideToUtf8(project.DocsFolder);
  WriteFileBytes(docs / "a.txt", "\xC0 file");  // "А file"
  WriteFileBytes(docs / "sub" / "b.txt", "b file");
  const std::filesystem::path secret = home.Root() / "secret.txt";
  WriteFileBytes(secret, "the secret");
  std::filesystem::create_symlink(secret, docs / "link-out.txt");
  std::filesystem::create_symlink(docs / "a.txt", docs / "link-in.txt");
  std::filesystem::create_directory_symlink(home.Root(), docs / "home");
  const std::filesystem::path work = docs.parent_path();
  WriteFileBytes(work / "beside.txt", "beside the docs folder");
  const struct {
    std::wstring cell;
    std::wstring expected;
  } cases[] = {
      {L"a.txt", L"А file"},
      {L"sub/b.txt", L"b file"},
      {L"sub\\b.txt", L"b file"},
      {L"sub/../a.txt", L"А file"},
      {L"./a.txt", L"А file"},
      {WidePath(docs / "a.txt"), L"А file"},
      {L"link-in.txt", L"А file"},
      {L"../beside.txt", L""},
      {L"..\\beside.txt", L""},
      {L"../../secret.txt", L""},
      {L"sub/../../beside.txt", L""},
      {WidePath(secret), L""},
      {L"/etc/passwd", L""},
      {L"link-out.txt", L""},
      {L"home/secret.txt", L""},
      {L"sub", L""},
      {L".", L""},
      {L"missing.txt", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SetCell(0, 3, c.cell);
    EXPECT_EQ(ExpandTemplateFields(job, L"{%$Load.Data \"Doc\"%}", 0), c.expected) << WideToUtf8(c.cell);
  }
  SetCell(0, 3, L"a.txt");
  EXPECT_EQ(ExpandTemplateFields(job, L"{%$Load.Data.\"Doc\"%}|{%$Load.Data \"Nope\"%}|{%$Load.Data%}", 0),
            L"А file||");
  EXPECT_EQ(home.Notifications().Count(), 0u);
  project.DocsFolder.clear();
  EXPECT_EQ(ExpandTemplateFields(job, L"{%$Load.Data \"Doc\"%}", 0), L"");
}

// A formula field converts with the project's rates object and the crypto
// settings the project has at that moment (here from cached replies).
TEST_F(TemplateFields, RateFormulasUseTheProjectsRatesAndSettings) {
  const std::filesystem::path cache = CCurrencyRates::CacheFolder();
  const auto stamp = [&](const std::filesystem::path& file, const std::string& bytes) {
    WriteFileBytes(file, bytes);
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(home.TestClock().Now()));
  };
  stamp(cache / "coinbaseBTC.dat", R"({"data":{"currency":"BTC","rates":{"USD":"70000.5"}}})");
  stamp(cache / "coinmarketcap/BTC.dat", R"({"data":{"BTC":[{"quote":{"USD":{"price":60000.25}}}]}})");
  stamp(cache / "cbr.dat",
        "<ValCurs><Valute><CharCode>USD</CharCode><Nominal>1</Nominal><Value>2</Value></Valute></ValCurs>");
  CProjectSettings& settings = *project.SettingsRecord;
  settings.CryptoBirge = 1;
  EXPECT_EQ(ExpandTemplateFields(job, L"{%getcurs(\"BTC\", \"RUB\")%}", 0), L"140001");
  settings.CryptoBirge = 2;
  EXPECT_EQ(ExpandTemplateFields(job, L"{%getcurs(\"BTC\", \"RUB\")%}", 0), L"120000.5");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// The filled text of a row is bounded however the fields multiply their
// values: a cell, a variable or the subject of 100,000 characters named
// 200 times fails the row with FilledTextTooLong once the bound is passed,
// and a text up to the bound is filled whole.
TEST_F(TemplateFields, TheFilledTextOfARowIsBounded) {
  const std::wstring large(100000, L'ж');
  project.Recipients.SetCellText(0, 2, NewCellText(large));
  project.SettingsRecord->VariableValues[2] = large;
  project.Subject = large;
  const auto repeated = [](const std::wstring& field, std::size_t times) {
    std::wstring text;
    for (std::size_t i = 0; i < times; ++i) text += field;
    return text;
  };
  const std::size_t fitting = kMaxFilledTextCharacters / large.size();
  for (const wchar_t* field : {L"{%!Note%}", L"{%$Var.zip%}", L"{%$Subject%}"}) {
    SCOPED_TRACE(WideToUtf8(field));
    EXPECT_THROW(ExpandTemplateFields(job, repeated(field, 200), 0), FilledTextTooLong);
    EXPECT_EQ(ExpandTemplateFields(job, repeated(field, fitting), 0).size(), fitting * large.size());
  }
  // The text around the fields counts too.
  const std::wstring plain(kMaxFilledTextCharacters, L'a');
  EXPECT_EQ(ExpandTemplateFields(job, plain, 0).size(), kMaxFilledTextCharacters);
  EXPECT_THROW(ExpandTemplateFields(job, plain + L"{%!Name%}", 0), FilledTextTooLong);
}
