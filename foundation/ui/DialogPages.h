#pragma once
// What the settings dialogs share: their templates (resources/
// settings_dialogs.xrc), a tabbed sheet of pages made from templates, and the
// copying of page values, language texts and enabling rules onto the
// controls of a page, each control found by its id within its page.
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include <span>
#include <string>
#include <vector>

#include "foundation/DialogPageValues.h"
#include "foundation/LangWindow.h"
#include "foundation/ui/WxText.h"

namespace vellamora {

// Loads the templates once; false when the file cannot be read.
bool LoadSettingsTemplates();

// The dialog from its template; false when the template is missing.
bool MakeDialogFromTemplate(wxDialog* dialog, wxWindow* parent, const char* name);

// A sheet at the dialog's top-left corner, as wide as the dialog and reaching
// down to the buttons, holding one page per template, in order.
wxNotebook* MakeSheet(wxDialog* dialog, std::span<const char* const> pageTemplates, int buttonId);
// The same with the dialog's own page objects, not yet made, one per template.
wxNotebook* MakeSheet(wxDialog* dialog, std::span<const char* const> pageTemplates, std::span<wxPanel* const> pages,
                      int buttonId);

// Sizes the dialog to its content rather than to its template: the sheet as
// large as its largest page's controls, as the interface language's texts
// make them, and the buttons in a row below it at the right, in the order
// given. Called again once the texts have changed.
void FitSheetToPages(wxDialog* dialog, wxNotebook* sheet, std::span<const int> buttonIds);

// Enter presses the dialog's affirmative button wherever the keyboard is in
// it, as a dialog's default button is pressed: only a button, which Enter
// presses itself, and a text of several lines, which takes it as a line
// break, keep the key.
void PressAffirmativeOnEnter(wxDialog* dialog);

// Sets a control's text (its label, or the value of a text box).
class WindowTextTarget : public ControlTextTarget {
 public:
  explicit WindowTextTarget(wxWindow* window) : window_(window) {}
  void SetControlText(int controlId, const std::wstring& text) override;

 private:
  wxWindow* window_;
};

// The page's control texts and the entries of its lists, and its tab's caption.
void ApplyPageTexts(wxNotebook* sheet, int page, const PageTexts& texts, const LangWindow& language);
void ApplyControlTexts(wxWindow* window, std::span<const ControlText> texts, const LangWindow& language);
// Fills a drop-down list with the texts, keeping no selection.
void SetListEntries(wxWindow* window, int control, const std::vector<std::wstring>& entries);

void PutPageValues(wxWindow* page, const PageValues& values);
// Reads every control the values name back into them.
void TakePageValues(wxWindow* page, PageValues& values);

// Enables each rule's controls as its check box stands, now and on every click.
void ApplyEnableRules(wxWindow* page, std::span<const EnableRule> rules);
void BindEnableRules(wxWindow* page, std::span<const EnableRule> rules);

}  // namespace vellamora
