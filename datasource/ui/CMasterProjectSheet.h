#pragma once
// The project wizard: six pages in one window, walked with Back, Next and
// Finish. Next passes over the steps that page 1 did not choose and stops on
// a page whose entries cannot be used, with a message. The caller applies
// the results to the open project after Finish; Cancel leaves the project as
// it was before the wizard ran.
#include <wx/dialog.h>

#include <array>
#include <string>

#include "datasource/RecipientTableSource.h"
#include "datasource/ui/DbDialogBase.h"
#include "foundation/LangWindow.h"
#include "project/ProjectWizardSteps.h"

class CProject;
class MasterProject_Tab1;
class MasterProject_Tab2;
class MasterProject_Tab3;
class MasterProject_Tab4;
class MasterProject_Tab5;
class MasterProject_Tab6;
class wxButton;
class wxSimplebook;

class CMasterProjectSheet : public wxDialog, public LangWindow, protected ControlTextTarget {
 public:
  CMasterProjectSheet(const std::wstring& caption, wxWindow* parent, int firstPage,
                      vellamora::DialogLanguages languages, CProject& project);

  // Runs the wizard modally: kWizardFinish after Finish, kWizardCancel after Cancel.
  int RunWizard();
  // Stores the shown page and checks it; false (with a message) keeps the wizard on it.
  bool ValidateStep();
  void OnWizardNext();
  void OnWizardBack();
  // Asks the page shown whether it may be left; it stores its contents.
  bool LeaveCurrentPage();
  void OnWizardFinish();

  int CurrentPage() const { return current_; }
  wxWindow* PageWindow(int index) const;
  MasterProject_Tab1& Tab1() const { return *tab1_; }
  MasterProject_Tab2& Tab2() const { return *tab2_; }
  MasterProject_Tab3& Tab3() const { return *tab3_; }
  MasterProject_Tab4& Tab4() const { return *tab4_; }
  MasterProject_Tab5& Tab5() const { return *tab5_; }
  MasterProject_Tab6& Tab6() const { return *tab6_; }

  vellamora::ProjectWizardResults results;

 private:
  void SetControlText(int controlId, const std::wstring& text) override;
  void OnShowWizard();
  void ShowPage(int index);
  // The buttons each page asks for: Next on page 1, Back and Next up to page 5, Back and Finish on page 6.
  void SetWizardButtons(int page);
  void ShowCaption(int page);
  void TakeResults(int page);
  bool CheckSourcePage(bool left);
  void Fail(int text, const std::wstring& detail = L"") const;

  vellamora::DialogLanguages languages_;
  CProject& project_;
  int firstPage_;
  int current_ = -1;
  MasterProject_Tab1* tab1_;
  MasterProject_Tab2* tab2_;
  MasterProject_Tab3* tab3_;
  MasterProject_Tab4* tab4_;
  MasterProject_Tab5* tab5_;
  MasterProject_Tab6* tab6_;
  std::array<wxWindow*, vellamora::kWizardPageCount> pages_{};
  wxSimplebook* book_ = nullptr;
  wxButton* back_ = nullptr;
  wxButton* next_ = nullptr;
  wxButton* finish_ = nullptr;
  bool made_ = false;
  vellamora::RecipientSourceSnapshot snapshot_;
};
