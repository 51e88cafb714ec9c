#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "foundation/Files.h"
#include "project/PatternFieldList.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/ProjectFileFormats.h"
#include "project/ProjectHost.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

using vellamora::test::WidePath;

// A project format that keeps what it saves in memory and writes a marker
// file, so the project object's own steps can be run without the real formats.
struct MemoryFormat {
  struct Stored {
    std::wstring subject, message, table, smtpServer;
    std::int32_t smtpPort = 0;
  };
  std::map<std::wstring, Stored> files;
  bool failReading = false;
  bool skipWhenSaved = false;  // as the cabinet writer does for an unchanged project
  int writes = 0;

  ProjectFileFormat Format() {
    return {[this](CProject& project, const std::wstring& path) {
              if (failReading || !files.count(path)) {
                project.Subject = L"half read";
                project.ErrorText = L"broken file";
                return 0;
              }
              const Stored& s = files[path];
              project.Subject = s.subject;
              project.MessageText = s.message;
              project.TableText = s.table;
              project.SettingsRecord->SmtpServer = s.smtpServer;
              project.SettingsRecord->SmtpPort = s.smtpPort;
              return 1;
            },
            [this](CProject& project, const std::wstring& path) {
              if (skipWhenSaved && project.Saved) return 1;
              ++writes;
              files[path] = {project.Subject, project.MessageText, project.TableText,
                             project.SettingsRecord->SmtpServer, project.SettingsRecord->SmtpPort};
              WriteFileBytes(OsPathFromWide(path.c_str()), "project " + std::to_string(writes));
              return 1;
            }};
  }
};

// Installs the memory format for both extensions and a host of its own for one test.
struct ProjectFixture {
  TestHome home;
  MemoryFormat format;
  SimpleProjectHost host;
  ProjectFixture() {
    SetProjectFileFormat(L"vdx", format.Format());
    SetProjectFileFormat(L"qlp", format.Format());
    InstallProjectHost(&host);
  }
  ~ProjectFixture() {
    SetProjectFileFormat(L"vdx", {});
    SetProjectFileFormat(L"qlp", {});
    InstallProjectHost(nullptr);
  }
  std::wstring PathOf(const char* name) { return WidePath(home.Root() / name); }
};

unsigned Mode(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

}  // namespace

TEST(ProjectSettings, EveryDefault) {
  CProjectSettings s;
  EXPECT_EQ(s.SmtpPort, 25);
  EXPECT_EQ(s.Pop3Port, 110);
  EXPECT_EQ(s.Separator, L"");
  for (std::int32_t number :
       {s.MessageType,  s.UseLogin,         s.MultiSend,          s.Count,           s.Time,
        s.TypeTime,     s.DelMail,          s.BuildTable,         s.CreateFiles,     s.DbCreate,
        s.SendEncode,   s.CheckEncode,      s.FullSend,           s.NameColumnIndex, s.EMailColumnIndex,
        s.SecurityType, s.POP3SecurityType, s.DeleteFilteredMail, s.CryptoBirge,     s.CryptoTimeBufferingType})
    EXPECT_EQ(number, 0);
  for (std::uint8_t flag : {s.FilteredFolderChanged, s.ReceiveFolderChanged, s.UsingBufferingReadDataCryptoBirge})
    EXPECT_EQ(flag, 0);
  EXPECT_EQ(s.CryptoTimeBuffering, 0.0f);
  for (const std::wstring* text :
       {&s.Name, &s.EMail, &s.Pop3Server, &s.SmtpServer, &s.Login, &s.SmtpPassword, &s.Pop3Login, &s.Pop3Password,
        &s.NameColumn, &s.EMailColumn, &s.SendEncodeName, &s.CheckEncodeName, &s.ReceiveMailFolder,
        &s.FilteredMailFolder, &s.MyFirm, &s.CryptoAPIKey, &s.MainScript})
    EXPECT_TRUE(text->empty());
  EXPECT_TRUE(s.VariableNames.empty() && s.VariableValues.empty() && s.ColumnCaptions.empty());
  ASSERT_TRUE(s.TableBuild && s.PatternFields && s.DatabaseRules && s.CreateFilesRules && s.BuildTableRules &&
              s.BuildTableColumns);
  EXPECT_EQ(s.DatabaseRules->connection.port, 3306);
  EXPECT_EQ(s.DatabaseRules->GetCount(), 0);
  EXPECT_EQ(s.BuildTableColumns->GetColumnCount(), 0);
  EXPECT_EQ(s.TableBuild->IsTitleSort, 0);
  EXPECT_TRUE(s.PatternFields->fields.empty());
  EXPECT_TRUE(s.Rates.document);
}

TEST(ProjectSettings, ResetRenewsSubObjectsAndNumbersButKeepsTexts) {
  CProjectSettings s;
  s.SmtpPort = 2525;
  s.SecurityType = 2;
  s.SendEncode = 5;
  s.SendEncodeName = L"koi8-r";
  s.SmtpServer = L"smtp.example.ru";
  s.SmtpPassword = L"secret";
  auto* rule = new CRule;
  rule->name = L"total";
  rule->conditions->Add(new CompoundRule);
  s.DatabaseRules->AddRule(rule);
  s.BuildTableRules->AddRule(rule);  // the same rule in two sets is released once
  s.TableBuild->Title = L"title";
  s.Reset();
  EXPECT_EQ(s.SmtpPort, 25);
  EXPECT_EQ(s.SecurityType, 0);
  EXPECT_EQ(s.SendEncode, 0);
  EXPECT_EQ(s.SendEncodeName, L"");
  EXPECT_EQ(s.SmtpServer, L"smtp.example.ru");
  EXPECT_EQ(s.SmtpPassword, L"secret");
  EXPECT_EQ(s.DatabaseRules->GetCount(), 0);
  EXPECT_EQ(s.TableBuild->Title, L"");
}

namespace {

// Every field of a rule, each given a value of its own that no default has.
struct RuleTextField {
  const char* name;
  std::wstring CRule::*field;
};
struct RuleNumberField {
  const char* name;
  std::int32_t RuleOptions::*field;
};
const RuleTextField kRuleTexts[] = {
    {"name", &CRule::name},
    {"beforetext", &CRule::beforetext},
    {"aftertext", &CRule::aftertext},
    {"numbers", &CRule::numbers},
    {"restriction", &CRule::restriction},
    {"conditiontext", &CRule::conditiontext},
    {"column", &CRule::column},
    {"table", &CRule::table},
    {"titlename", &CRule::titlename},
    {"titledelim", &CRule::titledelim},
    {"titleendstring", &CRule::titleendstring},
};
const RuleNumberField kRuleNumbers[] = {
    {"usingallstring", &RuleOptions::usingallstring},
    {"conditionfield", &RuleOptions::conditionfield},
    {"conditionoperator", &RuleOptions::conditionoperator},
    {"findaction", &RuleOptions::findaction},
    {"usingsemanticbrackets", &RuleOptions::usingsemanticbrackets},
    {"usinglines", &RuleOptions::usinglines},
    {"usingcompound", &RuleOptions::usingcompound},
    {"bracketsoption", &RuleOptions::bracketsoption},
    {"usingtitles", &RuleOptions::usingtitles},
    {"usingtitlesmultiline", &RuleOptions::usingtitlesmultiline},
};

std::wstring TextOfField(const std::wstring& set, const char* field) {
  return set + L"." + Utf8ToWide(field) + L" «текст»";
}

CRule* RuleWithEveryField(const std::wstring& set) {
  auto* rule = new CRule;
  for (const RuleTextField& text : kRuleTexts) rule->*text.field = TextOfField(set, text.name);
  std::int32_t number = 2;
  for (const RuleNumberField& field : kRuleNumbers) rule->*field.field = number++;
  auto* condition = new CompoundRule;
  condition->findtypefield = 3;
  condition->findworkfield = 4;
  condition->findcond = 1;
  condition->findmailtext = set + L" condition";
  rule->conditions->Add(condition);
  return rule;
}

}  // namespace

// Cancel of the settings gives back the rule records as they were: the copy
// taken when the dialog opened holds every field of every rule and condition,
// whatever the dialogs changed in the settings' own rules meanwhile.
TEST(FilterRuleRecords, ACopyGivesBackEveryFieldOfEveryRule) {
  CProjectSettings settings;
  const std::pair<const wchar_t*, RuleSet*> sets[] = {{L"database", settings.DatabaseRules.get()},
                                                      {L"files", settings.CreateFilesRules.get()},
                                                      {L"table", settings.BuildTableRules.get()}};
  for (const auto& [name, set] : sets) set->AddRule(RuleWithEveryField(name));

  FilterRuleRecords before = CopyFilterRuleRecords(settings);
  // The dialogs edit the settings' own rules in place.
  for (const auto& [name, set] : sets) {
    CRule& rule = *set->GetRule(0);
    for (const RuleTextField& text : kRuleTexts) rule.*text.field = L"edited";
    for (const RuleNumberField& field : kRuleNumbers) rule.*field.field = 0;
    rule.conditions->GetAt(0)->findmailtext = L"edited";
    set->AddRule(new CRule);
  }
  RestoreFilterRuleRecords(settings, std::move(before));

  const std::pair<const wchar_t*, const RuleSet*> restored[] = {{L"database", settings.DatabaseRules.get()},
                                                                {L"files", settings.CreateFilesRules.get()},
                                                                {L"table", settings.BuildTableRules.get()}};
  for (const auto& [name, set] : restored) {
    SCOPED_TRACE(WideToUtf8(name));
    ASSERT_EQ(set->GetCount(), 1);
    const CRule& rule = *set->GetRule(0);
    for (const RuleTextField& text : kRuleTexts) EXPECT_EQ(rule.*text.field, TextOfField(name, text.name)) << text.name;
    std::int32_t number = 2;
    for (const RuleNumberField& field : kRuleNumbers) EXPECT_EQ(rule.*field.field, number++) << field.name;
    ASSERT_EQ(rule.conditions->GetCount(), 1);
    const CompoundRule& condition = *rule.conditions->GetAt(0);
    EXPECT_EQ(condition.findtypefield, 3);
    EXPECT_EQ(condition.findworkfield, 4);
    EXPECT_EQ(condition.findcond, 1);
    EXPECT_EQ(condition.findmailtext, std::wstring(name) + L" condition");
  }
}

TEST(Project, NewProjectIsEmpty) {
  TestHome home;
  CProject project;
  EXPECT_TRUE(project.XmlDocument);
  ASSERT_TRUE(project.SettingsRecord);
  EXPECT_EQ(project.WorkFolderText, nullptr);
  EXPECT_EQ(project.Saved, 0);
  EXPECT_EQ(project.OpenedFromFile, 0);
  EXPECT_EQ(project.Recipients.GetRowCount(), 0);
  EXPECT_TRUE(project.ProjectPath.empty() && project.Files.empty());
}

TEST(Project, SavedAndOpenedAgainInMemory) {
  ProjectFixture f;
  const std::wstring path = f.PathOf("mail.vdx");
  {
    CProject project;
    project.Subject = L"Новости";
    project.MessageText = L"Здравствуйте, {Name}!";
    CTable& table = project.Recipients;
    table.AddColumn(L"Name");
    table.AddColumn(L"E-mail");
    table.AddRow(-1);
    table.SetCellText(0, 1, new wchar_t[16]{L'a', L'@', L'b', L'.', L'r', L'u'});
    const std::string text = table.FormatTableText();
    project.TableText = Utf8ToWide(text);  // ASCII here
    project.SettingsRecord->SmtpServer = L"smtp.example.ru";
    project.SettingsRecord->SmtpPort = 587;
    project.MessageChanged = project.TableChanged = project.SubjectChanged = project.MessageAsLoaded = 1;
    ASSERT_EQ(project.SaveProject(path), 1);
    EXPECT_EQ(project.ProjectPath, path);
    EXPECT_EQ(project.Saved, 1);
    EXPECT_EQ(project.MessageChanged + project.TableChanged + project.SubjectChanged + project.MessageAsLoaded, 0);
  }
  CProject opened;
  ASSERT_EQ(opened.OpenProject(path), 1);
  EXPECT_EQ(opened.Subject, L"Новости");
  EXPECT_EQ(opened.MessageText, L"Здравствуйте, {Name}!");
  EXPECT_EQ(opened.SettingsRecord->SmtpServer, L"smtp.example.ru");
  EXPECT_EQ(opened.SettingsRecord->SmtpPort, 587);
  CTable table;
  table.ParseTableText(WideToUtf8(opened.TableText), nullptr, 0, 0);
  ASSERT_EQ(table.GetRowCount(), 1);
  EXPECT_EQ(table.GetCell(0, 0)->text, std::wstring());  // the empty first cell stays in its column
  EXPECT_EQ(std::wstring(table.GetCell(0, 1)->text), L"a@b.ru");
  EXPECT_EQ(opened.ProjectPath, path);
  EXPECT_EQ(opened.Saved, 1);
  EXPECT_EQ(opened.OpenedFromFile, 1);
  EXPECT_EQ(f.host.recentProjects, std::vector<std::wstring>{path});
  EXPECT_EQ(opened.RecentAdded, 1);
  EXPECT_EQ(opened.RecentCount, 1);
}

TEST(Project, AFailedOpenChangesNeitherPathNorFlagsNorRecentList) {
  ProjectFixture f;
  const std::wstring good = f.PathOf("good.vdx");
  WriteFileBytes(f.home.Root() / "notes.txt", "not a project");
  WriteFileBytes(f.home.Root() / "broken.vdx", "garbage");
  f.host.recentProjects = {L"/somewhere/else.vdx"};
  const struct {
    const char* name;
    std::wstring path;
  } cases[] = {
      {"missing file", f.PathOf("missing.vdx")},
      {"unknown extension", f.PathOf("notes.txt")},
      {"reader fails", f.PathOf("broken.vdx")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProject project;
    project.ProjectPath = good;
    project.Saved = 1;
    EXPECT_EQ(project.OpenProject(c.path), 0);
    EXPECT_EQ(project.ProjectPath, good);  // a later Save cannot overwrite the unreadable file
    EXPECT_EQ(project.Saved, 1);
    EXPECT_EQ(project.OpenedFromFile, 0);
    EXPECT_EQ(project.RecentAdded, 0);
    EXPECT_EQ(f.host.recentProjects, std::vector<std::wstring>{L"/somewhere/else.vdx"});
  }
  CProject project;
  EXPECT_EQ(project.OpenProject(f.PathOf("broken.vdx")), 0);
  EXPECT_EQ(project.ErrorText, L"broken file");
}

TEST(Project, ExtensionsSelectTheirFormatInAnyLetterCase) {
  ProjectFixture f;
  for (const char* name : {"a.QLP", "b.Vdx", "c.qlp"}) {
    CProject project;
    EXPECT_EQ(project.SaveProject(f.PathOf(name)), 1) << name;
  }
  CProject project;
  EXPECT_EQ(project.SaveProject(f.PathOf("d.txt")), 0);
  EXPECT_FALSE(project.ErrorText.empty());
  EXPECT_EQ(project.ProjectPath, L"");
}

TEST(Project, RecentListComparesWholePathsWithLetterCase) {
  ProjectFixture f;
  const std::wstring path = f.PathOf("Mail.vdx");
  const std::wstring other = f.PathOf("mail.vdx");
  {
    CProject project;
    ASSERT_EQ(project.SaveProject(path), 1);
    ASSERT_EQ(project.SaveProject(other), 1);
  }
  f.host.recentProjects = {path};
  CProject again;
  ASSERT_EQ(again.OpenProject(path), 1);
  EXPECT_EQ(again.RecentAdded, 0);
  EXPECT_EQ(again.RecentCount, 1);
  CProject differentCase;
  ASSERT_EQ(differentCase.OpenProject(other), 1);
  EXPECT_EQ(differentCase.RecentAdded, 1);
  EXPECT_EQ(differentCase.RecentCount, 2);
  EXPECT_EQ(f.host.recentProjects, (std::vector<std::wstring>{path, other}));
}

TEST(Project, SaveAsOfAnUnchangedProjectWritesTheNewFile) {
  ProjectFixture f;
  f.format.skipWhenSaved = true;
  CProject project;
  ASSERT_EQ(project.SaveProject(f.PathOf("first.vdx")), 1);
  ASSERT_EQ(project.Saved, 1);
  EXPECT_EQ(project.SaveProject(f.PathOf("first.vdx")), 1);  // unchanged, same file: nothing to write
  EXPECT_EQ(f.format.writes, 1);
  ASSERT_EQ(project.SaveProject(f.PathOf("second.vdx")), 1);
  EXPECT_EQ(f.format.writes, 2);
  EXPECT_TRUE(std::filesystem::exists(f.home.Root() / "second.vdx"));
}

TEST(Project, SaveReportsAWriterThatLeftNoFile) {
  ProjectFixture f;
  SetProjectFileFormat(
      L"vdx", {[](CProject&, const std::wstring&) { return 1; }, [](CProject&, const std::wstring&) { return 1; }});
  CProject project;
  EXPECT_EQ(project.SaveProject(f.PathOf("ghost.vdx")), 0);
  EXPECT_FALSE(project.ErrorText.empty());
  EXPECT_EQ(project.ProjectPath, L"");
  EXPECT_EQ(project.Saved, 0);
}

TEST(Project, TheLegacyFormatIsBuiltIn) {
  TestHome home;
  WriteFileBytes(home.Root() / "old.qlp", "Version=4\r\n");
  CProject project;
  EXPECT_EQ(project.OpenProject(WidePath(home.Root() / "old.qlp")), 0);
  EXPECT_FALSE(project.ErrorText.empty());
  EXPECT_EQ(project.SaveProject(WidePath(home.Root() / "new.qlp")), 1) << WideToUtf8(project.ErrorText);
  EXPECT_TRUE(std::filesystem::exists(home.Root() / "new.qlp"));
}

TEST(Project, TheCabinetFormatIsBuiltIn) {
  TestHome home;
  CProject project;
  EXPECT_EQ(project.SaveProject(WidePath(home.Root() / "new.vdx")), 1) << WideToUtf8(project.ErrorText);
  EXPECT_TRUE(std::filesystem::exists(home.Root() / "new.vdx"));
}

// Each copy is the file as it was before the save that made it: the first
// save of a new file has nothing to copy.
TEST(Project, BackupCopiesAreNumberedInTheBackupFolder) {
  ProjectFixture f;
  f.host.useBackup = true;
  f.host.backupFolder = WidePath(f.home.Root() / "backup");
  std::filesystem::create_directories(f.home.Root() / "backup");
  CProject project;
  for (int save = 1; save <= 3; ++save) {
    project.Saved = 0;
    ASSERT_EQ(project.SaveProject(f.PathOf("mail.vdx")), 1);
  }
  EXPECT_EQ(vellamora::test::ReadFileBytes(f.PathOf("mail.vdx")), "project 3");
  EXPECT_EQ(vellamora::test::ReadFileBytes(f.home.Root() / "backup" / "mail0.vdx"), "project 1");
  EXPECT_EQ(vellamora::test::ReadFileBytes(f.home.Root() / "backup" / "mail1.vdx"), "project 2");
  EXPECT_FALSE(std::filesystem::exists(f.home.Root() / "backup" / "mail2.vdx"));
}

TEST(Project, WithoutABackupFolderCopiesGoBesideTheProject) {
  ProjectFixture f;
  f.host.useBackup = true;
  std::filesystem::create_directories(f.home.Root() / "projects");
  const std::wstring path = WidePath(f.home.Root() / "projects" / "mail.vdx");
  CProject project;
  ASSERT_EQ(project.SaveProject(path), 1);
  EXPECT_FALSE(std::filesystem::exists(f.home.Root() / "projects" / "mail0.vdx")) << "nothing was there before";
  project.Saved = 0;
  ASSERT_EQ(project.SaveProject(path), 1);
  EXPECT_EQ(vellamora::test::ReadFileBytes(f.home.Root() / "projects" / "mail0.vdx"), "project 1");
  // A failed save makes no copy: neither of a file of an unknown kind nor of one its writer could not write.
  EXPECT_EQ(project.SaveProject(WidePath(f.home.Root() / "projects" / "mail.txt")), 0);
  SetProjectFileFormat(L"vdx", {[](CProject&, const std::wstring&) { return 0; },
                                [](CProject& p, const std::wstring&) {
                                  p.ErrorText = L"disk full";
                                  return 0;
                                }});
  project.Saved = 0;
  EXPECT_EQ(project.SaveProject(path), 0);
  EXPECT_EQ(vellamora::test::ReadFileBytes(f.home.Root() / "projects" / "mail.vdx"), "project 2");
  EXPECT_FALSE(std::filesystem::exists(f.home.Root() / "projects" / "mail1.vdx"));
}

TEST(Project, WorkFoldersArePrivateNewAndRemovedWithTheProject) {
  TestHome home;
  std::filesystem::path first, second;
  {
    CProject project;
    ASSERT_EQ(project.CreateWorkFolder(1), 1);
    first = OsPathFromWide(project.WorkFolder.c_str());
    ASSERT_TRUE(project.WorkFolderText);
    EXPECT_EQ(std::wstring(project.WorkFolderText.get()), project.WorkFolder);
    EXPECT_EQ(first.parent_path(), GetPaths().TempRoot());
    EXPECT_EQ(first.filename().string().rfind("vdx_", 0), 0u);
    EXPECT_EQ(Mode(first), 0700u);
    EXPECT_EQ(OsPathFromWide(project.DocsFolder.c_str()), first / "docs");
    EXPECT_EQ(Mode(first / "docs"), 0700u);
    ASSERT_EQ(project.CreateWorkFolder(0), 1);
    second = OsPathFromWide(project.WorkFolder.c_str());
    EXPECT_NE(first, second);
    WriteFileBytes(second / "table.lst", "\"A\"\r\n");
  }
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(Project, ResetProjectEmptiesTheProject) {
  TestHome home;
  CProject project;
  project.Subject = L"s";
  project.Files = {L"/a.pdf"};
  project.TableSourceKind = 2;
  project.MessageChanged = 1;
  project.SettingsRecord->SmtpPort = 465;
  project.SettingsRecord->Name = L"Ann";
  ASSERT_EQ(project.CreateWorkFolder(1), 1);
  project.ResetProject();
  EXPECT_EQ(project.Subject, L"");
  EXPECT_TRUE(project.Files.empty());
  EXPECT_EQ(project.TableSourceKind, 0);
  EXPECT_EQ(project.MessageChanged, 0);
  EXPECT_EQ(project.WorkFolderText, nullptr);
  EXPECT_EQ(project.SettingsRecord->SmtpPort, 25);
  EXPECT_EQ(project.SettingsRecord->Name, L"Ann");
  CProjectSettings* before = project.SettingsRecord.get();
  EXPECT_EQ(project.NewSettings(), 1);
  EXPECT_NE(project.SettingsRecord.get(), before);
  EXPECT_EQ(project.SettingsRecord->Name, L"");
}
