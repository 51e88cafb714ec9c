#pragma once
// A page of a window (the main window's tabs, a dialog's switched pages),
// made from its panel template as a hidden child of the owner. The pages'
// own controls are added by their windows.
#include <wx/panel.h>

class MainTabPage : public wxPanel {
 public:
  explicit MainTabPage(int templateId) : templateId_(templateId) {}
  // Makes the window from the template, then the page's own controls; false
  // when the template is missing.
  virtual bool CreateFromTemplate(wxWindow* owner);
  // Places the page's controls for a new page size, in pixels.
  virtual void LayoutControls(int width, int height);
  int TemplateId() const { return templateId_; }

 private:
  int templateId_;
};
