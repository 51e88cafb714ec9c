// The language choice without its window: the files offered, the entries
// chosen at opening, and what OK writes into the settings and the live options.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/shell/ShellTestSupport.h"
#include "foundation/OptionsData.h"
#include "platform/Utf8.h"
#include "shell/LanguageChoice.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

namespace fs = std::filesystem;

// The english argument becomes the caption and description the text shown beside it. The buttons
// section gives the root a child element, since a root without children does not load.
std::string LanguageXml(const std::string& english, const std::string& description) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language id=\"x\" version=\"1\" engcaption=\"" + english +
         "\" outcaption=\"" + description + "\">\n<buttons>\nok=OK\n</buttons>\n</language>\n";
}

// A value that is not there reads as "(none)", so a failed comparison tells a name never written
// from one written empty.
std::wstring UserText(const std::wstring& name) {
  const auto value = GetConfigStore().ReadValue(Hive::CurrentUser, L"Software\\Vellamora", name);
  return value ? value->text : L"(none)";
}

// A fresh home with five files, of which two can be offered, and russian.xml installed as both the
// current and the default language. Each test or case builds its own, so nothing written by one is
// seen by the next.
struct Folder {
  TestHome home;
  fs::path languages;
  Folder() {
    const fs::path program = MakeProgramFolder(home);
    languages = program / "Settings" / "Languages";
    WriteLanguageFile(program, "russian.xml", LanguageXml("Russian", "Русский язык"));
    WriteLanguageFile(program, "english.xml", LanguageXml("English", "English language"));
    WriteLanguageFile(program, "broken.xml", "<language");
    WriteLanguageFile(program, "CAPITALS.XML", LanguageXml("Capitals", "never offered"));
    WriteLanguageFile(program, "notes.txt", "not a language");
    InstallUserLanguages(L"russian.xml", L"russian.xml");
  }
};

}  // namespace

TEST(LanguageChoice, LoadedFilesAreOfferedWithTheCurrentOneChosen) {
  Folder folder;
  LanguageChoice choice;
  choice.Load(folder.languages);
  // CAPITALS.XML is well formed, so its absence shows that the extension is matched by letter
  // case.
  ASSERT_EQ(choice.Entries().size(), 2u);
  std::vector<std::wstring> files;
  for (const auto& entry : choice.Entries()) files.push_back(entry.fileName);
  EXPECT_EQ(files, (std::vector<std::wstring>{L"english.xml", L"russian.xml"}));
  // The index is -1 when nothing is chosen, and the cast below would turn that into a huge
  // subscript, so the test has to stop here.
  ASSERT_GE(choice.InitialLanguage(), 0);
  const auto& russian = choice.Entries()[static_cast<std::size_t>(choice.InitialLanguage())];
  EXPECT_EQ(russian.fileName, L"russian.xml");
  EXPECT_EQ(russian.caption, L"Russian");
  EXPECT_EQ(russian.description, L"Русский язык");
  // The files are listed by name: english.xml is 0, russian.xml is 1.
  EXPECT_EQ(choice.InitialDefault(), 1);
  ASSERT_EQ(choice.FailedFiles().size(), 1u);
  EXPECT_EQ(choice.FailedFiles()[0], Utf8ToWide((folder.languages / "broken.xml").string()));
  // A failed file's loader may have told the user; the listing shows no more boxes than that.
  EXPECT_LE(folder.home.Notifications().Count(), 1u);
}

// Commit's result tells whether the language itself changed, not whether something was written:
// the third case returns false and still stores english.xml as the default.
TEST(LanguageChoice, OkWritesOnlyWhatChangedAndKeepsTheLiveOptionsInStep) {
  struct Case {
    const char* name;
    std::wstring language;  // the entry chosen by its file
    int defaultEntry;
    bool changed;
    std::wstring languageFile, defaultFile;
  } cases[] = {
      {"nothing changed", L"russian.xml", 1, false, L"russian.xml", L"russian.xml"},
      {"a new language", L"english.xml", 1, true, L"english.xml", L"russian.xml"},
      {"only a new default", L"russian.xml", 0, false, L"russian.xml", L"english.xml"},
      {"no choice in either list", L"", -1, false, L"russian.xml", L"russian.xml"},
  };
  for (const auto& c : cases) {
    Folder folder;
    LanguageChoice choice;
    choice.Load(folder.languages);
    // An empty name matches no file, so the last case commits -1 and both stored names must stay
    // as they were.
    int entry = -1;
    for (std::size_t i = 0; i < choice.Entries().size(); ++i)
      if (choice.Entries()[i].fileName == c.language) entry = static_cast<int>(i);
    // Loaded before Commit, so it starts with russian.xml twice. Had Commit changed only the
    // settings, SaveOptions below would put the old names back.
    OptionsData live;
    LoadOptions(live);
    EXPECT_EQ(choice.ChangesLanguage(entry), c.changed) << c.name;
    EXPECT_EQ(choice.Commit(entry, c.defaultEntry, &live), c.changed) << c.name;
    EXPECT_EQ(UserText(L"LanguageFile"), c.languageFile) << c.name;
    EXPECT_EQ(UserText(L"DefLanguageFile"), c.defaultFile) << c.name;
    // Saving the options later writes the same names again, not the old ones.
    SaveOptions(live);
    EXPECT_EQ(UserText(L"LanguageFile"), c.languageFile) << c.name;
    EXPECT_EQ(UserText(L"DefLanguageFile"), c.defaultFile) << c.name;
  }
}

TEST(LanguageChoice, AnEmptyFolderOffersNothing) {
  TestHome home;
  const fs::path program = MakeProgramFolder(home);
  LanguageChoice choice;
  choice.Load(program / "Settings" / "Languages");
  EXPECT_TRUE(choice.Entries().empty());
  EXPECT_EQ(choice.InitialLanguage(), -1);
  // With no choice in either list, Commit is also called without live options and has to report no
  // change.
  EXPECT_FALSE(choice.Commit(-1, -1, nullptr));
}
