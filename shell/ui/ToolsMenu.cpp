#include "shell/ui/CCorvantDlg.h"

#include <wx/fontdata.h>
#include <wx/fontdlg.h>
#include <wx/menu.h>
#include <wx/tglbtn.h>

#include <algorithm>

#include "editors/ui/ExtEdit.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CommandIds.h"
#include "foundation/ui/MainTabPage.h"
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
  for (wxToggleButton* button : buttons)
    if (button) top = std::max(top, button->GetRect().GetBottom() + 5);
  return top;
}

}  // namespace

void CCorvantDlg::ShowTab(vellamora::MainTab index) {
  if (!pageSwitcher_) return;
  // The sending tab lies against the window's edge, the other two 10 pixels in.
  const int x = index == vellamora::kSendingTab ? 0 : 10;
  pageSwitcher_->ShowPage(index);
  for (int i = 0; i < 3; ++i)
    if (tabButtons_[i]) tabButtons_[i]->SetValue(i == index);
  const int commands[3] = {vellamora::kCmdSendingTab, vellamora::kCmdReceivingTab, vellamora::kCmdFilteringTab};
  if (wxMenuBar* menuBar = GetMenuBar())
    for (int i = 0; i < 3; ++i)
      if (wxMenuItem* item = menuBar->FindItem(WxIdOfCommand(commands[i]))) item->Check(i == index);
  if (MainTabPage* page = pageSwitcher_->Page(index)) {
    const wxSize client = client_->GetClientSize();
    page->Hide();
    page->Move(x, PageTop(tabButtons_));
    page->LayoutControls(client.x - 20, client.y - 70);
    page->Show();
  }
  UpdateSendStopButtons();
}

void CCorvantDlg::OnSendTab() { ShowTab(vellamora::kSendingTab); }
void CCorvantDlg::OnReceiveTab() { ShowTab(vellamora::kReceivingTab); }
void CCorvantDlg::OnFilterTab() { ShowTab(vellamora::kFilteringTab); }
void CCorvantDlg::OnTabButton1() { OnSendTab(); }
void CCorvantDlg::OnTabButton2() { OnReceiveTab(); }
void CCorvantDlg::OnTabButton3() { OnFilterTab(); }

void CCorvantDlg::OnFont() {
  vellamora::ExtEdit* editor = MessageEditor();
  if (!editor) return;
  wxFontData data;
  data.SetInitialFont(editor->GetEditorFont());
  wxFontDialog dialog(this, data);
  if (dialog.ShowModal() != wxID_OK) return;
  editor->SetEditorFont(dialog.GetFontData().GetChosenFont());
  editor->RefreshLayout();
  editor->Refresh();
}

namespace vellamora {

namespace {
constexpr CommandBinding kToolsMenu[] = {
    {kCmdSettings, kToolSettings, SettingsHandler<&SettingsCommands::OnSettings>},
    {kCmdProjectSettings, kToolProjectSettings, SettingsHandler<&SettingsCommands::OnProjectSettings>},
    {kCmdSendingTab, kTabButton1, WindowHandler<&CCorvantDlg::OnSendTab>},
    {kCmdReceivingTab, kTabButton2, WindowHandler<&CCorvantDlg::OnReceiveTab>},
    {kCmdFilteringTab, kTabButton3, WindowHandler<&CCorvantDlg::OnFilterTab>},
    {kCmdFont, kToolFont, WindowHandler<&CCorvantDlg::OnFont>},
    {kCmdLanguages, 0, SettingsHandler<&SettingsCommands::OnLanguages>},
};
}  // namespace

std::span<const CommandBinding> ToolsMenuCommands() { return kToolsMenu; }

}  // namespace vellamora
