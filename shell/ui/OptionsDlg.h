#pragma once
// The program options dialog: four pages in a sheet over an options record
// of its own. Apply and OK store the pages into the record, save it and hand
// it to the program, which makes it the live one at once.
#include <wx/dialog.h>
#include <wx/panel.h>

#include <functional>

#include "foundation/LangWindow.h"
#include "foundation/OptionsData.h"
#include "shell/OptionsDialogValues.h"

class wxNotebook;

// The four pages of the dialog, in the sheet's order; the dialog loads and
// stores their controls.
class OptionsTab1 : public wxPanel {};
class OptionsTab2 : public wxPanel {};
class OptionsTab3 : public wxPanel {};
class OptionsTab4 : public wxPanel {};

class OptionsDlg : public wxDialog, public LangWindow {
 public:
  explicit OptionsDlg(wxWindow* parent);

  // The record the dialog edits; the caller copies the live options into it before a showing.
  OptionsData& Record() { return record_; }
  // Shows the dialog modally: wxID_OK or wxID_CANCEL.
  int DoModal();
  // Runs after each Apply (and the Apply of OK) with the stored record.
  std::function<void(const OptionsData&)> onApplied;

  wxNotebook* Sheet() const { return sheet_; }
  wxWindow* Page(int index) const;
  // Stores the pages into the record and saves it.
  void Apply();

 private:
  bool Make();
  void OnInitDialog();
  void ShowPrintFont();
  void OnOk(wxCommandEvent& event);
  void OnApply(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnBrowseSound(int edit, int titleText);
  void OnPlaySound(int edit);
  void OnBrowseFolder(int page, int edit, int titleText);
  void OnChooseFont(wxCommandEvent& event);
  void OnDeleteLogs(wxCommandEvent& event);

  wxWindow* parent_;
  bool made_ = false;
  wxNotebook* sheet_ = nullptr;
  OptionsData record_;
  vellamora::OptionsDialogValues values_;
};
