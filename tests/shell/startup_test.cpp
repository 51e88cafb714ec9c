/*
 * Runs the application's start-up against a temporary home and checks the order of its steps, the
 * messages it shows, the project host it installs and the recent-projects file. Each test creates
 * its TestHome first and writes settings and language files into it before RunStartup, which reads
 * them. The work of other subsystems passes through a StartupSteps object: RecordingSteps only
 * notes the calls, while NeighbourStartupSteps serves the tests that need a real log file or
 * project. User messages are collected by the home's notifications, so a quiet start shows as a
 * count of zero.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/shell/ShellTestSupport.h"
#include "platform/Utf8.h"
#include "project/ProjectFileFormats.h"
#include "shell/ApplicationState.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Just enough for a language to load; InstalledProgram names this one file as both the current and
// the default language.
const std::string kMinimalLanguage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language id=\"x\">\n"
    "<window id=\"main\" caption=\"Main\">t=Text</window>\n</language>\n";

// Records the steps of other subsystems and the diagnostic-log lines in one list.
class RecordingSteps : public StartupSteps {
 public:
  void StartRuntime() override { events.push_back("runtime"); }
  // Only the call is noted and no project is made here, so a test that works with app.project has
  // to use NeighbourStartupSteps.
  void CreateEmptyProject() override { events.push_back("project"); }
  void BuildFormulaFunctions() override { events.push_back("formula functions"); }
  // The folder and the switch become part of the event text, so comparing the list also checks
  // which option values had been loaded by then.
  void SetUpDiagnosticLog(const std::wstring& folder, bool on) override {
    events.push_back("log set up in " + WideToUtf8(folder) + (on ? ", on" : ", off"));
  }
  void WriteLogLine(const std::string& text) override { events.push_back("log: " + text); }
  // Calls and log lines share one list because their order relative to each other is what is
  // tested.
  std::vector<std::string> events;
};

// A program folder with one language, named in the user's settings as after an installation.
std::filesystem::path InstalledProgram(TestHome& home) {
  auto program = MakeProgramFolder(home);
  WriteLanguageFile(program, "russian.xml", kMinimalLanguage);
  InstallUserLanguages(L"russian.xml", L"russian.xml");
  return program;
}

// A legacy-project format that writes a one-line file and reads any file,
// installed for one test, so that opening and saving reach the host.
struct OneLineProjectFormat {
  // The format table is global, so the entry for qlp lasts until the destructor replaces it. The
  // reader accepts any path and leaves the project as it is.
  OneLineProjectFormat() {
    SetProjectFileFormat(L"qlp", {[](CProject&, const std::wstring&) { return 1; },
                                  [](CProject&, const std::wstring& path) {
                                    // The content is the same at each save, so a backup's bytes
                                    // show that a copy was made but not which save they came from.
                                    WriteFileBytes(WideToUtf8(path), "project");
                                    return 1;
                                  }});
  }
  // Puts an empty format in place, so that the lambdas do not stay registered for the tests that
  // follow.
  ~OneLineProjectFormat() { SetProjectFileFormat(L"qlp", {}); }
};

}  // namespace

TEST(Startup, RunsItsStepsInOrder) {
  TestHome home;
  auto program = InstalledProgram(home);
  // The log folder comes from the options: they are loaded before the log is set up.
  WriteUserText(L"ActiveFolderErrorInfo", L"/var/log/vellamora");
  WriteUserNumber(L"UseErrorInfo", 1);

  ApplicationState app;
  RecordingSteps steps;
  ASSERT_TRUE(app.RunStartup(steps));
  // The line about reading the options comes after the log set-up, although the options must be
  // read before it: their values name the log's folder. That folder need not exist here, as the
  // steps only record it.
  EXPECT_EQ(steps.events,
            (std::vector<std::string>{"runtime", "project", "formula functions", "log set up in /var/log/vellamora, on",
                                      "log: Init: ReadOption", "log: Init: ReadRecents", "log: Init: LoadLanguage"}));
  EXPECT_EQ(app.programFolder, Utf8ToWide(program.string()));
  EXPECT_EQ(app.executablePath, Utf8ToWide((program / "vellamora").string()));
  ASSERT_NE(app.currentLanguage, nullptr);
  ASSERT_NE(app.defaultLanguage, nullptr);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// Same start as above, but with steps that write a real file. Lines logged during start-up and
// afterwards land in one file in order, each ended by CR LF, the last one included.
TEST(Startup, WritesItsLinesToTheDiagnosticLog) {
  TestHome home;
  InstalledProgram(home);
  const auto logFolder = home.Root() / "log";
  std::filesystem::create_directories(logFolder);
  WriteUserText(L"ActiveFolderErrorInfo", Utf8ToWide(logFolder.string()));
  WriteUserNumber(L"UseErrorInfo", 1);

  ApplicationState app;
  NeighbourStartupSteps steps;
  ASSERT_TRUE(app.RunStartup(steps));
  app.Log("after start-up");
  EXPECT_EQ(ReadFileBytes(logFolder / "error0.dat"),
            "Init: ReadOption\r\nInit: ReadRecents\r\nInit: LoadLanguage\r\nafter start-up\r\n");
}

TEST(Startup, LeavesAnEmptyProjectWhoseHostIsTheApplication) {
  TestHome home;
  InstalledProgram(home);
  const auto backups = home.Root() / "backups";
  std::filesystem::create_directories(backups);
  WriteUserNumber(L"UseBackup", 1);
  WriteUserText(L"BackupFolder", Utf8ToWide(backups.string()));
  // Declared outside the block below, so the format is still registered for as long as the
  // application and its project live.
  OneLineProjectFormat format;
  {
    ApplicationState app;
    NeighbourStartupSteps steps;
    ASSERT_TRUE(app.RunStartup(steps));
    ASSERT_NE(app.project, nullptr);
    CProject& project = *app.project;
    EXPECT_TRUE(project.ProjectPath.empty());
    EXPECT_EQ(project.Saved, 0);
    EXPECT_EQ(project.OpenedFromFile, 0);
    EXPECT_EQ(&GetProjectHost(), &app);

    // Saving over the file makes the backup copy the options ask for; opening adds to the application's recent list.
    const std::wstring path = Utf8ToWide((home.Root() / "mailing.qlp").string());
    // The first save finds no file at the path and so makes no backup; it creates the file that
    // the second save will copy.
    ASSERT_EQ(project.SaveProject(path), 1);
    EXPECT_FALSE(std::filesystem::exists(backups / "mailing0.qlp")) << "no file was there before";
    // Marks the project as unsaved again, so that the second call starts from the same state as
    // the first.
    project.Saved = 0;
    ASSERT_EQ(project.SaveProject(path), 1);
    EXPECT_EQ(ReadFileBytes(backups / "mailing0.qlp"), "project");
    ASSERT_EQ(project.OpenProject(path), 1);
    EXPECT_EQ(app.recentProjects, std::vector<std::wstring>{path});
  }
  // A closed application is no longer the host.
  EXPECT_TRUE(GetProjectHost().RecentProjects().empty());
  // The backup option is still on in the user's settings, so a false here shows that the answer no
  // longer comes from the closed application's options.
  EXPECT_FALSE(GetProjectHost().UseBackup());
}

TEST(Startup, FirstStartCopiesTheInstallersValues) {
  TestHome home;
  auto program = MakeProgramFolder(home);
  WriteLanguageFile(program, "english.xml", kMinimalLanguage);
  auto& store = GetConfigStore();
  // The values go into the machine's hive only; the user's own settings are left unwritten, so the
  // language names checked below must have come from here.
  store.WriteValue(Hive::LocalMachine, L"Software\\Vellamora", L"", ConfigValue::String(L"/opt/vellamora"));
  store.WriteValue(Hive::LocalMachine, L"Software\\Vellamora", L"LanguageFile", ConfigValue::String(L"english.xml"));
  store.WriteValue(Hive::LocalMachine, L"Software\\Vellamora", L"DefLanguageFile", ConfigValue::String(L"english.xml"));

  ApplicationState app;
  RecordingSteps steps;
  ASSERT_TRUE(app.RunStartup(steps));
  EXPECT_EQ(home.Notifications().Count(), 0u);
  EXPECT_EQ(app.options->LanguageFile, L"english.xml");
  // Compared with the folder MakeProgramFolder returned, not with the path string stored above.
  EXPECT_EQ(app.options->DefaultValue, Utf8ToWide(program.string()));
}

TEST(Startup, WithoutAnyInstallationItAsksOnceAndGoesOn) {
  TestHome home;
  auto program = MakeProgramFolder(home);
  WriteLanguageFile(program, "russian.xml", kMinimalLanguage);
  // The language names are set by hand so that loading succeeds and the missing installation is
  // the only thing to report. The start still returns true after that message.
  WriteUserText(L"LanguageFile", L"russian.xml");
  WriteUserText(L"DefLanguageFile", L"russian.xml");

  ApplicationState app;
  RecordingSteps steps;
  EXPECT_TRUE(app.RunStartup(steps));
  auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"Please install programm");
  EXPECT_EQ(messages[0].caption, L"Please install");
  EXPECT_EQ(messages[0].flags, static_cast<unsigned>(kIconError));
}

// A text in parentheses marks a message of the XML loading that comes before the start-up's own;
// it is not compared, only its caption is. The last text of each case must match exactly.
TEST(Startup, MissingOrBrokenLanguagesEndTheProgramWithTheirMessage) {
  struct Case {
    const char* name;
    std::wstring current, fallback;
    std::string currentXml;
    std::vector<std::wstring> texts;
  } cases[] = {
      {"no current language value",
       L"",
       L"russian.xml",
       kMinimalLanguage,
       {L"Error loading of language file - not exist data!!!\r\nОшибка загрузки языкового файла - нет записи!!!"}},
      {"no default language value",
       L"russian.xml",
       L"",
       kMinimalLanguage,
       {L"Error loading of default language file - not exist data!!!\r\n"
        L"Ошибка загрузки языкового файла по-умолчанию - нет записи!!!"}},
      {"broken current file",
       L"russian.xml",
       L"russian.xml",
       "<language><window></language>",
       {L"(parser)", L"Error loading of language file!!!\r\nОшибка загрузки языкового файла!!!"}},
      {"missing default file",
       L"russian.xml",
       L"absent.xml",
       kMinimalLanguage,
       {L"(not found)", L"Error loading of default language file!!!\r\nОшибка загрузки файла языка по-умолчанию!!!"}},
  };
  // Each case needs a fresh home: the second one expects no default language, although the first
  // has just written one.
  for (const auto& c : cases) {
    TestHome home;
    auto program = MakeProgramFolder(home);
    WriteLanguageFile(program, "russian.xml", c.currentXml);
    // Stands for a finished installation. Without it the request to install, as in the test above,
    // would add a message and upset the count below.
    WriteUserText(L"", L"/opt/vellamora");
    // An empty name in the table means that the value is not written at all.
    if (!c.current.empty()) WriteUserText(L"LanguageFile", c.current);
    if (!c.fallback.empty()) WriteUserText(L"DefLanguageFile", c.fallback);

    ApplicationState app;
    RecordingSteps steps;
    EXPECT_FALSE(app.RunStartup(steps)) << c.name;
    // The language line is logged only once both languages are loaded, so a failed start must end
    // on some other event.
    EXPECT_NE(steps.events.back(), "log: Init: LoadLanguage") << c.name;
    auto messages = home.Notifications().Messages();
    ASSERT_EQ(messages.size(), c.texts.size()) << c.name;
    const auto& last = messages.back();
    EXPECT_EQ(last.text, c.texts.back()) << c.name;
    EXPECT_EQ(last.caption, L"Error loading of language file!!!") << c.name;
    EXPECT_EQ(last.flags, static_cast<unsigned>(kIconError)) << c.name;
    if (c.texts.size() == 2) {
      EXPECT_EQ(messages[0].caption,
                c.texts[0] == L"(parser)" ? L"Error loading XML: loading error" : L"Vellamora: XML loading error")
          << c.name;
    }
  }
}

// An entry may end with CR LF or with the file, and a line end after the last entry adds none. A
// CR LF at the very start gives an empty first entry, yet two bare line feeds between paths give
// no empty one. Names are stored in the one-byte Windows-1251 encoding.
TEST(RecentProjects, TheFileIsReadLineByLine) {
  struct Case {
    std::string bytes;
    std::vector<std::wstring> entries;
  } cases[] = {
      {"A\r\nB\r\n", {L"A", L"B"}},
      {"A", {L"A"}},
      {"\r\nA", {L"", L"A"}},
      {"/home/u/\xcf\xf0\xee\xe5\xea\xf2.vdx\n\n/x.qlp", {L"/home/u/Проект.vdx", L"/x.qlp"}},
      {"", {L"kept"}},
  };
  for (const auto& c : cases) {
    TestHome home;
    WriteFileBytes(ApplicationState::RecentsFilePath(), c.bytes);
    ApplicationState app;
    app.recentProjects = {L"kept"};
    // An empty file reports 0 and leaves the list as it was, which is why the list is filled
    // beforehand.
    EXPECT_EQ(app.ReadRecents(), c.bytes.empty() ? 0 : 1);
    EXPECT_EQ(app.recentProjects, c.entries) << c.bytes;
  }
}

TEST(RecentProjects, AreWrittenJoinedByLineEndsAndOnlyWhenThereAreAny) {
  TestHome home;
  ApplicationState app;
  // Having nothing to save counts as success, and no file is created for it.
  EXPECT_EQ(app.SaveRecents(), 1);
  EXPECT_FALSE(std::filesystem::exists(ApplicationState::RecentsFilePath()));
  app.recentProjects = {L"/p/A.vdx", L"/p/B.vdx", L"/p/Проект.vdx"};
  app.SaveRecents();
  // No line end follows the last path; the reader takes such a file, as the case with a lone A
  // shows.
  EXPECT_EQ(ReadFileBytes(ApplicationState::RecentsFilePath()),
            "/p/A.vdx\r\n/p/B.vdx\r\n/p/\xcf\xf0\xee\xe5\xea\xf2.vdx");
}

// New entries go to the back and the oldest drop off the front. Of the 15 paths read, 0 to 2 are
// dropped, which leaves the twelve from 3 to 14.
TEST(RecentProjects, TheListKeepsNoMoreThanTheMenuShows) {
  TestHome home;
  std::string bytes;
  for (int i = 0; i < 15; ++i) bytes += "/p/" + std::to_string(i) + ".vdx\r\n";
  WriteFileBytes(ApplicationState::RecentsFilePath(), bytes);
  ApplicationState app;
  app.ReadRecents();
  ASSERT_EQ(app.recentProjects.size(), kMaxRecentProjects);
  EXPECT_EQ(app.recentProjects.front(), L"/p/3.vdx");
  EXPECT_EQ(app.recentProjects.back(), L"/p/14.vdx");

  // Adding a path already in the list must not push another out. The front checked at the end
  // proves it: one new path moves it from 3 to 4, while a duplicate entry would have moved it on
  // to 5.
  app.AddRecentProject(L"/p/14.vdx");
  EXPECT_EQ(app.recentProjects.size(), kMaxRecentProjects);
  app.AddRecentProject(L"/p/new.vdx");
  EXPECT_EQ(app.recentProjects.size(), kMaxRecentProjects);
  EXPECT_EQ(app.recentProjects.front(), L"/p/4.vdx");
  EXPECT_EQ(app.recentProjects.back(), L"/p/new.vdx");
}
