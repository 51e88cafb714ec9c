/*
 * Runs a six-page wizard in a book without tabs, moved by the sheet's own buttons. Next has the
 * shown page checked and copied into results, picks the following page from those results and
 * shows it; Back lets the page store its entries but skips the checks. Finish adds the last page's
 * choice and ends the dialog. The pages may change the project while the wizard runs, so RunWizard
 * takes a snapshot of its recipient source first and puts it back on any end but Finish.
 */
#include "datasource/ui/CMasterProjectSheet.h"

#include <wx/button.h>
#include <wx/simplebook.h>

#include <filesystem>

#include "datasource/ui/MasterProjectPages.h"
#include "datasource/ui/MasterProject_Tab2.h"
#include "foundation/Files.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/ui/ModalWindows.h"
#include "project/CProject.h"

using namespace vellamora;

namespace {

// Texts of the section "masterproject".
enum SheetText : int {
  kNoStepText = 22,
  kErrorCaptionText = 23,
  kNoPathText = 24,
  kMissingFileText = 52,
  kNoDatabaseTableText = MasterProject_Tab2::kNoDatabaseTableText,
  kNoHtmlTableText = 54,
  kBackText = 55,
  kNextText = 56,
  kFinishText = 57,
};
constexpr int kCancelButtonText = 1;
constexpr int kGap = 8;

}  // namespace

// A first page outside the range falls back to page 0. The pages are constructed without a parent
// here and become windows in the body, through CreatePage.
CMasterProjectSheet::CMasterProjectSheet(const std::wstring& caption, wxWindow* parent, int firstPage,
                                         DialogLanguages languages, CProject& project)
    : wxDialog(OwnerOfNewWindow(parent), wxID_ANY, wxString(caption)),
      languages_(languages),
      project_(project),
      firstPage_(firstPage >= 0 && firstPage < kWizardPageCount ? firstPage : 0),
      tab1_(new MasterProject_Tab1(languages)),
      tab2_(new MasterProject_Tab2(languages, project)),
      tab3_(new MasterProject_Tab3(languages)),
      tab4_(new MasterProject_Tab4(languages)),
      tab5_(new MasterProject_Tab5(languages)),
      tab6_(new MasterProject_Tab6(languages)) {
  book_ = new wxSimplebook(this, wxID_ANY);
  // The chain stops at the first page that fails, so the pages after it have no parent either and
  // are deleted by the loop below. Those already made belong to the book and go with it.
  made_ = tab1_->CreatePage(book_, "216") && tab2_->CreatePage(book_) && tab3_->CreatePage(book_, "218") &&
          tab4_->CreatePage(book_) && tab5_->CreatePage(book_) && tab6_->CreatePage(book_, "221");
  // The position in this list is the page number: ShowPage and ShowCaption index it with the same
  // constants that their switch and comparisons use.
  pages_ = {tab1_, tab2_, tab3_, tab4_, tab5_, tab6_};
  // A page whose template was missing was never made a window: it goes here.
  for (wxWindow* page : pages_)
    if (!page->GetParent()) delete page;
  // The buttons do not exist from here on; RunWizard looks at made_ before anything could touch
  // them.
  if (!made_) return;
  wxSize area;
  for (wxWindow* page : pages_) {
    // The book gets the greatest width and the greatest height found among the pages, so the sheet
    // keeps one size while they change.
    area.IncTo(page->GetSize());
    book_->AddPage(page, wxEmptyString);
  }
  book_->SetSize(0, 0, area.x, area.y);
  back_ = new wxButton(this, kWizardBack, "<");
  next_ = new wxButton(this, kWizardNext, ">");
  finish_ = new wxButton(this, kWizardFinish, "Finish");
  auto* cancel = new wxButton(this, kWizardCancel, "Cancel");
  wxSize button = back_->GetBestSize();
  // IncTo keeps the larger value of each dimension, so the width is at least 90 and the -1 leaves
  // the height alone.
  button.IncTo(wxSize(90, -1));
  const int top = area.y + kGap;
  // The row is laid out from the right. With an area 500 wide and buttons of 90, Cancel stands at
  // 402, Next at 304 and Back at 214, directly against Next. Finish shares the place of Next, as
  // only one of the two is shown at a time.
  int x = area.x - kGap - button.x;
  cancel->SetSize(x, top, button.x, button.y);
  x -= kGap + button.x;
  next_->SetSize(x, top, button.x, button.y);
  finish_->SetSize(x, top, button.x, button.y);
  back_->SetSize(x - button.x, top, button.x, button.y);
  SetClientSize(area.x, top + button.y + kGap);
  SetEscapeId(kWizardCancel);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnWizardBack(); }, kWizardBack);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnWizardNext(); }, kWizardNext);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnWizardFinish(); }, kWizardFinish);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kWizardCancel); }, kWizardCancel);
  // The close box ends the dialog with the same code as the Cancel button, so RunWizard restores
  // the project in this case too.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(kWizardCancel); });
}

wxWindow* CMasterProjectSheet::PageWindow(int index) const {
  return index >= 0 && index < kWizardPageCount ? pages_[index] : nullptr;
}

void CMasterProjectSheet::SetControlText(int controlId, const std::wstring& text) {
  if (wxWindow* control = FindWindow(controlId)) control->SetLabel(wxString(text));
}

int CMasterProjectSheet::RunWizard() {
  if (!made_) return kWizardCancel;
  // Must come before the first page is activated, since from then on a page may change the
  // project's source.
  snapshot_ = SnapshotRecipientSource(project_);
  OnShowWizard();
  ShowPage(firstPage_);
  CentreOnParent();
  // Any code other than Finish is turned into Cancel, so callers have just two results to tell
  // apart.
  const int code = ShowModal() == kWizardFinish ? kWizardFinish : kWizardCancel;
  // What the pages changed in the project stays only with Finish.
  if (code != kWizardFinish) RestoreRecipientSource(project_, snapshot_);
  return code;
}

void CMasterProjectSheet::OnShowWizard() {
  const std::wstring captionTemplate = LoadWindowTexts(L"masterproject", languages_.current, languages_.fallback);
  tab1_->captionCopy = captionTemplate;
  tab2_->captionCopy = captionTemplate;
  // The casts give the four pages one common type, which the braced list needs. Each page gets the
  // unfilled template; ShowCaption puts the step number and title in when the page is shown.
  for (MasterProjectPage* page : {static_cast<MasterProjectPage*>(tab3_), static_cast<MasterProjectPage*>(tab4_),
                                  static_cast<MasterProjectPage*>(tab5_), static_cast<MasterProjectPage*>(tab6_)})
    page->captionCopy = captionTemplate;
  tab1_->SetControlTexts();
  SetControlLangText(*this, kWizardBack, kBackText, 0);
  SetControlLangText(*this, kWizardNext, kNextText, 0);
  SetControlLangText(*this, kWizardFinish, kFinishText, 0);
  SetControlLangText(*this, kWizardCancel, kCancelButtonText, 1);
}

void CMasterProjectSheet::ShowPage(int index) {
  current_ = index;
  switch (index) {
    // The page is activated before the book turns to it, so it is prepared by the time the user
    // sees it.
    case kWizardChoosePage: tab1_->OnSetActive(); break;
    case kWizardSourcePage: tab2_->OnSetActive(); break;
    case kWizardSubjectPage: tab3_->OnSetActive(); break;
    case kWizardMessagePage: tab4_->OnSetActive(); break;
    case kWizardFilesPage: tab5_->OnSetActive(); break;
    default: tab6_->OnSetActive(); break;
  }
  SetWizardButtons(index);
  // Unlike SetSelection, ChangeSelection sends no page-changing events.
  book_->ChangeSelection(static_cast<std::size_t>(index));
  // The keyboard goes to the page shown, not to a control of the page left.
  pages_[index]->SetFocus();
  ShowCaption(index);
}

void CMasterProjectSheet::SetWizardButtons(int page) {
  const bool last = page == kWizardLastPage;
  back_->Enable(page != kWizardChoosePage);
  next_->Show(!last);
  finish_->Show(last);
  (last ? finish_ : next_)->SetDefault();
}

void CMasterProjectSheet::ShowCaption(int page) {
  // The source page is read through its own type, the others through MasterProjectPage. Pages
  // count from 0 and steps from 1: page 2 is captioned as step 3 with text 2 of the section, so
  // the section's first texts must stay in page order.
  const std::wstring& captionTemplate =
      page == kWizardSourcePage ? tab2_->captionCopy : static_cast<MasterProjectPage*>(pages_[page])->captionCopy;
  SetTitle(wxString(WizardCaption(captionTemplate, page + 1, GetLangText(page))));
}

void CMasterProjectSheet::Fail(int text, const std::wstring& detail) const {
  std::wstring message = GetLangText(text);
  if (!detail.empty()) message += L"\n" + detail;
  GetNotifier().ShowMessage(message, GetLangText(kErrorCaptionText), kBoxOk | kIconError);
}

// The source page left by Next: a source that cannot give a table keeps the user on the page.
bool CMasterProjectSheet::CheckSourcePage(bool left) {
  // The argument was worked out by OnKillActive before this call, so the choice read here is the
  // one the page has just stored.
  const RecipientSourceChoice& choice = tab2_->Choice();
  if (!left) {
    Fail(kNoPathText);
    return false;
  }
  switch (CheckRecipientSource(choice)) {
    case RecipientSourceProblem::kNone: return true;
    case RecipientSourceProblem::kNoPath: Fail(kNoPathText); break;
    case RecipientSourceProblem::kMissingFile: Fail(kMissingFileText, choice.path); break;
    case RecipientSourceProblem::kNoDatabaseTable: Fail(kNoDatabaseTableText); break;
    case RecipientSourceProblem::kNoHtmlTable: Fail(kNoHtmlTableText); break;
  }
  return false;
}

// Each case first lets the page store its controls, then copies or checks the values. False means
// the user has been told why and the page stays. Some values may already be in results by then, to
// be overwritten at the next attempt.
bool CMasterProjectSheet::ValidateStep() {
  switch (current_) {
    case kWizardChoosePage:
      tab1_->OnKillActive();
      results.takeTable = tab1_->takeTable;
      results.takeSubject = tab1_->takeSubject;
      results.takeMessage = tab1_->takeMessage;
      results.takeFiles = tab1_->takeFiles;
      // At least one of the four steps has to be taken; with none ticked there would be nothing
      // for the wizard to do.
      if (!results.takeTable && !results.takeSubject && !results.takeMessage && !results.takeFiles) {
        Fail(kNoStepText);
        return false;
      }
      break;
    case kWizardSourcePage: {
      if (!CheckSourcePage(tab2_->OnKillActive())) return false;
      const RecipientSourceChoice& choice = tab2_->Choice();
      results.sourcePath = choice.path;
      results.tableName = choice.tableName;
      results.sourceKind = choice.sourceKind;
      results.databaseKind = choice.databaseKind;
      results.database = choice.database;
      results.separator = choice.separator;
      break;
    }
    case kWizardSubjectPage:
      tab3_->OnKillActive();
      results.subject = tab3_->subject;
      break;
    case kWizardMessagePage: {
      tab4_->OnKillActive();
      // A message file typed in by hand must be there to be taken at Finish.
      std::error_code error;
      // An empty name passes, as the file is optional. With the error argument, a path that cannot
      // be examined counts as missing instead of throwing.
      if (!tab4_->messageFile.empty() &&
          !std::filesystem::is_regular_file(OsPathFromWide(tab4_->messageFile.c_str()), error)) {
        Fail(kMissingFileText, tab4_->messageFile);
        return false;
      }
      break;
    }
    case kWizardFilesPage:
      // A file typed in and not yet added goes with the others, or keeps the user here.
      if (!tab5_->TakeTypedFile()) {
        Fail(kMissingFileText, tab5_->TypedPath());
        return false;
      }
      break;
    default: break;
  }
  return true;
}

// Takes what ValidateStep leaves out of results: the HTML table and line range, the message file
// and the file list. OnWizardNext calls it only for a step that is taken, so otherwise these keep
// their earlier values.
void CMasterProjectSheet::TakeResults(int page) {
  switch (page) {
    case kWizardSourcePage: {
      const RecipientSourceChoice& choice = tab2_->Choice();
      results.htmlTable = choice.htmlTable;
      results.firstLine = choice.firstLine;
      results.lastLine = choice.lastLine;
      break;
    }
    case kWizardMessagePage: results.messageFile = tab4_->messageFile; break;
    case kWizardFilesPage:
      // Runs after TakeTypedFile in ValidateStep, so a file that was typed but not added is
      // already dealt with when the list is copied.
      tab5_->OnKillActive();
      results.files = tab5_->files;
      break;
    default: break;
  }
}

void CMasterProjectSheet::OnWizardNext() {
  if (current_ == kWizardLastPage) return;
  const int page = current_;
  if (!ValidateStep()) return;
  // Has to follow ValidateStep: on the first page that call writes the ticked steps into results,
  // and they decide which page comes next.
  const int next = NextWizardPage(page, results);
  // StepTaken is asked with a number counted from 1, like the one in the caption, while
  // TakeResults expects the page counted from 0.
  if (results.StepTaken(page + 1)) TakeResults(page);
  ShowPage(next);
}

// Lets the page store its entries without the checks of ValidateStep and without touching results.
// A missing file therefore does not by itself stop the user from going back; Next checks it when
// the page is left forwards.
bool CMasterProjectSheet::LeaveCurrentPage() {
  switch (current_) {
    case kWizardChoosePage: return tab1_->OnKillActive();
    case kWizardSourcePage: return tab2_->OnKillActive();
    case kWizardSubjectPage: return tab3_->OnKillActive();
    case kWizardMessagePage: return tab4_->OnKillActive();
    case kWizardFilesPage: return tab5_->OnKillActive();
    default: return tab6_->OnKillActive();
  }
}

void CMasterProjectSheet::OnWizardBack() {
  if (current_ <= kWizardChoosePage) return;
  // The page being left keeps what the user entered, and may refuse: then the wizard stays.
  if (!LeaveCurrentPage()) return;
  // The page reached shows its own caption, whether its step is taken or not.
  ShowPage(current_ - 1);
}

void CMasterProjectSheet::OnWizardFinish() {
  if (current_ != kWizardLastPage) return;
  tab6_->OnKillActive();
  // Copied before the dialog ends, so that results is complete when RunWizard returns. The earlier
  // pages' values were put there by Next.
  results.openSettings = tab6_->openSettings;
  EndModal(kWizardFinish);
}
