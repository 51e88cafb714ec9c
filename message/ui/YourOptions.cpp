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
#include "foundation/ui/PromptDlg.h"
#include "project/CProjectSettings.h"

using namespace vellamora;

namespace vellamora {
namespace {

std::atomic<ProjectSettingsSubDialogs*> g_subDialogs{nullptr};

}  // namespace

int ProjectSettingsSubDialogs::EditBuiltTable(wxWindow*, CProjectSettings&) { return wxID_CANCEL; }
int ProjectSettingsSubDialogs::EditCreatedFiles(wxWindow*, CProjectSettings&) { return wxID_CANCEL; }
int ProjectSettingsSubDialogs::EditDatabaseRecords(wxWindow*, CProjectSettings&) { return wxID_CANCEL; }

bool ProjectSettingsSubDialogs::EditMainScript(wxWindow* parent, std::wstring& script) {
  wxTextEntryDialog dialog(parent, wxString(), wxString(), ToWx(script),
                           wxOK | wxCANCEL | wxTE_MULTILINE | wxRESIZE_BORDER);
  dialog.SetSize(wxSize(640, 480));
  if (dialog.ShowModal() != wxID_OK) return false;
  script = dialog.GetValue().ToStdWstring();
  return true;
}

void InstallProjectSettingsSubDialogs(ProjectSettingsSubDialogs* dialogs) { g_subDialogs.store(dialogs); }

ProjectSettingsSubDialogs& GetProjectSettingsSubDialogs() {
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
  for (const EnableRule& rule : ProjectSettingsEnableRules(kSendingPage))
    if (rule.check == check) ApplyEnableRules(page, std::span<const EnableRule>(&rule, 1));
}

}  // namespace

void YourOptionsTab2::UpdateLoginControls() { ApplySendingRule(this, kPsUseLogin); }

void YourOptionsTab2::UpdateMultiSendControls() { ApplySendingRule(this, kPsMultiSend); }

YourOptions::YourOptions(wxWindow* parent) : parent_(parent) {}
YourOptions::~YourOptions() = default;

wxWindow* YourOptions::Page(int index) const {
  return sheet_ && index >= 0 && index < static_cast<int>(sheet_->GetPageCount())
             ? sheet_->GetPage(static_cast<std::size_t>(index))
             : nullptr;
}

wxListCtrl* YourOptions::VariableList() const {
  wxWindow* page = Page(kVariablesPage);
  return page ? wxDynamicCast(page->FindWindow(kPsVariableList), wxListCtrl) : nullptr;
}

bool YourOptions::Make() {
  if (made_) return true;
  if (!MakeDialogFromTemplate(this, parent_, "179")) return false;
  made_ = true;
  tab1_ = new YourOptionsTab1;
  tab2_ = new YourOptionsTab2;
  tab3_ = new YourOptionsTab3;
  tab4_ = new YourOptionsTab4;
  tab5_ = new YourOptionsTab5;
  wxPanel* const pages[] = {tab1_, tab2_, tab3_, tab4_, tab5_};
  sheet_ = MakeSheet(this, kPageTemplates, pages, kPsOk);
  for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page)
    if (page != kSendingPage) BindEnableRules(Page(page), ProjectSettingsEnableRules(page));
  tab2_->Bind(
      wxEVT_CHECKBOX,
      [this](wxCommandEvent& event) {
        tab2_->UpdateLoginControls();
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
  for (int button : {kPsTableSettings, kPsFilesSettings, kPsDbSettings})
    receiving->Bind(
        wxEVT_BUTTON, [this, button](wxCommandEvent&) { OnSubDialog(button); }, button);
  Page(3)->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowMainScript(); }, kPsShowScript);

  wxWindow* variables = Page(kVariablesPage);
  variables->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddVariable(); }, kPsAddVariable);
  variables->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteVariable(); }, kPsDeleteVariable);
  variables->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearVariables(); }, kPsClearVariables);
  variables->Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { OnValueChanged(); }, kPsValueBox);
  variables->Bind(wxEVT_LIST_ITEM_SELECTED, &YourOptions::OnListClick, this, kPsVariableList);
  if (wxListCtrl* list = VariableList()) {
    list->InsertColumn(0, wxString());
    list->InsertColumn(1, wxString());
  }
  namePrompt_ = std::make_unique<PromptDlg>(this);
  return true;
}

int YourOptions::DoModal() {
  changedRecord_ = appliedChange_ = false;
  if (!settings_ || !Make()) return wxID_CANCEL;
  rulesBefore_ = std::make_unique<FilterRuleRecords>(CopyFilterRuleRecords(*settings_));
  OnInitDialog();
  static constexpr int kButtons[] = {kPsOk, kPsCancel, kPsApply};
  FitSheetToPages(this, sheet_, kButtons);
  CentreOnParent();
  const int answer = ShowModal();
  if (answer != wxID_OK) {
    RestoreFilterRuleRecords(*settings_, std::move(*rulesBefore_));
    changedRecord_ = appliedChange_;
  }
  rulesBefore_.reset();
  return answer;
}

void YourOptions::OnInitDialog() {
  SetLanguageTexts();
  values_.Load(*settings_);
  for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page) {
    PutPageValues(Page(page), values_.pages[static_cast<std::size_t>(page)]);
    ApplyEnableRules(Page(page), ProjectSettingsEnableRules(page));
  }
  FillVariableList();
  sheet_->SetSelection(0);
}

void YourOptions::SetLanguageTexts() {
  const DialogLanguages languages = GetInterfaceLanguages();
  SetTitle(ToWx(LoadWindowTexts(L"currentproperties", languages.current, languages.fallback)));
  SetListEntries(Page(3), kPsSendCharset, CharsetEntries());
  SetListEntries(Page(3), kPsCheckCharset, CharsetEntries());
  SetListEntries(Page(3), kPsExchange, ExchangeEntries());
  for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page)
    ApplyPageTexts(sheet_, page, ProjectSettingsPageTexts(page), *this);
  ApplyControlTexts(this, ProjectSettingsDialogTexts(), *this);

  const std::pair<int, int> tips[] = {
      {kPsAddVariable, kPsAddTipText}, {kPsDeleteVariable, kPsDeleteTipText}, {kPsClearVariables, kPsClearTipText}};
  for (const auto& [button, text] : tips) AddToolTip(button, GetLangText(text));
  if (wxListCtrl* list = VariableList()) {
    const int width = list->GetSize().x;
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    column.SetText(ToWx(GetLangText(kPsNameColumnText)));
    column.SetWidth(width * 3 / 10);
    list->SetColumn(0, column);
    column.SetText(ToWx(GetLangText(kPsValueColumnText)));
    column.SetWidth(width * 2 / 3);
    list->SetColumn(1, column);
  }
}

void YourOptions::AddToolTip(int control, const std::wstring& text) {
  if (wxWindow* window = Page(kVariablesPage)->FindWindow(control)) window->SetToolTip(ToWx(text));
}

void YourOptions::FillVariableList() {
  wxListCtrl* list = VariableList();
  if (!list) return;
  list->DeleteAllItems();
  for (int row = 0; row < values_.variables.Count(); ++row) {
    list->InsertItem(row, ToWx(values_.variables.At(row).name));
    SetVariableRow(row);
  }
  // The first row is marked, and the box shows its value, but the box edits
  // no row until one is clicked.
  if (list->GetItemCount() > 0) list->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

void YourOptions::SetVariableRow(int row) {
  if (wxListCtrl* list = VariableList()) list->SetItem(row, 1, ToWx(values_.variables.Shown(row)));
}

void YourOptions::OnApply() {
  if (!settings_) return;
  for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page)
    TakePageValues(Page(page), values_.pages[static_cast<std::size_t>(page)]);
  vellamora::ProjectSettingsValues before, after;
  before.Load(*settings_);
  values_.Store(*settings_);
  after.Load(*settings_);
  if (!(after == before)) changedRecord_ = true;
  // What is applied stays, also after Cancel.
  appliedChange_ = changedRecord_;
  if (rulesBefore_) *rulesBefore_ = CopyFilterRuleRecords(*settings_);
  sheet_->SetSelection(kVariablesPage);
}

void YourOptions::OnBrowseFolder(int edit, int titleText) {
  wxWindow* page = Page(2);
  std::unique_ptr<wchar_t[]> folder(BrowseForFolderPath(page, GetLangText(titleText).c_str(), 0));
  if (!folder || !*folder.get()) return;
  if (auto* box = wxDynamicCast(page->FindWindow(edit), wxTextCtrl)) box->ChangeValue(folder.get());
}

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

void YourOptions::OnShowMainScript() {
  std::wstring script = values_.mainScript;
  if (GetProjectSettingsSubDialogs().EditMainScript(this, script)) values_.mainScript = script;
}

void YourOptions::OnAddVariable() {
  const std::wstring caption = GetLangText(kPsVariablePromptText);
  if (namePrompt_->DoPrompt(caption.c_str(), L"var1") != kPromptOk) return;
  const std::wstring name = namePrompt_->Result();
  switch (values_.variables.Add(name)) {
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
    const int row = values_.variables.Count() - 1;
    list->InsertItem(row, ToWx(name));
    SetVariableRow(row);
  }
}

int YourOptions::SelectionMark() const {
  wxListCtrl* list = VariableList();
  return list ? static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED)) : -1;
}

void YourOptions::OnDeleteVariable() {
  if (GetNotifier().ShowMessage(GetLangText(kPsDeleteQuestion), GetLangText(kPsDeleteCaption),
                                kBoxYesNo | kIconWarning) != kAnswerYes)
    return;
  const int mark = SelectionMark();
  if (values_.variables.Delete(mark))
    if (wxListCtrl* list = VariableList()) list->DeleteItem(mark);
}

void YourOptions::OnClearVariables() {
  if (GetNotifier().ShowMessage(GetLangText(kPsClearQuestion), GetLangText(kPsClearCaption),
                                kBoxYesNo | kIconWarning) != kAnswerYes)
    return;
  values_.variables.Clear();
  if (wxListCtrl* list = VariableList()) list->DeleteAllItems();
}

void YourOptions::OnValueChanged() {
  auto* box = wxDynamicCast(Page(kVariablesPage)->FindWindow(kPsValueBox), wxTextCtrl);
  if (!box || !values_.variables.EditValue(box->GetValue().ToStdWstring())) return;
  SetVariableRow(values_.variables.Current());
}

void YourOptions::OnListClick(wxListEvent& event) {
  const int row = SelectionMark() >= 0 ? SelectionMark() : static_cast<int>(event.GetIndex());
  const std::wstring value = values_.variables.Click(row);
  if (auto* box = wxDynamicCast(Page(kVariablesPage)->FindWindow(kPsValueBox), wxTextCtrl))
    box->ChangeValue(ToWx(value));
}
