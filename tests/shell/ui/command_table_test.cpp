// Every command of the main window's menu 132, toolbar 173 and accelerator
// table 244, given as a user gives it: the menu item chosen with the
// pointer, the toolbar button clicked, the keys pressed. Each shows its first
// visible effect (a dialog with its caption, a file asked for, the project,
// the list or the editor changed), or, when no handler is bound to it, does
// nothing at all. The commands' full behaviour is tested beside their code.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/prntbase.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>

#include "support/ui/CommandTestSupport.h"
#include "support/ui/MenuAndToolbarUser.h"
#include "datasource/RecipientListImport.h"
#include "editors/ui/CReplaceDlg.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/ThreadAllocationModes.h"
#include "foundation/ui/WxClipboard.h"
#include "platform/CurrentThread.h"
#include "platform/Utf8.h"
#include "project/ProjectWizardSteps.h"
#include "project/CProject.h"
#include "shell/MainWindowCommands.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CFindDlg.h"
#include "foundation/ui/CPageSwitcher.h"
#include "shell/ui/CorvantMainTab1.h"
#include "support/peers/MailServers.h"
#include "support/ScopedEnvironment.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// Picks the branch of Give() that delivers the command, and keys the sets in the list test, so a
// number reachable by menu and by key is counted once for each way.
enum class Way { kMenu, kTool, kKey };

// What the command shows first.
enum class Effect {
  kNothing,  // no handler is bound to it, or it is offered and does nothing
  kNewProject,
  kAsksForProjectToOpen,
  kAsksWhereToSaveProject,
  kProjectWizard,
  kOpensRecentProject,
  kPrintDialog,
  kPrintPreview,
  kClosesWindow,
  kUndoes,
  kRedoes,
  kCuts,
  kCopies,
  kPastes,
  kFindDialog,
  kReplaceDialog,
  kClearsTableAfterAsking,
  kDeletesRow,
  kSendSavesProjectFirst,
  kReceiveReportsServer,
  kStops,
  kAsksForAttachment,
  kRemovesAttachmentAfterAsking,
  kRecipientPrompt,
  kColumnPrompt,
  kAsksForMessageFile,
  kTableDialog,
  kTableSourceDialog,
  kMessageViewer,
  kGoToRowDialog,
  kAsksForFileToEncode,
  kAsksForFileToDecode,
  kMailTextPrompt,
  kOptionsDialog,
  kProjectSettingsDialog,
  kShowsSendingTab,
  kShowsReceivingTab,
  kShowsFilteringTab,
  kFontDialog,
  kLanguageDialog,
  kOpensHelp,
  kAboutBox,
};

// One row of the tables below. The key and modifiers are read only when the way is kKey, so menu
// and toolbar rows leave them at their defaults.
struct CommandCase {
  int command;
  Way way;
  Effect effect;
  unsigned long key = 0;  // X key symbol, for kKey
  int modifiers = KeyChords::kNone;
};

constexpr int kCtrl = KeyChords::kControl;

// Menu(), Tool() and Key() fill CommandCase by member order. Moving its fields means changing
// these as well; key and modifiers are both integers, so a swap of those two could still compile.
CommandCase Menu(int command, Effect effect) { return {command, Way::kMenu, effect}; }
CommandCase Tool(int command, Effect effect) { return {command, Way::kTool, effect}; }
CommandCase Key(int command, Effect effect, unsigned long key, int modifiers = KeyChords::kNone) {
  return {command, Way::kKey, effect, key, modifiers};
}

// Menu 132 in its order, one table per menu, each item's toolbar button and
// accelerator beside it.
const CommandCase kFileMenu[] = {
    Menu(32806, Effect::kNewProject),
    Key(32806, Effect::kNewProject, XK_n, kCtrl),
    Tool(57600, Effect::kNewProject),
    Menu(32807, Effect::kAsksForProjectToOpen),
    Key(32807, Effect::kAsksForProjectToOpen, XK_o, kCtrl),
    Tool(57601, Effect::kAsksForProjectToOpen),
    Menu(32808, Effect::kAsksWhereToSaveProject),
    Key(32808, Effect::kAsksWhereToSaveProject, XK_s, kCtrl),
    Tool(57603, Effect::kAsksWhereToSaveProject),
    Menu(32809, Effect::kAsksWhereToSaveProject),
    Menu(32883, Effect::kProjectWizard),
    Key(32883, Effect::kProjectWizard, XK_w, kCtrl),
    Menu(34000, Effect::kOpensRecentProject),
    Menu(32969, Effect::kPrintPreview),
    Menu(32968, Effect::kPrintDialog),
    Key(32968, Effect::kPrintDialog, XK_p, kCtrl),
    Menu(32812, Effect::kClosesWindow),
    Key(32812, Effect::kClosesWindow, XK_F4, KeyChords::kAlt),
};
// Two different menu numbers, 32820 and 33007, lead to the same clearing of the table. Both need a
// row, because the list test compares numbers and not effects.
const CommandCase kEditMenu[] = {
    // clang-format off
    Menu(32813, Effect::kUndoes), Key(32813, Effect::kUndoes, XK_z, kCtrl), Tool(57643, Effect::kUndoes),
    Menu(32814, Effect::kRedoes), Key(32814, Effect::kRedoes, XK_y, kCtrl), Tool(57644, Effect::kRedoes),
    Menu(32815, Effect::kCuts), Key(32815, Effect::kCuts, XK_x, kCtrl), Tool(57635, Effect::kCuts),
    Menu(32816, Effect::kCopies), Key(32816, Effect::kCopies, XK_c, kCtrl), Tool(57634, Effect::kCopies),
    Menu(32817, Effect::kPastes), Key(32817, Effect::kPastes, XK_v, kCtrl), Tool(57637, Effect::kPastes),
    Menu(32818, Effect::kFindDialog), Key(32818, Effect::kFindDialog, XK_f, kCtrl), Tool(32861, Effect::kFindDialog),
    Menu(32819, Effect::kReplaceDialog), Key(32819, Effect::kReplaceDialog, XK_h, kCtrl),
    Tool(32860, Effect::kReplaceDialog),
    Menu(32820, Effect::kClearsTableAfterAsking),
    Menu(32991, Effect::kDeletesRow), Key(32991, Effect::kDeletesRow, XK_Delete), Tool(32864, Effect::kDeletesRow),
    Menu(33007, Effect::kClearsTableAfterAsking), Key(33007, Effect::kClearsTableAfterAsking, XK_Delete, kCtrl),
    // clang-format on
};
// A row has to carry the number that its own way sends. The column prompt is 32978 in the menu but
// 32826 on its key, and toolbar buttons have numbers of their own; the list test compares the sets
// way by way and fails on a number listed under the wrong one.
const CommandCase kMailMenu[] = {
    // clang-format off
    Menu(32821, Effect::kSendSavesProjectFirst), Key(32821, Effect::kSendSavesProjectFirst, XK_F5),
    Tool(32863, Effect::kSendSavesProjectFirst),
    Menu(32972, Effect::kReceiveReportsServer),
    Menu(32822, Effect::kStops), Key(32822, Effect::kStops, XK_F6), Tool(32862, Effect::kStops),
    Menu(32823, Effect::kAsksForAttachment), Key(32823, Effect::kAsksForAttachment, XK_F8),
    Tool(32857, Effect::kAsksForAttachment),
    Menu(32824, Effect::kRemovesAttachmentAfterAsking),
    Key(32824, Effect::kRemovesAttachmentAfterAsking, XK_F8, kCtrl),
    Menu(32825, Effect::kRecipientPrompt), Key(32825, Effect::kRecipientPrompt, XK_F9),
    Menu(32978, Effect::kColumnPrompt), Key(32826, Effect::kColumnPrompt, XK_F9, kCtrl),
    Menu(32827, Effect::kAsksForMessageFile), Key(32827, Effect::kAsksForMessageFile, XK_F11),
    Menu(32976, Effect::kTableDialog), Tool(1268, Effect::kTableDialog),
    Menu(32829, Effect::kTableSourceDialog), Key(32829, Effect::kTableSourceDialog, XK_F10),
    Tool(32858, Effect::kTableSourceDialog),
    Menu(32830, Effect::kMessageViewer), Key(32830, Effect::kMessageViewer, XK_F7),
    Menu(33011, Effect::kGoToRowDialog),
    Menu(32833, Effect::kAsksForFileToEncode),
    Key(32833, Effect::kAsksForFileToEncode, XK_F1, kCtrl | KeyChords::kShift),
    Menu(32832, Effect::kAsksForFileToDecode),
    Key(32832, Effect::kAsksForFileToDecode, XK_F2, kCtrl | KeyChords::kShift),
    Menu(32834, Effect::kMailTextPrompt), Key(32834, Effect::kMailTextPrompt, XK_F3, kCtrl | KeyChords::kShift),
    // clang-format on
};
const CommandCase kToolsMenu[] = {
    Menu(32835, Effect::kOptionsDialog),
    Key(32835, Effect::kOptionsDialog, XK_t, kCtrl),
    Tool(32856, Effect::kOptionsDialog),
    Menu(32836, Effect::kProjectSettingsDialog),
    Key(32836, Effect::kProjectSettingsDialog, XK_u, kCtrl),
    Tool(32854, Effect::kProjectSettingsDialog),
    Menu(32891, Effect::kShowsSendingTab),
    Menu(32892, Effect::kShowsReceivingTab),
    Menu(32989, Effect::kShowsFilteringTab),
    Menu(32837, Effect::kFontDialog),
    Key(32837, Effect::kFontDialog, XK_i, kCtrl),
    Tool(32853, Effect::kFontDialog),
    Menu(32838, Effect::kLanguageDialog),
    Key(32838, Effect::kLanguageDialog, XK_l, kCtrl),
};
const CommandCase kHelpMenu[] = {
    Menu(32839, Effect::kOpensHelp), Key(32839, Effect::kOpensHelp, XK_F1),       Tool(32852, Effect::kOpensHelp),
    Menu(32840, Effect::kAboutBox),  Key(32840, Effect::kAboutBox, XK_F1, kCtrl),
};
// No handler is bound to this: the F12 key.
const CommandCase kWithoutHandlers[] = {
    Key(32828, Effect::kNothing, XK_F12),
};

// Holds a view and not a copy of the rows. The spans point into the constant arrays above, which
// live as long as the program, so the test framework may copy the parameter freely.
struct CommandGroup {
  const char* name;
  std::span<const CommandCase> cases;
};
// A new table must be entered here too. Both the parameterised test and the list test walk this
// array, so rows in a table left out would be neither run nor counted. The names become part of
// the test names, so they must be unique and hold no spaces or punctuation.
const CommandGroup kGroups[] = {{"FileMenu", kFileMenu}, {"EditMenu", kEditMenu},
                                {"MailMenu", kMailMenu}, {"ToolsMenu", kToolsMenu},
                                {"HelpMenu", kHelpMenu}, {"WithoutHandler", kWithoutHandlers}};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandGroup. Without it a failure would print the parameter as raw bytes.
void PrintTo(const CommandGroup& group, std::ostream* out) { *out << group.name; }

// Labels the failures of one case within its group: the F12 row becomes "Key32828".
std::string CaseName(const CommandCase& c) {
  const char* way = c.way == Way::kMenu ? "Menu" : c.way == Way::kTool ? "Tool" : "Key";
  return std::string(way) + std::to_string(c.command);
}

// Drops line breaks at the end, so that comparisons hold whether or not the editor closes its text
// with one: "ab\r\n" loses first the \n, then the \r, and gives "ab". Breaks inside the text stay.
std::wstring TextOf(ExtEdit* editor) {
  std::wstring text = editor->GetText();
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

// The answers run on the user's thread, while wxWidgets windows may be touched only on the
// interface thread; the title is therefore read there and handed back as a plain string.
std::wstring TitleOf(wxTopLevelWindow* window) {
  return OnInterfaceThread<std::wstring>([window] { return window->GetTitle().ToStdWstring(); });
}

// One instance of this fixture runs a whole group of cases, so whatever a case leaves in the
// members is seen by the next one unless the test's loop resets it.
class CommandTableTest : public WindowCommandsTest, public ::testing::WithParamInterface<CommandGroup> {
 protected:
  // The installed clipboard is a member of this fixture. It is taken out here, before the fixture
  // is destroyed, so that no pointer to it is left behind.
  void TearDown() override {
    InstallClipboard(nullptr);
    WindowCommandsTest::TearDown();
  }

  // The cast is unchecked: page 0 of the window must remain the sending tab.
  CorvantMainTab1* SendingTab() const { return static_cast<CorvantMainTab1*>(window_->Page(0)); }
  wxListCtrl* RecipientList() const { return SendingTab()->RecipientList(); }
  ExtEdit* Editor() const { return window_->MessageEditor(); }
  // The command must be an item of the menu bar. FindItem() gives null for a number that only the
  // toolbar or a key uses, and the result is dereferenced at once.
  bool MenuEnabled(int command) const { return window_->GetMenuBar()->FindItem(WxIdOfCommand(command))->IsEnabled(); }

  // Three recipients in list and table, one of them selected in the focused list.
  void FillRecipients() {
    CProject& project = *App().project;
    project.Recipients.Clear();
    LoadRecipientTable(project.Recipients, "Name;EMail\r\nAnn;ann@x.ru\r\nBob;bob@x.ru\r\nCid;cid@x.ru\r\n", L";",
                       false, -1, -1);
    // The indexes follow the header "Name;EMail" loaded above: column 0 holds the names, column 1
    // the addresses.
    project.SettingsRecord->NameColumnIndex = 0;
    project.SettingsRecord->EMailColumnIndex = 1;
    SendingTab()->RefreshFromProject();
    wxListCtrl* list = RecipientList();
    // An assertion in a helper ends only the helper, not the case. RunCase() notices it by
    // comparing the number of fatal failures before and after the preparation.
    ASSERT_EQ(list->GetItemCount(), 3);
    list->SetFocus();
    // Row 1, counted from 0, is Bob. The case that deletes a row relies on this: afterwards Ann
    // and Cid are left, and row 1 reads "Cid".
    list->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // Focus arrives through the event loop and not at the call, so events are pumped until the
    // list has it; a key sent earlier could reach another window.
    ASSERT_TRUE(PumpUntil([list] { return wxWindow::FindFocus() == list; }));
  }
  // Text in the editor, with the first word selected and the focus there.
  void EditorWithSelection() {
    Editor()->SetText(L"autumn prices");
    // Characters 0 to 6 are "autumn" without the space after it. Cutting therefore leaves "
    // prices" with its leading space, and pasting "spring" over the selection gives "spring
    // prices".
    Editor()->SetSelection(0, 6);
    Editor()->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return wxWindow::FindFocus() == Editor(); }));
  }
  // "ab" typed into the editor, so that Undo is offered.
  void TypeIntoEditor() {
    Editor()->SetText(L"");
    Editor()->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return wxWindow::FindFocus() == Editor(); }));
    // The letters come as real key presses, the way a user's typing does, which is why the editor
    // must have the focus first.
    wxUIActionSimulator().Text("ab");
    // Text and menu state are both awaited: the letters may be in the editor before the menu item
    // is enabled, and a command given in between would find Undo still greyed.
    ASSERT_TRUE(PumpUntil([this] { return TextOf(Editor()) == L"ab" && MenuEnabled(kCmdUndo); }));
  }
  // Fills in a server address and has the window work out its buttons again, then makes sure that
  // Send is offered before the case goes on to choose it.
  void OfferSendAndStop() {
    App().project->SettingsRecord->SmtpServer = L"127.0.0.1";
    window_->UpdateSendStopButtons();
    ASSERT_TRUE(MenuEnabled(kCmdSend));
  }
  // A mailing under way to a server that holds its answer to the first
  // message until Stop has come: Stop is offered only while one runs.
  void StartSlowMailing() {
    // The gate name must match the OpenGate("stopped") calls in the Stop case and in the test's
    // loop. Until one of them runs, the server keeps back its answer and the mailing stays under
    // way.
    slowServer_ = std::make_unique<FakeSmtpServer>(home_->Root() / "slow",
                                                   R"({"hold": {"END": {"after": 0, "gate": "stopped"}}})");
    std::string table = "Name;EMail\r\n";
    for (int row = 0; row < 3; ++row) table += "R" + std::to_string(row) + ";r" + std::to_string(row) + "@x.ru\r\n";
    CProject& project = *App().project;
    project.Recipients.Clear();
    LoadRecipientTable(project.Recipients, table, L";", false, -1, -1);
    project.SettingsRecord->NameColumnIndex = 0;
    project.SettingsRecord->EMailColumnIndex = 1;
    auto& settings = *project.SettingsRecord;
    settings.SmtpServer = L"127.0.0.1";
    settings.SmtpPort = slowServer_->Port();
    settings.Name = L"Sender";
    settings.EMail = L"sender@example.test";
    project.Subject = L"Prices";
    // The path and the saved flag are set by hand, so that Send starts the mailing instead of
    // first asking to save the project, as it does in the kSendSavesProjectFirst case.
    project.ProjectPath = Utf8ToWide((home_->Root() / "slow.vdx").string());
    project.Saved = 1;
    ASSERT_TRUE(window_->RouteCommand(kCmdSend));
    // The command returns before the mailing is known to run; Stop becoming available in the menu
    // is the sign that it does.
    ASSERT_TRUE(PumpUntil([this] { return MenuEnabled(kCmdStop); }));
  }
  // A modal dialog of the program opens with this caption (or one that starts with it); closed with the button.
  std::function<void(XKeyboard&)> DialogOfCaption(std::wstring caption, int closeId) {
    // The caption is captured by value, because this function has long returned when the lambda
    // runs on the user's thread.
    return [this, caption, closeId](XKeyboard& keyboard) {
      wxDialog* dialog = WaitForModal(keyboard);
      ASSERT_NE(dialog, nullptr) << "no dialog showed";
      const std::wstring title = TitleOf(dialog);
      // Compares only as many characters as the expected caption has, so "About" accepts any title
      // that begins with it. A wrong title is recorded without leaving the lambda, so the dialog
      // still gets closed and cannot block the interface thread.
      EXPECT_EQ(title.substr(0, caption.size()), caption);
      seen_ = true;
      ClickToClose(keyboard, dialog, closeId);
    };
  }
  // A window of the desktop toolkit (not one of the program's dialogs) with this title, closed by Escape.
  std::function<void(XKeyboard&)> ToolkitWindow(std::string title) {
    return [this, title](XKeyboard& keyboard) {
      const unsigned long shown = WaitForToolkitWindow(keyboard, title);
      ASSERT_NE(shown, 0u) << "no window \"" << title << "\" showed";
      seen_ = true;
      // Key presses go to whichever window has the keyboard, so the focus is moved to the window
      // found before Escape is sent.
      keyboard.Focus(shown);
      keyboard.PressKeySymbol(XK_Escape);
      ASSERT_TRUE(WaitOnInterface([&] { return keyboard.FindShownWindow(title) == 0; }));
    };
  }
  std::function<bool()> AskedForFile(std::wstring title) {
    // Looks at the latest request alone. The test's loop empties the list after each case, so a
    // request with the same title from the case before cannot pass for this one.
    return [this, title] { return !dialogs_.requests.empty() && dialogs_.requests.back().title == title; };
  }
  std::function<bool()> BoxWithCaption(std::wstring caption) {
    return [this, caption] {
      // Searches all boxes shown and not just the last, so a further box after the expected one
      // does not hide it.
      for (const auto& box : home_->Notifications().Messages())
        if (box.caption == caption) return true;
      return false;
    };
  }

  // What the effect needs before the command, the user's answer to what it
  // opens, and the state that shows it took place.
  struct Expectation {
    // Runs on the test's own thread before the command is given; left empty when a freshly started
    // program will do.
    std::function<void()> prepare;
    // Runs on the user's thread after the command is given. It must close any modal window it
    // meets, or the interface thread stays in that window's loop.
    std::function<void(XKeyboard&)> answer;
    // Polled after the user's thread has ended, until it gives true or the time runs out. It may
    // be called many times, so it must bear repetition.
    std::function<bool()> done;
  };
  Expectation ExpectationOf(Effect effect);
  void RunCase(const CommandCase& c);

  // The command given as the case says, through the X server; the user then answers.
  void Give(const CommandCase& c, const std::function<void(XKeyboard&)>& answer) {
    // The user needs a thread of their own: an open menu or modal dialog keeps the interface
    // thread in its own event loop, so the thread that gave the command could not also answer it.
    // The references captured here stay valid because Join() waits before this function returns.
    UserThread user([&](XKeyboard& keyboard) {
      KeyChords chords;
      ASSERT_TRUE(chords.Ready());
      switch (c.way) {
        // The tables hold command numbers, while the window's items carry wxWidgets ids, hence the
        // conversion for menu and toolbar. Keys need none, as the window itself turns the chord
        // into a command.
        case Way::kMenu: ASSERT_TRUE(ChooseMenuItem(keyboard, window_, WxIdOfCommand(c.command))); break;
        case Way::kTool: ASSERT_TRUE(ClickToolButton(keyboard, window_->Toolbar(), WxIdOfCommand(c.command))); break;
        case Way::kKey:
          // The keys go to the window that has the keyboard.
          ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
          chords.Press(c.key, c.modifiers);
          break;
      }
      if (answer) answer(keyboard);
    });
    user.Join();
  }

  // Only compared and never dereferenced, since New may already have destroyed the project it
  // points to.
  CProject* projectBefore_ = nullptr;
  // Set by the answers on the user's thread and read by the test once that thread has been joined,
  // so a plain bool is enough.
  bool seen_ = false;
  WxClipboard clipboard_;
  std::unique_ptr<ScopedEnvironment> path_;
  // Null except in the Stop cases. A member and not a local, because the server has to go on
  // answering after StartSlowMailing() has returned.
  std::unique_ptr<FakeSmtpServer> slowServer_;
};

// Builds the three steps without running them; RunCase() calls them in the order prepare, answer,
// done. The lambdas read the fixture's members when they run, so they see the window and project
// of the case at hand.
CommandTableTest::Expectation CommandTableTest::ExpectationOf(Effect effect) {
  // Proof for windows that are gone again by the time done is asked: the answer has met the window
  // and noted it.
  auto seen = [this] { return seen_; };
  switch (effect) {
    // Done holds at once, as there is no effect to wait for. The real checks are in RunCase(),
    // which among other things expects the flag set here to be still 1.
    case Effect::kNothing: return {[this] { App().project->Saved = 1; }, nullptr, [] { return true; }};
    case Effect::kNewProject:
      return {[this] {
                // A changed project: New asks, and Don't save lets the change go.
                projectBefore_ = App().project.get();
                App().project->Saved = 0;
                home_->Notifications().QueueAnswer(kAnswerNo);
              },
              nullptr, [this] { return App().project.get() != projectBefore_; }};
    case Effect::kAsksForProjectToOpen: return {nullptr, nullptr, AskedForFile(L"Open project")};
    case Effect::kAsksWhereToSaveProject: return {nullptr, nullptr, AskedForFile(L"Save project")};
    case Effect::kProjectWizard: return {nullptr, DialogOfCaption(L"Project Master", kWizardCancel), seen};
    case Effect::kOpensRecentProject:
      return {[this] {
                CProject saved;
                saved.Recipients.AddColumn(L"Name");
                saved.Recipients.AddColumn(L"EMail");
                saved.Subject = L"Opened again";
                const fs::path file = home_->Root() / "recent.vdx";
                ASSERT_EQ(saved.SaveProject(Utf8ToWide(file.string())), 1);
                // The saved file is opened once, with this answer to the file question, so that it
                // enters the recent projects. New then empties the project, and the subject
                // "Opened again" can only come back through the recent item.
                dialogs_.answers.push_back(Utf8ToWide(file.string()));
                Command(kCmdFileOpen);
                Command(kCmdFileNew);
                ASSERT_TRUE(App().project->Subject.empty());
              },
              nullptr, [] { return App().project->Subject == L"Opened again"; }};
    case Effect::kPrintDialog: return {nullptr, ToolkitWindow("Print"), seen};
    case Effect::kPrintPreview:
      return {nullptr,
              [this](XKeyboard&) {
                // The preview is a frame and not a modal dialog, so WaitForModal() would not find
                // it. It is searched among the top-level windows by its class and must be visible
                // to count.
                wxPreviewFrame* preview = nullptr;
                ASSERT_TRUE(WaitOnInterface([&] {
                  for (wxWindow* window : wxTopLevelWindows)
                    if (auto* frame = wxDynamicCast(window, wxPreviewFrame); frame && frame->IsShownOnScreen())
                      preview = frame;
                  return preview != nullptr;
                })) << "no preview showed";
                EXPECT_EQ(TitleOf(preview), L"Print preview");
                seen_ = true;
                // Closing goes through the interface thread as well, because this answer runs on
                // the user's thread.
                OnInterfaceThread<bool>([preview] { return preview->Close(); });
              },
              seen};
    case Effect::kClosesWindow:
      // The window may already be destroyed when this is asked, so its address is looked up in the
      // list of living top-level windows and never followed.
      return {nullptr, nullptr, [this] {
                return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), window_) ==
                       wxTopLevelWindows.end();
              }};
    // Asks only that the text is no longer "ab", which leaves open whether one Undo takes back a
    // single letter or both.
    case Effect::kUndoes: return {[this] { TypeIntoEditor(); }, nullptr, [this] { return TextOf(Editor()) != L"ab"; }};
    case Effect::kRedoes:
      return {[this] {
                TypeIntoEditor();
                // Redo is offered only after something was undone. The wait below makes sure the
                // text has really changed, otherwise "ab" would still stand there and the check
                // would pass without the command.
                ASSERT_TRUE(window_->RouteCommand(kCmdUndo));
                ASSERT_TRUE(PumpUntil([this] { return TextOf(Editor()) != L"ab" && MenuEnabled(kCmdRedo); }));
              },
              nullptr, [this] { return TextOf(Editor()) == L"ab"; }};
    case Effect::kCuts:
      return {[this] { EditorWithSelection(); }, nullptr,
              [this] { return TextOf(Editor()) == L" prices" && clipboard_.GetText().text == L"autumn"; }};
    case Effect::kCopies:
      return {[this] {
                EditorWithSelection();
                // The clipboard object is shared by all cases of the group, and the Cut cases run
                // before these. Without emptying it, their "autumn" would satisfy the check even
                // if Copy did nothing.
                clipboard_.SetText(L"");
              },
              nullptr, [this] { return clipboard_.GetText().text == L"autumn"; }};
    case Effect::kPastes:
      return {[this] {
                EditorWithSelection();
                clipboard_.SetText(L"spring");
              },
              nullptr, [this] { return TextOf(Editor()) == L"spring prices"; }};
    case Effect::kFindDialog:
      // The find dialog does not hold up the interface thread, so nothing has to answer it; it is
      // left open, and the check asks the window for it.
      return {nullptr, nullptr, [this] {
                CFindDlg* dialog = window_->FindDialog();
                return dialog && dialog->IsShownOnScreen() && dialog->GetTitle() == "Find";
              }};
    case Effect::kReplaceDialog:
      return {nullptr, nullptr, [this] {
                auto* dialog = window_->ReplaceDialog();
                return dialog && dialog->IsShownOnScreen() && dialog->GetTitle() == "Replace";
              }};
    case Effect::kClearsTableAfterAsking:
      return {[this] {
                FillRecipients();
                // The answer has to be queued before the command, since the question comes while
                // the command runs. The check then wants both the empty list and the box, so
                // clearing without asking would fail.
                home_->Notifications().QueueAnswer(kAnswerYes);
              },
              nullptr, [this] { return RecipientList()->GetItemCount() == 0 && BoxWithCaption(L"Please confirm")(); }};
    case Effect::kDeletesRow:
      return {[this] { FillRecipients(); }, nullptr,
              [this] {
                // List and project table are checked separately, so a row removed from the display
                // alone does not count.
                return RecipientList()->GetItemCount() == 2 && RecipientList()->GetItemText(1) == "Cid" &&
                       App().project->Recipients.GetRowCount() == 2;
              }};
    case Effect::kSendSavesProjectFirst:
      return {[this] {
                OfferSendAndStop();
                // Asked first whether to save the never-saved project.
                home_->Notifications().QueueAnswer(kAnswerYes);
              },
              nullptr, AskedForFile(L"Save project")};
    case Effect::kReceiveReportsServer:
      return {[this] {
                // A saved project, and a port on which nothing listens.
                CProject& project = *App().project;
                project.ProjectPath = Utf8ToWide((home_->Root() / "mail.vdx").string());
                project.Saved = 1;
                project.SettingsRecord->Pop3Server = L"127.0.0.1";
                project.SettingsRecord->Pop3Port = 1;
              },
              nullptr, BoxWithCaption(L"Connection error")};
    case Effect::kStops:
      // Stop heard: the server answers the message under way, and the mailing ends before its next row.
      return {[this] { StartSlowMailing(); }, nullptr,
              [this] {
                // The order matters: the gate opens only once the request to stop has been noted.
                // Opened earlier, the mailing could go on to its next rows and end by itself,
                // proving nothing about Stop.
                if (App().project->StopRequested.load() != 1) return false;
                slowServer_->OpenGate("stopped");
                return !App().mailJobs.IsRunning();
              }};
    case Effect::kAsksForAttachment: return {nullptr, nullptr, AskedForFile(L"Attach a file")};
    case Effect::kRemovesAttachmentAfterAsking:
      return {[this] {
                App().project->Files = {L"/tmp/price.pdf"};
                // The list of files is filled from the project, so it is refreshed before its
                // first entry is selected; the command acts on that selection.
                SendingTab()->RefreshFromProject();
                auto* files = wxDynamicCast(SendingTab()->FindWindow(CorvantMainTab1::kFilesList), wxChoice);
                ASSERT_NE(files, nullptr);
                files->SetSelection(0);
                home_->Notifications().QueueAnswer(kAnswerYes);
              },
              nullptr, [] { return App().project->Files.empty(); }};
    case Effect::kRecipientPrompt: return {nullptr, DialogOfCaption(L"New recipient", wxID_CANCEL), seen};
    case Effect::kColumnPrompt: return {nullptr, DialogOfCaption(L"New column", wxID_CANCEL), seen};
    case Effect::kAsksForMessageFile: return {nullptr, nullptr, AskedForFile(L"Choose the message file")};
    case Effect::kTableDialog: return {nullptr, DialogOfCaption(L"Table", wxID_CANCEL), seen};
    case Effect::kTableSourceDialog:
      return {nullptr, DialogOfCaption(L"Source of the recipient table", wxID_CANCEL), seen};
    case Effect::kMessageViewer:
      return {[this] {
                // The project needs a message file that exists, or the viewer would have nothing
                // to show.
                const fs::path message = home_->Root() / "letter.htm";
                WriteBytes(message, "<html><body><p>Autumn prices</p></body></html>");
                App().project->MessageFile = Utf8ToWide(message.string());
              },
              [this](XKeyboard& keyboard) {
                wxDialog* viewer = WaitForModal(keyboard);
                ASSERT_NE(viewer, nullptr);
                EXPECT_EQ(TitleOf(viewer), L"View message");
                seen_ = true;
                // An Escape lost on a loaded machine is pressed once more.
                bool closed = false;
                for (int attempt = 0; attempt < 2 && !closed; ++attempt) {
                  keyboard.PressKeySymbol(XK_Escape);
                  closed = WaitOnInterface([] { return ModalDialog() == nullptr; });
                }
                EXPECT_TRUE(closed);
              },
              seen};
    case Effect::kGoToRowDialog: return {nullptr, DialogOfCaption(L"Go to row", wxID_CANCEL), seen};
    case Effect::kAsksForFileToEncode: return {nullptr, nullptr, AskedForFile(L"Choose the file to encode")};
    case Effect::kAsksForFileToDecode: return {nullptr, nullptr, AskedForFile(L"Choose the Base64 file to decode")};
    case Effect::kMailTextPrompt: return {nullptr, DialogOfCaption(L"Encoded mail text", wxID_CANCEL), seen};
    case Effect::kOptionsDialog: return {nullptr, DialogOfCaption(L"Program options", 2), seen};
    case Effect::kProjectSettingsDialog: return {nullptr, DialogOfCaption(L"Project settings", 1041), seen};
    case Effect::kShowsSendingTab:
      // The program starts on the sending tab, where the check would hold before any command. The
      // case therefore moves to the receiving tab first.
      return {[this] { ASSERT_TRUE(window_->RouteCommand(kCmdReceivingTab)); }, nullptr,
              [this] { return window_->PageSwitcher()->GetCurrentPage() == 0 && window_->TabButton(0)->GetValue(); }};
    case Effect::kShowsReceivingTab:
      return {nullptr, nullptr,
              [this] { return window_->PageSwitcher()->GetCurrentPage() == 1 && window_->TabButton(1)->GetValue(); }};
    case Effect::kShowsFilteringTab:
      return {nullptr, nullptr,
              [this] { return window_->PageSwitcher()->GetCurrentPage() == 2 && window_->TabButton(2)->GetValue(); }};
    case Effect::kFontDialog: return {nullptr, ToolkitWindow("Choose font"), seen};
    case Effect::kLanguageDialog: return {nullptr, DialogOfCaption(L"Language", 2), seen};
    case Effect::kOpensHelp:
      // The help file in the program's own viewer: no browser is needed.
      return {nullptr,
              [this](XKeyboard& keyboard) {
                wxDialog* viewer = WaitForModal(keyboard);
                ASSERT_NE(viewer, nullptr) << "no help showed";
                EXPECT_EQ(TitleOf(viewer), L"Help");
                seen_ = true;
                // An Escape lost on a loaded machine is pressed once more.
                bool closed = false;
                for (int attempt = 0; attempt < 2 && !closed; ++attempt) {
                  keyboard.PressKeySymbol(XK_Escape);
                  closed = WaitOnInterface([] { return ModalDialog() == nullptr; });
                }
                EXPECT_TRUE(closed);
              },
              seen};
    case Effect::kAboutBox: return {nullptr, DialogOfCaption(L"About", 1), seen};
  }
  // Reached only by a value outside the enumeration, since each enumerator returns from the
  // switch.
  return {};
}

// The tests on this fixture look at the window as a whole and take no group of cases, so they do
// without the parameter and the members of CommandTableTest.
class CommandListTest : public WindowCommandsTest {};

}  // namespace

void CommandTableTest::RunCase(const CommandCase& c) {
  // A failure of an earlier case must not stop this one.
  const auto fatalFailures = [] {
    // Counts the fatal failures of the running test so far. HasFatalFailure() would not do: once
    // one case had failed it would stay true, and each later case of the group would end at its
    // first check.
    const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    int count = 0;
    for (int i = 0; i < result.total_part_count(); ++i) count += result.GetTestPartResult(i).fatally_failed();
    return count;
  };
  const int failuresBefore = fatalFailures();
  Start(L"english.xml");
  ASSERT_EQ(fatalFailures(), failuresBefore);
  const Expectation expectation = ExpectationOf(c.effect);
  if (expectation.prepare) expectation.prepare();
  ASSERT_EQ(fatalFailures(), failuresBefore);
  // Lets events left over from the preparation run out, so that a late box or request is counted
  // before the command and not blamed on it.
  ASSERT_TRUE(Settled());
  const std::size_t boxes = home_->Notifications().Count();
  const std::size_t requests = dialogs_.requests.size();
  Give(c, expectation.answer);
  // A bound for a failure only: the effect is waited for, and a command that
  // reaches a server (Send, Receive) may take many seconds on a busy machine.
  if (!PumpUntil(expectation.done, std::chrono::minutes(2))) {
    // Lists the boxes shown with caption and text, as an error message of the program is often the
    // quickest hint why the effect did not come.
    std::string shown;
    for (const auto& box : home_->Notifications().Messages())
      shown += " [" + WideToUtf8(box.caption + L": " + box.text) + "]";
    FAIL() << "no effect; boxes:" << shown;
  }
  if (c.effect == Effect::kClosesWindow) {
    // The window no longer exists, so the pointer is dropped before the caller stops the program.
    window_ = nullptr;
    return;
  }
  if (c.effect == Effect::kNothing) {
    // Nothing opened, asked or changed.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(ModalDialog(), nullptr);
    EXPECT_EQ(home_->Notifications().Count(), boxes);
    EXPECT_EQ(dialogs_.requests.size(), requests);
    EXPECT_EQ(App().project->Saved, 1);
    EXPECT_EQ(window_->PageSwitcher()->GetCurrentPage(), 0);
  }
}

// Each case runs in a program of its own, started in a home of its own.
TEST_P(CommandTableTest, EachCommandShowsItsEffect) {
  // Installed once before the first start and kept for the whole group, so the program and the
  // checks share one clipboard object.
  InstallClipboard(&clipboard_);
  for (const CommandCase& c : GetParam().cases) {
    SCOPED_TRACE(CaseName(c));
    // RunCase() is a function of its own so that a failed assertion leaves only that function. The
    // clean-up below and the remaining cases still run.
    RunCase(c);
    // A case that failed before Stop leaves no mailing held by the server.
    if (slowServer_) slowServer_->OpenGate("stopped");
    // The program is stopped before the server is destroyed, so a mailing that is still connected
    // does not lose its server while it winds up.
    StopAndMoveHome();
    slowServer_.reset();
    dialogs_.answers.clear();
    dialogs_.requests.clear();
    projectBefore_ = nullptr;
    seen_ = false;
    path_.reset();
  }
}

// Makes one test per menu, for instance
// EveryWay/CommandTableTest.EachCommandShowsItsEffect/FileMenu. The cases within it are told apart
// by the trace from CaseName().
INSTANTIATE_TEST_SUITE_P(EveryWay, CommandTableTest, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<CommandGroup>& info) {
                           return std::string(info.param.name);
                         });

// Every command of menu 132, toolbar 173 and accelerator table 244 is in the
// table above with the way the window offers it, or is one no handler takes.
TEST_F(CommandListTest, EveryCommandOfTheWindowHasItsHandlerOrIsListedAsHavingNone) {
  Start(L"english.xml");
  std::map<Way, std::set<int>> offered;
  // A std::function and not auto, because the lambda calls itself for submenus. The title of a
  // submenu gives no command, so only the items inside it are recorded, along with the plain
  // items.
  std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
      if (item->IsSubMenu())
        walk(item->GetSubMenu());
      else if (!item->IsSeparator())
        offered[Way::kMenu].insert(CommandOfWxId(item->GetId()));
    }
  };
  for (std::size_t i = 0; i < window_->GetMenuBar()->GetMenuCount(); ++i) walk(window_->GetMenuBar()->GetMenu(i));
  for (std::size_t i = 0; i < window_->Toolbar()->GetToolsCount(); ++i) {
    const wxToolBarToolBase* tool = window_->Toolbar()->GetToolByPos(static_cast<int>(i));
    if (!tool->IsSeparator()) offered[Way::kTool].insert(CommandOfWxId(tool->GetId()));
  }
  for (const auto& entry : MainAccelerators()) offered[Way::kKey].insert(entry.command);
  std::map<Way, std::set<int>> tabled;
  std::set<int> withoutHandler;
  for (const CommandGroup& group : kGroups)
    for (const CommandCase& c : group.cases) {
      // The tables are gathered into sets, so a number listed twice for the same way counts once.
      tabled[c.way].insert(c.command);
      if (c.effect == Effect::kNothing) withoutHandler.insert(c.command);
    }
  // Equality catches both directions: a command the window offers without a row here, and a row
  // for something the window does not offer that way.
  for (Way way : {Way::kMenu, Way::kTool, Way::kKey})
    EXPECT_EQ(tabled[way], offered[way]) << "way " << static_cast<int>(way);

  // A command without a handler does nothing, and the window says so.
  EXPECT_EQ(withoutHandler, (std::set<int>{32828}));
  // RouteCommand() reports whether a handler took the command, so false is what shows that none is
  // bound.
  for (int command : withoutHandler) EXPECT_FALSE(window_->RouteCommand(command)) << command;
  EXPECT_EQ(home_->Notifications().Count(), 0u);
}

// While one of the window's menus is open, down to a submenu, the interface
// thread allocates from the C run-time heap; the kind it had pushed before
// comes back once the menus have closed.
TEST_F(CommandListTest, AnOpenMenuAllocatesFromTheRunTimeHeapAndTheKindComesBackWhenItCloses) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    auto& modes = ProcessAllocationModes();
    // Kind 1 is pushed so that the 0 expected while the menu is open differs from what was there
    // before. With nothing pushed, the change and the return could not be told from no change.
    ASSERT_TRUE(PushThreadAllocationMode(modes, CurrentThreadId(), 1, nullptr));
    auto kind = [&modes] {
      void* data = nullptr;
      return modes.CurrentKind(&data);
    };
    // Neither of the two kinds expected here, so a user thread that gives up before the reading
    // fails the comparison below.
    std::int32_t whileOpen = -1;
    UserThread user([&](XKeyboard& keyboard) {
      // The Base64 items lie in a submenu of the Mail menu.
      ASSERT_TRUE(OpenMenusOf(keyboard, window_, WxIdOfCommand(kCmdEncodeBase64)));
      // The kind belongs to the thread that asks, so the question is put on the interface thread;
      // asked here directly, it would tell about the user's thread.
      whileOpen = OnInterfaceThread<std::int32_t>(kind);
      // The submenu may reach beyond the window, so the picture covers both areas together. Both
      // language names have seven letters, so the first seven characters drop ".xml":
      // "mail_menu_russian.png".
      if (const auto area = ShownMenuArea(window_, WxIdOfCommand(kCmdEncodeBase64)))
        SaveScreenArea("mail_menu_" + WideToUtf8(language).substr(0, 7) + ".png", ScreenRect(window_).Union(*area));
      // One Escape for the submenu and one for the Mail menu it hangs from.
      keyboard.PressKeySymbol(XK_Escape);
      keyboard.PressKeySymbol(XK_Escape);
      EXPECT_TRUE(MenusClosed(window_, WxIdOfCommand(kCmdEncodeBase64)));
    });
    user.Join();
    EXPECT_EQ(whileOpen, 0);
    // The menus' closing is handled in the event loop, so the return to kind 1 is waited for and
    // not read at once.
    EXPECT_TRUE(PumpUntil([&] { return kind() == 1; })) << kind();
    // Takes back the push from above, so the round for the next language does not begin with an
    // entry left by this one.
    PopThreadAllocationMode(modes, CurrentThreadId());
    StopAndMoveHome();
  }
}
