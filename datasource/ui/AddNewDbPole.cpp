/*
 * Defines one table column in a dialog. DoModal fills the controls, from the caller's column when
 * editMode is set and blank otherwise; the change handlers then keep the type list, the enabled
 * fields and the flags in line with what the user picks. OnOk gathers the controls into a
 * DbColumnFields and hands it to CheckDbColumn, whose answer decides between a message with the
 * dialog still open and wxID_OK.
 */
#include "datasource/ui/AddNewDbPole.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "datasource/DbTableDesign.h"
#include "foundation/Notifier.h"

using namespace vellamora;

AddNewDbPole::AddNewDbPole(wxWindow* parent, DialogLanguages languages)
    : DbDialogBase(parent, "227", L"add_dbpole", languages) {}

int AddNewDbPole::DoModal() {
  if (!PrepareWindow()) return wxID_CANCEL;
  if (!bound_) {
    Bind(wxEVT_CHOICE, &AddNewDbPole::OnDialectChanged, this, kDialectList);
    Bind(wxEVT_CHOICE, &AddNewDbPole::OnTypeChanged, this, kTypeList);
    Bind(wxEVT_TEXT, &AddNewDbPole::OnLengthChanged, this, kLength);
    Bind(wxEVT_CHECKBOX, &AddNewDbPole::OnFlag, this, kUnique);
    // One id range covers kNonkey, kKey and kSurrogate (1209 to 1211), so these ids must stay
    // consecutive.
    Bind(wxEVT_CHECKBOX, &AddNewDbPole::OnFlag, this, kNonkey, kSurrogate);
    Bind(wxEVT_BUTTON, &AddNewDbPole::OnOk, this, wxID_OK);
    if (wxWindow* length = FindWindow(kLength)) length->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    bound_ = true;
  }
  OnInitDialog();
  return RunModal();
}

// A control that is absent or is no check box counts as unticked.
bool AddNewDbPole::Checked(int id) const {
  auto* box = wxDynamicCast(FindWindow(id), wxCheckBox);
  return box && box->GetValue();
}

void AddNewDbPole::Check(int id, bool value) {
  if (auto* box = wxDynamicCast(FindWindow(id), wxCheckBox)) box->SetValue(value);
}

// Clearing the list drops its selection too, so the callers set one afterwards: OnInitDialog picks
// the first type, OnDialectChanged picks none.
void AddNewDbPole::FillTypes(int dialect) {
  wxChoice* types = Choice(kTypeList);
  types->Clear();
  for (const std::wstring& type : DbDialectTypes(dialect)) types->Append(wxString(type));
}

void AddNewDbPole::OnInitDialog() {
  SetControlLangText(*this, kNameLabel, 0, 0);
  SetControlLangText(*this, kTypeLabel, 1, 0);
  SetControlLangText(*this, kLengthLabel, 2, 0);
  SetControlLangText(*this, kFlagsLabel, 3, 0);
  SetControlLangText(*this, kKeyLabel, 4, 0);
  SetControlLangText(*this, kDialectLabel, 10, 0);
  SetButtonTexts();
  // The position in this list is itself the dialect number passed to FillTypes and CheckDbColumn,
  // so the order of the entries matters: 0 is the language text, 1 ANSI SQL, 2 JET SQL.
  wxChoice* dialects = Choice(kDialectList);
  dialects->Clear();
  dialects->Append(wxString(GetLangText(11)));
  dialects->Append("ANSI SQL");
  dialects->Append("JET SQL");
  dialects->SetSelection(0);
  FillTypes(0);
  Choice(kTypeList)->SetSelection(0);
  EnableControl(kLength, true);
  EnableControl(kSurrogate, true);
  const bool editing = editMode != 0;
  SetValue(kName, editing ? column.name : L"");
  SetValue(kLength, editing ? std::to_wstring(column.length) : L"");
  if (editing) {
    // A type name that is not found gives a negative position, and the list then shows no
    // selection rather than some other type.
    const int position = DbTypePositionOf(column.typeName);
    Choice(kTypeList)->SetSelection(position >= 0 ? position : wxNOT_FOUND);
  }
  // An edited column shows its flags, so that editing can change them.
  Check(kUnique, editing && column.unique);
  Check(kAutoinc, editing && column.autoinc);
  Check(kNull, editing && column.nullval);
  Check(kNotNull, editing && column.notnullval);
  Check(kNonkey, editing && column.nonkey);
  Check(kKey, editing && column.key);
  Check(kSurrogate, editing && column.surrogate);
  // Editing lasts for one run: the next DoModal starts with blank fields unless the caller sets
  // editMode again.
  editMode = 0;
  if (wxWindow* name = FindWindow(kName)) name->SetFocus();
}

void AddNewDbPole::OnDialectChanged(wxCommandEvent&) {
  FillTypes(Choice(kDialectList)->GetSelection());
  Choice(kTypeList)->SetSelection(wxNOT_FOUND);
}

void AddNewDbPole::OnTypeChanged(wxCommandEvent&) {
  const int position = Choice(kTypeList)->GetSelection();
  EnableControl(kLength, DbTypeTakesLength(position));
  EnableControl(kSurrogate, DbTypeAllowsSurrogate(position));
}

// Runs at each change of the text and only warns: the text stays as typed, and OnOk checks the
// length again.
void AddNewDbPole::OnLengthChanged(wxCommandEvent&) {
  if (!DbTypeNeedsLength(Choice(kTypeList)->GetSelection())) return;
  // An emptied field is being retyped: OK still checks it.
  const std::wstring text = Value(kLength);
  if (text.empty() || DbLengthInRange(DbLengthOfText(text))) return;
  Box(9, 8, kBoxOk | kIconWarning);
}

// Ticking unique clears nonkey, key and surrogate, and ticking one of those clears unique but not
// the other two. Unticking changes nothing else. Setting a wxCheckBox from code sends no event, so
// Check does not lead back here.
void AddNewDbPole::OnFlag(wxCommandEvent& event) {
  if (!event.IsChecked()) return;
  if (event.GetId() == kUnique) {
    for (int id : {kNonkey, kKey, kSurrogate}) Check(id, false);
  } else {
    Check(kUnique, false);
  }
}

void AddNewDbPole::OnOk(wxCommandEvent&) {
  DbColumnFields fields;
  fields.name = Value(kName);
  fields.dialect = Choice(kDialectList)->GetSelection();
  fields.typePosition = Choice(kTypeList)->GetSelection();
  fields.length = Value(kLength);
  fields.unique = Checked(kUnique);
  fields.autoinc = Checked(kAutoinc);
  fields.nullval = Checked(kNull);
  fields.notnullval = Checked(kNotNull);
  fields.nonkey = Checked(kNonkey);
  fields.key = Checked(kKey);
  fields.surrogate = Checked(kSurrogate);
  // The column member is passed along to receive the result; nothing else in this dialog writes
  // it. Each refusal returns before EndModal, so the entries stay for correction.
  switch (CheckDbColumn(fields, column)) {
    case DbColumnCheck::kEmptyName: Box(7, 6, kBoxOk | kIconError); return;
    case DbColumnCheck::kReservedName: Box(5, 6, kBoxOk | kIconError); return;
    case DbColumnCheck::kBadName: Box(12, 6, kBoxOk | kIconError); return;
    case DbColumnCheck::kBadLength: Box(9, 8, kBoxOk | kIconWarning); return;
    case DbColumnCheck::kOk: break;
  }
  EndModal(wxID_OK);
}
