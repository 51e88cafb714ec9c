/*
 * Fills a choice control with the databases of a server and keeps the name picked on OK. DoModal
 * prepares the window, refills the list at every showing and then runs the dialog, so a second
 * showing never offers names from the first.
 */
#include "datasource/ui/DbLoadDlg.h"

#include <wx/choice.h>

#include <vector>

#include "datasource/DbConnectForm.h"
#include "foundation/Notifier.h"

using namespace vellamora;

DbLoadDlg::DbLoadDlg(wxWindow* parent, DialogLanguages languages, DbLink& link)
    : DbDialogBase(parent, "229", L"dbload", languages),
      settings(nullptr),
      link_(link),
      ownSettings_(std::make_unique<DbConnectionSettings>()) {
  settings = ownSettings_.get();
}

int DbLoadDlg::DoModal() {
  if (!PrepareWindow()) return wxID_CANCEL;
  // The window outlives one showing, so the handler is bound only the first time.
  if (!bound_) {
    Bind(wxEVT_BUTTON, &DbLoadDlg::OnOk, this, wxID_OK);
    bound_ = true;
  }
  OnInitDialog();
  return RunModal();
}

void DbLoadDlg::OnInitDialog() {
  SetButtonTexts();
  SetControlLangText(*this, kLabel, 0, 0);
  wxChoice* list = Choice(kList);
  list->Clear();
  // Cleared before the early returns below, or a true from an earlier showing would survive a
  // failed listing.
  listed = false;
  // The dialog still opens in these cases, with an empty list.
  if (!settings || IsDbFileKind(settings->kind)) return;
  std::vector<std::wstring> names;
  std::wstring failure;
  // The connection is closed again once the names are read.
  if (!ListServerDatabases(link_, *settings, names, &failure)) {
    if (!failure.empty()) Box(failure, GetLangText(1), kBoxOk | kIconWarning);
    return;
  }
  listed = true;
  for (const std::wstring& name : names) list->Append(wxString(name));
  if (!names.empty()) list->SetSelection(0);
}

void DbLoadDlg::OnOk(wxCommandEvent&) {
  wxChoice* list = Choice(kList);
  if (list && list->GetSelection() != wxNOT_FOUND)
    chosenDatabase = list->GetString(list->GetSelection()).ToStdWstring();
  EndModal(wxID_OK);
}
