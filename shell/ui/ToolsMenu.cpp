/*
 * Switches the main window between its three tabs, repaints the shown one and sets the message
 * editor's font. A tab's menu item or button arrives through the table at the end at OnSendTab,
 * OnReceiveTab or OnFilterTab, which move the menu's check mark and then end in ShowTab. ShowTab
 * does the switching in order: page, tab buttons, page position, then the send and stop buttons.
 * It leaves the check marks to its callers.
 */
#include "shell/ui/CCorvantDlg.h"

#include <wx/fontdata.h>
#include <wx/fontdlg.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/tglbtn.h>

#include <algorithm>

#include "editors/ui/ExtEdit.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CommandIds.h"
#include "foundation/ui/MainTabPage.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/CorvantMainTab2.h"
#include "shell/ui/MenuCommandTable.h"
#include "shell/ui/SettingsCommands.h"

// The Tools menu: the program's and the project's settings, the three tabs
// (which the tab buttons above the pages show as well), the message
// editor's font and the interface language.

using vellamora::WxIdOfCommand;

namespace {

constexpr int kPageTop = 95;

// The pages start below the tab buttons: at 95 pixels, or lower when the
// toolkit's font makes the buttons taller than the classic ones.
int PageTop(wxToggleButton* const (&buttons)[3]) {
  int top = kPageTop;
  // Null buttons are passed over. A lowest edge of 80 keeps the pages at 95, since 85 is less; one
  // of 100 moves them down to 105.
  for (wxToggleButton* button : buttons)
    if (button) top = std::max(top, button->GetRect().GetBottom() + 5);
  return top;
}

}  // namespace

void CCorvantDlg::CheckTabMenuItem(vellamora::MainTab index) {
  // These must stand in the order of the MainTab values, because the position i is compared with
  // index below.
  const int commands[3] = {vellamora::kCmdSendingTab, vellamora::kCmdReceivingTab, vellamora::kCmdFilteringTab};
  if (wxMenuBar* menuBar = GetMenuBar())
    for (int i = 0; i < 3; ++i)
      if (wxMenuItem* item = menuBar->FindItem(WxIdOfCommand(commands[i]))) item->Check(i == index);
}

void CCorvantDlg::ShowTab(vellamora::MainTab index) {
  if (!pageSwitcher_) return;
  // The sending tab lies against the window's edge, the other two 10 pixels in.
  const int x = index == vellamora::kSendingTab ? 0 : 10;
  pageSwitcher_->ShowPage(index);
  for (int i = 0; i < 3; ++i)
    if (tabButtons_[i]) tabButtons_[i]->SetValue(i == index);
  if (MainTabPage* page = pageSwitcher_->Page(index)) {
    const wxSize client = client_->GetClientSize();
    // Hidden while it is moved and laid out, so that the steps between are not seen.
    page->Hide();
    page->Move(x, PageTop(tabButtons_));
    // A client area of 800 by 600 gives the page 780 by 530, whichever tab it is.
    page->LayoutControls(client.x - 20, client.y - 70);
    page->Show();
  }
  UpdateSendStopButtons();
}

void CCorvantDlg::OnShowTab1() { ShowTab(vellamora::kSendingTab); }
void CCorvantDlg::OnShowTab2() { ShowTab(vellamora::kReceivingTab); }
void CCorvantDlg::ShowTab3() { ShowTab(vellamora::kFilteringTab); }

void CCorvantDlg::OnSendTab() {
  CheckTabMenuItem(vellamora::kSendingTab);
  OnShowTab1();
}

void CCorvantDlg::OnReceiveTab() {
  CheckTabMenuItem(vellamora::kReceivingTab);
  OnShowTab2();
}

void CCorvantDlg::OnFilterTab() {
  CheckTabMenuItem(vellamora::kFilteringTab);
  ShowTab3();
}

// A tab button does what its menu item does.
void CCorvantDlg::OnTabButton1() { OnSendTab(); }
void CCorvantDlg::OnTabButton2() { OnReceiveTab(); }
void CCorvantDlg::OnTabButton3() { OnFilterTab(); }

// Update draws at once what Refresh has marked, without waiting for the event loop.
void CCorvantDlg::RepaintCurrentTab() {
  if (!pageSwitcher_) return;
  if (pageSwitcher_->GetCurrentPage() == vellamora::kSendingTab && tab1_) {
    tab1_->Refresh();
    tab1_->Update();
  } else if (pageSwitcher_->GetCurrentPage() == vellamora::kReceivingTab && tab2_) {
    // No Refresh comes first here, so this draws only what was already marked for repainting.
    tab2_->Update();
  }
  if (progressBar_) {
    progressBar_->Refresh();
    progressBar_->Update();
  }
  Update();
}

void CCorvantDlg::OnFont() {
  vellamora::ExtEdit* editor = MessageEditor();
  if (!editor) return;
  wxFontData data;
  data.SetInitialFont(editor->GetEditorFont());
  wxFontDialog dialog(this, data);
  if (dialog.ShowModal() != wxID_OK) return;
  editor->SetEditorFont(dialog.GetFontData().GetChosenFont());
  // The new font changes the text's measurements, so the layout is redone before the repaint.
  editor->RefreshLayout();
  editor->Refresh();
}

namespace vellamora {

namespace {
constexpr CommandBinding kToolsMenu[] = {
    {kCmdSettings, kToolSettings, SettingsHandler<&SettingsCommands::OnSettings>},
    {kCmdProjectSettings, kToolProjectSettings, SettingsHandler<&SettingsCommands::OnProjectSettings>},
    {kCmdSendingTab, 0, WindowHandler<&CCorvantDlg::OnSendTab>},
    {kCmdReceivingTab, 0, WindowHandler<&CCorvantDlg::OnReceiveTab>},
    {kCmdFilteringTab, 0, WindowHandler<&CCorvantDlg::OnFilterTab>},
    {kTabButton1, 0, WindowHandler<&CCorvantDlg::OnTabButton1>},
    {kTabButton2, 0, WindowHandler<&CCorvantDlg::OnTabButton2>},
    {kTabButton3, 0, WindowHandler<&CCorvantDlg::OnTabButton3>},
    {kCmdShowTab1, 0, WindowHandler<&CCorvantDlg::OnShowTab1>},
    {kCmdShowTab2, 0, WindowHandler<&CCorvantDlg::OnShowTab2>},
    {kCmdFont, kToolFont, WindowHandler<&CCorvantDlg::OnFont>},
    {kCmdLanguages, 0, SettingsHandler<&SettingsCommands::OnLanguages>},
};
}  // namespace

// The span stays valid for the whole run, since the table is static.
std::span<const CommandBinding> ToolsMenuCommands() { return kToolsMenu; }

}  // namespace vellamora
