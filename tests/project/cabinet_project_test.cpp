#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "foundation/CodePages.h"
#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CTableCell.h"
#include "project/PasswordFiles.h"
#include "project/ProjectHost.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "support/ChildProcess.h"
#include "support/ProjectFileParts.h"
#include "support/SampleRecords.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::CabinetWithout;
using vellamora::test::FillEveryProjectPart;
using vellamora::test::ReadFileBytes;
using vellamora::test::RunProcess;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

namespace fs = std::filesystem;

using vellamora::test::WidePath;

wchar_t* NewText(const std::wstring& text) {
  auto* buffer = new wchar_t[text.size() + 2]();
  std::copy(text.begin(), text.end(), buffer);
  return buffer;
}

void WriteCabinet(const fs::path& file, const std::vector<cabinet::Entry>& entries);

class CabinetProjectTest : public ::testing::Test {
 protected:
  fs::path PathOf(const char* name) const { return home.Root() / name; }
  // The folders below the temporary root: every open or save makes one.
  std::size_t WorkFolderCount() {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home.TestPaths().TempRoot(), error))
      if (entry.path().filename().string().rfind("vdx_", 0) == 0) ++count;
    return count;
  }

  TestHome home;
};

TEST_F(CabinetProjectTest, AFullProjectRoundTrips) {
  CProject project;
  FillEveryProjectPart(project);
  const fs::path file = PathOf("проект.vdx");
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);

  CProject opened;
  ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
  const CProjectSettings& s = *opened.SettingsRecord;
  EXPECT_EQ(opened.Subject, project.Subject);
  EXPECT_EQ(opened.MessageText, project.MessageText);
  EXPECT_EQ(opened.Files, project.Files);
  ASSERT_EQ(opened.Recipients.GetRowCount(), 2);
  EXPECT_STREQ(opened.Recipients.GetCell(0, 0)->text, L"Анна");
  EXPECT_STREQ(opened.Recipients.GetCell(1, 1)->text, L"bob@example.org");
  EXPECT_EQ(s.SmtpPassword, L"smtp-пароль");
  EXPECT_EQ(s.Pop3Password, L"pop3 secret");
  EXPECT_EQ(s.MainScript, project.SettingsRecord->MainScript);
  EXPECT_EQ(s.VariableNames, project.SettingsRecord->VariableNames);
  EXPECT_EQ(s.VariableValues, project.SettingsRecord->VariableValues);
  const DbConnectionSettings& db = s.DatabaseRules->connection;
  EXPECT_EQ(db.kind, kDbSqlServer);
  EXPECT_EQ(db.password, L"db-пароль");
  EXPECT_EQ(db.server, L"srv\\sql");
  EXPECT_EQ(db.port, 1433);
  EXPECT_EQ(opened.MessageFile, opened.DocsFolder + L"/message.txt");
  EXPECT_EQ(opened.Saved, 1);
  EXPECT_EQ(home.Notifications().Count(), 0u);

  // Everything else the document carries: the reopened project writes the same document.
  const fs::path firstDocument = fs::path(WideToUtf8(project.WorkFolderText.get())) / "document.xml";
  const std::string written = ReadFileBytes(firstDocument);
  opened.Saved = 0;
  ASSERT_EQ(opened.SaveProject(WidePath(PathOf("again.vdx"))), 1) << WideToUtf8(opened.ErrorText);
  EXPECT_EQ(ReadFileBytes(fs::path(WideToUtf8(opened.WorkFolderText.get())) / "document.xml"), written);
  EXPECT_EQ(written.find("smtp-"), std::string::npos);
  EXPECT_EQ(written.find("0123456789"), std::string::npos);
}

TEST_F(CabinetProjectTest, TheSavedFileIsACabinetThatOtherToolsList) {
  CProject project;
  FillEveryProjectPart(project);
  const fs::path file = PathOf("listed.vdx");
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1);
  const std::string bytes = ReadFileBytes(file);
  ASSERT_GT(bytes.size(), 36u);
  EXPECT_EQ(bytes.substr(0, 4), "MSCF");
  EXPECT_EQ(static_cast<unsigned char>(bytes[32]) | static_cast<unsigned char>(bytes[33]) << 8, 12345);
  for (const char* tool : {"gcab", "cabextract"}) {
    test::ProcessResult listed;
    try {
      listed = RunProcess({tool, "-l", file.string()}, 20000);
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << tool << " (installed by scripts/install-deps.sh) did not start: " << error.what();
      continue;
    }
    EXPECT_EQ(listed.exitCode, 0) << tool << ": " << listed.output;
    for (const char* name : {"document.xml", "db.xml", "message.txt", "table.lst", "password.ps", "passwordPOP3.ps",
                             "mainscript.txt", "script.sd"})
      EXPECT_NE(listed.output.find(name), std::string::npos) << tool << " lacks " << name << ":\n" << listed.output;
    EXPECT_EQ(listed.output.find("Mail.In"), std::string::npos);  // an empty folder leaves no entry
  }
  const test::ProcessResult tested = RunProcess({"cabextract", "-t", file.string()}, 20000);
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
}

TEST_F(CabinetProjectTest, AnUnchangedProjectWritesNothing) {
  CProject project;
  FillEveryProjectPart(project);
  const fs::path file = PathOf("same.vdx");
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1);
  const auto before = fs::last_write_time(file);
  const std::string bytes = ReadFileBytes(file);
  fs::last_write_time(file, before - std::chrono::hours(1));
  EXPECT_EQ(project.SaveProject(WidePath(file)), 1);
  EXPECT_EQ(fs::last_write_time(file), before - std::chrono::hours(1));
  EXPECT_EQ(ReadFileBytes(file), bytes);
}

TEST_F(CabinetProjectTest, AnOpenedTableIsPackedAgainAndEmptiedSecretsStayGone) {
  CProject project;
  FillEveryProjectPart(project);
  const fs::path file = PathOf("first.vdx");
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1);
  CProject opened;
  ASSERT_EQ(opened.OpenProject(WidePath(file)), 1);
  opened.SettingsRecord->SmtpPassword.clear();
  opened.SettingsRecord->MainScript.clear();
  opened.MessageText.clear();
  opened.Saved = 0;
  const fs::path second = PathOf("second.vdx");
  ASSERT_EQ(opened.SaveProject(WidePath(second)), 1);
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(WidePath(second)), 1);
  EXPECT_EQ(reopened.Recipients.GetRowCount(), 2);  // table unchanged: the unpacked table.lst went in again
  EXPECT_EQ(reopened.SettingsRecord->SmtpPassword, L"");
  EXPECT_EQ(reopened.SettingsRecord->Pop3Password, L"pop3 secret");
  EXPECT_EQ(reopened.SettingsRecord->MainScript, L"");
  EXPECT_EQ(reopened.MessageText, L"");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(CabinetProjectTest, AFailedSaveKeepsTheEarlierFile) {
  CProject project;
  FillEveryProjectPart(project);
  const fs::path file = PathOf("kept.vdx");
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1);
  const std::string before = ReadFileBytes(file);
  // The message's side file cannot be replaced: a folder stands in its place.
  const fs::path message = fs::path(WideToUtf8(project.DocsFolder)) / "message.txt";
  fs::remove(message);
  fs::create_directories(message / "blocker");
  project.Subject = L"changed";
  project.Saved = 0;
  EXPECT_EQ(project.SaveProject(WidePath(file)), 0);
  EXPECT_NE(project.ErrorText.find(L"message.txt"), std::wstring::npos) << WideToUtf8(project.ErrorText);
  EXPECT_EQ(project.Saved, 0);
  EXPECT_EQ(ReadFileBytes(file), before);
}

// A cabinet made from the given entries, written to the file.
void WriteCabinet(const fs::path& file, const std::vector<cabinet::Entry>& entries) {
  std::string bytes;
  const auto failure = cabinet::BuildCabinet(entries, bytes);
  ASSERT_FALSE(failure) << WideToUtf8(failure->message);
  WriteFileBytes(file, bytes);
}

const char kMinimalDocument[] =
    "<?xml version='1.0'?><document version='1.0' app='Vellamora'>"
    "<send><message file='message.txt' type='0'/></send></document>";

TEST_F(CabinetProjectTest, BackslashNamesBecomeFolders) {
  const fs::path file = PathOf("windows.vdx");
  WriteCabinet(file, {{"document.xml", kMinimalDocument},
                      {"docs\\message.txt", "text"},
                      {"docs\\img\\a.gif", "GIF"},
                      {"docs\\рисунки\\б.gif", "UTF"},
                      {"docs\\\xEA\xE0\xF0.gif", "ANSI"}});
  // The last name is in windows-1251 without the UTF-8 mark, as a Windows kit writes such names.
  std::string bytes = ReadFileBytes(file);
  const std::size_t ansiName = bytes.find("docs\\\xEA\xE0\xF0.gif");
  ASSERT_NE(ansiName, std::string::npos);
  bytes[ansiName - 2] = static_cast<char>(bytes[ansiName - 2] & ~0x80);
  WriteFileBytes(file, bytes);

  CProject project;
  ASSERT_EQ(project.OpenProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  EXPECT_EQ(project.MessageText, L"text");
  const fs::path docs = WideToUtf8(project.DocsFolder);
  EXPECT_EQ(ReadFileBytes(docs / "img" / "a.gif"), "GIF");
  EXPECT_EQ(ReadFileBytes(docs / "рисунки" / "б.gif"), "UTF");
  EXPECT_EQ(ReadFileBytes(docs / "кар.gif"), "ANSI");
}

TEST_F(CabinetProjectTest, TheSmtpPasswordOfAVersionZeroDocumentIsNotRead) {
  ASSERT_EQ(WritePasswordFile(WidePath(PathOf("password.ps")), L"smtp"), 1);
  ASSERT_EQ(WritePasswordFile(WidePath(PathOf("passwordPOP3.ps")), L"pop3"), 1);
  const std::string smtp = ReadFileBytes(PathOf("password.ps"));
  const std::string pop3 = ReadFileBytes(PathOf("passwordPOP3.ps"));
  // A later version ("2.9", version 2) opens and reads both, as 1 does.
  for (const char* version : {"0", "1.0", "2.9"}) {
    const fs::path file = PathOf("old.vdx");
    WriteCabinet(file, {{"document.xml", std::string("<document version='") + version + "'/>"},
                        {"docs\\password.ps", smtp},
                        {"docs\\passwordPOP3.ps", pop3}});
    CProject project;
    ASSERT_EQ(project.OpenProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(project.SettingsRecord->SmtpPassword, std::string(version) == "0" ? L"" : L"smtp") << version;
    EXPECT_EQ(project.SettingsRecord->Pop3Password, L"pop3") << version;
    EXPECT_EQ(project.Version, std::string(version)[0] - '0') << version;
  }
}

TEST_F(CabinetProjectTest, EntriesLeadingOutOfTheWorkFolderRefuseTheFile) {
  const std::string names[] = {"..\\..\\escaped.txt",
                               "docs/../../escaped.txt",
                               "/tmp/escaped.txt",
                               "\\escaped.txt",
                               "C:\\escaped.txt",
                               "c:escaped.txt",
                               "docs\\..\\..\\..\\escaped.txt",
                               ".."};
  for (const std::string& name : names) {
    const fs::path file = PathOf("crafted.vdx");
    WriteCabinet(file, {{"document.xml", kMinimalDocument}, {name, "planted"}});
    const std::size_t foldersBefore = WorkFolderCount();
    const std::size_t messagesBefore = home.Notifications().Count();
    CProject project;
    project.ProjectPath = L"kept";
    EXPECT_EQ(project.OpenProject(WidePath(file)), 0) << name;
    EXPECT_EQ(project.ProjectPath, L"kept");
    EXPECT_NE(project.ErrorText.find(L"outside"), std::wstring::npos) << name << ": " << WideToUtf8(project.ErrorText);
    EXPECT_EQ(project.OpenFailure, ProjectOpenFailure::kDamaged) << name;
    // The Open command shows the one box; the reader shows none of its own.
    EXPECT_EQ(home.Notifications().Count(), messagesBefore) << name;
    EXPECT_EQ(WorkFolderCount(), foldersBefore) << name;  // nothing was unpacked anywhere
  }
  for (const fs::path& planted :
       {home.Root() / "escaped.txt", home.TestPaths().TempRoot() / "escaped.txt", fs::path("/tmp/escaped.txt")})
    EXPECT_FALSE(fs::exists(planted)) << planted;
}

TEST(CabinetEntryNames, OnlyRelativeNamesInsideTheFolderPass) {
  const std::pair<const char*, const char*> cases[] = {
      // clang-format off
      {"document.xml", "document.xml"},   {"docs\\table.lst", "docs/table.lst"}, {"docs/a/b.gif", "docs/a/b.gif"},
      {"docs\\.\\x", "docs/x"},           {"docs\\\\x", "docs/x"},               {"..", ""},
      {"a\\..\\b", ""},                    {"\\a", ""},                           {"/a", ""},
      {"C:a", ""},                         {"", ""},                              {".", ""},
      {"..foo\\bar..", "..foo/bar.."},
      // clang-format on
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(cabinet::SafeEntryName(name), safe) << name;
  EXPECT_EQ(cabinet::SafeEntryName(std::string_view("a\0b", 3)), "");
}

TEST_F(CabinetProjectTest, DamagedFilesAreRefusedAndTheOpenProjectStays) {
  CProject saved;
  FillEveryProjectPart(saved);
  const fs::path good = PathOf("good.vdx");
  ASSERT_EQ(saved.SaveProject(WidePath(good)), 1);
  const std::string bytes = ReadFileBytes(good);
  std::string setMember = bytes;
  setMember[30] = 0x02;  // "a next cabinet follows"
  std::string corrupted = bytes;
  for (std::size_t i = 120; i < corrupted.size(); i += 7) corrupted[i] = static_cast<char>(corrupted[i] ^ 0x5A);
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not a cabinet", "PK\x03\x04 this is something else entirely, long enough to hold a header"},
      {"header only", bytes.substr(0, 40)},
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"part of a set", setMember},
      {"corrupted data", corrupted},
  };
  for (const auto& [label, content] : cases) {
    const fs::path file = PathOf("broken.vdx");
    WriteFileBytes(file, content);
    const std::size_t messagesBefore = home.Notifications().Count();
    CProject open;  // the open project, with a path of its own
    open.ProjectPath = L"/projects/current.vdx";
    open.Subject = L"current";
    EXPECT_EQ(open.OpenProject(WidePath(file)), 0) << label;
    EXPECT_EQ(open.ProjectPath, L"/projects/current.vdx") << label;
    EXPECT_EQ(open.Saved, 0) << label;
    EXPECT_EQ(home.Notifications().Count(), messagesBefore) << label << ": the Open command shows the one box";
    EXPECT_NE(open.ErrorText.find(L"broken.vdx"), std::wstring::npos) << label;
    EXPECT_NE(open.OpenFailure, ProjectOpenFailure::kNone) << label;
  }
}

TEST_F(CabinetProjectTest, DocumentsThatCannotBeReadAreRefused) {
  const std::tuple<const char*, std::vector<cabinet::Entry>, ProjectOpenFailure> cases[] = {
      {"no document", {{"docs\\message.txt", "x"}}, ProjectOpenFailure::kNotAProject},
      {"not well-formed", {{"document.xml", "<document><send></document>"}}, ProjectOpenFailure::kDamaged},
      {"another program",
       {{"document.xml", "<document version='1.0' app='Other'/>"}},
       ProjectOpenFailure::kNotAProject},
      {"side file outside",
       {{"document.xml", "<document><send><subject text='planted'/><table file='../../x.lst'/></send></document>"}},
       ProjectOpenFailure::kDamaged},
  };
  for (const auto& [label, entries, why] : cases) {
    const fs::path file = PathOf("doc.vdx");
    WriteCabinet(file, entries);
    const std::size_t messagesBefore = home.Notifications().Count();
    const std::size_t foldersBefore = WorkFolderCount();
    CProject project;
    project.Subject = L"current";
    EXPECT_EQ(project.OpenProject(WidePath(file)), 0) << label;
    EXPECT_EQ(home.Notifications().Count(), messagesBefore) << label << ": the Open command shows the one box";
    EXPECT_EQ(project.OpenFailure, why) << label;
    EXPECT_FALSE(project.ErrorText.empty()) << label;
    EXPECT_EQ(project.Subject, L"current") << label;
    EXPECT_EQ(project.WorkFolderText, nullptr) << label;
    EXPECT_EQ(WorkFolderCount(), foldersBefore) << label;
  }
}

std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

class CabinetFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(CabinetFixtures, EveryCompressionOpens) {
  const fs::path folder = fs::path(VELLAMORA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "cab";
  const fs::path file = folder / GetParam();
  if (!fs::exists(file)) {
    // Outside the project's own machines the files may be missing; on its CI they must be there.
    if (std::getenv("CI")) FAIL() << "cabinet test files not found in " << folder.string();
    GTEST_SKIP() << "cabinet test files not found in " << folder.string();
  }
  std::vector<cabinet::Entry> entries;
  const auto failure = cabinet::ParseCabinet(ReadFileBytes(file), GetAnsiCodePage(), entries);
  ASSERT_FALSE(failure) << WideToUtf8(failure->message);
  std::map<std::string, std::string> sums;
  for (const cabinet::Entry& entry : entries) sums[entry.name] = Md5(entry.bytes);
  EXPECT_EQ(sums["empty"], "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(sums["dir1/file1"], "9f348626c6a84b91537327656c98e113");
  EXPECT_EQ(sums["dir2/file2"], "cc38402d8b50f75cdb7279e90ee33b39");
  if (std::string(GetParam()) != "stored-none.cab") EXPECT_EQ(sums["zero"], "d7ea97d313b83e91efbb901cc558bea4");

  // As a project file it is a sound cabinet without a project document.
  TestHome home;
  const fs::path copy = home.Root() / "fixture.vdx";
  fs::copy_file(file, copy);
  CProject project;
  EXPECT_EQ(project.OpenProject(Utf8ToWide(copy.string())), 0);
  EXPECT_NE(project.ErrorText.find(L"document.xml"), std::wstring::npos) << WideToUtf8(project.ErrorText);
}

INSTANTIATE_TEST_SUITE_P(Compressions, CabinetFixtures, ::testing::Values("stored-none.cab", "mszip.cab", "lzx.cab"));

}  // namespace

namespace {

// The table file is written with ";" between values whatever separator the
// project's source uses; reading it back by the project's separator gave one
// column per row when that was anything else.
TEST_F(CabinetProjectTest, TheTableComesBackWhateverSeparatorTheProjectUses) {
  for (const char* extension : {".vdx", ".qlp"}) {
    for (const wchar_t* separator : {L";", L",", L"\t", L"|;"}) {
      SCOPED_TRACE(std::string(extension) + " separator " + WideToUtf8(separator));
      CProject project;
      FillEveryProjectPart(project);
      project.SettingsRecord->Separator = separator;
      project.Recipients.SetCellText(1, 0, NewText(L"Иванов, Борис | \"Б\";"));
      const std::string name = "sep" + std::to_string(std::wcslen(separator)) +
                               (separator[0] == L'\t'  ? "t"
                                : separator[0] == L',' ? "c"
                                                       : "s") +
                               extension;
      const fs::path file = PathOf(name.c_str());
      ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
      CProject opened;
      ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
      EXPECT_EQ(opened.SettingsRecord->Separator, separator);
      ASSERT_EQ(opened.Recipients.GetColumnCount(), 2);
      ASSERT_EQ(opened.Recipients.GetRowCount(), 2);
      EXPECT_STREQ(opened.Recipients.GetCell(0, 1)->text, L"anna@example.org");
      EXPECT_STREQ(opened.Recipients.GetCell(1, 0)->text, L"Иванов, Борис | \"Б\";");
      EXPECT_STREQ(opened.Recipients.GetCell(1, 1)->text, L"bob@example.org");
    }
  }
}

}  // namespace

namespace {

// The entries of a cabinet project file, by name.
std::map<std::string, std::string> CabinetEntries(const fs::path& file) {
  std::vector<cabinet::Entry> entries;
  const auto failure = cabinet::ParseCabinet(ReadFileBytes(file), GetAnsiCodePage(), entries);
  EXPECT_FALSE(failure) << WideToUtf8(failure->message);
  std::map<std::string, std::string> byName;
  for (cabinet::Entry& entry : entries) byName[entry.name] = std::move(entry.bytes);
  return byName;
}

// What the user typed comes back whole after Save and Open: a text the ANSI
// code page holds is written in it, as earlier versions wrote it; any other
// in UTF-8 after the byte-order mark, and earlier files read as before.
TEST_F(CabinetProjectTest, TheMessageAndTheScriptComeBackWholeWhateverTheirCharacters) {
  const struct {
    const char* name;
    std::wstring text;
    std::string written;  // the side files' bytes
  } cases[] = {
      {"rouble sign", L"Цена: 100 ₽\r\nСпасибо",
       "\xEF\xBB\xBF" + WideToUtf8(L"Цена: 100 ₽\r\nСпасибо")},
      {"Japanese", L"日本語のテキスト", "\xEF\xBB\xBF" + WideToUtf8(L"日本語のテキスト")},
      {"Cyrillic only: the ANSI code page, as before", L"Привет, мир", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"},
      // Its bytes happen to be valid UTF-8 (D0 B0): only the mark makes a file UTF-8.
      {"ANSI text that looks like UTF-8", L"Р°", "\xD0\xB0"},
      // In windows-1251 these three letters are the mark's bytes: written so, the text would read back as UTF-8.
      {"beginning as the mark's bytes do", L"п»їПривет", "\xEF\xBB\xBF" + WideToUtf8(L"п»їПривет")},
      {"the mark's bytes alone", L"п»ї", "\xEF\xBB\xBF" + WideToUtf8(L"п»ї")},
      {"the mark's bytes further on: ANSI", L"Да п»ї", "\xC4\xE0 \xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProject project;
    project.MessageText = c.text;
    project.SettingsRecord->MainScript = c.text;
    const fs::path file = PathOf("message.vdx");
    ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    const auto entries = CabinetEntries(file);
    for (const char* side : {"docs/message.txt", "docs/mainscript.txt", "docs/script.sd"}) {
      ASSERT_TRUE(entries.count(side)) << side;
      EXPECT_EQ(entries.at(side), c.written) << side;
    }
    CProject opened;
    ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
    EXPECT_EQ(opened.MessageText, c.text);
    EXPECT_EQ(opened.SettingsRecord->MainScript, c.text);
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// The recipient table is kept as the message is: values the ANSI code page
// lacks ("Carl Øster", "Łódź", "İstanbul" in windows-1251) put the whole table
// file into UTF-8 after the byte-order mark; a table that page holds stays in
// it, as earlier versions wrote it. Quotes, separators, backslashes and line
// breaks inside values read back either way, and so do the send job's fields.
TEST_F(CabinetProjectTest, TheRecipientTableComesBackWholeWhateverItsCharacters) {
  const struct {
    const char* name;
    std::vector<std::wstring> names;  // one row each, with an address
    std::string written;              // docs/table.lst
  } cases[] = {
      {"names beyond the code page",
       {L"Carl Øster", L"Łódź", L"İstanbul"},
       "\xEF\xBB\xBF" + WideToUtf8(L"\"Name\";\"EMail\"\r\n\"Carl Øster\";\"r0@example.test\"\r\n"
                                   L"\"Łódź\";\"r1@example.test\"\r\n\"İstanbul\";\"r2@example.test\"\r\n")},
      {"quoting inside a UTF-8 table",
       {L"Øster; \"Carl\"\r\nA\\B\t"},
       "\xEF\xBB\xBF" + WideToUtf8(L"\"Name\";\"EMail\"\r\n\"Øster\\; \\\"Carl\\\"\\r\\nA\\\\B\\t\";"
                                   L"\"r0@example.test\"\r\n")},
      {"Cyrillic only: the ANSI code page, as before",
       {L"Анна"},
       "\"Name\";\"EMail\"\r\n\"\xC0\xED\xED\xE0\";\"r0@example.test\"\r\n"},
      {"the mark's letters in windows-1251 inside a value: ANSI",
       {L"п»ї"},
       "\"Name\";\"EMail\"\r\n\"\xEF\xBB\xBF\";\"r0@example.test\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProject project;
    project.Recipients.AddColumn(L"Name");
    project.Recipients.AddColumn(L"EMail");
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      project.Recipients.AddRow(-1);
      project.Recipients.SetCellText(static_cast<int>(i), 0, NewText(c.names[i]));
      project.Recipients.SetCellText(static_cast<int>(i), 1, NewText(L"r" + std::to_wstring(i) + L"@example.test"));
    }
    project.TableChanged = 1;
    const fs::path file = PathOf("table.vdx");
    ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(CabinetEntries(file).at("docs/table.lst"), c.written);
    CProject opened;
    ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
    ASSERT_EQ(opened.Recipients.GetColumnCount(), 2);
    ASSERT_EQ(opened.Recipients.GetRowCount(), static_cast<int>(c.names.size()));
    EXPECT_EQ(opened.Recipients.GetColumnName(0), L"Name");
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_STREQ(opened.Recipients.GetCell(static_cast<int>(i), 0)->text, c.names[i].c_str());
      EXPECT_EQ(opened.Recipients.GetCell(static_cast<int>(i), 1)->text, L"r" + std::to_wstring(i) + L"@example.test");
    }
    EXPECT_EQ(opened.TableText.find(L'\xFEFF'), std::wstring::npos);
    EXPECT_NE(opened.TableText.find(c.names[0].substr(0, 4)), std::wstring::npos) << WideToUtf8(opened.TableText);
    // Saved again unchanged, and again after a change: the same table.
    opened.TableChanged = 1;
    const fs::path again = PathOf("again.vdx");
    ASSERT_EQ(opened.SaveProject(WidePath(again)), 1) << WideToUtf8(opened.ErrorText);
    EXPECT_EQ(CabinetEntries(again).at("docs/table.lst"), c.written);
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A project file of an earlier version holds its table in the ANSI code page,
// whatever its bytes would be in UTF-8.
TEST_F(CabinetProjectTest, AnEarlierFilesAnsiTableReadsAsBefore) {
  const fs::path file = PathOf("earlier-table.vdx");
  WriteCabinet(file, {{"document.xml",
                       "<?xml version='1.0'?><document version='1.0' app='Vellamora'><send>"
                       "<table file='table.lst' sepparator=';'/><message file='message.txt' type='0'/></send>"
                       "</document>"},
                      {"docs/table.lst", "\"\xC8\xEC\xFF\";\"EMail\"\r\n\"\xD0\xB0\";\"a@x.ru\"\r\n"}});
  CProject opened;
  ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
  ASSERT_EQ(opened.Recipients.GetRowCount(), 1);
  EXPECT_EQ(opened.Recipients.GetColumnName(0), L"Имя");
  EXPECT_STREQ(opened.Recipients.GetCell(0, 0)->text, L"Р°");
}

// A project file of an earlier version holds its message in the ANSI code page.
TEST_F(CabinetProjectTest, AnEarlierFilesAnsiMessageReadsAsBefore) {
  const fs::path file = PathOf("earlier.vdx");
  WriteCabinet(file, {{"document.xml", kMinimalDocument}, {"docs/message.txt", "\xCF\xF0\xE8\xE2\xE5\xF2 \xD0\xB0"}});
  CProject opened;
  ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
  EXPECT_EQ(opened.MessageText, L"Привет Р°");
}

// A recipient table's column names and rows of texts, an empty slot as "".
struct TableContents {
  std::vector<std::wstring> columns;
  std::vector<std::vector<std::wstring>> rows;
  bool operator==(const TableContents&) const = default;
};

void PrintTo(const TableContents& table, std::ostream* out) {
  const auto line = [&](const std::vector<std::wstring>& values) {
    for (const std::wstring& value : values) *out << "[" << WideToUtf8(value) << "]";
    *out << "\n";
  };
  line(table.columns);
  for (const auto& row : table.rows) line(row);
}

TableContents ContentsOf(const CTable& table) {
  TableContents contents;
  for (int j = 0; j < table.GetColumnCount(); ++j) contents.columns.push_back(table.GetColumnName(j));
  for (int i = 0; i < table.GetRowCount(); ++i) {
    contents.rows.emplace_back();
    for (int j = 0; j < table.GetColumnCount(); ++j) {
      const CTableCell* cell = table.GetCell(i, j);
      contents.rows.back().push_back(cell && cell->text ? cell->text : L"");
    }
  }
  return contents;
}

// Column names and values that are empty come back through Save and Open, at
// the end of a line too: the table file writes each as "", where an empty
// value written as nothing at a line's end read back as no value, and a last
// column with an empty name was lost with its values.
TEST_F(CabinetProjectTest, EmptyColumnNamesAndValuesComeBackThroughSaveAndOpen) {
  const struct {
    const char* name;
    TableContents table;
    bool ansi;  // the legacy format keeps the ANSI code page only
  } cases[] = {
      {"empty names at the end", {{L"a", L"", L""}, {{L"1", L"2", L"3"}, {L"4", L"", L"6"}}}, true},
      {"an empty name in the middle", {{L"a", L"", L"c"}, {{L"1", L"2", L"3"}}}, true},
      {"empty values at the end of rows",
       {{L"A", L"B", L"C"}, {{L"x", L"", L""}, {L"", L"", L""}, {L"", L"y", L""}}},
       true},
      {"every name empty", {{L"", L""}, {{L"1", L"2"}}}, true},
      {"one column with an empty name", {{L""}, {{L"1"}, {L""}, {L"2"}}}, true},
      {"a table in UTF-8", {{L"Øster", L""}, {{L"x", L"y"}, {L"", L""}}}, false},
  };
  for (const char* extension : {".vdx", ".qlp"}) {
    for (const auto& c : cases) {
      if (!c.ansi && extension == std::string(".qlp")) continue;
      SCOPED_TRACE(std::string(c.name) + extension);
      CProject project;
      for (const std::wstring& column : c.table.columns) project.Recipients.AddColumn(column);
      for (const auto& row : c.table.rows) {
        project.Recipients.AddRow(-1);
        for (std::size_t j = 0; j < row.size(); ++j)
          if (!row[j].empty())
            project.Recipients.SetCellText(project.Recipients.GetRowCount() - 1, static_cast<int>(j), NewText(row[j]));
      }
      project.TableChanged = 1;
      const fs::path file = PathOf((std::string("empties") + extension).c_str());
      ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
      CProject opened;
      ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
      EXPECT_EQ(ContentsOf(opened.Recipients), c.table);
    }
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// The table files of earlier versions, which wrote an empty value after a
// line's first as nothing, read as they did: a separator at a line's end
// gives no value, as in the files users bring.
TEST_F(CabinetProjectTest, AnEarlierFilesTableWithEmptyValuesReadsAsBefore) {
  const struct {
    const char* name;
    std::string written;  // docs/table.lst
    TableContents table;
  } cases[] = {
      {"empty values in the middle and at the end",
       "\"A\";\"B\";\"C\"\r\n\"x\";;\"z\"\r\n\"\";;\r\n\"y\";\r\n",
       {{L"A", L"B", L"C"}, {{L"x", L"", L"z"}, {L"", L"", L""}, {L"y", L"", L""}}}},
      {"a last column with an empty name", "\"a\";\r\n\"1\";\"2\"\r\n", {{L"a"}, {{L"1"}}}},
      {"separators a user's file ends its lines with", "A;B;\r\n1;2;\r\n", {{L"A", L"B"}, {{L"1", L"2"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = PathOf("earlier-empties.vdx");
    WriteCabinet(file, {{"document.xml",
                         "<?xml version='1.0'?><document version='1.0' app='Vellamora'><send>"
                         "<table file='table.lst' sepparator=';'/><message file='message.txt' type='0'/></send>"
                         "</document>"},
                        {"docs/message.txt", ""},
                        {"docs/table.lst", c.written}});
    CProject opened;
    ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
    EXPECT_TRUE(opened.MissingTable.empty());
    EXPECT_EQ(ContentsOf(opened.Recipients), c.table);
  }
}

}  // namespace

namespace {

// A project file that lacks the message its document names opens with an
// empty message, as earlier versions saved an empty one, and names the part
// for the Open command to tell; the file stays as it was. An empty message
// is now saved as an empty part, and opens without a word.
TEST_F(CabinetProjectTest, AProjectThatLacksItsMessageOpensEmptyNamingThePart) {
  for (const int type : {0, 1}) {
    const std::string part = type == 1 ? "docs/message.htm" : "docs/message.txt";
    SCOPED_TRACE(part);
    CProject empty;
    empty.SettingsRecord->MessageType = type;
    empty.Subject = L"Без письма";
    const fs::path emptyFile = PathOf("empty.vdx");
    ASSERT_EQ(empty.SaveProject(WidePath(emptyFile)), 1) << WideToUtf8(empty.ErrorText);
    ASSERT_TRUE(CabinetEntries(emptyFile).count(part)) << "an empty message is a part of the file too";
    CProject emptyOpened;
    ASSERT_EQ(emptyOpened.OpenProject(WidePath(emptyFile)), 1) << WideToUtf8(emptyOpened.ErrorText);
    EXPECT_EQ(emptyOpened.MessageText, L"");
    EXPECT_EQ(emptyOpened.Subject, L"Без письма");
    EXPECT_TRUE(emptyOpened.MissingMessage.empty());

    CProject project;
    project.SettingsRecord->MessageType = type;
    project.Subject = L"Тема";
    project.MessageText = L"Текст письма";
    const fs::path whole = PathOf("whole.vdx");
    ASSERT_EQ(project.SaveProject(WidePath(whole)), 1) << WideToUtf8(project.ErrorText);
    const fs::path lacking = PathOf("без письма.vdx");
    WriteFileBytes(lacking, CabinetWithout(whole, {part}));
    const std::string before = ReadFileBytes(lacking);
    const std::size_t folders = WorkFolderCount(), boxes = home.Notifications().Count();

    CProject opened;
    ASSERT_EQ(opened.OpenProject(WidePath(lacking)), 1) << WideToUtf8(opened.ErrorText);
    EXPECT_EQ(opened.MissingMessage, Utf8ToWide(part));
    EXPECT_EQ(opened.MessageText, L"");
    EXPECT_EQ(opened.Subject, L"Тема");
    EXPECT_EQ(home.Notifications().Count(), boxes) << "the Open command shows the one box";
    EXPECT_EQ(WorkFolderCount(), folders + 1);
    EXPECT_EQ(ReadFileBytes(lacking), before);
    // Opened again whole, the project says nothing.
    CProject again;
    ASSERT_EQ(again.OpenProject(WidePath(whole)), 1);
    EXPECT_TRUE(again.MissingMessage.empty());
    EXPECT_EQ(again.MessageText, L"Текст письма");
  }
}


// A project file that lacks the recipient table its document names opens
// with no recipients, as earlier versions saved a project without any, and
// names the part for the Open command to tell, with the message when that
// lacks too; the file stays as it was. A project without recipients is now
// saved with an empty table part, and one whose document names no table has
// none to lack: both open without a word.
TEST_F(CabinetProjectTest, AProjectThatLacksItsTableOpensWithoutRecipientsNamingThePart) {
  CProject empty;
  empty.Subject = L"Без получателей";
  const fs::path emptyFile = PathOf("empty.vdx");
  ASSERT_EQ(empty.SaveProject(WidePath(emptyFile)), 1) << WideToUtf8(empty.ErrorText);
  EXPECT_EQ(CabinetEntries(emptyFile)["docs/table.lst"], "");
  EXPECT_TRUE(CabinetEntries(emptyFile).count("docs/table.lst")) << "an empty table is a part of the file too";
  const fs::path unnamed = PathOf("unnamed.vdx");
  WriteCabinet(unnamed,
               {{"document.xml",
                 "<?xml version='1.0'?><document version='1.0' app='Vellamora'>"
                 "<send><subject text='Без таблицы'/><message file='message.txt' type='0'/></send></document>"},
                {"docs/message.txt", "Текст"}});
  for (const fs::path& file : {emptyFile, unnamed}) {
    SCOPED_TRACE(file.filename().string());
    CProject opened;
    ASSERT_EQ(opened.OpenProject(WidePath(file)), 1) << WideToUtf8(opened.ErrorText);
    EXPECT_TRUE(opened.MissingTable.empty());
    EXPECT_TRUE(opened.MissingMessage.empty());
    EXPECT_EQ(opened.Recipients.GetColumnCount(), 0);
  }

  CProject project;
  FillEveryProjectPart(project);
  const fs::path whole = PathOf("whole.vdx");
  ASSERT_EQ(project.SaveProject(WidePath(whole)), 1) << WideToUtf8(project.ErrorText);
  const struct {
    const char* file;
    std::vector<std::string> gone;
  } cases[] = {{"без таблицы.vdx", {"docs/table.lst"}},
               {"без таблицы и письма.vdx", {"docs/table.lst", "docs/message.txt"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path lacking = PathOf(c.file);
    WriteFileBytes(lacking, CabinetWithout(whole, c.gone));
    const std::string before = ReadFileBytes(lacking);
    const std::size_t boxes = home.Notifications().Count();

    CProject opened;
    ASSERT_EQ(opened.OpenProject(WidePath(lacking)), 1) << WideToUtf8(opened.ErrorText);
    EXPECT_EQ(opened.MissingTable, L"docs/table.lst");
    EXPECT_EQ(opened.MissingMessage, c.gone.size() == 2 ? L"docs/message.txt" : L"");
    EXPECT_EQ(opened.Recipients.GetColumnCount(), 0);
    EXPECT_EQ(opened.Recipients.GetRowCount(), 0);
    EXPECT_EQ(opened.TableText, L"");
    EXPECT_EQ(opened.Subject, project.Subject);
    EXPECT_EQ(opened.SettingsRecord->SmtpPassword, project.SettingsRecord->SmtpPassword);
    EXPECT_EQ(home.Notifications().Count(), boxes) << "the Open command shows the one box";
    EXPECT_EQ(ReadFileBytes(lacking), before);

    // Not yet what a save writes: saved after the box into its own file, as
    // Save does, the project gets an empty table part, and opened again it
    // says nothing.
    EXPECT_EQ(opened.Saved, 0);
    ASSERT_EQ(opened.SaveProject(opened.ProjectPath), 1) << WideToUtf8(opened.ErrorText);
    EXPECT_TRUE(CabinetEntries(lacking).count("docs/table.lst"));
    EXPECT_TRUE(CabinetEntries(lacking).count("docs/message.txt"));
    CProject again;
    ASSERT_EQ(again.OpenProject(WidePath(lacking)), 1) << WideToUtf8(again.ErrorText);
    EXPECT_TRUE(again.MissingTable.empty());
    EXPECT_TRUE(again.MissingMessage.empty());
  }
  // The whole file opens with its table and says nothing.
  CProject opened;
  ASSERT_EQ(opened.OpenProject(WidePath(whole)), 1);
  EXPECT_TRUE(opened.MissingTable.empty());
  EXPECT_EQ(opened.Recipients.GetRowCount(), 2);
}

}  // namespace
