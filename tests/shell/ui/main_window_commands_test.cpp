// The main window's commands through its event loop: New, Open (the file
// dialog, the recent menu, the command line), Save and Save as; Send and
// Stop offered by the shown tab's server; the timer serving the send job's
// queue entries; a closing window that lets its workers go; the end-of-job
// notice without a notification area.
#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "support/ChildProcess.h"
#include "support/ProcessMemory.h"
#include "support/ProjectFileParts.h"
#include "support/SampleRecords.h"
#include "support/TestHome.h"
#include "support/shell/ShellTestSupport.h"
#include "support/ui/CommandTestSupport.h"
#include "support/ui/MenuAndToolbarUser.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/UserDriver.h"
#include "foundation/FileDialogs.h"
#include "foundation/Files.h"
#include "foundation/TextBuffers.h"
#include "foundation/ThreadMessageQueue.h"
#include "platform/CurrentThread.h"
#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "foundation/CodePages.h"
#include "foundation/LanguageText.h"
#include "project/CProject.h"
#include "project/LegacyProjectFile.h"
#include "project/ProjectFileFormats.h"
#include "shell/LegacySaveQuestion.h"
#include "shell/MainWindowQueue.h"
#include "shell/ProjectOpenTexts.h"
#include "message/ProjectSettingsValues.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "foundation/ui/CPageSwitcher.h"
#include "shell/ui/CTrayIcon.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/CorvantMainTab3.h"
#include "shell/ui/MainWindowPort.h"
#include "shell/ui/WxJobNoticeWindow.h"
#include "support/ScopedEnvironment.h"
#include "transport/MailerTextExchange.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {


class MainWindowCommandsTest : public RunningProgramTest {
 protected:
  void SetUp() override {
    RunningProgramTest::SetUp();
    if (IsSkipped()) return;
    InstallUserLanguages(L"english.xml", L"russian.xml");
  }
  // Starts the program in the test's home with the command line given.
  void Start(const std::wstring& commandLine = L"") {
    App().commandLine = commandLine;
    Launch();
  }
  // A menu command as a click on its item delivers it, through the event loop.
  void Command(int command) {
    window_->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(command)));
    ASSERT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
  }
  bool MenuEnabled(int command) { return window_->GetMenuBar()->FindItem(WxIdOfCommand(command))->IsEnabled(); }
  bool ToolEnabled(int command) { return window_->Toolbar()->GetToolEnabled(WxIdOfCommand(command)); }

  // A project saved through the project's own API.
  std::filesystem::path SavedProject(const std::string& name, const std::wstring& subject) {
    CProject project;
    project.Recipients.AddColumn(L"Name");
    project.Recipients.AddColumn(L"EMail");
    project.Subject = subject;
    const auto file = home_->Root() / name;
    EXPECT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    return file;
  }

  // The recent submenu's items, top to bottom: command and text.
  struct RecentItem {
    int command;
    std::wstring label;
  };
  std::vector<RecentItem> RecentItems() const {
    std::vector<RecentItem> items;
    wxMenu* submenu = window_->GetMenuBar()->FindItem(WxIdOfCommand(kCmdRecentFirst))->GetMenu();
    for (wxMenuItem* item : submenu->GetMenuItems())
      items.push_back({CommandOfWxId(item->GetId()), item->GetItemLabelText().ToStdWstring()});
    return items;
  }
  std::vector<std::wstring> RecentLabels() const {
    std::vector<std::wstring> labels;
    for (const RecentItem& item : RecentItems()) labels.push_back(item.label);
    return labels;
  }
  int RecentCommandOf(const std::wstring& path) const {
    for (const RecentItem& item : RecentItems())
      if (item.label == path) return item.command;
    return 0;
  }

  ScriptedFileDialogs dialogs_;
};

}  // namespace

TEST_F(MainWindowCommandsTest, SaveNewOpenAndTheRecentMenuKeepTheProjectAndTheCaption) {
  Start();
  CProject* first = App().project.get();
  // The new project of the set-up: the list's two columns in the table too.
  ASSERT_EQ(first->Recipients.GetColumnCount(), 2);
  EXPECT_EQ(first->Recipients.GetColumnName(0), L"Name");
  EXPECT_EQ(first->Recipients.GetColumnName(1), L"EMail");
  EXPECT_EQ(first->CabinetErrorText, L"The project file could not be created.");

  // Save of a never-saved project asks for a name; cancelled, nothing is written.
  // The subject is taken from the window.
  auto* tab = static_cast<CorvantMainTab1*>(window_->Page(0));
  tab->SubjectBox()->SetValue("Autumn prices");
  Command(kCmdFileSave);
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_TRUE(dialogs_.requests[0].save);
  EXPECT_EQ(dialogs_.requests[0].title, L"Save project");
  EXPECT_TRUE(first->ProjectPath.empty());
  const auto saved = home_->Root() / "autumn.vdx";
  dialogs_.answers.push_back(WidePath(saved));
  Command(kCmdFileSave);
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(first->Saved, 1);
  EXPECT_EQ(window_->GetTitle(), "autumn.vdx - Vellamora 1.4");
  // The project that got its file replaces "Empty" in the recent menu.
  EXPECT_EQ(RecentLabels(), (std::vector<std::wstring>{WidePath(saved)}));

  // Save as always asks, also with a path.
  const auto copy = home_->Root() / "copy.vdx";
  dialogs_.answers.push_back(WidePath(copy));
  Command(kCmdSaveAs);
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(first->ProjectPath, WidePath(copy));
  EXPECT_EQ(RecentLabels(), (std::vector<std::wstring>{WidePath(copy), WidePath(saved)}));
  // A Save as that fails says so, and keeps the path the project had and the recent list.
  dialogs_.answers.push_back(WidePath(home_->Root() / "no such folder" / "x.vdx"));
  Command(kCmdSaveAs);
  EXPECT_EQ(first->ProjectPath, WidePath(copy));
  EXPECT_EQ(RecentLabels(), (std::vector<std::wstring>{WidePath(copy), WidePath(saved)}));
  ASSERT_EQ(home_->Notifications().Count(), 1u);
  EXPECT_EQ(home_->Notifications().Messages()[0].caption, L"Cannot save the project");

  // New on a project with unsaved changes asks about them: Cancel changes
  // nothing; Don't save gives a new empty project, whose caption names no file.
  tab->SubjectBox()->SetValue("Winter prices");
  home_->Notifications().QueueAnswer(kAnswerCancel);
  Command(kCmdFileNew);
  EXPECT_EQ(App().project.get(), first);
  EXPECT_EQ(window_->GetTitle(), "copy.vdx - Vellamora 1.4");
  home_->Notifications().QueueAnswer(kAnswerNo);
  Command(kCmdFileNew);
  ASSERT_NE(App().project.get(), first);
  EXPECT_TRUE(App().project->Subject.empty());
  EXPECT_EQ(window_->GetTitle(), "Vellamora 1.4");
  const auto boxes = home_->Notifications().Messages();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].caption, L"Unsaved changes");
  EXPECT_EQ(boxes[1].text.rfind(L"The project \"copy.vdx\" has unsaved changes.", 0), 0u) << WideToUtf8(boxes[1].text);
  EXPECT_EQ(boxes[1].flags & kBoxButtonMask, static_cast<unsigned>(kBoxYesNoCancel));

  // Open through the dialog: the project opened is the newest recent one again.
  dialogs_.answers.push_back(WidePath(saved));
  Command(kCmdFileOpen);
  EXPECT_EQ(dialogs_.requests.back().title, L"Open project");
  EXPECT_FALSE(dialogs_.requests.back().save);
  EXPECT_EQ(App().project->Subject, L"Autumn prices");
  EXPECT_EQ(App().project->Saved, 1);
  EXPECT_EQ(window_->GetTitle(), "autumn.vdx - Vellamora 1.4");
  EXPECT_EQ(RecentLabels(), (std::vector<std::wstring>{WidePath(saved), WidePath(copy)}));
  EXPECT_EQ(ReadFileBytes(ApplicationState::RecentsFilePath()), copy.string() + "\r\n" + saved.string());

  // The recent item opens it again after New, which asks nothing about a project just opened.
  Command(kCmdFileNew);
  EXPECT_EQ(home_->Notifications().Count(), 3u);
  EXPECT_TRUE(App().project->Subject.empty());
  Command(kCmdRecentFirst);
  EXPECT_EQ(App().project->Subject, L"Autumn prices");
  Command(kCmdRecentFirst + 5);  // past the list: nothing
  EXPECT_EQ(App().project->Subject, L"Autumn prices");

  // A file that cannot be read: the box, and the open project stays.
  const auto broken = home_->Root() / "broken.vdx";
  WriteFileBytes(broken, "not a cabinet");
  CProject* before = App().project.get();
  const size_t boxCount = home_->Notifications().Count();
  dialogs_.answers.push_back(WidePath(broken));
  Command(kCmdFileOpen);
  EXPECT_EQ(App().project.get(), before);
  EXPECT_EQ(App().project->Subject, L"Autumn prices");
  ASSERT_EQ(home_->Notifications().Count(), boxCount + 1);
  const auto failure = home_->Notifications().Messages().back();
  EXPECT_EQ(failure.caption, L"Cannot open the project");
  EXPECT_EQ(failure.text.rfind(L"The project could not be opened.\r\n", 0), 0u) << WideToUtf8(failure.text);
  // Only the projects that opened or got their file are in the list.
  EXPECT_EQ(App().recentProjects, (std::vector<std::wstring>{WidePath(copy), WidePath(saved)}));
  // The program's recent list lives as long as the process: the next test starts without these.
  App().recentProjects.clear();
}

// The recent submenu is the list, the newest first, after every Open, no
// item twice; and each item, chosen from the submenu, opens the project it
// names and comes first, also once the list is full and its oldest entries
// have gone.
TEST_F(MainWindowCommandsTest, TheRecentSubmenuIsTheListNewestFirstAndEachItemOpensTheProjectItNames) {
  Start();
  constexpr int kProjects = static_cast<int>(kMaxRecentProjects) + 2;
  std::vector<std::wstring> files;
  for (int i = 0; i < kProjects; ++i)
    files.push_back(WidePath(SavedProject("p" + std::to_string(i) + ".vdx", L"Subject " + std::to_wstring(i))));
  const auto expectSubmenuIsTheList = [&](const std::string& when) {
    const auto items = RecentItems();
    const auto& recent = App().recentProjects;
    ASSERT_EQ(items.size(), recent.size()) << when;
    for (std::size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(items[k].command, kCmdRecentFirst + static_cast<int>(k)) << when;
      EXPECT_EQ(items[k].label, recent[recent.size() - 1 - k]) << when;
    }
  };
  for (int i = 0; i < kProjects; ++i) {
    dialogs_.answers.push_back(files[static_cast<std::size_t>(i)]);
    Command(kCmdFileOpen);
    ASSERT_EQ(App().project->Subject, L"Subject " + std::to_wstring(i));
    expectSubmenuIsTheList("after opening p" + std::to_string(i));
    EXPECT_EQ(RecentItems().front().label, files[static_cast<std::size_t>(i)]);
  }
  // Full: the oldest two have gone, the newest is at the top.
  ASSERT_EQ(App().recentProjects.size(), kMaxRecentProjects);
  EXPECT_EQ(App().recentProjects.front(), files[2]);
  EXPECT_EQ(RecentItems().front().label, files.back());
  EXPECT_EQ(RecentItems().back().label, files[2]);

  // Each item opens what it names, and comes to the top; the others keep their order.
  std::vector<std::wstring> shown = RecentLabels();
  for (const std::wstring& path : std::vector<std::wstring>(shown)) {
    Command(RecentCommandOf(path));
    EXPECT_EQ(App().project->ProjectPath, path);
    shown.erase(std::find(shown.begin(), shown.end(), path));
    shown.insert(shown.begin(), path);
    EXPECT_EQ(RecentLabels(), shown) << WideToUtf8(path);
    expectSubmenuIsTheList("after choosing " + WideToUtf8(path));
  }
  SaveScreenshot("main_window_recent_full.png");
  // The program's recent list lives as long as the process: the next test starts without these.
  App().recentProjects.clear();
}

// The user saves a new project, saves it under another name, opens a third
// and chooses the first from the recent submenu, each through the menus as
// the pointer does: every project that got a file or was opened comes to the
// top. recents.lst keeps the oldest first, as it always has, and the next
// start shows the same menu.
TEST_F(MainWindowCommandsTest, SaveSaveAsOpenAndTheRecentMenuPutTheirProjectFirst) {
  Start();
  const auto first = home_->Root() / "first.vdx";
  const auto second = home_->Root() / "second.vdx";
  const auto third = SavedProject("third.vdx", L"Third");
  ASSERT_EQ(RecentLabels(), (std::vector<std::wstring>{L"Empty"}));
  const auto choose = [this](int command, const std::function<bool()>& done) {
    UserThread user([&](XKeyboard& keyboard) {
      ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
      ASSERT_TRUE(ChooseMenuItem(keyboard, window_, WxIdOfCommand(command)));
      EXPECT_TRUE(WaitOnInterface(done));
    });
    user.Join();
  };
  struct Step {
    const char* what;
    int command;
    std::filesystem::path answer;  // the file the dialog gives; none for a recent item
    std::filesystem::path project;
    std::vector<std::filesystem::path> menu;
  };
  const Step steps[] = {
      {"Save of the new project", kCmdFileSave, first, first, {first}},
      {"Save as", kCmdSaveAs, second, second, {second, first}},
      {"Open", kCmdFileOpen, third, third, {third, second, first}},
      {"the recent item of the first", 0, {}, first, {first, third, second}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (!step.answer.empty()) dialogs_.answers.push_back(WidePath(step.answer));
    const int command = step.command ? step.command : RecentCommandOf(WidePath(step.project));
    ASSERT_NE(command, 0);
    choose(command, [&] { return App().project->ProjectPath == WidePath(step.project); });
    EXPECT_TRUE(std::filesystem::exists(step.project));
    std::vector<std::wstring> expected;
    for (const auto& path : step.menu) expected.push_back(WidePath(path));
    EXPECT_EQ(RecentLabels(), expected);
  }
  SaveScreenshot("main_window_recent_newest_first.png");
  // The file as every version reads it: the oldest first, joined by CR LF.
  EXPECT_EQ(ReadFileBytes(ApplicationState::RecentsFilePath()),
            second.string() + "\r\n" + third.string() + "\r\n" + first.string());

  // The next start reads the list from the file and shows it the same way.
  Close();
  App().recentProjects.clear();
  Launch();
  EXPECT_EQ(RecentLabels(), (std::vector<std::wstring>{WidePath(first), WidePath(third), WidePath(second)}));
  choose(RecentCommandOf(WidePath(second)), [&] { return App().project->ProjectPath == WidePath(second); });
  EXPECT_EQ(App().project->Subject, L"");
  EXPECT_EQ(RecentLabels(), (std::vector<std::wstring>{WidePath(second), WidePath(first), WidePath(third)}));
  EXPECT_EQ(home_->Notifications().Count(), 0u);
  App().recentProjects.clear();
}

// An Open that fails shows one box in the interface's language, naming the
// file and saying why: a damaged file, one that is not there, and one that
// lacks a part its document names, which the box names too. The project
// open before stays open, whole. A project that lacks only its message opens,
// and says so.
TEST_F(MainWindowCommandsTest, AFailedOpenShowsOneBoxWithTheFileAndTheReason) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    TearDown();
    window_ = nullptr;
    InstallUserLanguages(language, L"russian.xml");
    Start();
    const auto& app = GetApplicationState();
    LangWindow reasons;
    reasons.LoadWindowTexts(kProjectOpenTextsSection, app.currentLanguage, app.defaultLanguage);
    const auto kept = SavedProject("kept.vdx", L"Kept subject");
    dialogs_.answers.push_back(WidePath(kept));
    Command(kCmdFileOpen);
    ASSERT_EQ(App().project->Subject, L"Kept subject");
    CProject* before = App().project.get();

    const auto broken = home_->Root() / "сломанный.vdx";
    WriteFileBytes(broken, "not a cabinet");
    const auto missing = home_->Root() / "нет такого.vdx";
    // A project with a main script, both files that hold it gone from the cabinet.
    CProject scripted;
    scripted.Recipients.AddColumn(L"Name");
    scripted.Recipients.AddColumn(L"EMail");
    scripted.Subject = L"Scripted";
    scripted.SettingsRecord->MainScript = L"x = 1";
    const auto whole = home_->Root() / "whole.vdx";
    ASSERT_EQ(scripted.SaveProject(WidePath(whole)), 1) << WideToUtf8(scripted.ErrorText);
    const auto noScript = home_->Root() / "без сценария.vdx";
    WriteFileBytes(noScript, CabinetWithout(whole, {"docs/script.sd", "docs/mainscript.txt"}));
    // A document of the earlier writers whose script option names docs/mainscript.txt, not there.
    const auto noMainScript = home_->Root() / "no main script.vdx";
    std::string bytes;
    ASSERT_FALSE(cabinet::BuildCabinet(
        {{"document.xml",
          "<document version='1'><send><options><option id='MainScript' text='1'/></options></send></document>"}},
        bytes));
    WriteFileBytes(noMainScript, bytes);
    // The message taken out of the cabinet, and a legacy file whose message is not beside it.
    const auto noMessage = home_->Root() / "без письма.vdx";
    WriteFileBytes(noMessage, CabinetWithout(whole, {"docs/message.txt"}));
    // A mailing's recipient table taken out, and its message with it.
    const auto mailing = home_->Root() / "mailing.vdx";
    SaveMailing(mailing, {{L"Анна", L"anna@example.test"}, {L"Борис", L"boris@example.test"}},
                [](CProjectSettings&) {});
    const auto noTable = home_->Root() / "без таблицы.vdx";
    WriteFileBytes(noTable, CabinetWithout(mailing, {"docs/table.lst"}));
    const auto noTableNoMessage = home_->Root() / "без таблицы и письма.vdx";
    WriteFileBytes(noTableNoMessage, CabinetWithout(mailing, {"docs/table.lst", "docs/message.txt"}));
    const auto noLegacyMessage = home_->Root() / "legacy.qlp";
    // The message an earlier round's Save wrote beside it goes.
    std::filesystem::remove_all(home_->Root() / "legacy.qlp.Files");
    WriteFileBytes(noLegacyMessage,
                   "Harrowell Project\r\nVersion=4\r\n/Send\r\n/AddressMans\r\nSepparator=;\r\n\\AddressMans\r\n"
                   "/Subject\r\nNews\r\n\\Subject\r\n/Message\r\nLoadFile=letter.txt\r\nType=0\r\n\\Message\r\n"
                   "/FileList\r\n\\FileList\r\n/Options\r\n\\Options\r\n\\Send\r\n/Check\r\nUser=\r\nServer=\r\n"
                   "DelMail=0\r\nIsTitleSort=0\r\nBuildTable=0\r\nCheckEncode=0\r\nCreateFiles=0\r\n"
                   "PatternItemFile=\r\nPatternFiles=\r\nIsCreateFilesTitle=0\r\nCreateFilesTitle=\r\n\\Check\r\n"
                   "/TableBuildColumns\r\n\r\n\\TableBuildColumns\r\n");
    struct Case {
      std::filesystem::path file;
      ProjectOpenFailure why;
      std::wstring part;
    };
    const Case cases[] = {{broken, ProjectOpenFailure::kDamaged, L""},
                          {missing, ProjectOpenFailure::kMissing, L""},
                          {noScript, ProjectOpenFailure::kPartMissing, L"docs/script.sd"},
                          {noMainScript, ProjectOpenFailure::kPartMissing, L"docs/mainscript.txt"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file.filename().string());
      const std::size_t boxes = home_->Notifications().Count();
      dialogs_.answers.push_back(WidePath(c.file));
      Command(kCmdFileOpen);
      ASSERT_EQ(home_->Notifications().Count(), boxes + 1) << "one box, not two";
      const RecordedMessage box = home_->Notifications().Messages().back();
      EXPECT_EQ(box.caption, window_->GetLangText(136));
      const std::wstring reason = reasons.GetLangText(static_cast<int>(c.why) - 1);
      EXPECT_NE(reason, L"EMPTY") << "the language file has the reason";
      EXPECT_EQ(box.text,
                window_->GetLangText(137) + L"\r\n" + WidePath(c.file) + L"\r\n" + FillLanguageText(reason, {c.part}));
      if (!c.part.empty()) {
        EXPECT_NE(box.text.find(c.part), std::wstring::npos);
      }
      EXPECT_EQ(App().project.get(), before);
      EXPECT_EQ(App().project->Subject, L"Kept subject");
      EXPECT_EQ(App().project->ProjectPath, WidePath(kept));
    }
    // A project without the message or the recipient table it names opens
    // with an empty message or no recipients, as earlier versions saved an
    // empty message and a project without recipients, and one box says so,
    // naming the parts, before anything can be saved over them.
    const struct {
      std::filesystem::path file;
      std::wstring message, table;  // the parts it lacks
      std::wstring subject;
    } lacking[] = {{noMessage, L"docs/message.txt", L"", L"Scripted"},
                   {noLegacyMessage, L"legacy.qlp.Files/letter.txt", L"", L"News"},
                   {noTable, L"", L"docs/table.lst", L"Hello {%!Name%}"},
                   {noTableNoMessage, L"docs/message.txt", L"docs/table.lst", L"Hello {%!Name%}"}};
    EXPECT_NE(reasons.GetLangText(kTableMissingText), L"EMPTY") << "the language file has the text";
    for (const auto& c : lacking) {
      SCOPED_TRACE(c.file.filename().string());
      const std::size_t boxes = home_->Notifications().Count();
      dialogs_.answers.push_back(WidePath(c.file));
      Command(kCmdFileOpen);
      ASSERT_EQ(home_->Notifications().Count(), boxes + 1) << "one box";
      const RecordedMessage box = home_->Notifications().Messages().back();
      EXPECT_EQ(box.caption, reasons.GetLangText(kMessageMissingCaptionText));
      std::wstring text = WidePath(c.file);
      if (!c.message.empty()) text += L"\r\n" + FillLanguageText(reasons.GetLangText(kMessageMissingText), {c.message});
      if (!c.table.empty()) text += L"\r\n" + FillLanguageText(reasons.GetLangText(kTableMissingText), {c.table});
      EXPECT_EQ(box.text, text);
      EXPECT_EQ(box.flags & kIconMask, kIconWarning);
      EXPECT_EQ(App().project->ProjectPath, WidePath(c.file));
      EXPECT_EQ(App().project->Subject, c.subject);
      if (!c.message.empty()) EXPECT_EQ(App().project->MessageText, L"");
      if (!c.table.empty()) {
        EXPECT_EQ(App().project->Recipients.GetColumnCount(), 0);
        EXPECT_EQ(static_cast<CorvantMainTab1*>(window_->Page(0))->RecipientList()->GetItemCount(), 0);
      }
      // Told once: the file is not yet what a save writes, so the project
      // counts as changed, Save writes it with the parts it lacked, and the
      // next Open of it says nothing.
      EXPECT_EQ(App().project->Saved, 0);
      // The legacy file, hand-made, lacks lines a save adds: No keeps its format.
      const bool legacy = c.file.extension() == ".qlp";
      if (legacy) home_->Notifications().QueueAnswer(kAnswerNo);
      const std::size_t told = home_->Notifications().Count() + (legacy ? 1 : 0);
      Command(kCmdFileSave);
      EXPECT_EQ(App().project->Saved, 1);
      dialogs_.answers.push_back(WidePath(c.file));
      Command(kCmdFileOpen);
      EXPECT_EQ(home_->Notifications().Count(), told) << "the box came again";
      EXPECT_EQ(App().project->ProjectPath, WidePath(c.file));
      EXPECT_EQ(App().project->Saved, 1);
      EXPECT_EQ(App().project->Subject, c.subject);
    }
  }
  // The program's recent list lives as long as the process: the next test starts without these.
  App().recentProjects.clear();
}

// A project with a table of the given rows: a name and an address each.
std::filesystem::path SavedProjectWithRecipients(const std::filesystem::path& file, const std::wstring& subject,
                                                 int rows) {
  CProject project;
  project.Subject = subject;
  FillNumberedRecipients(project.Recipients, rows);
  project.TableChanged = 1;
  EXPECT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  return file;
}

// Open of a project whose table needs more memory than the program may have
// (a table of 56 MB, held as its bytes, its text and its cells, while the
// address space may grow by 192 MB only) shows one box in the interface's
// language saying so, and the main window keeps the project it showed, its
// recipients in the list.
TEST_F(MainWindowCommandsTest, AProjectLargerThanMemoryIsRefusedWithABoxAndTheOpenProjectStays) {
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers' heap stops the process on a request it cannot serve";
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    TearDown();
    window_ = nullptr;
    InstallUserLanguages(language, L"russian.xml");
    Start();
    const auto& app = GetApplicationState();
    LangWindow reasons;
    reasons.LoadWindowTexts(kProjectOpenTextsSection, app.currentLanguage, app.defaultLanguage);
    const auto kept = SavedProjectWithRecipients(home_->Root() / "kept.vdx", L"Kept subject", 3);
    // Made in a process of its own, so that the memory the table took is not this process's to use again.
    const auto large = home_->Root() / "large.vdx";
    ASSERT_TRUE(RunForked(
        [&] {
          SavedProjectWithRecipients(large, L"Large", 1000000);
          return std::filesystem::file_size(large) > 0;
        },
        120000));
    dialogs_.answers.push_back(WidePath(kept));
    Command(kCmdFileOpen);
    ASSERT_EQ(App().project->Subject, L"Kept subject");
    CProject* before = App().project.get();
    auto* tab = static_cast<CorvantMainTab1*>(window_->Page(0));
    ASSERT_EQ(tab->RecipientList()->GetItemCount(), 3);
    const std::vector<std::wstring> recent = App().recentProjects;
    const std::size_t boxes = home_->Notifications().Count();

    dialogs_.answers.push_back(WidePath(large));
    {
      // Only the soft limit is lowered, so that it can be raised again, whatever the command does.
      rlimit unlimited{};
      ASSERT_EQ(::getrlimit(RLIMIT_AS, &unlimited), 0);
      rlimit limited = unlimited;
      limited.rlim_cur = ProcessStatusBytes("VmSize") + (std::uint64_t{192} << 20);
      ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
      const std::unique_ptr<rlimit, void (*)(rlimit*)> raise(&unlimited,
                                                             [](rlimit* limit) { ::setrlimit(RLIMIT_AS, limit); });
      Command(kCmdFileOpen);
    }

    ASSERT_EQ(home_->Notifications().Count(), boxes + 1) << "one box";
    const RecordedMessage box = home_->Notifications().Messages().back();
    EXPECT_EQ(box.caption, window_->GetLangText(136));
    const std::wstring reason = reasons.GetLangText(static_cast<int>(ProjectOpenFailure::kNoMemory) - 1);
    EXPECT_NE(reason, L"EMPTY") << "the language file has the reason";
    EXPECT_EQ(box.text, window_->GetLangText(137) + L"\r\n" + WidePath(large) + L"\r\n" + reason);
    EXPECT_EQ(box.flags & kIconMask, kIconError);
    EXPECT_EQ(App().project.get(), before);
    EXPECT_EQ(App().project->Subject, L"Kept subject");
    EXPECT_EQ(App().project->ProjectPath, WidePath(kept));
    EXPECT_EQ(App().project->Recipients.GetRowCount(), 3);
    EXPECT_EQ(App().recentProjects, recent);
    EXPECT_EQ(tab->RecipientList()->GetItemCount(), 3);
    EXPECT_EQ(tab->RecipientList()->GetItemText(2, 1), "recipient1000002@example.org");
    EXPECT_EQ(window_->GetTitle().ToStdWstring().rfind(L"kept.vdx", 0), 0u) << window_->GetTitle();
    SaveScreenshot("main_window_open_larger_than_memory_" + WideToUtf8(language).substr(0, 7) + ".png");
  }
  App().recentProjects.clear();
}

// A project whose columns nobody chose sends to the column the settings page
// shows for the address, also after it is opened again.
TEST_F(MainWindowCommandsTest, AnOpenedProjectSendsToTheAddressColumnTheSettingsShow) {
  CProject project;
  for (const wchar_t* caption : {L"Кто", L"Почта", L"Город"}) project.Recipients.AddColumn(caption);
  project.Recipients.AddRow(-1);
  for (const auto& [column, text] : {std::pair{0, L"John Smith"}, {1, L"john@x.ru"}, {2, L"Tver"}})
    project.Recipients.SetCellText(0, column, CopyToTextBuffer<wchar_t>(std::wstring(text)));
  project.TableChanged = 1;
  const auto file = home_->Root() / "columns.vdx";
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  Start();
  dialogs_.answers.push_back(WidePath(file));
  Command(kCmdFileOpen);
  const CProjectSettings& settings = *App().project->SettingsRecord;
  ASSERT_EQ(settings.ColumnCaptions, (std::vector<std::wstring>{L"Кто", L"Почта", L"Город"}));
  ProjectSettingsValues shown;
  shown.Load(settings);
  EXPECT_EQ(shown.pages[0].selections[kPsNameColumn], 0);
  EXPECT_EQ(shown.pages[0].selections[kPsEMailColumn], 1);
  EXPECT_EQ(settings.NameColumnIndex, 0);
  EXPECT_EQ(settings.EMailColumnIndex, 1);
}

// A save that fails tells the user once, in the window's box with the reason;
// the file saved before stays as it was.
TEST_F(MainWindowCommandsTest, AFailedSaveShowsOneBoxWithItsReason) {
  Start();
  CProject* project = App().project.get();
  const auto file = home_->Root() / "letter.vdx";
  dialogs_.answers.push_back(WidePath(file));
  Command(kCmdFileSave);
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string before = ReadFileBytes(file);
  for (const char* side : {"password.ps", "passwordPOP3.ps"}) {
    SCOPED_TRACE(side);
    project->SettingsRecord->SmtpPassword = L"smtp-secret";
    project->SettingsRecord->Pop3Password = L"pop3-secret";
    project->Saved = 0;
    // A folder stands where the password's file goes.
    const auto blocker = OsPathFromWide(project->DocsFolder.c_str()) / side;
    WriteFileBytes(blocker / "inside", "x");
    const size_t boxes = home_->Notifications().Count();
    Command(kCmdFileSave);
    ASSERT_EQ(home_->Notifications().Count(), boxes + 1);
    const auto box = home_->Notifications().Messages().back();
    EXPECT_EQ(box.caption, L"Cannot save the project");
    EXPECT_NE(box.text.find(L"password files"), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_EQ(box.text.find(L"secret"), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_EQ(ReadFileBytes(file), before);
    std::filesystem::remove_all(blocker);
  }
}

TEST_F(MainWindowCommandsTest, ALegacyProjectOpensAndSaveWritesItBackOrAsksWhatItCannotKeep) {
  // A project of the earlier line-based format, in windows-1251, with its side folder, holding every line
  // the format has: written back, it changes only where the project does.
  const auto legacy = home_->Root() / "mail.qlp";
  const auto lines = [](const std::string& messageName) {
    return "Harrowell Project\r\nVersion=4\r\n/Send\r\n/AddressMans\r\nSepparator=;\r\n\\AddressMans\r\n"
           "/Subject\r\n\xCD\xEE\xE2\xEE\xF1\xF2\xE8\r\n\\Subject\r\n/Message\r\nLoadFile=" +  // Новости
           messageName +
           "\r\nType=0\r\n\\Message\r\n/FileList\r\n\\FileList\r\n/Options\r\nName=Ivan\r\nSMTP=\r\nEMail=\r\n"
           "PasswordOptions=0\r\nAcountName=\r\nMultiSend=0\r\nTypeTime=0\r\nCount=0\r\nTime=0\r\nFullSend=0\r\n"
           "SendEncode=0\r\n\\Options\r\n\\Send\r\n/Check\r\nUser=\r\nServer=\r\nDelMail=0\r\nIsTitleSort=0\r\n"
           "BuildTable=0\r\nCheckEncode=0\r\nCreateFiles=0\r\nPatternItemFile=\r\nPatternFiles=\r\n"
           "IsCreateFilesTitle=0\r\nCreateFilesTitle=\r\nPatternDelFiles=0\r\n\\Check\r\n/TableBuildColumns\r\n\r\n"
           "\\TableBuildColumns\r\n";
  };
  WriteFileBytes(legacy, lines("letter.txt"));
  WriteFileBytes(home_->Root() / "mail.qlp.Files" / "letter.txt", "Hello");
  WriteFileBytes(home_->Root() / "mail.qlp.Files" / "table.lst",
                 "\"Name\";\"EMail\"\r\n\"\xCF\xB8\xF2\xF0\";\"petr@example.ru\"\r\n");  // Пётр
  Start();
  dialogs_.answers.push_back(WidePath(legacy));
  Command(kCmdFileOpen);
  auto* tab = static_cast<CorvantMainTab1*>(window_->Page(0));
  EXPECT_EQ(tab->SubjectBox()->GetValue(), wxString(L"Новости"));
  ASSERT_EQ(tab->RecipientList()->GetItemCount(), 1);
  EXPECT_EQ(tab->RecipientList()->GetItemText(0, 0), wxString(L"Пётр"));
  EXPECT_EQ(window_->GetTitle(), "mail.qlp - Vellamora 1.4") << "Save goes back into the legacy file";
  ASSERT_FALSE(App().recentProjects.empty());
  EXPECT_EQ(App().recentProjects.back(), WidePath(legacy)) << "the list keeps the file that was opened";
  // Opened from a file, the list's columns take their headers' shares of the width on a resize: Name 4, EMail 5.
  wxListCtrl* list = tab->RecipientList();
  const int widthBefore = window_->GetSize().x;
  window_->SetSize(window_->GetSize() + wxSize(160, 0));
  ASSERT_TRUE(PumpUntil([&] { return window_->GetSize().x != widthBefore && !wxTheApp->HasPendingEvents(); }));
  ASSERT_TRUE(PumpUntil([&] { return std::abs(list->GetColumnWidth(0) * 5 - list->GetColumnWidth(1) * 4) <= 9; }))
      << list->GetColumnWidth(0) << " " << list->GetColumnWidth(1);
  EXPECT_GT(list->GetColumnWidth(0) + list->GetColumnWidth(1), widthBefore - 40);

  // An edit saved goes into the legacy file, asking nothing: the format keeps all the project has.
  tab->SubjectBox()->SetValue(L"Осенние новости");
  const std::size_t boxes = home_->Notifications().Count();
  Command(kCmdFileSave);
  EXPECT_EQ(home_->Notifications().Count(), boxes) << "no question, no failure";
  EXPECT_TRUE(dialogs_.requests.size() == 1u) << "no file dialog";
  EXPECT_FALSE(std::filesystem::exists(home_->Root() / "mail.vdx"));
  EXPECT_EQ(window_->GetTitle(), "mail.qlp - Vellamora 1.4");
  std::string edited = lines("letter.txt");
  edited.replace(edited.find("\xCD\xEE\xE2\xEE\xF1\xF2\xE8"), 7,
                 "\xCE\xF1\xE5\xED\xED\xE8\xE5 \xED\xEE\xE2\xEE\xF1\xF2\xE8");  // Осенние новости
  EXPECT_EQ(ReadFileBytes(legacy), edited) << "only the subject's line changed";
  {
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(WidePath(legacy)), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(reopened.Subject, L"Осенние новости");
    EXPECT_EQ(reopened.MessageText, L"Hello");
    EXPECT_EQ(reopened.Recipients.GetRowCount(), 1);
  }

  // A project that holds what the format cannot keep: Save names it and offers a .vdx file.
  App().project->SettingsRecord->SmtpPort = 587;
  App().project->SettingsRecord->MainScript = L"total = 1";
  tab->SubjectBox()->SetValue(L"Зимние новости");
  const std::string before = ReadFileBytes(legacy);
  const auto& state = GetApplicationState();
  LangWindow texts;
  const std::wstring caption =
      texts.LoadWindowTexts(kLegacySaveTextsSection, state.currentLanguage, state.defaultLanguage);
  const auto lossText = [&](LegacyLoss loss) { return texts.GetLangText(1 + static_cast<int>(loss)); };
  // Cancel saves nothing.
  home_->Notifications().QueueAnswer(kAnswerCancel);
  Command(kCmdFileSave);
  ASSERT_EQ(home_->Notifications().Count(), boxes + 1);
  const RecordedMessage question = home_->Notifications().Messages().back();
  EXPECT_EQ(question.caption, L"Save project");
  EXPECT_EQ(question.caption, caption);
  for (const LegacyLoss loss : {LegacyLoss::kServerPorts, LegacyLoss::kMainScript}) {
    EXPECT_NE(lossText(loss), L"EMPTY");
    EXPECT_NE(question.text.find(lossText(loss)), std::wstring::npos) << WideToUtf8(question.text);
  }
  EXPECT_EQ(question.text.find(lossText(LegacyLoss::kCompany)), std::wstring::npos) << "only what the project has";
  EXPECT_NE(question.text.find(WidePath(legacy)), std::wstring::npos) << WideToUtf8(question.text);
  EXPECT_EQ(ReadFileBytes(legacy), before);
  // Yes asks where the .vdx file goes, and the project goes on from there with everything.
  const auto cabinet = home_->Root() / "mail.vdx";
  home_->Notifications().QueueAnswer(kAnswerYes);
  dialogs_.answers.push_back(WidePath(cabinet));
  Command(kCmdFileSave);
  EXPECT_EQ(ReadFileBytes(legacy), before) << "the legacy file stays as it was";
  EXPECT_EQ(window_->GetTitle(), "mail.vdx - Vellamora 1.4");
  {
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(WidePath(cabinet)), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(reopened.Subject, L"Зимние новости");
    EXPECT_EQ(reopened.SettingsRecord->SmtpPort, 587);
    EXPECT_EQ(reopened.SettingsRecord->MainScript, L"total = 1");
  }
  // No writes the legacy file without what it cannot keep.
  App().project->ProjectPath = WidePath(legacy);
  home_->Notifications().QueueAnswer(kAnswerNo);
  Command(kCmdFileSave);
  {
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(WidePath(legacy)), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(reopened.Subject, L"Зимние новости");
    EXPECT_EQ(reopened.SettingsRecord->SmtpPort, 25);
  }

  // A legacy file naming a message outside its folder: the box, and the open project stays.
  const auto hostile = home_->Root() / "hostile.qlp";
  WriteFileBytes(hostile, lines("..\\..\\secret.txt"));
  CProject* open = App().project.get();
  dialogs_.answers.push_back(WidePath(hostile));
  Command(kCmdFileOpen);
  EXPECT_EQ(App().project.get(), open);
  EXPECT_EQ(tab->SubjectBox()->GetValue(), wxString(L"Зимние новости"));
  const auto failure = home_->Notifications().Messages().back();
  EXPECT_EQ(failure.caption, L"Cannot open the project");
  EXPECT_NE(failure.text.find(WidePath(hostile) + L"\r\nThe file is damaged"), std::wstring::npos)
      << WideToUtf8(failure.text);
}

TEST_F(MainWindowCommandsTest, TheProjectOnTheCommandLineOpensWhenTheWindowIsFirstShown) {
  const auto file = SavedProject("prices list.vdx", L"From the command line");
  Start(WidePath(file));
  ASSERT_TRUE(PumpUntil([] { return App().project->Subject == L"From the command line"; }));
  EXPECT_EQ(window_->GetTitle(), "prices list.vdx - Vellamora 1.4");
  EXPECT_TRUE(dialogs_.requests.empty());
}

TEST_F(MainWindowCommandsTest, SendAndStopAreOfferedByTheShownTabsServer) {
  Start();
  auto& settings = *App().project->SettingsRecord;
  EXPECT_FALSE(MenuEnabled(kCmdSend));
  EXPECT_FALSE(ToolEnabled(kToolStop));
  settings.SmtpServer = L"smtp.example.test";
  Command(kCmdSendingTab);
  EXPECT_TRUE(MenuEnabled(kCmdSend));
  EXPECT_TRUE(ToolEnabled(kToolSend));
  // Stop waits for a job that hears it (send_progress_test runs one).
  EXPECT_FALSE(MenuEnabled(kCmdStop));
  EXPECT_FALSE(ToolEnabled(kToolStop));
  Command(kCmdReceivingTab);
  EXPECT_FALSE(MenuEnabled(kCmdSend));
  EXPECT_FALSE(ToolEnabled(kToolSend));
  settings.Pop3Server = L"pop.example.test";
  Command(kCmdFilteringTab);
  EXPECT_TRUE(MenuEnabled(kCmdSend));
  EXPECT_FALSE(MenuEnabled(kCmdStop));
  // Undo and Redo wait for an editor that can use them.
  EXPECT_FALSE(MenuEnabled(kCmdUndo));
  EXPECT_FALSE(ToolEnabled(kToolRedo));
}

// The tab buttons do what the Tools menu's tab items do: their tab shown,
// its button and its menu item checked. The show-tab commands lay out and
// show their tab again and leave the menu's marks as they are. The filtering
// tab reaches 380 pixels below the area it is given.
TEST_F(MainWindowCommandsTest, TheTabButtonsAndTheShowTabCommandsShowTheirTabs) {
  Start();
  const auto click = [this](int button) {
    wxWindow* target = window_->TabButton(button);
    wxUIActionSimulator simulator;
    simulator.MouseMove(target->GetScreenRect().GetLeftTop() +
                        wxPoint(target->GetSize().x / 2, target->GetSize().y / 2));
    PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
    simulator.MouseClick();
  };
  const int tabItems[3] = {kCmdSendingTab, kCmdReceivingTab, kCmdFilteringTab};
  const auto checkedItem = [&] {
    int checked = -1;
    for (int i = 0; i < 3; ++i)
      if (window_->GetMenuBar()->FindItem(WxIdOfCommand(tabItems[i]))->IsChecked()) checked = checked < 0 ? i : 9;
    return checked;
  };
  const auto shows = [this](int page) {
    for (int i = 0; i < 3; ++i)
      if (window_->TabButton(i)->GetValue() != (i == page) || window_->Page(i)->IsShown() != (i == page)) return false;
    return window_->PageSwitcher()->GetCurrentPage() == page;
  };
  struct Step {
    const char* what;
    std::function<void()> give;
    int page;
    int menuItem;
  };
  const Step steps[] = {
      {"button 3", [&] { click(2); }, 2, 2},
      {"button 2", [&] { click(1); }, 1, 1},
      {"show-tab 1", [&] { Command(kCmdShowTab1); }, 0, 1},
      {"button 3 again", [&] { click(2); }, 2, 2},
      {"show-tab 2", [&] { Command(kCmdShowTab2); }, 1, 2},
      {"button 1", [&] { click(0); }, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.give();
    ASSERT_TRUE(PumpUntil([&] { return shows(step.page); }));
    EXPECT_EQ(checkedItem(), step.menuItem);
    // The sending tab lies against the window's edge, the others 10 pixels in.
    EXPECT_EQ(window_->Page(step.page)->GetPosition().x, step.page == 0 ? 0 : 10);
    if (step.page == 2) {
      const wxSize client = window_->Page(2)->GetParent()->GetClientSize();
      EXPECT_EQ(window_->Page(2)->GetSize(), wxSize(client.x - 20, client.y - 70 + 380));
      // Its start button stays where the user sees it.
      const wxRect button = window_->FilteringTab()->StartButton()->GetScreenRect();
      EXPECT_TRUE(window_->GetScreenRect().Contains(button)) << button.y;
    }
  }
}

TEST_F(MainWindowCommandsTest, TheTimerAnswersTheSendJobAndShowsItsEnd) {
  Start();
  App().project->ProjectPath = L"/home/ann/letters.vdx";
  window_->ProgressBar()->SetValue(40);
  std::optional<std::wstring> mailer;
  std::thread job([&] {
    window_->Port().PostQueueMessage(kMailerTextRequest, CurrentThreadPseudoHandle());
    while (!(mailer = TakeMailerTextReply())) std::this_thread::yield();
    window_->Port().PostQueueMessage(kSendJobEndedMessage, nullptr);
  });
  ASSERT_TRUE(PumpUntil([&] { return window_->GetTitle() == "letters.vdx - Vellamora 1.4"; }));
  job.join();
  EXPECT_EQ(*mailer, MailerText());
  EXPECT_EQ(window_->ProgressBar()->GetValue(), 0);
}

TEST_F(MainWindowCommandsTest, ClosingTheWindowLetsWaitingWorkersGo) {
  Start();
  App().project->Saved = 0;
  WindowPort& port = window_->Port();
  std::atomic<bool> saveReturned{false};
  std::optional<std::wstring> mailer;
  std::atomic<bool> mailerTaken{false};
  std::thread job([&] {
    port.RunSaveCommand();
    saveReturned = true;
    port.PostQueueMessage(kMailerTextRequest, CurrentThreadPseudoHandle());
    while (!(mailer = TakeMailerTextReply())) std::this_thread::yield();
    mailerTaken = true;
  });
  // The close box, before the interface thread has served the worker's save;
  // asked about the unsaved project, the user lets it go.
  home_->Notifications().QueueAnswer(kAnswerNo);
  window_->Close();
  EXPECT_TRUE(window_->CloseRequested());
  EXPECT_EQ(App().project->StopRequested.load(), 1);
  ASSERT_TRUE(PumpUntil([&] { return saveReturned.load() && mailerTaken.load(); }));
  job.join();
  EXPECT_EQ(*mailer, MailerText());
  // Nothing asked for a file name on the way.
  EXPECT_TRUE(dialogs_.requests.empty());
  ASSERT_TRUE(PumpUntil([this] { return !wxTheApp->IsScheduledForDestruction(window_); }));
  window_ = nullptr;
}

TEST_F(MainWindowCommandsTest, ABalloonWithoutANotificationAreaComesAsAMessageBox) {
  Start();
  ASSERT_FALSE(CTrayIcon::IsAvailable()) << "this display has a notification area";
  std::thread job([] { App().JobNotices().ShowBalloon(L"Sending finished", L"Sent: 3"); });
  job.join();
  ASSERT_TRUE(PumpUntil([this] { return home_->Notifications().Count() == 1; }));
  const auto box = home_->Notifications().Messages()[0];
  EXPECT_EQ(box.caption, L"Sending finished");
  EXPECT_EQ(box.text, L"Sent: 3");
  EXPECT_EQ(box.flags & kIconMask, static_cast<unsigned>(kIconInformation));
  ASSERT_NE(App().JobNotices().TrayIcon(), nullptr);
  EXPECT_FALSE(App().JobNotices().TrayIcon()->HasIcon());
}

// Last: the display library's macros would clash with the names above.
#include <X11/Xlib.h>

namespace {
// Owns the notification-area selection of the display, as a desktop's tray does.
class FakeNotificationArea {
 public:
  FakeNotificationArea() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
    XSetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False), window_, CurrentTime);
    XSync(display_, False);
  }
  ~FakeNotificationArea() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  FakeNotificationArea(const FakeNotificationArea&) = delete;
  FakeNotificationArea& operator=(const FakeNotificationArea&) = delete;

 private:
  Display* display_;
  Window window_ = 0;
};
}  // namespace

TEST_F(MainWindowCommandsTest, TwoNoticesOfOneRunShareOneIcon) {
  // No notification service on this bus: each notice also comes as a box.
  ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellamora-test-bus");
  FakeNotificationArea area;
  Start();
  ASSERT_TRUE(CTrayIcon::IsAvailable());
  App().JobNotices().ShowBalloonNow(L"Sending finished", L"Sent: 3");
  CTrayIcon* icon = App().JobNotices().TrayIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->HasIcon());
  App().JobNotices().ShowBalloonNow(L"Receiving finished", L"Received: 2");
  EXPECT_EQ(App().JobNotices().TrayIcon(), icon);
  EXPECT_TRUE(icon->HasIcon());
  const auto boxes = home_->Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, L"Receiving finished");
}

// Open and Save keep the window busy while the project file is read or
// written: the wait cursor shows, and it is gone once they are done.
TEST_F(MainWindowCommandsTest, OpenAndSaveShowTheWaitCursorWhileTheyWork) {
  const auto file = SavedProject("busy.vdx", L"Busy");
  const ProjectFileFormat builtIn = GetProjectFileFormat(L"vdx");
  std::vector<bool> busyWhileWorking;
  struct BuiltInAgain {
    ~BuiltInAgain() { SetProjectFileFormat(L"vdx", {}); }
  } builtInAgain;
  SetProjectFileFormat(L"vdx", {[&](CProject& project, const std::wstring& path) {
                                  busyWhileWorking.push_back(wxIsBusy());
                                  return builtIn.read(project, path);
                                },
                                [&](CProject& project, const std::wstring& path) {
                                  busyWhileWorking.push_back(wxIsBusy());
                                  return builtIn.write(project, path);
                                }});
  Start();
  dialogs_.answers.push_back(WidePath(file));
  Command(kCmdFileOpen);
  EXPECT_FALSE(wxIsBusy());
  auto* tab = static_cast<CorvantMainTab1*>(window_->Page(0));
  EXPECT_EQ(tab->SubjectBox()->GetValue(), wxString(L"Busy"));
  tab->SubjectBox()->SetValue(L"Still busy");
  App().project->Saved = 0;
  Command(kCmdFileSave);
  EXPECT_FALSE(wxIsBusy());
  EXPECT_EQ(busyWhileWorking, (std::vector<bool>{true, true}));
}

// The project and Base64 choosers start in the home folder, never in the
// program's folder or the one it was started from; then each starts where a
// file of its kind was chosen last, also in the next run of the program.
TEST_F(MainWindowCommandsTest, FileChoosersStartAtHomeThenWhereAFileOfTheirKindWasChosen) {
  const std::wstring homeFolder = WidePath(home_->Root() / "home");
  const auto projects = home_->Root() / "home" / "projects";
  std::filesystem::create_directories(projects);
  Start();
  const auto startedIn = [this] { return dialogs_.requests.back().initialFolder; };
  Command(kCmdFileOpen);
  EXPECT_EQ(startedIn(), homeFolder);
  EXPECT_NE(startedIn(), App().programFolder);
  dialogs_.answers.push_back(WidePath(projects / "autumn.vdx"));
  Command(kCmdSaveAs);
  EXPECT_EQ(startedIn(), homeFolder);
  ASSERT_TRUE(std::filesystem::exists(projects / "autumn.vdx"));
  // Opened where it was saved; Base64 files are of another kind.
  Command(kCmdFileOpen);
  EXPECT_EQ(startedIn(), WidePath(projects));
  Command(kCmdEncodeBase64);
  EXPECT_EQ(dialogs_.requests.back().title, L"Choose the file to encode");
  EXPECT_EQ(startedIn(), homeFolder);

  // The program started again keeps where projects were chosen.
  Close();
  dialogs_.requests.clear();
  Start();
  Command(kCmdFileOpen);
  ASSERT_FALSE(dialogs_.requests.empty());
  EXPECT_EQ(startedIn(), WidePath(projects));
}
