#pragma once
// The program's main window: menu, toolbar, three tab buttons over three
// pages, a progress bar, and the 100 ms timer that serves the workers' queue.
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LangWindow.h"
#include "editors/TextSearch.h"
#include "shell/MainWindowCommands.h"
#include "shell/MainWindowQueue.h"
#include "shell/MenuCommandIds.h"
#include "shell/MenuAllocationBracket.h"
#include "foundation/ui/CPageSwitcher.h"

namespace vellamora {
class CReplaceDlg;
class ExtEdit;
class MainWindowPort;
class ReplaceRequestEvent;
class SettingsCommands;
class UpdateCheck;
class WindowPort;
}  // namespace vellamora

class wxActivateEvent;
class wxDC;
class wxImage;
class wxPaintEvent;
class CFindDlg;
class CorvantMainTab1;
class CorvantMainTab2;
class FindRequestEvent;
class RecipientListCommands;
class CorvantMainTab3;
class wxGauge;
class wxListBox;
class wxListCtrl;
class wxPanel;
class wxToggleButton;
class wxToolBar;

class CCorvantDlg : public wxFrame, public LangWindow {
 public:
  CCorvantDlg();
  ~CCorvantDlg() override;

  // Makes the window from its template; false when the template is missing.
  bool Create();
  // The window goes at the next idle time; the jobs' calls stop reaching it now.
  bool Destroy() override;
  // The set-up before the window is first shown. True when it ran to the end.
  bool OnInitDialog();

  void ApplyLanguageToMenus();
  static int MenuKeyToCommandId(const std::wstring& key);
  // The next non-separator toolbar button gets the tip.
  void AddToolbarTip(const std::wstring& text, int command);
  // Fills the toolbar's buttons with the images of the strip, and their
  // disabled look. False when the strip cannot be loaded.
  bool BuildToolbarImages(wxToolBar* toolbar, const std::wstring& bitmapFile, int colourMode, int size);
  static vellamora::RgbColour ShadeColor(vellamora::RgbColour base, vellamora::RgbColour pixel);
  // The strip's grey (192, 192, 192) becomes the button face colour.
  static void ReplaceBitmapBackground(wxImage& bitmap);
  // Every pixel other than the face colour is shaded towards the button shadow.
  static void MakeDisabledBitmap(wxImage& bitmap);

  // The File menu's commands (FileMenu.cpp). New and Open first ask about unsaved changes; Open
  // takes the path to open when one is set (recent projects, the command
  // line), else asks for a file.
  void NewProject();
  void OnFileNew();
  void OnFileOpen();
  // The Save command: the open project to its file, asking for a file name
  // when it has none yet. Interface thread only; jobs reach it through Port().
  void OnFileSave();
  void OnFileSaveAs();
  // Position in the recent submenu, the newest first; past its items nothing opens.
  void OpenRecentProject(int index);
  void OnAppExit();
  // Shows the current page again.
  void RefreshView();

  // Mail jobs (MailMenu.cpp): Send (0) and Receive (1) start a job unless one runs; Stop
  // ends a send before its next row.
  void StartMailJob(int mode);
  void OnStop();
  // Send and Receive start the mail job in their mode.
  void OnSend();
  void OnReceive();
  // The toolkit's preview of the pages Print prints, in a window of its own.
  void OnPrintPreview();
  void OnProjectWizard();
  void UpdateSendStopButtons();
  // The caption while a job runs: the project's caption and the job's place, done of total.
  void ShowJobPlace(int done, int total);

  // The sending tab's message editor (null before set-up) and the commands on it.
  vellamora::ExtEdit* MessageEditor() const;
  // True when the focus is in a text box or the message editor, which take
  // the keys typed there before the window's accelerators.
  bool FocusTakesTypedKeys() const;
  // True when the sending tab's recipient list has the keys.
  bool RecipientListHasFocus() const;
  void UpdateUndoRedoState();
  // The Edit menu's commands (EditMenu.cpp). Clipboard commands: on the text
  // box that has the keyboard focus, else on the message editor.
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnEditUndo();
  void OnEditRedo();
  void OnPrint();
  void OnReplace();
  vellamora::CReplaceDlg* ReplaceDialog() const { return replaceDialog_; }
  // The find dialog, whose requests run on the message editor; null while it is closed.
  void OnFind();
  CFindDlg* FindDialog() const { return findDialog_; }
  // The Mail menu's Base64 file and mail-text conversions (MailMenu.cpp).
  void OnEncodeBase64();
  void OnDecodeBase64();
  void OnDecodeMailText();
  // The message editor's font (ToolsMenu.cpp) and the help file (HelpMenu.cpp).
  void OnFont();
  void OnHelp();

  // Every command of the menu, the toolbar, the accelerators and the tab
  // buttons, looked up in the menus' tables (MenuCommandTable.h); the
  // queue's entries 20 and 23 are taken first. False for a command the
  // window has no handler for.
  bool RouteCommand(int command);
  // One tick of the 100 ms timer: the update-check trigger, the end of a
  // send job (15) and the mailer text (21).
  void ServeQueue();
  // On the first showing: opens the project the command line names.
  void OnFirstShow();
  bool CloseRequested() const { return closeRequested_; }
  bool FirstShown() const { return firstShown_; }

  // The three tabs, by the Tools menu and by the tab buttons above them
  // (ToolsMenu.cpp): the menu's check mark follows the chosen tab, which is
  // then shown.
  void OnSendTab();
  void OnReceiveTab();
  void OnFilterTab();
  void OnTabButton1();
  void OnTabButton2();
  void OnTabButton3();
  // The show-tab commands (1115, 1116) and the filtering tab's: the tab shown
  // and laid out again for the window's size, its button checked, Send and
  // Stop offered as the tab allows. The menu's check marks stay.
  void OnShowTab1();
  void OnShowTab2();
  void ShowTab3();
  // The shown tab and the progress bar drawn again at once.
  void RepaintCurrentTab();
  // The message of the shown tab (the project's message on the sending tab,
  // the selected stored message on the others) in the message viewer.
  void OnViewMessages();

  // The window whose set-up ran last; null before.
  static CCorvantDlg* GetMainWindow();

  wxToolBar* Toolbar() const { return toolbar_; }
  wxGauge* ProgressBar() const { return progressBar_; }
  wxToggleButton* TabButton(int index) const { return tabButtons_[index]; }
  CPageSwitcher* PageSwitcher() const { return pageSwitcher_.get(); }
  MainTabPage* Page(int index) const;
  bool IsTimerRunning() const { return timer_.IsRunning(); }
  const std::wstring& WindowTitle() const { return windowTitle_; }
  // The sending tab's report list and the receiving tab's list; null before set-up.
  wxListBox* ReportList() const;
  wxListCtrl* ReceivedList() const;
  CorvantMainTab3* FilteringTab() const { return tab3_; }
  // What the mail jobs reach of this window; made with the window.
  vellamora::WindowPort& Port();
  vellamora::MainWindowPort& MainPort() { return *port_; }
  // The list and table commands; null before set-up.
  RecipientListCommands* ListCommands() const { return listCommands_.get(); }
  // The settings dialogs and the update check; null before set-up.
  vellamora::SettingsCommands* SettingsDialogs() const { return settings_.get(); }
  // The version this program is, as the About box shows it.
  static std::wstring GetRunningVersionText();
  // True when the answered check names a version other than the running one,
  // and above it: an older one on the page is no news.
  bool QueryLatestVersion(const vellamora::UpdateCheck& check) const;

  // The window's own area: the toolkit paints its background; while the
  // window is minimised, where the toolkit draws it at all, its icon
  // stands in the middle.
  void OnPaint(wxPaintEvent& event);
  // Blue text on a transparent background for what the window draws
  // itself; gives the background mode it replaced.
  virtual int PreparePaintDC(wxDC& dc);
  // The window's icon, which the window manager shows for the minimised window.
  wxIcon OnQueryDragIcon() const;

  // True when the open project may be let go: it has no unsaved changes, or
  // the user saved them (and the save succeeded) or chose not to save them.
  bool AskAboutUnsavedChanges();

 private:
  bool AskProjectFileName(std::wstring& path);
  // True when a send may start: the project has a file, or the user was told
  // why it needs one and saved it under a name chosen now.
  bool SavedBeforeSending();
  bool CreateToolbar();
  // The column captions of the recipient list as the project's table has them.
  std::vector<std::wstring> RecipientColumnNames() const;
  void ShowProjectCaption();
  void InsertRecentMenuItem(int count, const std::wstring& path);
  void ApplyTableDialogTexts(const vellamora::TableDialogTexts& texts);
  void EnableCommand(int menuCommand, int toolCommand, bool enable);
  void MarkMessageEdited();
  void OnClose(wxCloseEvent& event);
  void OnShowWindow(wxShowEvent& event);
  void OnUndoRedoChanged(wxCommandEvent& event);
  void OnTextEdited(wxCommandEvent& event);
  // The replace dialog's requests: find the next place, replace one or all.
  void OnReplaceOne(vellamora::ReplaceRequestEvent& event);
  void OnReplaceAll(vellamora::ReplaceRequestEvent& event);
  void OnReplaceClose(vellamora::ReplaceRequestEvent& event);
  // The File menu's recent-project submenu, built again from the list.
  void FillRecentProjectMenu();
  // A project file just opened or saved under a name chosen now: the newest
  // recent project, in the submenu and in recents.lst.
  void RememberProjectFile(const std::wstring& path);
  void PlaceTabButtons();
  void ShowTab(vellamora::MainTab tab);
  void CheckTabMenuItem(vellamora::MainTab tab);
  void OnActivate(wxActivateEvent& event);
  void OnFindNext(FindRequestEvent& event);
  void OnFindClose(FindRequestEvent& event);
  // Before the window goes, and when the dialog asks to close.
  void CloseFindDialog();
  void OnSize(wxSizeEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnCommand(wxCommandEvent& event);

  wxPanel* client_ = nullptr;
  wxToolBar* toolbar_ = nullptr;
  std::unique_ptr<CPageSwitcher> pageSwitcher_;
  // Child windows of the client area; the window tree destroys them.
  CorvantMainTab1* tab1_ = nullptr;
  CorvantMainTab2* tab2_ = nullptr;
  CorvantMainTab3* tab3_ = nullptr;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  std::wstring windowTitle_;
  wxToggleButton* tabButtons_[3] = {};
  // The window's icon in its sizes; set at set-up.
  wxIconBundle icons_;
  wxGauge* progressBar_ = nullptr;
  wxTimer timer_;
  // Which toolbar button gets the next tip.
  int tipButton_ = 0;
  std::unique_ptr<vellamora::MainWindowPort> port_;
  // While Open runs for a recent project or the command line.
  bool hasPathToOpen_ = false;
  std::wstring pathToOpen_;
  bool closeRequested_ = false;
  // The caption shows a job's place, to be taken back when the job has ended.
  bool jobPlaceShown_ = false;
  bool firstShown_ = false;
  // Made when opened, gone with its window on Close; the window keeps its
  // search position for the next opening.
  vellamora::CReplaceDlg* replaceDialog_ = nullptr;
  vellamora::ReplaceSession replaceSession_;
  // Likewise the find dialog and its search position.
  CFindDlg* findDialog_ = nullptr;
  std::int32_t nextSearchPosition_ = 0;
  vellamora::UpdateCheckTrigger updateCheck_;
  std::unique_ptr<RecipientListCommands> listCommands_;
  vellamora::MenuAllocationBracket menuAllocations_;
  std::unique_ptr<vellamora::SettingsCommands> settings_;
};
