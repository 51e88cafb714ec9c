/*
 * Runs the modal project settings dialog: it loads the open record into a working set of values,
 * spreads that set over five notebook pages, and stores it back on Apply or OK. The windows are
 * built on the first showing and reused; texts, values and enable states are refreshed each time.
 * Most edits stay in the controls, the script copy or the variable rows until they are stored, but
 * the Receiving page's sub-dialogs write straight into the record. A snapshot of the filter rules
 * therefore lets Cancel take such edits back, and two flags track whether the record ended up
 * changed.
 */
#include "message/ui/YourOptions.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/valtext.h>

#include <atomic>

#include "foundation/FileDialogs.h"
#include "foundation/InterfaceLanguages.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/ui/DialogPages.h"
#include "foundation/ui/ModalWindows.h"
#include "foundation/ui/PromptDlg.h"
#include "project/CProjectSettings.h"

using namespace vellamora;

namespace vellamora {
namespace {

// Holds a borrowed pointer. The atomic covers the exchange of the pointer, not the life of the
// object, so whoever installs one must keep it alive while callers may still use it.
std::atomic<ProjectSettingsSubDialogs*> g_subDialogs{nullptr};

}  // namespace

// For the table and files buttons the wxID_CANCEL answer matters: OnSubDialog then leaves
// changedRecord_ as it was.
int ProjectSettingsSubDialogs::EditBuiltTable(wxWindow*, CProjectSettings&) { return wxID_CANCEL; }
int ProjectSettingsSubDialogs::EditCreatedFiles(wxWindow*, CProjectSettings&) { return wxID_CANCEL; }
int ProjectSettingsSubDialogs::EditDatabaseRecords(wxWindow*, CProjectSettings&) { return wxID_CANCEL; }

bool ProjectSettingsSubDialogs::EditMainScript(wxWindow* parent, std::wstring& script) {
  // The multi-line style keeps the script's line breaks, which a one-line text box could not hold.
  wxTextEntryDialog dialog(OwnerOfNewWindow(parent), wxString(), wxString(), ToWx(script),
                           wxOK | wxCANCEL | wxTE_MULTILINE | wxRESIZE_BORDER);
  dialog.SetSize(wxSize(640, 480));
  if (dialog.ShowModal() != wxID_OK) return false;
  // The caller's string is written after OK alone, so a cancelled edit leaves it as it came in.
  script = dialog.GetValue().ToStdWstring();
  return true;
}

void InstallProjectSettingsSubDialogs(ProjectSettingsSubDialogs* dialogs) { g_subDialogs.store(dialogs); }

ProjectSettingsSubDialogs& GetProjectSettingsSubDialogs() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid when nothing is installed.
  static ProjectSettingsSubDialogs standIns;
  ProjectSettingsSubDialogs* installed = g_subDialogs.load();
  return installed ? *installed : standIns;
}

}  // namespace vellamora

namespace {

constexpr const char* kPageTemplates[] = {"180", "181", "182", "183", "184"};
constexpr int kSendingPage = 1;
constexpr int kVariablesPage = 4;

// The enable rule of the sending page for the check box.
void ApplySendingRule(wxWindow* page, int check) {
  // Passes the single matching rule on as a span of length one, so toggling one check box does not
  // touch the controls governed by the other.
  for (const EnableRule& rule : ProjectSettingsEnableRules(kSendingPage))
    if (rule.check == check) ApplyEnableRules(page, std::span<const EnableRule>(&rule, 1));
}

}  // namespace

void YourOptionsTab2::UpdateLoginControls() { ApplySendingRule(this, kPsUseLogin); }

void YourOptionsTab2::UpdateMultiSendControls() { ApplySendingRule(this, kPsMultiSend); }

YourOptions::YourOptions(wxWindow* parent) : parent_(parent) {}
YourOptions::~YourOptions() = default;

// Answers null before the sheet exists and for an index outside it: with five pages, 0 to 4 give a
// page, while -1 and 5 give null.
wxWindow* YourOptions::Page(int index) const {
  return sheet_ && index >= 0 && index < static_cast<int>(sheet_->GetPageCount())
             ? sheet_->GetPage(static_cast<std::size_t>(index))
             : nullptr;
}

wxListCtrl* YourOptions::VariableList() const { return tab5_ ? tab5_->VariableList() : nullptr; }

// Builds the windows and binds the handlers once. Later calls return at the first line; running
// the body again would bind each handler a second time.
bool YourOptions::Make() {
  if (made_) return true;
  if (!MakeDialogFromTemplate(this, parent_, "179")) return false;
  made_ = true;
  tab1_ = new YourOptionsTab1;
  tab2_ = new YourOptionsTab2;
  tab3_ = new YourOptionsTab3;
  tab4_ = new YourOptionsTab4;
  tab5_ = new YourOptionsTab5;
  // The position here ties a page to its template and to the index used with Page(): tab3_ is
  // index 2 and takes template "182".
  wxPanel* const pages[] = {tab1_, tab2_, tab3_, tab4_, tab5_};
  sheet_ = MakeSheet(this, kPageTemplates, pages, kPsOk);
  // The sending page is left out because its two check boxes get handlers of their own below.
  for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page)
    if (page != kSendingPage) BindEnableRules(Page(page), ProjectSettingsEnableRules(page));
  tab2_->Bind(
      wxEVT_CHECKBOX,
      [this](wxCommandEvent& event) {
        tab2_->UpdateLoginControls();
        // Skip lets the event travel on, so other handlers for the same check box still run.
        event.Skip();
      },
      kPsUseLogin);
  tab2_->Bind(
      wxEVT_CHECKBOX,
      [this](wxCommandEvent& event) {
        tab2_->UpdateMultiSendControls();
        event.Skip();
      },
      kPsMultiSend);
  SetAffirmativeId(kPsOk);
  PressAffirmativeOnEnter(this);
  SetEscapeId(kPsCancel);
  // This handler takes the place of wxDialog's own handling of the button, so it must both store
  // the pages and end the modal loop, in that order.
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        OnApply();
        EndModal(wxID_OK);
      },
      kPsOk);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, kPsCancel);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); }, kPsApply);

  // The port boxes take digits only, at most as many as a port has.
  for (int id : {kPsPop3Port, kPsSmtpPort})
    if (auto* edit = wxDynamicCast(Page(0)->FindWindow(id), wxTextCtrl)) {
      edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
      edit->SetMaxLength(5);
    }

  wxWindow* receiving = Page(2);
  receiving->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFolder(kPsReceiveFolder, kPsReceiveFolderTitle); },
      kPsBrowseReceive);
  receiving->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFolder(kPsFilteredFolder, kPsFilteredFolderTitle); },
      kPsBrowseFiltered);
  // The id is captured by value, since the handlers run long after the loop variable is gone.
  for (int button : {kPsTableSettings, kPsFilesSettings, kPsDbSettings})
    receiving->Bind(
        wxEVT_BUTTON, [this, button](wxCommandEvent&) { OnSubDialog(button); }, button);
  tab4_->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { tab4_->OnShowMainScript(); }, kPsShowScript);

  // The page keeps a pointer into values_, so variable edits land there at once but reach the
  // record only when OnApply stores. The rows object must stay in place as long as the page does.
  tab5_->SetRows(&values_.variables);
  tab5_->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { tab5_->OnAddVariable(); }, kPsAddVariable);
  tab5_->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { tab5_->OnDeleteVariable(); }, kPsDeleteVariable);
  tab5_->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { tab5_->OnClearVariables(); }, kPsClearVariables);
  tab5_->Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { tab5_->OnValueChanged(); }, kPsValueBox);
  tab5_->Bind(wxEVT_LIST_ITEM_SELECTED, &YourOptionsTab5::OnListClick, tab5_, kPsVariableList);
  // The columns are inserted once with empty titles; SetLanguageTexts gives them text and width at
  // each showing.
  if (wxListCtrl* list = VariableList()) {
    list->InsertColumn(0, wxString());
    list->InsertColumn(1, wxString());
  }
  return true;
}

int YourOptions::DoModal() {
  // Cleared before the early return, so a showing that fails to start does not report the change
  // of an earlier one.
  changedRecord_ = appliedChange_ = false;
  if (!settings_ || !Make()) return wxID_CANCEL;
  // Taken before the dialog opens, because the sub-dialogs may alter the record at any moment
  // after that.
  rulesBefore_ = std::make_unique<FilterRuleRecords>(CopyFilterRuleRecords(*settings_));
  OnInitDialog();
  static constexpr int kButtons[] = {kPsOk, kPsCancel, kPsApply};
  FitSheetToPages(this, sheet_, kButtons);
  CentreOnParent();
  const int answer = ShowModal();
  if (answer != wxID_OK) {
    RestoreFilterRuleRecords(*settings_, std::move(*rulesBefore_));
    // Falls back to what Apply had stored. A table edit confirmed without Apply sets
    // changedRecord_, but after Cancel the flag is false again.
    changedRecord_ = appliedChange_;
  }
  // Without a snapshot, a later OnApply outside a showing skips refreshing it.
  rulesBefore_.reset();
  return answer;
}

void YourOptions::OnInitDialog() {
  // Texts come first because this step also fills the choice lists; filling them after the values
  // were put in would lose the chosen entries.
  SetLanguageTexts();
  values_.Load(*settings_);
  for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page) {
    PutPageValues(Page(page), values_.pages[static_cast<std::size_t>(page)]);
    // Runs after the page has its values, since the rules read the check boxes' state.
    ApplyEnableRules(Page(page), ProjectSettingsEnableRules(page));
  }
  tab4_->mainScript = values_.mainScript;
  tab5_->FillVariableList();
  sheet_->SetSelection(0);
}

void YourOptions::SetLanguageTexts() {
  const DialogLanguages languages = GetInterfaceLanguages();
  SetTitle(ToWx(LoadWindowTexts(L"currentproperties", languages.current, languages.fallback)));
  tab4_->OnInitDialog();
  SetListEntries(tab4_, kPsExchange, ExchangeEntries());
  for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page)
    ApplyPageTexts(sheet_, page, ProjectSettingsPageTexts(page), *this);
  ApplyControlTexts(this, ProjectSettingsDialogTexts(), *this);

  tab5_->OnInitDialog();
  if (wxListCtrl* list = VariableList()) {
    const int width = list->GetSize().x;
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    column.SetText(ToWx(GetLangText(kPsNameColumnText)));
    // In a list 400 pixels wide the name column gets 120 and the value column 266, which leaves 14
    // spare.
    column.SetWidth(width * 3 / 10);
    list->SetColumn(0, column);
    column.SetText(ToWx(GetLangText(kPsValueColumnText)));
    column.SetWidth(width * 2 / 3);
    list->SetColumn(1, column);
  }
}

// Gathers the controls and the script copy into values_, then stores the whole set. The variable
// rows need no gathering, as their page edits them in values_ directly.
void YourOptions::OnApply() {
  if (!settings_) return;
  for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page)
    TakePageValues(Page(page), values_.pages[static_cast<std::size_t>(page)]);
  values_.mainScript = tab4_->mainScript;
  // The record is loaded before and after the store and the two are compared, so a store that
  // reads back the same does not count as a change. The flag is only raised here, which keeps a
  // change noted earlier by a sub-dialog.
  vellamora::ProjectSettingsValues before, after;
  before.Load(*settings_);
  values_.Store(*settings_);
  after.Load(*settings_);
  if (!(after == before)) changedRecord_ = true;
  // What is applied stays, also after Cancel.
  appliedChange_ = changedRecord_;
  // Moves the point Cancel returns to: sub-dialog edits made before this Apply are kept, later
  // ones can still be undone.
  if (rulesBefore_) *rulesBefore_ = CopyFilterRuleRecords(*settings_);
  sheet_->SetSelection(kVariablesPage);
}

void YourOptions::OnBrowseFolder(int edit, int titleText) {
  wxWindow* page = Page(2);
  const std::wstring folder = AskForFolder(page, GetLangText(titleText), 0);
  // A cancelled choice changes nothing.
  if (folder.empty()) return;
  // Only the text box changes here; the record gets the folder when the page is next stored.
  if (auto* box = wxDynamicCast(page->FindWindow(edit), wxTextCtrl)) box->ChangeValue(ToWx(folder));
}

// The sub-dialogs receive the record itself, not values_, so their edits take effect without
// Apply.
void YourOptions::OnSubDialog(int button) {
  if (!settings_) return;
  auto& dialogs = GetProjectSettingsSubDialogs();
  switch (button) {
    case kPsTableSettings:
      if (dialogs.EditBuiltTable(this, *settings_) == wxID_OK) changedRecord_ = true;
      break;
    case kPsFilesSettings:
      if (dialogs.EditCreatedFiles(this, *settings_) == wxID_OK) changedRecord_ = true;
      break;
    case kPsDbSettings:
      // The database dialog's connection buttons store what they chose however it ends.
      dialogs.EditDatabaseRecords(this, *settings_);
      changedRecord_ = true;
      break;
  }
}

void YourOptionsTab4::OnInitDialog() {
  SetListEntries(this, kPsSendCharset, CharsetEntries());
  SetListEntries(this, kPsCheckCharset, CharsetEntries());
}

void YourOptionsTab4::OnShowMainScript() {
  // The editor works on a local copy; the page's script changes on confirmation, and OnApply later
  // carries it to the record.
  std::wstring script = mainScript;
  if (GetProjectSettingsSubDialogs().EditMainScript(this, script)) mainScript = script;
}

// Constructor and destructor are defined here because the header only forward-declares PromptDlg,
// and unique_ptr needs the complete type to delete it.
YourOptionsTab5::YourOptionsTab5() = default;
YourOptionsTab5::~YourOptionsTab5() = default;

void YourOptionsTab5::OnInitDialog() {
  const DialogLanguages languages = GetInterfaceLanguages();
  // The page is a LangWindow separate from the dialog, so it loads the texts for its own
  // GetLangText calls, and must do so before the tips are read.
  LoadWindowTexts(L"currentproperties", languages.current, languages.fallback);
  const std::pair<int, int> tips[] = {
      {kPsAddVariable, kPsAddTipText}, {kPsDeleteVariable, kPsDeleteTipText}, {kPsClearVariables, kPsClearTipText}};
  for (const auto& [button, text] : tips) AddToolTip(button, GetLangText(text));
}

wxListCtrl* YourOptionsTab5::VariableList() const { return wxDynamicCast(FindWindow(kPsVariableList), wxListCtrl); }

void YourOptionsTab5::AddToolTip(int control, const std::wstring& text) {
  if (wxWindow* window = FindWindow(control)) window->SetToolTip(ToWx(text));
}

void YourOptionsTab5::FillVariableList() {
  wxListCtrl* list = VariableList();
  if (!list || !rows_) return;
  list->DeleteAllItems();
  // List rows and rows_ share the same indexes, which the add, delete and click handlers rely on.
  // InsertItem has to come before SetVariableRow, which fills the second column of an existing
  // item.
  for (int row = 0; row < rows_->Count(); ++row) {
    list->InsertItem(row, ToWx(rows_->At(row).name));
    SetVariableRow(row);
  }
  // The first row is marked, and the box shows its value, but the box edits
  // no row until one is clicked.
  if (list->GetItemCount() > 0) list->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

void YourOptionsTab5::SetVariableRow(int row) {
  if (wxListCtrl* list = VariableList(); list && rows_) list->SetItem(row, 1, ToWx(rows_->Shown(row)));
}

void YourOptionsTab5::OnAddVariable() {
  if (!rows_) return;
  // The prompt is made on first use and kept for later additions.
  if (!namePrompt_) namePrompt_ = std::make_unique<PromptDlg>(this);
  const std::wstring caption = GetLangText(kPsVariablePromptText);
  if (namePrompt_->DoPrompt(caption.c_str(), L"var1") != kPromptOk) return;
  const std::wstring name = namePrompt_->Result();
  switch (rows_->Add(name)) {
    case VariableRows::AddResult::Empty: return;
    case VariableRows::AddResult::Invalid:
      GetNotifier().ShowMessage(GetLangText(kPsInvalidNameText), GetLangText(kPsInvalidNameCaption), kIconWarning);
      return;
    case VariableRows::AddResult::Duplicate:
      GetNotifier().ShowMessage(GetLangText(kPsDuplicateNameText), GetLangText(kPsInvalidNameCaption), kIconWarning);
      return;
    case VariableRows::AddResult::Added: break;
  }
  if (wxListCtrl* list = VariableList()) {
    // A new row goes to the end: with three rows already there, Count() is now 4 and the list item
    // is inserted at 3.
    const int row = rows_->Count() - 1;
    list->InsertItem(row, ToWx(name));
    SetVariableRow(row);
  }
}

int YourOptionsTab5::SelectionMark() const {
  wxListCtrl* list = VariableList();
  // Looks for the focused row, not the selected one. Starting from -1 includes row 0 in the
  // search, and -1 comes back when no row has the focus.
  return list ? static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED)) : -1;
}

void YourOptionsTab5::OnDeleteVariable() {
  if (GetNotifier().ShowMessage(GetLangText(kPsDeleteQuestion), GetLangText(kPsDeleteCaption),
                                kBoxYesNo | kIconWarning) != kAnswerYes)
    return;
  const int mark = SelectionMark();
  // The list item goes only if the rows accepted the deletion, which keeps both sides at the same
  // indexes.
  if (rows_ && rows_->Delete(mark))
    if (wxListCtrl* list = VariableList()) list->DeleteItem(mark);
}

void YourOptionsTab5::OnClearVariables() {
  if (GetNotifier().ShowMessage(GetLangText(kPsClearQuestion), GetLangText(kPsClearCaption),
                                kBoxYesNo | kIconWarning) != kAnswerYes)
    return;
  if (rows_) rows_->Clear();
  if (wxListCtrl* list = VariableList()) list->DeleteAllItems();
}

void YourOptionsTab5::OnValueChanged() {
  auto* box = wxDynamicCast(FindWindow(kPsValueBox), wxTextCtrl);
  // When EditValue reports false, no cell is redrawn.
  if (!box || !rows_ || !rows_->EditValue(box->GetValue().ToStdWstring())) return;
  SetVariableRow(rows_->Current());
}

void YourOptionsTab5::OnListClick(wxListEvent& event) {
  if (!rows_) return;
  // The focused row is preferred; the event's own index serves when no row has the focus.
  const int row = SelectionMark() >= 0 ? SelectionMark() : static_cast<int>(event.GetIndex());
  const std::wstring value = rows_->Click(row);
  // ChangeValue sends no text event, so showing the clicked row's value does not run
  // OnValueChanged and write it back.
  if (auto* box = wxDynamicCast(FindWindow(kPsValueBox), wxTextCtrl)) box->ChangeValue(ToWx(value));
}
