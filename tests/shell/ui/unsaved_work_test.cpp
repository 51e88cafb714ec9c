// Work not saved is never lost without a question: New, Open, the recent
// list and closing the window ask Save / Don't save / Cancel when the project
// has unsaved changes, and only then; Send on a project never saved says why
// it cannot start and offers to save it.
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TestHome.h"
#include "support/ui/CommandTestSupport.h"
#include "datasource/RecipientListImport.h"
#include "platform/RegistryStore.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CLanguageDlg.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "support/peers/MailServers.h"
#include "support/shell/RecordingLauncher.h"
#include "support/ui/UserDriver.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {


// The subject a project file holds, read back as the program reads it.
std::wstring SubjectOnDisk(const fs::path& file) {
  CProject project;
  if (project.OpenProject(WidePath(file)) != 1) return L"(cannot be opened)";
  return project.Subject;
}

struct Language {
  const wchar_t* file;
  const wchar_t* caption;
  const wchar_t* question;  // the beginning of the question, with the project's name
  const wchar_t* untitled;
  const wchar_t* sendCaption;
  const wchar_t* sendText;  // the beginning of the box of Send
};

const Language kEnglish{L"english.xml", L"Unsaved changes",          L"The project \"%\" has unsaved changes.",
                        L"New project", L"The project is not saved", L"This project has never been saved"};
const Language kRussian{L"russian.xml",  L"Несохранённые изменения", L"В проекте «%» есть несохранённые изменения.",
                        L"Новый проект", L"Проект не сохранён",      L"Этот проект ещё ни разу не сохранялся"};

std::wstring Named(std::wstring text, const std::wstring& name) { return text.replace(text.find(L'%'), 1, name); }

bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.rfind(start, 0) == 0; }

// The ways the open project is let go.
enum class Way { kNew, kOpen, kRecent, kCloseBox };
const char* NameOf(Way way) {
  switch (way) {
    case Way::kNew: return "New";
    case Way::kOpen: return "Open";
    case Way::kRecent: return "recent project";
    case Way::kCloseBox: return "close box";
  }
  return "";
}

class UnsavedWorkTest : public WindowCommandsTest {
 protected:
  // A new home, with nothing of the run before for the program started next:
  // no recent projects and no file dialogs asked.
  void MoveHomeAfresh() {
    StopAndMoveHome();
    App().recentProjects.clear();
    dialogs_.requests.clear();
    dialogs_.answers.clear();
  }
  CorvantMainTab1* SendingTab() { return static_cast<CorvantMainTab1*>(window_->Page(0)); }
  void TypeSubject(const std::wstring& subject) {
    SendingTab()->SubjectBox()->SetFocus();
    SendingTab()->SubjectBox()->SetValue(subject);
    ASSERT_TRUE(Settled());
  }
  fs::path SaveProjectFile(const std::string& name, const std::wstring& subject) {
    CProject project;
    project.Recipients.AddColumn(L"Name");
    project.Recipients.AddColumn(L"EMail");
    project.Subject = subject;
    const auto file = home_->Root() / name;
    EXPECT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    return file;
  }
  void OpenThroughDialog(const fs::path& file) {
    dialogs_.answers.push_back(WidePath(file));
    Command(kCmdFileOpen);
    ASSERT_EQ(App().project->ProjectPath, WidePath(file));
  }
  bool WindowClosed() const {
    return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), window_) == wxTopLevelWindows.end();
  }
  // The recent submenu's command that names the file; none (0) when it is not listed.
  int RecentCommandOf(const fs::path& file) const {
    wxMenu* submenu = window_->GetMenuBar()->FindItem(WxIdOfCommand(kCmdRecentFirst))->GetMenu();
    for (wxMenuItem* item : submenu->GetMenuItems())
      if (item->GetItemLabelText().ToStdWstring() == WidePath(file)) return CommandOfWxId(item->GetId());
    return 0;
  }
  // Lets the project go the way given; the other project is what Open and the recent list open.
  void LetGo(Way way, const fs::path& other) {
    switch (way) {
      case Way::kNew: Command(kCmdFileNew); break;
      case Way::kOpen:
        dialogs_.answers.push_back(WidePath(other));
        Command(kCmdFileOpen);
        break;
      case Way::kRecent: Command(RecentCommandOf(other)); break;
      case Way::kCloseBox:
        // As the close box, Alt+F4 and Exit do: through the window's close handler.
        window_->Close();
        ASSERT_TRUE(Settled());
        PumpUntil([this] { return WindowClosed(); }, std::chrono::milliseconds(500));
        if (WindowClosed()) window_ = nullptr;
        break;
    }
  }
  // Whether the way took effect: another project in the window, or the window gone.
  bool TookEffect(Way way, CProject* before, const fs::path& other) {
    switch (way) {
      case Way::kNew: return App().project.get() != before && App().project->ProjectPath.empty();
      case Way::kOpen:
      case Way::kRecent: return App().project.get() != before && App().project->ProjectPath == WidePath(other);
      case Way::kCloseBox: return window_ == nullptr;
    }
    return false;
  }
};

}  // namespace

// Each way of letting the project go, with each answer: the effect on the
// window and on the project's file.
TEST_F(UnsavedWorkTest, EachWayOfLettingAChangedProjectGoAsksSaveDontSaveOrCancel) {
  const std::vector<Way> ways{Way::kNew, Way::kOpen, Way::kRecent, Way::kCloseBox};
  struct Case {
    int answer;
    bool goes;         // the way takes effect
    bool fileChanged;  // the typed subject reached the project's file
  };
  const std::vector<Case> cases{{kAnswerCancel, false, false}, {kAnswerNo, true, false}, {kAnswerYes, true, true}};
  for (const Language& language : {kEnglish, kRussian}) {
    for (Way way : ways) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(way)) + ", answer " + std::to_string(c.answer) + ", " +
                     WideToUtf8(language.file));
        MoveHomeAfresh();
        const fs::path other = SaveProjectFile("other.vdx", L"Other");
        const fs::path mine = SaveProjectFile("mine.vdx", L"Before");
        Start(language.file);
        // The recent list names the other project too.
        OpenThroughDialog(other);
        OpenThroughDialog(mine);
        ASSERT_EQ(home_->Notifications().Count(), 0u);
        TypeSubject(L"After");
        CProject* before = App().project.get();
        ASSERT_EQ(before->Saved, 0);

        home_->Notifications().QueueAnswer(c.answer);
        LetGo(way, other);
        const auto boxes = home_->Notifications().Messages();
        ASSERT_EQ(boxes.size(), 1u) << WideToUtf8(boxes.back().caption + L": " + boxes.back().text);
        EXPECT_EQ(boxes[0].caption, language.caption);
        EXPECT_TRUE(StartsWith(boxes[0].text, Named(language.question, L"mine.vdx"))) << WideToUtf8(boxes[0].text);
        EXPECT_EQ(boxes[0].flags & kBoxButtonMask, static_cast<unsigned>(kBoxYesNoCancel));
        if (way == Way::kOpen && !c.goes) {
          EXPECT_EQ(dialogs_.answers.size(), 1u) << "Cancel asks for no file";
        }
        dialogs_.answers.clear();
        EXPECT_EQ(TookEffect(way, before, other), c.goes);
        EXPECT_EQ(SubjectOnDisk(mine), c.fileChanged ? L"After" : L"Before");
        if (!c.goes) {
          // Cancel keeps everything: the window, the project and what was typed.
          ASSERT_NE(window_, nullptr);
          EXPECT_EQ(App().project.get(), before);
          EXPECT_EQ(SendingTab()->SubjectBox()->GetValue(), "After");
          EXPECT_EQ(before->Saved, 0);
        }
        if (way == Way::kNew && c.answer == kAnswerCancel && language.file == kRussian.file)
          SaveScreenshot("unsaved_work_question_kept.png");
      }
    }
  }
}

// A project with nothing changed, new or just opened or saved, is let go
// without a question.
TEST_F(UnsavedWorkTest, AnUntouchedProjectIsLetGoWithoutAQuestion) {
  for (Way way : {Way::kNew, Way::kOpen, Way::kRecent, Way::kCloseBox}) {
    SCOPED_TRACE(NameOf(way));
    MoveHomeAfresh();
    const fs::path other = SaveProjectFile("other.vdx", L"Other");
    Start(L"english.xml");
    // The untouched new project of the start, then the same after a New.
    CProject* first = App().project.get();
    Command(kCmdFileNew);
    EXPECT_NE(App().project.get(), first);
    OpenThroughDialog(other);
    // A project saved after its change is untouched again.
    TypeSubject(L"Changed");
    dialogs_.answers.push_back(WidePath(home_->Root() / "saved.vdx"));
    Command(kCmdSaveAs);
    ASSERT_EQ(App().project->Saved, 1);
    LetGo(way, other);
    EXPECT_TRUE(TookEffect(way, nullptr, other));
    EXPECT_EQ(home_->Notifications().Count(), 0u) << WideToUtf8(home_->Notifications().Messages().back().caption +
                                                                L": " + home_->Notifications().Messages().back().text);
  }
}

// Save chosen on a project never saved asks for its name; a name not given
// keeps the window and the project as they were, and a save that fails too.
TEST_F(UnsavedWorkTest, ASaveThatIsCancelledOrFailsKeepsTheWindowOpen) {
  Start(L"english.xml");
  TypeSubject(L"Typed");
  CProject* project = App().project.get();
  // The dialog cancelled: nothing closes, and nothing was written.
  home_->Notifications().QueueAnswer(kAnswerYes);
  LetGo(Way::kCloseBox, {});
  ASSERT_NE(window_, nullptr);
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_TRUE(dialogs_.requests[0].save);
  ASSERT_EQ(home_->Notifications().Count(), 1u);
  EXPECT_TRUE(StartsWith(home_->Notifications().Messages()[0].text, Named(kEnglish.question, kEnglish.untitled)));
  EXPECT_EQ(App().project.get(), project);
  // A name where nothing can be written: the failure is told, and New does not go on.
  home_->Notifications().QueueAnswer(kAnswerYes);
  dialogs_.answers.push_back(WidePath(home_->Root() / "no such folder" / "x.vdx"));
  Command(kCmdFileNew);
  EXPECT_EQ(App().project.get(), project);
  ASSERT_EQ(home_->Notifications().Count(), 3u);
  EXPECT_EQ(home_->Notifications().Messages()[2].caption, L"Cannot save the project");
  EXPECT_EQ(SendingTab()->SubjectBox()->GetValue(), "Typed");
  // Saved as under a name that can be written, the window closes without a question.
  const fs::path saved = home_->Root() / "typed.vdx";
  dialogs_.answers.push_back(WidePath(saved));
  Command(kCmdSaveAs);
  LetGo(Way::kCloseBox, {});
  EXPECT_EQ(window_, nullptr);
  EXPECT_EQ(home_->Notifications().Count(), 3u);
  EXPECT_EQ(SubjectOnDisk(saved), L"Typed");
}

// Send on a project that was never saved: a box says why nothing is sent and
// offers to save it; once saved under a name chosen then, the sending starts.
TEST_F(UnsavedWorkTest, SendOnANeverSavedProjectSaysWhyAndSendsOnceSaved) {
  for (const Language& language : {kEnglish, kRussian}) {
    SCOPED_TRACE(WideToUtf8(language.file));
    MoveHomeAfresh();
    FakeSmtpServer server(home_->Root() / "smtp", "{}");
    Start(language.file);
    CProject& project = *App().project;
    project.Recipients.Clear();
    LoadRecipientTable(project.Recipients, "Name;EMail\r\nAnn;ann@x.ru\r\n", L";", false, -1, -1);
    auto& settings = *project.SettingsRecord;
    settings.NameColumnIndex = 0;
    settings.EMailColumnIndex = 1;
    settings.SmtpServer = L"127.0.0.1";
    settings.SmtpPort = server.Port();
    settings.Name = L"Sender";
    settings.EMail = L"sender@example.test";
    SendingTab()->RefreshFromProject();
    TypeSubject(L"Prices");
    window_->UpdateSendStopButtons();

    // No: nothing is asked for, nothing starts, and the box said why.
    home_->Notifications().QueueAnswer(kAnswerNo);
    Command(kCmdSend);
    ASSERT_EQ(home_->Notifications().Count(), 1u);
    const auto box = home_->Notifications().Messages()[0];
    EXPECT_EQ(box.caption, language.sendCaption);
    EXPECT_TRUE(StartsWith(box.text, language.sendText)) << WideToUtf8(box.text);
    EXPECT_EQ(box.flags & kBoxButtonMask, static_cast<unsigned>(kBoxYesNo));
    EXPECT_TRUE(dialogs_.requests.empty()) << WideToUtf8(dialogs_.requests.back().title);
    EXPECT_FALSE(App().mailJobs.IsRunning());
    EXPECT_TRUE(project.ProjectPath.empty());

    // Yes, and the file dialog cancelled: still nothing is sent.
    home_->Notifications().QueueAnswer(kAnswerYes);
    Command(kCmdSend);
    ASSERT_EQ(dialogs_.requests.size(), 1u);
    EXPECT_TRUE(dialogs_.requests[0].save);
    EXPECT_FALSE(App().mailJobs.IsRunning());
    EXPECT_TRUE(project.ProjectPath.empty());

    // Yes and a name (F5, as the user presses it): saved, then sent.
    const fs::path file = home_->Root() / "prices.vdx";
    home_->Notifications().QueueAnswer(kAnswerYes);
    dialogs_.answers.push_back(WidePath(file));
    window_->SetFocus();
    Key(WXK_F5, wxMOD_NONE, [&] { return !project.ProjectPath.empty(); });
    EXPECT_EQ(project.ProjectPath, WidePath(file));
    EXPECT_EQ(SubjectOnDisk(file), L"Prices");
    // The bounds end a failure only: 30 s ran out once, at a load of 27 on two cores.
    ASSERT_TRUE(PumpUntil(
        [&] {
          for (const auto& line : server.Transcript())
            if (line.rfind("DATA", 0) == 0) return true;
          return false;
        },
        std::chrono::minutes(2)))
        << ProgramAccount() << "the server's transcript:\n"
        << server.TranscriptText();
    ASSERT_TRUE(PumpUntil([] { return !App().mailJobs.IsRunning(); }, std::chrono::minutes(2)))
        << ProgramAccount() << "the server's transcript:\n"
        << server.TranscriptText();
    SaveScreenshot(language.file == kEnglish.file ? "send_unsaved_sent_en.png" : "send_unsaved_sent_ru.png");
    // Asked once for each Send pressed.
    EXPECT_EQ(home_->Notifications().Messages()[1].caption, language.sendCaption);
    EXPECT_EQ(home_->Notifications().Messages()[2].caption, language.sendCaption);
  }
}

namespace {

// Tools > Language: the user picks the language the interface does not speak
// now and presses OK, then Yes to starting the program again.
void ChooseTheOtherLanguage(CCorvantDlg* window, bool englishNow) {
  UserThread user([&](XKeyboard& keyboard) {
    wxDialog* dialog = WaitForModal(keyboard);
    if (!dialog) return ADD_FAILURE() << "no language dialog";
    auto* list = OnInterfaceThread<wxListBox*>(
        [&] { return wxDynamicCast(dialog->FindWindow(CLanguageDlg::kList), wxListBox); });
    ASSERT_NE(list, nullptr);
    ClickCentre(keyboard, list);
    // The list names the languages in the interface's own: English first, Russian second.
    keyboard.PressKeySymbol(englishNow ? XK_End : XK_Home);
    const int other = englishNow ? 1 : 0;
    ASSERT_TRUE(WaitOnInterface([&] { return list->GetSelection() == other; }));
    ClickToClose(keyboard, dialog, CLanguageDlg::kOk);
  });
  EXPECT_TRUE(window->RouteCommand(kCmdLanguages));
  user.Join();
}

// The current language the user's settings file names, read from the file.
std::wstring StoredLanguageFile(const fs::path& home) {
  const RegistryStore store({{Hive::CurrentUser, home / "config" / "vellamora" / "registry.xml"}});
  const auto value = store.ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"LanguageFile");
  return value ? value->text : L"(missing)";
}

}  // namespace

// A new interface language starts the program again: the changed project is
// asked about first, as closing asks; Cancel keeps the window and what was
// typed, and the program started again opens the project, as its file stands.
TEST_F(UnsavedWorkTest, ChangingTheLanguageAsksFirstAndTheProgramStartedAgainOpensTheProject) {
  const struct {
    int answer;
    bool restarts;
    bool fileChanged;
  } cases[] = {{kAnswerCancel, false, false}, {kAnswerNo, true, false}, {kAnswerYes, true, true}};
  for (const Language& language : {kEnglish, kRussian}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToUtf8(language.file) + ", answer " + std::to_string(c.answer));
      MoveHomeAfresh();
      RecordingLauncher launcher;
      const fs::path mine = SaveProjectFile("mine.vdx", L"Before");
      Start(language.file);
      OpenThroughDialog(mine);
      TypeSubject(L"After");
      home_->Notifications().QueueAnswer(kAnswerYes);  // start the program again now
      home_->Notifications().QueueAnswer(c.answer);    // and the unsaved work
      ChooseTheOtherLanguage(window_, language.file == kEnglish.file);
      const auto boxes = home_->Notifications().Messages();
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].caption, language.caption);
      EXPECT_TRUE(StartsWith(boxes[1].text, Named(language.question, L"mine.vdx"))) << WideToUtf8(boxes[1].text);
      EXPECT_EQ(boxes[1].flags & kBoxButtonMask, static_cast<unsigned>(kBoxYesNoCancel));
      EXPECT_EQ(SubjectOnDisk(mine), c.fileChanged ? L"After" : L"Before");
      if (!c.restarts) {
        EXPECT_TRUE(launcher.Restarted().empty());
        // A window closing is scheduled for destruction before the command returns.
        ASSERT_FALSE(WindowClosed() || wxTheApp->IsScheduledForDestruction(window_));
        EXPECT_EQ(SendingTab()->SubjectBox()->GetValue(), "After");
        EXPECT_EQ(App().project->Saved, 0);
        // The settings name the language the window still speaks, so the other one is offered again.
        EXPECT_EQ(StoredLanguageFile(home_->Root()), language.file);
        EXPECT_EQ(App().options->LanguageFile, language.file);
        home_->Notifications().QueueAnswer(kAnswerYes);
        home_->Notifications().QueueAnswer(kAnswerCancel);
        ChooseTheOtherLanguage(window_, language.file == kEnglish.file);
        const auto again = home_->Notifications().Messages();
        ASSERT_EQ(again.size(), 4u) << "the restart is offered again, then the unsaved work asked about";
        EXPECT_EQ(again[2].text, boxes[0].text);
        EXPECT_EQ(again[2].flags, kBoxYesNo | kIconQuestion);
        EXPECT_EQ(again[3].caption, language.caption);
        EXPECT_EQ(StoredLanguageFile(home_->Root()), language.file);
        EXPECT_TRUE(launcher.Restarted().empty());
        EXPECT_EQ(window_->GetMenuBar()->GetMenuLabelText(0),
                  wxString::FromUTF8(language.file == kEnglish.file ? "File" : "Файл"));
        continue;
      }
      EXPECT_EQ(StoredLanguageFile(home_->Root()), language.file == kEnglish.file ? L"russian.xml" : L"english.xml");
      EXPECT_EQ(launcher.Restarted(), std::vector<std::wstring>{App().executablePath});
      EXPECT_EQ(launcher.RestartedProjects(), std::vector<std::wstring>{WidePath(mine)});
      CCorvantDlg* closing = window_;
      ASSERT_TRUE(PumpUntil([&] { return WindowClosed() && !wxTheApp->IsScheduledForDestruction(closing); }));
      window_ = nullptr;
      // Started again with the path the launcher was given on its command line, the program opens that project.
      App().commandLine = launcher.RestartedProjects()[0];
      Launch();
      EXPECT_TRUE(PumpUntil([&] { return App().project && App().project->ProjectPath == WidePath(mine); }));
      App().commandLine.clear();
      EXPECT_EQ(SendingTab()->SubjectBox()->GetValue(), c.fileChanged ? "After" : "Before");
      EXPECT_EQ(window_->GetMenuBar()->GetMenuLabelText(0),
                wxString::FromUTF8(language.file == kEnglish.file ? "Файл" : "File"));
    }
  }
}
