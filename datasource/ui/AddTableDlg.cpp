/*
 * Presents a MasterProject_Tab2 page in a notebook as a dialog for choosing the project's
 * recipient source. DoModal takes a snapshot of the project's source, runs the page and restores
 * the snapshot unless the result is wxID_OK. OnOk first asks the page whether it may be left and
 * tries out a database source, and only then writes the choice to the project and to the fields
 * the caller reads.
 */
#include "datasource/ui/AddTableDlg.h"

#include <wx/notebook.h>
#include <wx/utils.h>

#include <optional>

#include "datasource/RecipientTableSource.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "project/CProject.h"

using namespace vellamora;

namespace {

// The dialog's caption among the texts of the section "masterproject".
constexpr int kCaptionText = 1;

}  // namespace

AddTableDlg::AddTableDlg(wxWindow* parent, DialogLanguages languages, CProject& project)
    : DbDialogBase(parent, "225", L"masterproject", languages),
      project_(project),
      unplacedPage_(std::make_unique<MasterProject_Tab2>(languages, project)),
      page_(unplacedPage_.get()) {}

int AddTableDlg::DoModal() {
  if (!PrepareWindow()) return wxID_CANCEL;
  if (!sheet_) {
    sheet_ = new wxNotebook(this, wxID_ANY, wxPoint(0, 0));
    if (!page_->CreatePage(sheet_)) return wxID_CANCEL;
    // The notebook owns the page from here on, so the unique_ptr gives it up to avoid a second
    // delete; page_ still points to it.
    sheet_->AddPage(unplacedPage_.release(), wxString(GetLangText(27).substr(0, 100)));
    sheet_->SetSize(sheet_->CalcSizeFromPage(page_->GetSize()));
    sheet_->Move(0, 0);
    Bind(wxEVT_BUTTON, &AddTableDlg::OnOk, this, wxID_OK);
  }
  // Taken before the page is activated; OnOk also compares the project with it to see whether the
  // source changed.
  before_ = SnapshotRecipientSource(project_);
  OnInitDialog();
  const int result = RunModal();
  if (result != wxID_OK) RestoreRecipientSource(project_, before_);
  return result;
}

void AddTableDlg::OnInitDialog() {
  SetTitle(wxString(GetLangText(kCaptionText)));
  SetButtonTexts();
  page_->OnSetActive();
}

bool AddTableDlg::DatabaseSourceUsable(const RecipientSourceChoice& choice) {
  const std::wstring caption = GetLangText(kCaptionText);
  // Refused in the wizard's words before the driver is asked anything.
  if (CheckRecipientSource(choice) == RecipientSourceProblem::kNoDatabaseTable) {
    GetNotifier().ShowMessage(GetLangText(MasterProject_Tab2::kNoDatabaseTableText), caption, kBoxOk | kIconError);
    return false;
  }
  // No value means the source opened. An empty text is still a failure: OK is refused, but without
  // a message.
  std::optional<std::wstring> failure;
  {
    // The inner block ends the busy cursor before a message box can appear.
    wxBusyCursor busy;
    failure = RecipientDatabaseOpenFailure(project_, choice);
  }
  if (!failure) return true;
  if (!failure->empty()) GetNotifier().ShowMessage(*failure, caption, kBoxOk | kIconError);
  return false;
}

void AddTableDlg::OnOk(wxCommandEvent&) {
  if (!page_->OnKillActive()) return;
  const RecipientSourceChoice& choice = page_->Choice();
  if (choice.sourceKind == kSourceDatabaseTable && !DatabaseSourceUsable(choice)) return;
  TakeRecipientSourceChoice(project_, choice);
  // Even when the table cannot be brought in afterwards, the changed source is the project's to save.
  if (RecipientSourceChanged(project_, before_)) project_.Saved = 0;
  tableName = choice.tableName;
  htmlTable = choice.htmlTable;
  firstLine = choice.firstLine;
  lastLine = choice.lastLine;
  EndModal(wxID_OK);
}
