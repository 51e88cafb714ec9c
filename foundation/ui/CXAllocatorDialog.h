#pragma once
// A dialog whose object lives on the C heap (mode 1, kind 0) whatever kind the
// creating thread allocates with, as every CXAllocator does. Its window is
// made from a dialog template of the program's resources, named by the
// template's number as the program's dialogs are.
#include <wx/dialog.h>

#include <string>

#include "foundation/CXAllocator.h"

class CXAllocatorDialog : public wxDialog, public CXAllocator {
 public:
  // No template: the window is made later with wxDialog::Create.
  CXAllocatorDialog();
  // The template of that name; a name that is a number below 65536 is also
  // the dialog's help id.
  CXAllocatorDialog(const char* templateName, wxWindow* parent);
  // The template of that number, which is also the help id.
  CXAllocatorDialog(unsigned templateId, wxWindow* parent);
  ~CXAllocatorDialog() override;

  using CXAllocator::operator new;
  using CXAllocator::operator delete;
  using wxDialog::Create;

  // Makes the window from the template, loading the program's resource files
  // the first time one is asked for; false when there is no such template.
  bool CreateFromTemplate();

  const std::string& TemplateName() const { return templateName_; }
  unsigned HelpId() const { return helpId_; }

 protected:
  // The dialog's first showing: what every dialog does then (its validators
  // fill the controls).
  void OnInitDialog(wxInitDialogEvent& event);

 private:
  std::string templateName_;
  wxWindow* parent_ = nullptr;
  unsigned helpId_ = 0;

  wxDECLARE_EVENT_TABLE();
};
