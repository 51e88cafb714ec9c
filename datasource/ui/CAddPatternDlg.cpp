/*
 * Runs a modal form over the four texts of field: DoModal fills the controls before each run and
 * OK writes them back, so a cancelled run leaves field as it was.
 */
#include "datasource/ui/CAddPatternDlg.h"

using namespace vellamora;

CAddPatternDlg::CAddPatternDlg(wxWindow* parent, DialogLanguages languages)
    : DbDialogBase(parent, "187", L"currentproperties", languages) {}

int CAddPatternDlg::DoModal() {
  if (!PrepareWindow()) return wxID_CANCEL;
  if (!bound_) {
    Bind(wxEVT_BUTTON, &CAddPatternDlg::OnOk, this, wxID_OK);
    bound_ = true;
  }
  OnInitDialog();
  return RunModal();
}

void CAddPatternDlg::OnInitDialog() {
  SetTitle(wxString(GetLangText(56)));
  SetControlLangText(*this, kFirstLabel, 47, 0);
  SetControlLangText(*this, kSecondLabel, 48, 0);
  SetControlLangText(*this, kThirdLabel, 49, 0);
  SetControlLangText(*this, kFourthLabel, 50, 0);
  SetButtonTexts();
  const bool editing = editMode != 0;
  SetValue(kFirst, editing ? field.Text1 : L"");
  SetValue(kSecond, editing ? field.Text2 : L"");
  SetValue(kThird, editing ? field.Text3 : L"");
  SetValue(kFourth, editing ? field.Text4 : L"");
  // The mode serves one run: an opener that edits again sets editMode before the next DoModal, or
  // the controls start empty.
  editMode = 0;
}

void CAddPatternDlg::OnOk(wxCommandEvent&) {
  field.Clear();
  field.Text1 = Value(kFirst);
  field.Text2 = Value(kSecond);
  field.Text3 = Value(kThird);
  field.Text4 = Value(kFourth);
  EndModal(wxID_OK);
}
