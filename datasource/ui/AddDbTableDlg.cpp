/*
 * Builds a table definition column by column. design_ holds the columns and the list control
 * mirrors it, so a list row and a design position are the same number, and each handler that
 * changes one changes the other in step. DoModal starts every run with an empty design; after OK
 * the definition can be read until the next run. OK becomes available with the first column and
 * closes the dialog once the table name passes its check.
 */
#include "datasource/ui/AddDbTableDlg.h"

#include <wx/listctrl.h>

#include "datasource/ui/AddNewDbPole.h"
#include "foundation/Notifier.h"

using namespace vellamora;

AddDbTableDlg::AddDbTableDlg(wxWindow* parent, DialogLanguages languages)
    : DbDialogBase(parent, "226", L"add_dbtable", languages) {}

int AddDbTableDlg::DoModal() {
  if (!PrepareWindow()) return wxID_CANCEL;
  // DoModal can be called again on the same object, and binding again would pile up duplicate
  // handler entries.
  if (!bound_) {
    Bind(wxEVT_BUTTON, &AddDbTableDlg::OnAdd, this, kAdd);
    Bind(wxEVT_BUTTON, &AddDbTableDlg::OnEdit, this, kEdit);
    Bind(wxEVT_BUTTON, &AddDbTableDlg::OnDelete, this, kDelete);
    Bind(wxEVT_BUTTON, &AddDbTableDlg::OnClear, this, kClear);
    Bind(wxEVT_BUTTON, &AddDbTableDlg::OnOk, this, wxID_OK);
    bound_ = true;
  }
  OnInitDialog();
  return RunModal();
}

wxListCtrl* AddDbTableDlg::List() const { return wxDynamicCast(FindWindow(kColumnList), wxListCtrl); }

// Gives -1 when no row is selected, which OnEdit and OnDelete take as nothing to do.
long AddDbTableDlg::SelectedRow() const { return List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void AddDbTableDlg::OnInitDialog() {
  SetControlLangText(*this, kNameLabel, 0, 0);
  SetControlLangText(*this, kColumnsLabel, 1, 0);
  SetControlLangText(*this, kAdd, 2, 0);
  SetControlLangText(*this, kEdit, 3, 0);
  SetControlLangText(*this, kDelete, 4, 0);
  SetControlLangText(*this, kClear, 5, 0);
  SetButtonTexts();
  wxListCtrl* list = List();
  list->ClearAll();
  design_.Clear();
  // Three text columns get a ninth of the width each and seven flag columns two twenty-firsts
  // each, a third plus two thirds: at 630 pixels, 3 x 70 + 7 x 60 = 630.
  const int w = list->GetClientSize().x;
  list->AppendColumn(wxString(GetLangText(8)), wxLIST_FORMAT_LEFT, w / 9);
  list->AppendColumn(wxString(GetLangText(9)), wxLIST_FORMAT_LEFT, w / 9);
  list->AppendColumn(wxString(GetLangText(10)), wxLIST_FORMAT_LEFT, w / 9);
  for (const char* flag : {"unique", "autoinc", "null", "notnull", "nonkey", "key", "surrogate"})
    list->AppendColumn(flag, wxLIST_FORMAT_LEFT, 2 * w / 21);
  SetValue(kName, L"");
  EnableControl(wxID_OK, false);
}

void AddDbTableDlg::ShowRow(long row) {
  const auto texts = DbColumnRowTexts(design_.Column(static_cast<std::size_t>(row)));
  wxListCtrl* list = List();
  // After OnAdd the new index equals the item count, so a row is inserted first; after OnEdit the
  // row exists and its cells are overwritten.
  if (row >= list->GetItemCount()) list->InsertItem(row, wxString(texts[0]));
  for (std::size_t column = 0; column < texts.size(); ++column)
    list->SetItem(row, static_cast<int>(column), wxString(texts[column]));
}

void AddDbTableDlg::OnAdd(wxCommandEvent&) {
  AddNewDbPole pole(this, languages);
  if (pole.DoModal() != wxID_OK) return;
  design_.Add(pole.column);
  ShowRow(static_cast<long>(design_.Count()) - 1);
  EnableControl(wxID_OK, true);
}

void AddDbTableDlg::OnEdit(wxCommandEvent&) {
  const long row = SelectedRow();
  if (row < 0) return;
  AddNewDbPole pole(this, languages);
  // Must be set before DoModal, whose setup reads editMode and the column to fill the fields. The
  // dialog works on a copy, so cancelling leaves the design as it was.
  pole.editMode = 1;
  pole.column = design_.Column(static_cast<std::size_t>(row));
  if (pole.DoModal() != wxID_OK) return;
  design_.Replace(static_cast<std::size_t>(row), pole.column);
  ShowRow(row);
}

void AddDbTableDlg::OnDelete(wxCommandEvent&) {
  const long row = SelectedRow();
  if (row < 0) return;
  if (Box(11, 12, kBoxYesNo | kIconQuestion) != kAnswerYes) return;
  // Design and list drop the same index, so the rows that move up still match their columns.
  design_.Remove(static_cast<std::size_t>(row));
  List()->DeleteItem(row);
  EnableControl(wxID_OK, design_.CanFinish());
}

void AddDbTableDlg::OnClear(wxCommandEvent&) {
  if (Box(13, 12, kBoxYesNo | kIconQuestion) != kAnswerYes) return;
  design_.Clear();
  List()->DeleteAllItems();
  EnableControl(wxID_OK, false);
}

void AddDbTableDlg::OnOk(wxCommandEvent&) {
  const std::wstring name = Value(kName);
  // A refused name keeps the dialog open, so the columns designed so far stay.
  switch (CheckDbTableName(name)) {
    case DbNameCheck::kEmpty: Box(6, 7, kBoxOk | kIconWarning); return;
    case DbNameCheck::kControlCharacter: Box(14, 7, kBoxOk | kIconWarning); return;
    default: break;
  }
  tableName = name;
  design_.Definition().name = name;
  EndModal(wxID_OK);
}
