/*
 * Edits a connection record through a form: DoModal loads the record into the controls and OK
 * writes them back, so Cancel leaves it unchanged. The list works in entries and the record in
 * kinds, with DbKindEntry and DbKindOfEntry translating between them. Browse changes nothing but
 * the database field, from a file dialog or from a second dialog that works on a copy of the
 * record.
 */
#include "datasource/ui/CDbConnectDlg.h"

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "datasource/DbConnectForm.h"
#include "datasource/ui/DbLoadDlg.h"
#include "foundation/FileDialogs.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"

using namespace vellamora;

CDbConnectDlg::CDbConnectDlg(wxWindow* parent, DialogLanguages languages, DbLink& link)
    : DbDialogBase(parent, "253", L"dbconnect", languages),
      settings(nullptr),
      link_(link),
      ownSettings_(std::make_unique<DbConnectionSettings>()) {
  // An opener that wants its own record edited replaces this pointer before DoModal, which reads
  // the record while filling the form.
  settings = ownSettings_.get();
}

int CDbConnectDlg::DoModal() {
  if (!PrepareWindow()) return wxID_CANCEL;
  if (!bound_) {
    Bind(wxEVT_CHOICE, &CDbConnectDlg::OnKindChanged, this, kKindList);
    Bind(wxEVT_BUTTON, &CDbConnectDlg::OnBrowse, this, kBrowse);
    Bind(wxEVT_BUTTON, &CDbConnectDlg::OnOk, this, wxID_OK);
    if (wxWindow* port = FindWindow(kPort)) port->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    bound_ = true;
  }
  OnInitDialog();
  return RunModal();
}

void CDbConnectDlg::OnInitDialog() {
  wxChoice* kinds = Choice(kKindList);
  kinds->Clear();
  for (const std::wstring& name : DbKindNames()) kinds->Append(wxString(name));
  if (settings) {
    const int entry = DbKindEntry(settings->kind);
    // A kind the list does not hold leaves nothing selected.
    kinds->SetSelection(entry >= 0 ? entry : wxNOT_FOUND);
    const DbConnectFields fields = FieldsOfSettings(*settings);
    SetValue(kLogin, fields.login);
    SetValue(kPassword, fields.password);
    SetValue(kServer, fields.server);
    SetValue(kPort, fields.port);
    SetValue(kDatabase, fields.database);
  }
  // Remembered because the list has already moved on when OnKindChanged runs, and the former entry
  // could no longer be asked for.
  shownEntry_ = kinds->GetSelection();
  SetControlLangText(*this, kLoginLabel, 0, 0);
  SetControlLangText(*this, kPasswordLabel, 1, 0);
  SetControlLangText(*this, kServerLabel, 2, 0);
  SetControlLangText(*this, kPortLabel, 3, 0);
  SetControlLangText(*this, kDatabaseLabel, 4, 0);
  SetControlLangText(*this, kKindLabel, 8, 0);
  SetButtonTexts();
  SetControlLangText(*this, kBrowse, 3, 1);
}

std::int32_t CDbConnectDlg::SelectedKind() const { return DbKindOfEntry(Choice(kKindList)->GetSelection()); }

void CDbConnectDlg::OnKindChanged(wxCommandEvent&) {
  wxChoice* kinds = Choice(kKindList);
  if (DbKindIsUsable(SelectedKind(), DbKindHasInstalledDriver)) {
    shownEntry_ = kinds->GetSelection();
    return;
  }
  Box(12, 11, kBoxOk | kIconError);
  // Back to a kind that can open: SQL Server when its driver is there, else the kind shown before.
  shownEntry_ = DbFallbackEntry(shownEntry_, DbKindHasInstalledDriver);
  // Setting the selection from code sends no choice event, so this does not call the handler
  // again.
  kinds->SetSelection(shownEntry_);
}

void CDbConnectDlg::OnBrowse(wxCommandEvent&) {
  const std::int32_t kind = SelectedKind();
  if (IsDbFileKind(kind)) {
    const std::wstring folder = Utf8ToWide(GetPaths().ProgramFolder().string());
    const std::wstring filters = GetLangText(kind == kDbAccess ? 5 : 6);
    const std::wstring title = GetLangText(7);
    const std::wstring path =
        BrowseOpenFile(folder.c_str(), filters.c_str(), static_cast<wxWindow*>(this), title.c_str());
    // A cancelled choice keeps the file the field names.
    if (!path.empty()) SetValue(kDatabase, path);
    return;
  }
  DbLoadDlg load(this, languages, link_);
  // The opener's record with the fields as they stand, so that nothing it holds is lost.
  if (settings) *load.settings = *settings;
  // The values are matched by position: login, password, database, server, port. That is not the
  // order in which OnInitDialog fills the form, and as all are texts, a swapped pair would still
  // compile.
  StoreConnectFields(*load.settings, kind,
                     {Value(kLogin), Value(kPassword), Value(kDatabase), Value(kServer), Value(kPort)});
  load.kind = kind;
  if (load.DoModal() != wxID_OK) return;
  // Only the database field takes something from the second dialog; the record itself waits for
  // this dialog's OK.
  SetValue(kDatabase, DatabaseFieldAfterChoice(*load.settings, load.chosenDatabase));
}

void CDbConnectDlg::OnOk(wxCommandEvent&) {
  const std::int32_t kind = SelectedKind();
  // Returning without EndModal keeps the dialog open with the entries as typed.
  if (kind == kDbNone) {
    // Kind 0 is no kind: every later opening would fail without a word.
    Box(GetLangText(13), SectionCaption(), kBoxOk | kIconWarning);
    return;
  }
  if (settings) {
    StoreConnectFields(*settings, kind,
                       {Value(kLogin), Value(kPassword), Value(kDatabase), Value(kServer), Value(kPort)});
  }
  EndModal(wxID_OK);
}
