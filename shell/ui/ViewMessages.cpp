/*
 * Raises the view-messages menu command on the main window and handles it before returning;
 * without a main window nothing happens.
 */
#include "shell/ui/ViewMessages.h"

#include <wx/event.h>

#include "shell/MainWindowCommands.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CommandIds.h"

void SendViewMessages() {
  CCorvantDlg* main = CCorvantDlg::GetMainWindow();
  if (main == nullptr) return;
  wxCommandEvent view(wxEVT_MENU, vellamora::WxIdOfCommand(vellamora::kViewMessagesMessage));
  main->GetEventHandler()->ProcessEvent(view);
}
