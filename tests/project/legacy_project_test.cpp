#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/AnsiText.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/LegacyProjectFile.h"
#include "project/PatternFieldList.h"
#include "project/ProjectHost.h"
#include "project/TableBuildSettings.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::ReadFileBytes;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// A recipient table of two columns, the first named so, and one row with the value and an address.
void GiveTable(CProject& project, const std::wstring& column, const std::wstring& value) {
  project.Recipients.AddColumn(column);
  project.Recipients.AddColumn(L"EMail");
  project.Recipients.AddRow(-1);
  project.Recipients.CopyCellText(0, 0, value);
  project.Recipients.CopyCellText(0, 1, L"r@example.test");
}

using vellamora::test::WidePath;

// The text in windows-1251, the ANSI code page of the files the earlier program wrote.
std::string Cp1251(const std::string& utf8) {
  iconv_t cd = ::iconv_open("CP1251", "UTF-8");
  std::string in = utf8, out(utf8.size() * 2 + 1, '\0');
  char* source = in.data();
  char* target = out.data();
  std::size_t left = in.size(), room = out.size();
  const std::size_t converted = ::iconv(cd, &source, &left, &target, &room);
  ::iconv_close(cd);
  EXPECT_NE(converted, static_cast<std::size_t>(-1)) << utf8;
  out.resize(out.size() - room);
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

// A pattern-data text: its length byte and its bytes.
std::string Counted(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }

// Secret1 and Пароль-2024 encrypted as the earlier program's password files hold them.
const std::string kSmtpPasswordFile = "\xA8\xBA\x2C\xC0\x01\x4C\xC6\xD5";
const std::string kPop3PasswordFile = "\x96\x7A\x25\x52\xD3\x61\xC7\xCE\xAC\x20\xB1\x27\x32\x61\x98\xFC";

// The lines of a version 4 project with a value for every setting the format holds.
std::vector<std::string> GoldenLines() {
  return {"Harrowell Project",
          "Version=4",
          "/Send",
          "/AddressMans",
          "Sepparator=;",
          "\\AddressMans",
          "/Subject",
          Cp1251("Новости для {%Имя%}"),
          "\\Subject",
          "/Message",
          "LoadFile=letter.txt",
          "Unknown=passed over",
          "Type=0",
          "\\Message",
          "/Variables",
          Cp1251("Город=Москва"),
          "Empty=",
          "Formula=a=b",
          "\\Variables",
          "/FileList",
          "LoadFile=C:\\Docs\\price.pdf",
          "LoadFile=" + Cp1251("/home/u/Отчёт.xls"),
          "\\FileList",
          "/Options",
          "Name=" + Cp1251("Иван") + ";kept apart",
          "SMTP=smtp.example.ru",
          "EMail=ivan@example.ru",
          "PasswordOptions=1",
          "AcountName=ivan",
          "MultiSend=1",
          "TypeTime=2",
          "Count=50",
          "Time=30",
          "FullSend=1",
          "SendEncode=7",
          "\\Options",
          "\\Send",
          "/Check",
          "User=ivan.pop",
          "Server=pop.example.ru",
          "DelMail=1",
          "IsTitleSort=1",
          "BuildTable=1",
          "CheckEncode=3",
          "CreateFiles=1",
          "PatternItemFile=items.txt",
          "PatternFiles=pattern.dat",
          "IsCreateFilesTitle=1",
          "CreateFilesTitle=" + Cp1251("Заголовок"),
          "PatternDelFiles=1",
          "\\Check",
          "/TableBuildColumns",
          "From,Subject,," + Cp1251("Дата"),
          "\\TableBuildColumns"};
}

// The golden lines as the writer writes them back: without the tail after ";",
// the line passed over and the empty column, and the path with "/".
std::vector<std::string> WrittenGoldenLines() {
  std::vector<std::string> lines = GoldenLines();
  std::erase(lines, "Unknown=passed over");
  std::replace(lines.begin(), lines.end(), std::string("Name=") + Cp1251("Иван") + ";kept apart",
               "Name=" + Cp1251("Иван"));
  std::replace(lines.begin(), lines.end(), std::string("LoadFile=C:\\Docs\\price.pdf"),
               std::string("LoadFile=C:/Docs/price.pdf"));
  std::replace(lines.begin(), lines.end(), "From,Subject,," + Cp1251("Дата"), "From,Subject," + Cp1251("Дата"));
  return lines;
}

const std::string kTableFile =
    Cp1251("\"Имя\";\"EMail\"\r\n\"Пётр Иванов\";\"petr@example.ru\"\r\n\"\";\"anna@example.ru\"\r\n");

// Two records; the second has an empty first text.
const std::string kPatternData = Counted("From") + Counted(Cp1251("Отправитель")) + Counted("four") + Counted("three") +
                                 Counted("") + Counted("b") + Counted("d") + Counted("c");

// A legacy project written byte for byte as the earlier program left it.
struct GoldenProject {
  explicit GoldenProject(const fs::path& folder, const std::string& name = "mail.qlp")
      : file(folder / name), side(folder / (name + ".Files")) {
    WriteFileBytes(file, Lines(GoldenLines()));
    WriteFileBytes(side / "letter.txt", Cp1251("Здравствуйте, {%Имя%}!\r\nЦены во вложении."));
    WriteFileBytes(side / "table.lst", kTableFile);
    WriteFileBytes(side / "pattern.dat", kPatternData);
    WriteFileBytes(side / "password.ps", kSmtpPasswordFile);
    WriteFileBytes(side / "passwordPOP3.ps", kPop3PasswordFile);
    WriteFileBytes(side / "Mail.In" / "Body" / "1.txt", "body one");
    WriteFileBytes(side / "Mail.In" / "Body" / "2.txt", "body two");
    WriteFileBytes(side / "Mail.In" / "Full" / "1.txt", "full one");
    WriteFileBytes(side / "Mail.In" / "Body" / "4.txt", "after a gap: not copied");
  }
  void Rewrite(const std::function<void(std::vector<std::string>&)>& change) const {
    std::vector<std::string> lines = GoldenLines();
    change(lines);
    WriteFileBytes(file, Lines(lines));
  }
  std::wstring Path() const { return WidePath(file); }
  fs::path file, side;
};

void ExpectGoldenProject(const CProject& p, const fs::path& side) {
  const CProjectSettings& s = *p.SettingsRecord;
  const std::wstring sideText = WidePath(side);
  EXPECT_EQ(p.Version, 4);
  EXPECT_EQ(p.Subject, L"Новости для {%Имя%}");
  EXPECT_EQ(p.MessageFile, sideText + L"/letter.txt");
  EXPECT_EQ(p.MessageText, L"Здравствуйте, {%Имя%}!\r\nЦены во вложении.");
  EXPECT_EQ(s.MessageType, 0);
  EXPECT_EQ(s.Separator, L";");
  EXPECT_EQ(s.VariableNames, (std::vector<std::wstring>{L"Город", L"Empty", L"Formula"}));
  EXPECT_EQ(s.VariableValues, (std::vector<std::wstring>{L"Москва", L"", L"a=b"}));
  EXPECT_EQ(p.Files, (std::vector<std::wstring>{L"C:/Docs/price.pdf", L"/home/u/Отчёт.xls"}));
  EXPECT_EQ(s.Name, L"Иван");
  EXPECT_EQ(s.SmtpServer, L"smtp.example.ru");
  EXPECT_EQ(s.EMail, L"ivan@example.ru");
  EXPECT_EQ(s.UseLogin, 1);
  EXPECT_EQ(s.Login, L"ivan");
  EXPECT_EQ(s.MultiSend, 1);
  EXPECT_EQ(s.TypeTime, 2);
  EXPECT_EQ(s.Count, 50);
  EXPECT_EQ(s.Time, 30);
  EXPECT_EQ(s.FullSend, 1);
  EXPECT_EQ(s.SendEncode, 7);
  EXPECT_EQ(s.Pop3Login, L"ivan.pop");
  EXPECT_EQ(s.Pop3Server, L"pop.example.ru");
  EXPECT_EQ(s.DelMail, 1);
  EXPECT_EQ(s.TableBuild->IsTitleSort, 1);
  EXPECT_EQ(s.BuildTable, 1);
  EXPECT_EQ(s.CheckEncode, 3);
  EXPECT_EQ(s.CreateFiles, 1);
  EXPECT_EQ(s.PatternFields->PatternItemFile, L"items.txt");
  EXPECT_EQ(s.PatternFields->PatternFiles, L"pattern.dat");
  EXPECT_EQ(s.PatternFields->IsCreateFilesTitle, 1);
  EXPECT_EQ(s.PatternFields->CreateFilesTitle, L"Заголовок");
  EXPECT_EQ(s.PatternFields->PatternDelFiles, 1);
  EXPECT_EQ(s.TableBuild->columns, (std::vector<std::wstring>{L"From", L"Subject", L"Дата"}));
  ASSERT_EQ(s.PatternFields->fields.size(), 2u);
  const PatternField& first = s.PatternFields->fields[0];
  EXPECT_EQ(first.Text1 + L"|" + first.Text2 + L"|" + first.Text3 + L"|" + first.Text4,
            L"From|Отправитель|three|four");  // the file keeps the third and fourth texts swapped
  const PatternField& second = s.PatternFields->fields[1];
  EXPECT_EQ(second.Text1 + L"|" + second.Text2 + L"|" + second.Text3 + L"|" + second.Text4, L"|b|c|d");
  EXPECT_EQ(s.SmtpPassword, L"Secret1");
  EXPECT_EQ(s.Pop3Password, L"Пароль-2024");
  EXPECT_EQ(p.WorkFolder, sideText);
  EXPECT_EQ(p.TableSourcePath, sideText + L"/table.lst");
  EXPECT_EQ(p.SaveListFile, sideText + L"/savelist.lst");
  EXPECT_EQ(p.SmtpPasswordFile, sideText + L"/password.ps");
  EXPECT_EQ(p.Pop3PasswordFile, sideText + L"/passwordPOP3.ps");
  EXPECT_EQ(p.BuildTableFile, sideText + L"/buildtable.lst");
  EXPECT_EQ(p.TableText,
            Utf8ToWide("\"Имя\";\"EMail\"\r\n\"Пётр Иванов\";\"petr@example.ru\"\r\n\"\";\"anna@example.ru\"\r\n"));
  ASSERT_EQ(p.Recipients.GetColumnCount(), 2);
  ASSERT_EQ(p.Recipients.GetRowCount(), 2);
  EXPECT_EQ(p.Recipients.GetColumnName(0), L"Имя");
  EXPECT_EQ(std::wstring(p.Recipients.GetCell(0, 0)->text), L"Пётр Иванов");
  EXPECT_EQ(std::wstring(p.Recipients.GetCell(1, 1)->text), L"anna@example.ru");
}

// The project a failed open must leave exactly as it was.
void FillSentinel(CProject& p) {
  p.Subject = L"keep";
  p.MessageText = L"keep message";
  p.Files = {L"/keep.pdf"};
  p.WorkFolder = L"/keep/work";
  p.ProjectPath = L"/keep/mail.vdx";
  p.Saved = 1;
  p.SettingsRecord->SmtpServer = L"keep.example.ru";
  p.SettingsRecord->VariableNames = {L"keep"};
  p.SettingsRecord->VariableValues = {L"1"};
  p.SettingsRecord->SmtpPassword = L"keep-secret";
}

void ExpectSentinel(const CProject& p) {
  EXPECT_EQ(p.Subject, L"keep");
  EXPECT_EQ(p.MessageText, L"keep message");
  EXPECT_EQ(p.Files, std::vector<std::wstring>{L"/keep.pdf"});
  EXPECT_EQ(p.WorkFolder, L"/keep/work");
  EXPECT_EQ(p.ProjectPath, L"/keep/mail.vdx");
  EXPECT_EQ(p.Saved, 1);
  EXPECT_EQ(p.OpenedFromFile, 0);
  EXPECT_EQ(p.Version, 0);
  EXPECT_EQ(p.SettingsRecord->SmtpServer, L"keep.example.ru");
  EXPECT_EQ(p.SettingsRecord->Name, L"");
  EXPECT_EQ(p.SettingsRecord->VariableNames, std::vector<std::wstring>{L"keep"});
  EXPECT_EQ(p.SettingsRecord->SmtpPassword, L"keep-secret");
  EXPECT_TRUE(p.SettingsRecord->PatternFields->fields.empty());
  EXPECT_EQ(p.Recipients.GetRowCount(), 0);
  EXPECT_TRUE(p.MailStore.empty());
}

// The lines as the question names them: each quoted, with commas between.
std::wstring QuotedList(const std::vector<std::wstring>& lines) {
  std::wstring list;
  for (const std::wstring& line : lines) list += (list.empty() ? L"\"" : L", \"") + line + L"\"";
  return list;
}

struct HostFixture {
  TestHome home;
  SimpleProjectHost host;
  HostFixture() { InstallProjectHost(&host); }
  ~HostFixture() { InstallProjectHost(nullptr); }
};

}  // namespace

TEST(LegacyProject, GoldenFileOpensIntoTheProjectItDescribes) {
  HostFixture f;
  const GoldenProject golden(f.home.Root());
  const std::string before = ReadFileBytes(golden.file);
  CProject project;
  ASSERT_EQ(project.OpenProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
  ExpectGoldenProject(project, golden.side);
  EXPECT_EQ(project.Saved, 1);
  EXPECT_EQ(project.OpenedFromFile, 1);
  EXPECT_EQ(f.host.recentProjects, std::vector<std::wstring>{golden.Path()});
  // Save writes back into the file the project came from; opening changed nothing.
  EXPECT_EQ(project.ProjectPath, golden.Path());
  EXPECT_EQ(ReadFileBytes(golden.file), before);
  // Four of its lines the project does not take whole: written back, they would change.
  EXPECT_EQ(project.UnkeptLegacyLines,
            (std::vector<std::wstring>{L"Unknown=passed over", L"LoadFile=C:\\Docs\\price.pdf", L"Name=Иван;kept apart",
                                       L"From,Subject,,Дата"}));
  EXPECT_EQ(project.AddedLegacyLines,
            (std::vector<std::wstring>{L"LoadFile=C:/Docs/price.pdf", L"Name=Иван", L"From,Subject,Дата"}));
  EXPECT_EQ(LegacyFormatLosses(project), (std::vector<LegacyLoss>{LegacyLoss::kUnreadText, LegacyLoss::kWrittenText}));

  // The received mail is copied from 1 up to the first missing number into the project's own store.
  const fs::path store = WideToUtf8(project.MailStore);
  ASSERT_FALSE(store.empty());
  EXPECT_EQ(store.parent_path(), f.home.Root() / "tmp");
  EXPECT_EQ(fs::status(store).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(ReadFileBytes(store / "Body" / "1.txt"), "body one");
  EXPECT_EQ(ReadFileBytes(store / "Body" / "2.txt"), "body two");
  EXPECT_EQ(ReadFileBytes(store / "Full" / "1.txt"), "full one");
  EXPECT_FALSE(fs::exists(store / "Body" / "4.txt"));
  EXPECT_FALSE(fs::exists(f.home.Root() / "tmp" / "Harrowell_Mail")) << "no store shared with other projects";
}

TEST(LegacyProject, SaveWritesBackIntoTheLegacyFileAndItOpensAgain) {
  HostFixture f;
  const GoldenProject golden(f.home.Root());
  fs::path store;
  {
    CProject project;
    ASSERT_EQ(project.OpenProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
    store = WideToUtf8(project.MailStore);
    project.Subject = L"Осенние цены";
    project.SettingsRecord->Count = 75;
    project.Saved = 0;
    ASSERT_EQ(project.SaveProject(project.ProjectPath), 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(project.ProjectPath, golden.Path());
  }
  EXPECT_FALSE(fs::exists(store)) << "the mail store goes with its project";
  EXPECT_FALSE(fs::exists(f.home.Root() / "mail.vdx")) << "nothing is written beside the legacy file";
  const std::string written = ReadFileBytes(golden.file);
  EXPECT_EQ(written.rfind("Harrowell Project\r\nVersion=4\r\n", 0), 0u) << written;
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(golden.Path()), 1) << WideToUtf8(reopened.ErrorText);
  const CProjectSettings& s = *reopened.SettingsRecord;
  EXPECT_EQ(reopened.Subject, L"Осенние цены");
  EXPECT_EQ(s.Count, 75);
  EXPECT_EQ(reopened.MessageText, L"Здравствуйте, {%Имя%}!\r\nЦены во вложении.");
  ASSERT_EQ(reopened.Recipients.GetRowCount(), 2);
  EXPECT_EQ(std::wstring(reopened.Recipients.GetCell(0, 0)->text), L"Пётр Иванов");
  EXPECT_EQ(reopened.Files, (std::vector<std::wstring>{L"C:/Docs/price.pdf", L"/home/u/Отчёт.xls"}));
  EXPECT_EQ(s.VariableValues, (std::vector<std::wstring>{L"Москва", L"", L"a=b"}));
  EXPECT_EQ(s.SmtpPassword, L"Secret1");
  EXPECT_EQ(s.Pop3Password, L"Пароль-2024");
  EXPECT_EQ(s.Name, L"Иван");
  EXPECT_EQ(s.PatternFields->fields.size(), 2u);
  EXPECT_EQ(ReadFileBytes(fs::path(WideToUtf8(reopened.MailStore)) / "Body" / "2.txt"), "body two");

  // Saved as a cabinet, the project opens from it with the same content.
  const std::wstring cabinet = WidePath(f.home.Root() / "mail.vdx");
  ASSERT_EQ(reopened.SaveProject(cabinet), 1) << WideToUtf8(reopened.ErrorText);
  CProject fromCabinet;
  ASSERT_EQ(fromCabinet.OpenProject(cabinet), 1) << WideToUtf8(fromCabinet.ErrorText);
  EXPECT_EQ(fromCabinet.Subject, L"Осенние цены");
  EXPECT_EQ(fromCabinet.SettingsRecord->SmtpPassword, L"Secret1");
}

TEST(LegacyProject, WhatTheFormatCannotHoldIsNamed) {
  struct Case {
    const char* what;
    std::function<void(CProject&)> give;
    std::vector<LegacyLoss> lost;
  };
  const std::vector<Case> cases = {
      {"nothing beyond the format", [](CProject& p) { p.SettingsRecord->Name = L"Иван"; }, {}},
      {"SMTP port", [](CProject& p) { p.SettingsRecord->SmtpPort = 587; }, {LegacyLoss::kServerPorts}},
      {"POP3 port", [](CProject& p) { p.SettingsRecord->Pop3Port = 995; }, {LegacyLoss::kServerPorts}},
      {"STARTTLS", [](CProject& p) { p.SettingsRecord->SecurityType = 2; }, {LegacyLoss::kConnectionSecurity}},
      {"name column the captions choose anyway",
       [](CProject& p) {
         for (const wchar_t* caption : {L"Name", L"EMail"}) p.Recipients.AddColumn(caption);
         p.SettingsRecord->NameColumn = L"Name";
         p.SettingsRecord->EMailColumn = L"EMail";
       },
       {}},
      {"name column of the user's choice",
       [](CProject& p) {
         for (const wchar_t* caption : {L"Город", L"Имя", L"EMail"}) p.Recipients.AddColumn(caption);
         p.SettingsRecord->NameColumn = L"Имя";
       },
       {LegacyLoss::kRecipientColumns}},
      {"database output", [](CProject& p) { p.SettingsRecord->DbCreate = 1; }, {LegacyLoss::kFilteringOutputs}},
      {"built table title",
       [](CProject& p) { p.SettingsRecord->TableBuild->Title = L"Заказы"; },
       {LegacyLoss::kFilteringOutputs}},
      {"receive folder",
       [](CProject& p) { p.SettingsRecord->ReceiveMailFolder = L"/home/u/in"; },
       {LegacyLoss::kMailFolders}},
      {"company", [](CProject& p) { p.SettingsRecord->MyFirm = L"ООО Ромашка"; }, {LegacyLoss::kCompany}},
      {"rate service", [](CProject& p) { p.SettingsRecord->CryptoBirge = 1; }, {LegacyLoss::kCryptoRates}},
      {"main script", [](CProject& p) { p.SettingsRecord->MainScript = L"x=1"; }, {LegacyLoss::kMainScript}},
      {"a character the ANSI code page lacks in the message",
       [](CProject& p) { p.MessageText = L"Цена: 100 ₽"; },
       {LegacyLoss::kCharacters}},
      {"... in the subject", [](CProject& p) { p.Subject = L"日本"; }, {LegacyLoss::kCharacters}},
      {"the euro sign, which the code page has",
       [](CProject& p) {
         p.SettingsRecord->VariableNames = {L"sign"};
         p.SettingsRecord->VariableValues = {L"€"};
       },
       {}},
      {"... in an attached file's path", [](CProject& p) { p.Files = {L"/home/u/出.pdf"}; }, {LegacyLoss::kCharacters}},
      // The table's side file is ANSI text too, as the format's readers take it.
      {"... in a value of the recipient table",
       [](CProject& p) { GiveTable(p, L"Name", L"Łódź"); },
       {LegacyLoss::kCharacters}},
      {"... in a column name of the recipient table",
       [](CProject& p) { GiveTable(p, L"İsim", L"Анна"); },
       {LegacyLoss::kCharacters}},
      {"a table the code page holds", [](CProject& p) { GiveTable(p, L"Name", L"Анна €"); }, {}},
      {"several, in order",
       [](CProject& p) {
         p.SettingsRecord->MainScript = L"x=1";
         p.SettingsRecord->SmtpPort = 465;
         p.SettingsRecord->MyFirm = L"Firm";
       },
       {LegacyLoss::kServerPorts, LegacyLoss::kCompany, LegacyLoss::kMainScript}},
  };
  for (const Case& c : cases) {
    CProject project;
    EXPECT_TRUE(LegacyFormatLosses(project).empty()) << "a new project";
    c.give(project);
    EXPECT_EQ(LegacyFormatLosses(project), c.lost) << c.what;
  }
  // The characters are named, each once, in the order the file would hold them.
  CProject project;
  project.Subject = L"₽ и ₽";
  project.MessageText = L"日本 €";
  EXPECT_EQ(LegacyLossExamples(project, LegacyLoss::kCharacters), L"日本₽");
  GiveTable(project, L"Name", L"Carl Øster");
  EXPECT_EQ(LegacyLossExamples(project, LegacyLoss::kCharacters), L"日本Ø₽");
  EXPECT_EQ(LegacyLossExamples(project, LegacyLoss::kServerPorts), L"");
}

// Saving over an opened legacy file changes every line whose text the project
// did not take whole: each such line is named before anything is written,
// and a file the writer wrote itself has none.
TEST(LegacyProject, LinesTheProjectDoesNotTakeWholeAreNamedBeforeSaving) {
  HostFixture f;
  const GoldenProject golden(f.home.Root());
  using LineList = std::vector<std::string>;
  // The golden file's own such lines, out of the way of each case.
  const auto plain = [](LineList& l) {
    std::erase(l, "Unknown=passed over");
    std::replace(l.begin(), l.end(), std::string("LoadFile=C:\\Docs\\price.pdf"),
                 std::string("LoadFile=C:/Docs/price.pdf"));
    std::replace(l.begin(), l.end(), "Name=" + Cp1251("Иван") + ";kept apart", "Name=" + Cp1251("Иван"));
    std::replace(l.begin(), l.end(), "From,Subject,," + Cp1251("Дата"), "From,Subject," + Cp1251("Дата"));
  };
  const auto replacing = [plain](const std::string& from, const std::string& to) {
    return [plain, from, to](LineList& l) {
      plain(l);
      const auto it = std::find(l.begin(), l.end(), from);
      ASSERT_NE(it, l.end()) << from;
      *it = to;
    };
  };
  const struct {
    const char* name;
    std::function<void(LineList&)> change;
    std::vector<std::wstring> unkept, added;
  } cases[] = {
      {"nothing", plain, {}, {}},
      {"a tail after \";\" in an option",
       replacing("SMTP=smtp.example.ru", "SMTP=smtp.example.ru;port 25"),
       {L"SMTP=smtp.example.ru;port 25"},
       {L"SMTP=smtp.example.ru"}},
      {"a tail after \";\" in the check section",
       replacing("User=ivan.pop", "User=ivan.pop;old"),
       {L"User=ivan.pop;old"},
       {L"User=ivan.pop"}},
      {"a tail after the next \"=\" of the message file",
       replacing("LoadFile=letter.txt", "LoadFile=letter.txt=x"),
       {L"LoadFile=letter.txt=x"},
       {L"LoadFile=letter.txt"}},
      // In the place of FullSend, which the lines after MultiSend hold by their place.
      {"an option this program does not know",
       replacing("FullSend=1", "Signature=Ivan"),
       {L"Signature=Ivan"},
       {L"FullSend=0"}},
      {"an option this program does not know, where any option may stand",
       replacing("SendEncode=7", "Signature=Ivan"),
       {L"Signature=Ivan"},
       {L"SendEncode=0"}},
      {"a number with more than its digits", replacing("Time=30", "Time=30s"), {L"Time=30s"}, {L"Time=30"}},
      {"an empty built-table column", replacing("From,Subject," + Cp1251("Дата"), ",From"), {L",From"}, {L"From"}},
      {"a path written with \"\\\"",
       replacing("LoadFile=C:/Docs/price.pdf", "LoadFile=D:\\a.pdf"),
       {L"LoadFile=D:\\a.pdf"},
       {L"LoadFile=D:/a.pdf"}},
      {"lines after the last section",
       [plain](LineList& l) {
         plain(l);
         l.push_back("");
         l.push_back("notes");
       },
       {L"", L"notes"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    golden.Rewrite(c.change);
    CProject project;
    ASSERT_EQ(project.OpenProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(project.UnkeptLegacyLines, c.unkept);
    EXPECT_EQ(project.AddedLegacyLines, c.added);
    std::vector<LegacyLoss> losses;
    if (!c.unkept.empty()) losses.push_back(LegacyLoss::kUnreadText);
    if (!c.added.empty()) losses.push_back(LegacyLoss::kWrittenText);
    EXPECT_EQ(LegacyFormatLosses(project), losses);
    EXPECT_EQ(LegacyLossExamples(project, LegacyLoss::kUnreadText), QuotedList(c.unkept));
    EXPECT_EQ(LegacyLossExamples(project, LegacyLoss::kWrittenText), QuotedList(c.added));
  }

  // Once saved, the file holds what the project has, and nothing is named any more.
  golden.Rewrite([](LineList&) {});
  CProject project;
  ASSERT_EQ(project.OpenProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
  EXPECT_EQ(
      LegacyLossExamples(project, LegacyLoss::kUnreadText),
      L"\"Unknown=passed over\", \"LoadFile=C:\\Docs\\price.pdf\", \"Name=Иван;kept apart\", \"From,Subject,,Дата\"");
  EXPECT_EQ(LegacyLossExamples(project, LegacyLoss::kWrittenText),
            L"\"LoadFile=C:/Docs/price.pdf\", \"Name=Иван\", \"From,Subject,Дата\"");
  project.Saved = 0;
  ASSERT_EQ(project.SaveProject(project.ProjectPath), 1) << WideToUtf8(project.ErrorText);
  EXPECT_TRUE(LegacyFormatLosses(project).empty());
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(golden.Path()), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_TRUE(reopened.UnkeptLegacyLines.empty()) << WideToUtf8(reopened.UnkeptLegacyLines.front());
}

// Saving an opened legacy file names every line the save would change, found
// by comparing the file as opened with what would be written: lines read by
// their place that stand in another's, a second line of a key, a newer
// version, an optional line left out, line ends other than CR LF. Where
// nothing differs nothing is named, and the file is written back byte for
// byte, to its last line break.
TEST(LegacyProject, EveryLineASaveWouldChangeIsNamedAndAFileThatWouldNotChangeIsWrittenBackAsItWas) {
  HostFixture f;
  using LineList = std::vector<std::string>;
  const auto changed = [](const std::function<void(LineList&)>& change) {
    LineList lines = WrittenGoldenLines();
    change(lines);
    return Lines(lines);
  };
  const auto replacing = [&changed](const std::string& from, const std::string& to) {
    return changed([from, to](LineList& l) {
      const auto it = std::find(l.begin(), l.end(), from);
      ASSERT_NE(it, l.end()) << from;
      *it = to;
    });
  };
  const auto inserting = [&changed](const std::string& after, const std::string& line) {
    return changed([after, line](LineList& l) {
      const auto it = std::find(l.begin(), l.end(), after);
      ASSERT_NE(it, l.end()) << after;
      l.insert(it + 1, line);
    });
  };
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> unkept, added;
    bool lineEnds;
  } cases[] = {
      {"nothing differs", Lines(WrittenGoldenLines()), {}, {}, false},
      {"nothing differs, to the line break that ends the file", Lines(WrittenGoldenLines()) + "\r\n", {}, {}, false},
      // The four lines after MultiSend are read by their place: the first is the type and time.
      {"a count line where the type and time line belongs",
       replacing("TypeTime=2", "Count=50"),
       {L"Count=50"},
       {L"TypeTime=50"},
       false},
      {"a second name line, which drops the first",
       inserting("Name=" + Cp1251("Иван"), "Name=" + Cp1251("Пётр")),
       {L"Name=Иван"},
       {},
       false},
      // The line after PasswordOptions is the login, whatever its key.
      {"an SMTP line in the login place",
       replacing("AcountName=ivan", "SMTP=smtp.other.ru"),
       {L"SMTP=smtp.other.ru"},
       {L"AcountName=smtp.other.ru"},
       false},
      {"an option this program does not know",
       inserting("EMail=ivan@example.ru", "Signature=Ivan"),
       {L"Signature=Ivan"},
       {},
       false},
      {"a line in the message section this program does not know",
       inserting("LoadFile=letter.txt", "Charset=1251"),
       {L"Charset=1251"},
       {},
       false},
      {"a newer version, written as the version this program writes",
       replacing("Version=4", "Version=5"),
       {L"Version=5"},
       {L"Version=4"},
       false},
      {"an optional line left out",
       changed([](LineList& l) { std::erase(l, "PatternDelFiles=1"); }),
       {},
       {L"PatternDelFiles=0"},
       false},
      {"a run of CR ending a line", replacing("Version=4", "Version=4\r"), {}, {}, true},
      {"a CR alone ending the file", Lines(WrittenGoldenLines()) + "\r", {}, {}, true},
      {"several at once, each named once",
       changed([](LineList& l) {
         *std::find(l.begin(), l.end(), "TypeTime=2") = "Count=50";
         l.insert(std::find(l.begin(), l.end(), "SMTP=smtp.example.ru"), "Name=" + Cp1251("Пётр"));
         *std::find(l.begin(), l.end(), "AcountName=ivan") = "SMTP=smtp.other.ru";
         l.push_back("");
       }) + "\r\n",
       {L"Name=Иван", L"SMTP=smtp.other.ru", L"Count=50", L""},
       {L"AcountName=smtp.other.ru", L"TypeTime=50"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(f.home.Root() / "mail.qlp.Files");
    const GoldenProject golden(f.home.Root());
    WriteFileBytes(golden.file, c.bytes);
    CProject project;
    ASSERT_EQ(project.OpenProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(project.UnkeptLegacyLines, c.unkept);
    EXPECT_EQ(project.AddedLegacyLines, c.added);
    EXPECT_EQ(project.LegacyLineEndsChange, c.lineEnds ? 1 : 0);
    std::vector<LegacyLoss> losses;
    if (!c.unkept.empty()) losses.push_back(LegacyLoss::kUnreadText);
    if (!c.added.empty()) losses.push_back(LegacyLoss::kWrittenText);
    if (c.lineEnds) losses.push_back(LegacyLoss::kLineEnds);
    EXPECT_EQ(LegacyFormatLosses(project), losses);
    EXPECT_EQ(LegacyLossExamples(project, LegacyLoss::kUnreadText), QuotedList(c.unkept));
    EXPECT_EQ(LegacyLossExamples(project, LegacyLoss::kWrittenText), QuotedList(c.added));

    project.Saved = 0;
    ASSERT_EQ(project.SaveProject(project.ProjectPath), 1) << WideToUtf8(project.ErrorText);
    const std::string written = ReadFileBytes(golden.file);
    EXPECT_EQ(written == c.bytes, losses.empty()) << written;
    // What was written opens again, and a second save changes nothing more.
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(golden.Path()), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_TRUE(LegacyFormatLosses(reopened).empty());
    EXPECT_EQ(written.size() >= 2 && written.substr(written.size() - 2) == "\r\n",
              c.bytes.back() == '\r' || c.bytes.back() == '\n')
        << "the file ends with a line break as the opened one did";
  }
}

// A file of many lines that a save would change is still compared in bounded
// work: past the bounds, the lines the file and what is written do not share
// at their beginning and end are named as a whole.
TEST(LegacyProject, AFileOfManyChangedLinesHasThemAllNamed) {
  HostFixture f;
  const GoldenProject golden(f.home.Root());
  constexpr int kVariables = 100000;
  std::vector<std::string> lines = WrittenGoldenLines();
  std::vector<std::string> variables;
  // A variable line without "=" is written back with one.
  for (int i = 0; i < kVariables; ++i) variables.push_back("v" + std::to_string(i));
  lines.insert(std::find(lines.begin(), lines.end(), "\\Variables"), variables.begin(), variables.end());
  WriteFileBytes(golden.file, Lines(lines));
  CProject project;
  ASSERT_EQ(project.OpenProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
  ASSERT_EQ(project.UnkeptLegacyLines.size(), std::size_t{kVariables});
  ASSERT_EQ(project.AddedLegacyLines.size(), std::size_t{kVariables});
  EXPECT_EQ(project.UnkeptLegacyLines[1], L"v1");
  EXPECT_EQ(project.AddedLegacyLines[1], L"v1=");
  EXPECT_NE(LegacyLossExamples(project, LegacyLoss::kUnreadText).find(L", … (+"), std::wstring::npos);
}

namespace {

// The lines of a file whose lines CR LF ends, less the end of the last.
std::vector<std::wstring> CrLfLines(std::string text) {
  std::vector<std::wstring> lines;
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.resize(text.size() - 2);
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(AnsiToWideText(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

using LineCounts = std::map<std::wstring, int>;
LineCounts CountLines(const std::vector<std::wstring>& lines) {
  LineCounts counts;
  for (const std::wstring& line : lines) ++counts[line];
  return counts;
}
// The lines of the first that the second does not take away; false when it takes a line the first lacks.
bool Without(LineCounts& from, const std::vector<std::wstring>& lines) {
  for (const std::wstring& line : lines)
    if (--from[line] < 0) return false;
  std::erase_if(from, [](const auto& entry) { return entry.second == 0; });
  return true;
}

}  // namespace

// Over many files made from the golden one by changes of the kinds old files
// hold (lines doubled, moved, left out, cut or added to), what a save names is
// exactly what it changes: the opened file's lines not named as changed are
// the written file's lines not named as added, and a file for which nothing
// is named is written back byte for byte.
TEST(LegacyProject, WhatASaveNamesIsWhatItChangesOverManyFiles) {
  HostFixture f;
  std::mt19937 random(62);
  const auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  int opened = 0, unchanged = 0;
  for (int round = 0; round < 120; ++round) {
    std::vector<std::string> lines = WrittenGoldenLines();
    const std::size_t changes = round % 5 == 0 ? 0 : 1 + pick(3);
    for (std::size_t i = 0; i < changes; ++i) {
      // Past the header and version, which every file begins with.
      const std::size_t at = 2 + pick(lines.size() - 2);
      switch (pick(7)) {
        case 0: lines.insert(lines.begin() + at, lines[at]); break;
        case 1: lines.insert(lines.begin() + at, "Zeta=" + std::to_string(round)); break;
        case 2: lines[at] += ";tail"; break;
        case 3: lines.erase(lines.begin() + at); break;
        case 4:
          if (at + 1 < lines.size()) std::swap(lines[at], lines[at + 1]);
          break;
        case 5: lines[at] += "7x"; break;
        case 6: lines.insert(lines.begin() + at, ""); break;
      }
    }
    const std::string bytes = Lines(lines) + (pick(2) ? "\r\n" : "");
    const fs::path folder = f.home.Root() / ("file" + std::to_string(round));
    const GoldenProject golden(folder);
    WriteFileBytes(golden.file, bytes);
    CProject project;
    if (project.OpenProject(golden.Path()) != 1) continue;  // refused: nothing is saved
    ++opened;
    SCOPED_TRACE(bytes);
    const std::vector<LegacyLoss> losses = LegacyFormatLosses(project);
    for (const LegacyLoss loss : losses)
      EXPECT_TRUE(loss == LegacyLoss::kUnreadText || loss == LegacyLoss::kWrittenText) << static_cast<int>(loss);
    EXPECT_EQ(project.LegacyLineEndsChange, 0);
    const std::vector<std::wstring> unkept = project.UnkeptLegacyLines, added = project.AddedLegacyLines;
    project.Saved = 0;
    ASSERT_EQ(project.SaveProject(project.ProjectPath), 1) << WideToUtf8(project.ErrorText);
    const std::string written = ReadFileBytes(golden.file);
    EXPECT_EQ(written == bytes, losses.empty());
    if (losses.empty()) ++unchanged;
    LineCounts kept = CountLines(CrLfLines(bytes)), made = CountLines(CrLfLines(written));
    ASSERT_TRUE(Without(kept, unkept)) << "a line named that the file does not hold";
    ASSERT_TRUE(Without(made, added)) << "a line named that the save does not write";
    EXPECT_EQ(kept, made) << "every line that differs is named";
    fs::remove_all(folder);
  }
  // The table holds both kinds of file.
  EXPECT_GT(opened, 30);
  EXPECT_GT(unchanged, 10);
  EXPECT_GT(opened - unchanged, 10) << opened << " opened, " << unchanged << " unchanged";
}

// A legacy file whose message is not in its side folder (a file kept
// without its folder) opens with an empty message and names the part for
// the Open command to tell; nothing is written.
TEST(LegacyProject, AFileWhoseMessageIsNotBesideItOpensEmptyNamingThePart) {
  HostFixture f;
  using LineList = std::vector<std::string>;
  const struct {
    const char* name;
    std::function<void(LineList&)> change;
    const char* message;
  } cases[] = {
      {"the message the file names", [](LineList&) {}, "letter.txt"},
      {"version 2, whose message is message.txt",
       [](LineList& l) {
         std::replace(l.begin(), l.end(), std::string("Version=4"), std::string("Version=2"));
         l.erase(std::find(l.begin(), l.end(), "/Message"), std::find(l.begin(), l.end(), "\\Message") + 1);
         for (const char* line : {"CreateFiles=1", "PatternItemFile=items.txt", "PatternFiles=pattern.dat",
                                  "IsCreateFilesTitle=1", "PatternDelFiles=1"})
           std::erase(l, line);
         std::erase(l, "CreateFilesTitle=" + Cp1251("Заголовок"));
       },
       "message.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(f.home.Root() / "mail.qlp.Files");
    const GoldenProject golden(f.home.Root());
    golden.Rewrite(c.change);
    fs::remove(golden.side / c.message);
    const std::string before = ReadFileBytes(golden.file);
    f.host.recentProjects = {L"/keep/mail.vdx"};
    CProject project;
    ASSERT_EQ(project.OpenProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(project.MissingMessage, L"mail.qlp.Files/" + Utf8ToWide(c.message));
    EXPECT_EQ(project.MessageText, L"");
    EXPECT_EQ(ReadFileBytes(golden.file), before);
    EXPECT_FALSE(fs::exists(golden.side / c.message)) << "nothing written";
  }
  EXPECT_TRUE(f.home.Notifications().Messages().empty()) << "the reader shows nothing; the Open command does";
}

// With backups on, the copy a save makes is the file as it was before the save.
TEST(LegacyProject, TheBackupIsTheFileAsItWasBeforeTheSave) {
  HostFixture f;
  f.host.useBackup = true;
  f.host.backupFolder = WidePath(f.home.Root() / "backup");
  fs::create_directories(f.home.Root() / "backup");
  const GoldenProject golden(f.home.Root());
  const std::string original = ReadFileBytes(golden.file);
  CProject project;
  ASSERT_EQ(project.OpenProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
  project.Subject = L"Новая тема";
  project.Saved = 0;
  ASSERT_EQ(project.SaveProject(project.ProjectPath), 1) << WideToUtf8(project.ErrorText);
  EXPECT_NE(ReadFileBytes(golden.file), original);
  EXPECT_EQ(ReadFileBytes(f.home.Root() / "backup" / "mail0.qlp"), original);
}

TEST(LegacyProject, OpenChoosesTheFormatByContentAsWellAsExtension) {
  HostFixture f;
  // A legacy file that was given the cabinet extension.
  const GoldenProject renamed(f.home.Root(), "renamed.vdx");
  CProject legacy;
  ASSERT_EQ(legacy.OpenProject(renamed.Path()), 1) << WideToUtf8(legacy.ErrorText);
  EXPECT_EQ(legacy.Subject, L"Новости для {%Имя%}");
  EXPECT_EQ(legacy.ProjectPath, WidePath(f.home.Root() / "renamed (2).vdx")) << "never saved over the legacy file";

  // A cabinet that was given the legacy extension.
  {
    CProject project;
    project.Subject = L"из кабинета";
    ASSERT_EQ(project.SaveProject(WidePath(f.home.Root() / "cab.vdx")), 1) << WideToUtf8(project.ErrorText);
  }
  fs::rename(f.home.Root() / "cab.vdx", f.home.Root() / "cab.qlp");
  CProject cabinet;
  ASSERT_EQ(cabinet.OpenProject(WidePath(f.home.Root() / "cab.qlp")), 1) << WideToUtf8(cabinet.ErrorText);
  EXPECT_EQ(cabinet.Subject, L"из кабинета");
  EXPECT_EQ(cabinet.ProjectPath, WidePath(f.home.Root() / "cab.vdx"))
      << "Save must not write the legacy format over it";

  // Content of neither kind goes to the extension's reader, which refuses it.
  WriteFileBytes(f.home.Root() / "plain.qlp", "Version=4\r\n");
  CProject plain;
  EXPECT_EQ(plain.OpenProject(WidePath(f.home.Root() / "plain.qlp")), 0);
  EXPECT_NE(plain.ErrorText.find(L"\"Harrowell Project\""), std::wstring::npos) << WideToUtf8(plain.ErrorText);
}

TEST(LegacyProject, OlderVersionsAndLooseLinesAreRead) {
  HostFixture f;
  const GoldenProject golden(f.home.Root());
  using LineList = std::vector<std::string>;
  const auto erase = [](LineList& lines, const std::string& line) { std::erase(lines, line); };
  const auto replace = [](LineList& lines, const std::string& from, const std::string& to) {
    std::replace(lines.begin(), lines.end(), from, to);
  };
  const struct {
    const char* name;
    std::function<void(LineList&)> change;
    std::function<void(const CProject&)> expect;
  } cases[] = {
      {"version 4 without PatternDelFiles", [&](LineList& l) { erase(l, "PatternDelFiles=1"); },
       [](const CProject& p) {
         EXPECT_EQ(p.SettingsRecord->PatternFields->PatternDelFiles, 0);
         EXPECT_EQ(p.SettingsRecord->PatternFields->CreateFilesTitle, L"Заголовок");
       }},
      {"version 5 reads as version 4", [&](LineList& l) { replace(l, "Version=4", "Version=5"); },
       [](const CProject& p) { EXPECT_EQ(p.Version, 5); }},
      {"version 3 has no pattern lines",
       [&](LineList& l) {
         replace(l, "Version=4", "Version=3");
         for (const char* line : {"CreateFiles=1", "PatternItemFile=items.txt", "PatternFiles=pattern.dat",
                                  "IsCreateFilesTitle=1", "PatternDelFiles=1"})
           erase(l, line);
         erase(l, "CreateFilesTitle=" + Cp1251("Заголовок"));
       },
       [](const CProject& p) {
         EXPECT_EQ(p.SettingsRecord->CreateFiles, 0);
         EXPECT_TRUE(p.SettingsRecord->PatternFields->fields.empty());
         EXPECT_EQ(p.SettingsRecord->CheckEncode, 3);
         EXPECT_EQ(p.MessageText, L"Здравствуйте, {%Имя%}!\r\nЦены во вложении.");
       }},
      {"version 2 has no message section and takes message.txt",
       [&](LineList& l) {
         replace(l, "Version=4", "Version=2");
         auto from = std::find(l.begin(), l.end(), "/Message");
         l.erase(from, std::find(l.begin(), l.end(), "\\Message") + 1);
         for (const char* line : {"CreateFiles=1", "PatternItemFile=items.txt", "PatternFiles=pattern.dat",
                                  "IsCreateFilesTitle=1", "PatternDelFiles=1"})
           erase(l, line);
         erase(l, "CreateFilesTitle=" + Cp1251("Заголовок"));
       },
       [&](const CProject& p) {
         EXPECT_EQ(p.MessageFile, WidePath(golden.side / "message.txt"));
         EXPECT_EQ(p.MessageText, L"Текст версии 2");
       }},
      {"version 1: table path from its line, SMTP password in clear, no password.ps",
       [&](LineList& l) {
         replace(l, "Version=4", "Version=1");
         l.insert(std::find(l.begin(), l.end(), "\\AddressMans"), "LoadFile=D:\\lists\\clients.txt");
         l.insert(std::find(l.begin(), l.end(), "MultiSend=1"), "Password=clear;text");
         l.erase(std::find(l.begin(), l.end(), "/Check"), l.end());
       },
       [](const CProject& p) {
         EXPECT_EQ(p.TableSourcePath, L"D:/lists/clients.txt");
         EXPECT_EQ(p.SettingsRecord->SmtpPassword, L"clear");
         EXPECT_EQ(p.SettingsRecord->Pop3Password, L"Пароль-2024");
         EXPECT_EQ(p.SettingsRecord->Login, L"ivan");
         EXPECT_EQ(p.Recipients.GetRowCount(), 0) << "a version 1 table lives outside the project";
         EXPECT_TRUE(p.SaveListFile.empty());
       }},
      {"a number is its leading digits; a minus sign gives 0",
       [&](LineList& l) {
         replace(l, "Count=50", "Count=-5");
         replace(l, "Time=30", "Time=12abc");
       },
       [](const CProject& p) {
         EXPECT_EQ(p.SettingsRecord->Count, 0);
         EXPECT_EQ(p.SettingsRecord->Time, 12);
       }},
      {"an empty value leaves its member as it was",
       [&](LineList& l) {
         replace(l, "SMTP=smtp.example.ru", "SMTP=");
         replace(l, "Count=50", "Count=");
       },
       [](const CProject& p) {
         EXPECT_EQ(p.SettingsRecord->SmtpServer, L"preset.example.ru");
         EXPECT_EQ(p.SettingsRecord->Count, 9);
       }},
      {"lines after the end and a closing line break are passed over",
       [&](LineList& l) {
         l.push_back("trailing");
         l.push_back("");
       },
       [](const CProject& p) { EXPECT_EQ(p.SettingsRecord->TableBuild->columns.size(), 3u); }},
      {"runs of CR and an LF after them end a line", [&](LineList& l) { l[1] = "Version=4\r"; },
       [](const CProject& p) { EXPECT_EQ(p.SettingsRecord->Name, L"Иван"); }},
  };
  WriteFileBytes(golden.side / "message.txt", Cp1251("Текст версии 2"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    golden.Rewrite(c.change);
    CProject project;
    project.SettingsRecord->SmtpServer = L"preset.example.ru";
    project.SettingsRecord->Count = 9;
    ASSERT_EQ(project.ReadLegacyProject(golden.Path()), 1) << WideToUtf8(project.ErrorText);
    c.expect(project);
  }
}

TEST(LegacyProject, DamagedOrHostileFilesAreRefusedAndChangeNothing) {
  HostFixture f;
  const GoldenProject golden(f.home.Root());
  using LineList = std::vector<std::string>;
  const auto replace = [](LineList& lines, const std::string& from, const std::string& to) {
    auto it = std::find(lines.begin(), lines.end(), from);
    ASSERT_NE(it, lines.end()) << from;
    *it = to;
  };
  const auto cutAfter = [](const std::string& line) {
    return [line](LineList& l) { l.erase(std::find(l.begin(), l.end(), line) + 1, l.end()); };
  };
  const fs::path outside = f.home.Root() / "outside.txt";
  WriteFileBytes(outside, "private notes");
  const struct {
    const char* name;
    std::function<void(LineList&)> lines;  // the project file's lines
    std::function<void()> sideFolder;      // or a change beside it
    std::string raw;                       // or these bytes as the whole file
    const wchar_t* reason;                 // a part of the error text
  } cases[] = {
      {"empty file", nullptr, nullptr, "", L"empty"},
      {"cut inside the options", cutAfter("Count=50"), nullptr, {}, L"cut short"},
      {"cut after MultiSend: its following lines missing", cutAfter("MultiSend=1"), nullptr, {}, L"cut short"},
      {"cut before the built table's columns", cutAfter("/TableBuildColumns"), nullptr, {}, L"cut short"},
      {"cut inside the file list", cutAfter("/FileList"), nullptr, {}, L"cut short"},
      {"another program's header",
       [&](LineList& l) { l[0] = "Harrowell Projekt"; },
       nullptr,
       {},
       L"\"Harrowell Project\""},
      {"line feeds alone do not end lines", nullptr, nullptr, "Harrowell Project\nVersion=4\n/Send",
       L"\"Harrowell Project\""},
      {"a newer version", [&](LineList& l) { replace(l, "Version=4", "Version=6"); }, nullptr, {}, L"version 6"},
      {"no version number", [&](LineList& l) { replace(l, "Version=4", "Version=x"); }, nullptr, {}, L"version 0"},
      {"a version past 32 bits",
       [&](LineList& l) { replace(l, "Version=4", "Version=99999999999"); },
       nullptr,
       {},
       L"too large"},
      {"a count past 32 bits",
       [&](LineList& l) { replace(l, "Count=50", "Count=4294967296"); },
       nullptr,
       {},
       L"too large"},
      {"a required line missing",
       [&](LineList& l) { replace(l, "/Subject", "/Subjects"); },
       nullptr,
       {},
       L"line 7 should be \"/Subject\""},
      {"a file-list line of another key",
       [&](LineList& l) { replace(l, "LoadFile=C:\\Docs\\price.pdf", "Run=x"); },
       nullptr,
       {},
       L"\"LoadFile=\""},
      {"AcountName missing after PasswordOptions",
       [&](LineList& l) {
         l.erase(std::find(l.begin(), l.end(), "AcountName=ivan"), std::find(l.begin(), l.end(), "\\Options"));
       },
       nullptr,
       {},
       L"\"AcountName=\""},
      {"a zero byte", [&](LineList& l) { l[7] += std::string(1, '\0'); }, nullptr, {}, L"zero bytes"},
      {"message name climbing out of the side folder",
       [&](LineList& l) { replace(l, "LoadFile=letter.txt", "LoadFile=..\\..\\outside.txt"); },
       nullptr,
       {},
       L"not a plain file name"},
      {"message name that is an absolute path",
       [&](LineList& l) { replace(l, "LoadFile=letter.txt", "LoadFile=/etc/passwd"); },
       nullptr,
       {},
       L"not a plain file name"},
      {"message name ..",
       [&](LineList& l) { replace(l, "LoadFile=letter.txt", "LoadFile=.."); },
       nullptr,
       {},
       L"not a plain file name"},
      {"pattern-data name climbing out",
       [&](LineList& l) { replace(l, "PatternFiles=pattern.dat", "PatternFiles=../outside.txt"); },
       nullptr,
       {},
       L"not a plain file name"},
      {"message file that is a link to a file outside",
       nullptr,
       [&] {
         fs::remove(golden.side / "letter.txt");
         fs::create_symlink(outside, golden.side / "letter.txt");
       },
       {},
       L"is a link"},
      {"password file that is a link",
       nullptr,
       [&] {
         fs::remove(golden.side / "password.ps");
         fs::create_symlink(outside, golden.side / "password.ps");
       },
       {},
       L"is a link"},
      {"table file that is a folder",
       nullptr,
       [&] {
         fs::remove(golden.side / "table.lst");
         fs::create_directories(golden.side / "table.lst");
       },
       {},
       L"not a plain file"},
      {"pattern text longer than the data left",
       nullptr,
       [&] { WriteFileBytes(golden.side / "pattern.dat", Counted("From") + std::string(1, 40) + "short"); },
       {},
       L"runs past its end"},
      {"pattern record cut after its second text",
       nullptr,
       [&] { WriteFileBytes(golden.side / "pattern.dat", Counted("a") + Counted("b")); },
       {},
       L"runs past its end"},
      {"pattern length byte with its sign bit set at the end",
       nullptr,
       [&] { WriteFileBytes(golden.side / "pattern.dat", Counted("a") + Counted("b") + Counted("c") + "\xFF"); },
       {},
       L"runs past its end"},
      // Four zero bytes make an empty record: a file of zeros holds millions.
      {"pattern data of more records than a project keeps",
       nullptr,
       [&] { WriteFileBytes(golden.side / "pattern.dat", std::string((PatternFieldList::kMaxRecords + 1) * 4, '\0')); },
       {},
       L"records"},
      {"oversized project file", nullptr, nullptr,
       Lines(GoldenLines()) + "\r\n" + std::string((std::size_t{8} << 20), 'x'), L"more than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(golden.side);
    const GoldenProject fresh(f.home.Root());
    if (c.lines) fresh.Rewrite(c.lines);
    if (c.sideFolder) c.sideFolder();
    if (!c.lines && !c.sideFolder) WriteFileBytes(fresh.file, c.raw);
    const std::string before = ReadFileBytes(fresh.file);
    f.host.recentProjects = {L"/keep/mail.vdx"};
    CProject project;
    FillSentinel(project);
    EXPECT_EQ(project.OpenProject(fresh.Path()), 0);
    EXPECT_NE(project.ErrorText.find(c.reason), std::wstring::npos) << WideToUtf8(project.ErrorText);
    EXPECT_NE(project.ErrorText.find(fresh.Path()), std::wstring::npos) << "the error names the file";
    ExpectSentinel(project);
    EXPECT_EQ(f.host.recentProjects, std::vector<std::wstring>{L"/keep/mail.vdx"});
    EXPECT_EQ(ReadFileBytes(fresh.file), before);
    EXPECT_EQ(ReadFileBytes(outside), "private notes");
  }
  EXPECT_TRUE(f.home.Notifications().Messages().empty()) << "the reader shows nothing; the Open command does";
}

TEST(LegacyProject, WrittenFileHasTheFormatsLinesAndReadsBack) {
  HostFixture f;
  const GoldenProject golden(f.home.Root());
  CProject original;
  ASSERT_EQ(original.OpenProject(golden.Path()), 1) << WideToUtf8(original.ErrorText);
  const fs::path copy = f.home.Root() / "copy" / "Рассылка.qlp";
  fs::create_directories(copy.parent_path());
  ASSERT_EQ(original.SaveProject(WidePath(copy)), 1) << WideToUtf8(original.ErrorText);
  EXPECT_EQ(original.ProjectPath, WidePath(copy)) << "Save as .qlp keeps the legacy format";

  // The lines the earlier program wrote, with the version the writer gives and every optional line.
  std::vector<std::string> expected = GoldenLines();
  std::erase(expected, "Unknown=passed over");
  std::replace(expected.begin(), expected.end(), std::string("Name=") + Cp1251("Иван") + ";kept apart",
               "Name=" + Cp1251("Иван"));
  std::replace(expected.begin(), expected.end(), std::string("LoadFile=C:\\Docs\\price.pdf"),
               std::string("LoadFile=C:/Docs/price.pdf"));
  std::replace(expected.begin(), expected.end(), "From,Subject,," + Cp1251("Дата"), "From,Subject," + Cp1251("Дата"));
  EXPECT_EQ(ReadFileBytes(copy), Lines(expected));

  const fs::path side = copy.string() + ".Files";
  EXPECT_EQ(ReadFileBytes(side / "letter.txt"), Cp1251("Здравствуйте, {%Имя%}!\r\nЦены во вложении."));
  EXPECT_EQ(ReadFileBytes(side / "pattern.dat"), kPatternData);
  EXPECT_EQ(ReadFileBytes(side / "password.ps"), kSmtpPasswordFile);
  EXPECT_EQ(ReadFileBytes(side / "passwordPOP3.ps"), kPop3PasswordFile);
  EXPECT_EQ(ReadFileBytes(side / "Mail.In" / "Body" / "2.txt"), "body two");
  EXPECT_EQ(ReadFileBytes(side / "Mail.In" / "Full" / "1.txt"), "full one");
  EXPECT_FALSE(fs::exists(side / "Mail.In" / "Body" / "4.txt"));
  EXPECT_FALSE(fs::exists(side / "buildtable.lst"));

  CProject reread;
  ASSERT_EQ(reread.OpenProject(WidePath(copy)), 1) << WideToUtf8(reread.ErrorText);
  ExpectGoldenProject(reread, side);
}

TEST(LegacyProject, AProjectFromTheCabinetFormatKeepsItsMessageTableAndPatternData) {
  HostFixture f;
  CProject project;
  project.Subject = L"Тема";
  project.MessageText = L"Письмо";
  project.Recipients.AddColumn(L"Имя");
  project.Recipients.AddColumn(L"EMail");
  project.Recipients.AddRow(-1);
  project.Recipients.SetCellText(0, 1, new wchar_t[8]{L'x', L'@', L'y', L'.', L'r', L'u'});
  PatternField field;
  field.Text1 = L"один";
  project.SettingsRecord->PatternFields->fields.push_back(field);
  project.SettingsRecord->SmtpPassword = L"Secret1";
  ASSERT_EQ(project.SaveProject(WidePath(f.home.Root() / "first.vdx")), 1) << WideToUtf8(project.ErrorText);
  // The message file now lives in the cabinet's work folder; the legacy copy must carry its own.
  const fs::path legacy = f.home.Root() / "legacy.qlp";
  project.Saved = 0;
  ASSERT_EQ(project.SaveProject(WidePath(legacy)), 1) << WideToUtf8(project.ErrorText);
  CProject reread;
  ASSERT_EQ(reread.OpenProject(WidePath(legacy)), 1) << WideToUtf8(reread.ErrorText);
  EXPECT_EQ(reread.Subject, L"Тема");
  EXPECT_EQ(reread.MessageText, L"Письмо");
  ASSERT_EQ(reread.Recipients.GetRowCount(), 1);
  EXPECT_EQ(std::wstring(reread.Recipients.GetCell(0, 1)->text), L"x@y.ru");
  ASSERT_EQ(reread.SettingsRecord->PatternFields->fields.size(), 1u);
  EXPECT_EQ(reread.SettingsRecord->PatternFields->fields[0].Text1, L"один");
  EXPECT_EQ(reread.SettingsRecord->SmtpPassword, L"Secret1");
  EXPECT_EQ(reread.SettingsRecord->Pop3Password, L"");

  // An emptied password and table leave no file behind to come back.
  reread.SettingsRecord->SmtpPassword.clear();
  reread.Recipients.DeleteAllRows();
  ASSERT_EQ(reread.SaveProject(WidePath(legacy)), 1) << WideToUtf8(reread.ErrorText);
  EXPECT_FALSE(fs::exists(f.home.Root() / "legacy.qlp.Files" / "password.ps"));
  EXPECT_FALSE(fs::exists(f.home.Root() / "legacy.qlp.Files" / "table.lst"));
}

TEST(LegacyProject, TextsTheFormatCannotKeepAreRefusedOnSaving) {
  HostFixture f;
  const struct {
    const char* name;
    std::function<void(CProject&)> change;
    const wchar_t* reason;
  } cases[] = {
      {"a line break in the subject", [](CProject& p) { p.Subject = L"первая\r\nвторая"; }, L"the subject"},
      {"a semicolon in the sender name", [](CProject& p) { p.SettingsRecord->Name = L"Ann;Lee"; }, L"\";\""},
      {"a semicolon in the POP3 server", [](CProject& p) { p.SettingsRecord->Pop3Server = L"a;b"; }, L"POP3 server"},
      {"an equals sign in a variable name",
       [](CProject& p) {
         p.SettingsRecord->VariableNames = {L"a=b"};
         p.SettingsRecord->VariableValues = {L"1"};
       },
       L"\"=\""},
      {"a comma in a built-table column", [](CProject& p) { p.SettingsRecord->TableBuild->columns = {L"a,b"}; },
       L"\",\""},
      {"a line break in an attachment path", [](CProject& p) { p.Files = {L"/a\nb.pdf"}; }, L"line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProject project;
    c.change(project);
    const fs::path path = f.home.Root() / "refused.qlp";
    EXPECT_EQ(project.SaveProject(WidePath(path)), 0);
    EXPECT_NE(project.ErrorText.find(c.reason), std::wstring::npos) << WideToUtf8(project.ErrorText);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(project.ProjectPath.empty());
  }
}

TEST(LegacyProject, PatternDataOfTheWorkFolderIsAppendedWhole) {
  TestHome home;
  const struct {
    const char* name;
    std::string fileName, bytes;
    int result;
    std::size_t records;
  } cases[] = {
      {"two records after the one there", "pattern.dat", kPatternData, 1, 3},
      {"no file", "missing.dat", "", 1, 1},
      {"a record cut short adds nothing", "pattern.dat", kPatternData.substr(0, kPatternData.size() - 1), 0, 1},
      {"a name leading out of the folder", "../pattern.dat", kPatternData, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProject project;
    project.WorkFolder = WidePath(home.Root() / "work");
    fs::remove_all(home.Root() / "work");
    if (!c.bytes.empty()) WriteFileBytes(home.Root() / "work" / "pattern.dat", c.bytes);
    project.SettingsRecord->PatternFields->fields.resize(1);
    project.SettingsRecord->PatternFields->PatternFiles = Utf8ToWide(c.fileName);
    EXPECT_EQ(project.ReadPatternData(), c.result);
    EXPECT_EQ(project.ErrorText.empty(), c.result == 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(project.SettingsRecord->PatternFields->fields.size(), c.records);
  }
}

// The pattern-data file keeps a text of at most 127 bytes: a longer one stops
// the save in either format with the reason, before any file is written.
TEST(LegacyProject, APatternTextLongerThanTheFileHoldsStopsTheSaveInEitherFormat) {
  HostFixture f;
  for (const char* name : {"long.qlp", "long.vdx"}) {
    SCOPED_TRACE(name);
    CProject project;
    project.Subject = L"Тема";
    PatternField field;
    field.Text1 = L"короткий";
    field.Text3 = std::wstring(128, L'д');
    project.SettingsRecord->PatternFields->fields.push_back(field);
    const fs::path file = f.home.Root() / name;
    EXPECT_EQ(project.SaveProject(WidePath(file)), 0);
    EXPECT_NE(project.ErrorText.find(L"127 bytes"), std::wstring::npos) << WideToUtf8(project.ErrorText);
    EXPECT_NE(project.ErrorText.find(L"\"" + std::wstring(40, L'д') + L"...\""), std::wstring::npos)
        << WideToUtf8(project.ErrorText);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.string() + ".Files"));
    // Shortened to what the file holds, it is saved and reads back whole.
    project.SettingsRecord->PatternFields->fields[0].Text3.resize(127);
    ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    CProject reread;
    ASSERT_EQ(reread.OpenProject(WidePath(file)), 1) << WideToUtf8(reread.ErrorText);
    ASSERT_EQ(reread.SettingsRecord->PatternFields->fields.size(), 1u);
    EXPECT_EQ(reread.SettingsRecord->PatternFields->fields[0].Text3, std::wstring(127, L'д'));
    EXPECT_EQ(reread.SettingsRecord->PatternFields->fields[0].Text1, L"короткий");
  }
}
