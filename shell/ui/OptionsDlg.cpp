/*
 * Runs the options dialog: a sheet of four pages whose values pass from record_ through values_
 * into the controls and back. Make builds the controls once and binds their events; DoModal then
 * reloads the texts and values on each opening and shows the dialog. Edits stay in the controls,
 * or in values_ for the print font, until OK or Apply collects them, stores them in record_, saves
 * it and calls onApplied. The browse and play buttons share small methods that receive the ids of
 * the controls they serve.
 */
#include "shell/ui/OptionsDlg.h"

#include <wx/fontdlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <thread>

#include "editors/PrintFont.h"
#include "editors/ui/CPrinter.h"
#include "foundation/FileDialogs.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/SoundPlayer.h"
#include "shell/ApplicationState.h"
#include "shell/ui/CCorvantApp.h"
#include "foundation/ui/DialogPages.h"

using namespace vellamora;

namespace {

// The order sets the page index that Page() takes and matches the OptionsTab array in Make: "178"
// is page 1 with the sounds, "260" page 2 with the font and two folders, "275" page 3 with the
// logs.
constexpr const char* kPageTemplates[] = {"177", "178", "260", "275"};

std::wstring EditText(wxWindow* page, int id) {
  auto* edit = wxDynamicCast(page->FindWindow(id), wxTextCtrl);
  return edit ? edit->GetValue().ToStdWstring() : std::wstring();
}

void SetEditText(wxWindow* page, int id, const std::wstring& text) {
  if (auto* edit = wxDynamicCast(page->FindWindow(id), wxTextCtrl)) edit->ChangeValue(ToWx(text));
}

// The font a chosen wx font stands for in the options: the height in points, as printing reads it.
LogFontRecord RecordOfFont(const wxFont& font) {
  LogFontRecord record;
  // A 12-point font is stored as -12.
  record.height = -font.GetPointSize();
  // Any weight other than exact bold, light or semibold included, becomes 400.
  record.weight = font.GetWeight() == wxFONTWEIGHT_BOLD ? 700 : 400;
  record.italic = font.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
  record.underline = font.GetUnderlined() ? 1 : 0;
  record.strikeOut = font.GetStrikethrough() ? 1 : 0;
  const std::wstring face = font.GetFaceName().ToStdWstring();
  // The loop stops one short of the array's size: with n elements at most n - 1 characters are
  // copied, and the last element keeps its initial value. A longer face name is cut.
  for (std::size_t i = 0; i < face.size() && i + 1 < record.faceName.size(); ++i)
    record.faceName[i] = static_cast<char16_t>(face[i]);
  return record;
}

}  // namespace

OptionsDlg::OptionsDlg(wxWindow* parent) : parent_(parent) {}

wxWindow* OptionsDlg::Page(int index) const {
  return sheet_ && index >= 0 && index < static_cast<int>(sheet_->GetPageCount())
             ? sheet_->GetPage(static_cast<std::size_t>(index))
             : nullptr;
}

bool OptionsDlg::Make() {
  // A later opening keeps the controls already made. A failed template leaves made_ false, so the
  // next opening tries again.
  if (made_) return true;
  if (!MakeDialogFromTemplate(this, parent_, "176")) return false;
  made_ = true;
  wxPanel* const pages[] = {new OptionsTab1, new OptionsTab2, new OptionsTab3, new OptionsTab4};
  sheet_ = MakeSheet(this, kPageTemplates, pages, kOptionsOk);
  for (int page = 0; page < OptionsDialogValues::kPageCount; ++page)
    BindEnableRules(Page(page), OptionsEnableRules(page));
  SetAffirmativeId(kOptionsOk);
  PressAffirmativeOnEnter(this);
  SetEscapeId(kOptionsCancel);
  Bind(wxEVT_BUTTON, &OptionsDlg::OnOk, this, kOptionsOk);
  Bind(wxEVT_BUTTON, &OptionsDlg::OnApply, this, kOptionsApply);
  Bind(wxEVT_BUTTON, &OptionsDlg::OnCancel, this, kOptionsCancel);
  wxWindow* notices = Page(1);
  notices->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseSound(kOptBeforeSound, kOptBeforeSoundTitle); },
      kOptBrowseBefore);
  notices->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseSound(kOptAfterSound, kOptAfterSoundTitle); }, kOptBrowseAfter);
  notices->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlaySound(kOptBeforeSound); }, kOptPlayBefore);
  notices->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlaySound(kOptAfterSound); }, kOptPlayAfter);
  wxWindow* service = Page(2);
  service->Bind(wxEVT_BUTTON, &OptionsDlg::OnChooseFont, this, kOptChooseFont);
  service->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFolder(2, kOptErrorFolder, kOptErrorFolderTitle); },
      kOptBrowseErrorFolder);
  service->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFolder(2, kOptBackupFolder, kOptBackupFolderTitle); },
      kOptBrowseBackup);
  wxWindow* logs = Page(3);
  logs->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFolder(3, kOptLogsFolder, kOptLogsFolderTitle); },
      kOptBrowseLogs);
  logs->Bind(wxEVT_BUTTON, &OptionsDlg::OnDeleteLogs, this, kOptDeleteLogs);
  for (int id : {kOptMaxMegs, kOptMaxFiles})
    if (auto* edit = wxDynamicCast(logs->FindWindow(id), wxTextCtrl)) edit->SetMaxLength(10);
  return true;
}

int OptionsDlg::DoModal() {
  if (!Make()) return wxID_CANCEL;
  OnInitDialog();
  static constexpr int kButtons[] = {kOptionsOk, kOptionsCancel, kOptionsApply};
  FitSheetToPages(this, sheet_, kButtons);
  CentreOnParent();
  return ShowModal();
}

void OptionsDlg::OnInitDialog() {
  const auto& app = GetApplicationState();
  const std::wstring caption = LoadWindowTexts(L"options", app.currentLanguage, app.defaultLanguage);
  SetTitle(ToWx(caption));
  ApplyControlTexts(this, OptionsDialogTexts(), *this);
  for (int page = 0; page < OptionsDialogValues::kPageCount; ++page)
    ApplyPageTexts(sheet_, page, OptionsPageTexts(page), *this);

  // Each opening starts from record_ again, so edits left behind by an earlier Cancel, a chosen
  // print font among them, are gone.
  values_.Load(record_);
  for (int page = 0; page < OptionsDialogValues::kPageCount; ++page) {
    PutPageValues(Page(page), values_.pages[static_cast<std::size_t>(page)]);
    // Follows the values, because the rules must judge what was just loaded.
    ApplyEnableRules(Page(page), OptionsEnableRules(page));
  }
  ShowPrintFont();
  sheet_->SetSelection(0);
}

void OptionsDlg::ShowPrintFont() {
  auto* label = wxDynamicCast(Page(2)->FindWindow(kOptFontLabel), wxStaticText);
  if (!label) return;
  const wxFont font = MakePrintFont(PrintFontOf(values_.printFont));
  label->SetFont(font);
  // The face the toolkit takes for a font that names none.
  label->SetLabel(ToWx(PrintFontLabel(values_.printFont, font.GetFaceName().ToStdWstring())));
}

void OptionsDlg::Apply() {
  // Every page is collected, not just the visible one. Store comes before SaveOptions and
  // onApplied, which both receive record_ and would otherwise see the old values.
  for (int page = 0; page < OptionsDialogValues::kPageCount; ++page)
    TakePageValues(Page(page), values_.pages[static_cast<std::size_t>(page)]);
  values_.Store(record_);
  SaveOptions(record_);
  if (onApplied) onApplied(record_);
}

void OptionsDlg::OnOk(wxCommandEvent&) {
  Apply();
  EndModal(wxID_OK);
}

void OptionsDlg::OnApply(wxCommandEvent&) { Apply(); }

// Drops what hasn't been applied; a change already taken over by Apply stays, since record_ has
// been stored and saved.
void OptionsDlg::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void OptionsDlg::OnBrowseSound(int edit, int titleText) {
  const std::wstring filters = GetLangText(kOptSoundFilterText);
  const std::wstring title = GetLangText(titleText);
  const std::wstring path = BrowseOpenFile(nullptr, filters.c_str(), this, title.c_str());
  if (!path.empty()) SetEditText(Page(1), edit, path);
}

void OptionsDlg::OnPlaySound(int edit) {
  // The path and both texts are read here and captured by value: the thread is detached and may
  // still run after this method has returned, or after the dialog has closed.
  const std::wstring path = EditText(Page(1), edit);
  const std::wstring text = GetLangText(kOptSoundFailedText);
  const std::wstring caption = GetLangText(kOptSoundFailedCaption);
  // The sound plays on while the dialog goes on serving the user.
  std::thread([path, text, caption] {
    if (!PlaySoundFile(path.c_str())) GetNotifier().ShowMessage(text, caption, kBoxOk | kIconError);
  }).detach();
}

void OptionsDlg::OnBrowseFolder(int page, int edit, int titleText) {
  const std::wstring folder = CCorvantApp::BrowseForFolder(Page(page), GetLangText(titleText), 0);
  // A cancelled choice keeps the folder the box holds.
  if (!folder.empty()) SetEditText(Page(page), edit, folder);
}

void OptionsDlg::OnChooseFont(wxCommandEvent&) {
  wxFontData data;
  data.SetInitialFont(MakePrintFont(PrintFontOf(values_.printFont)));
  data.EnableEffects(true);
  wxFontDialog dialog(this, data);
  if (dialog.ShowModal() != wxID_OK) return;
  // The font isn't collected from a page's control, so it goes straight into values_, where the
  // next Apply finds it. A cancelled font dialog has returned above and leaves it unchanged.
  values_.printFont = RecordOfFont(dialog.GetFontData().GetChosenFont());
  ShowPrintFont();
}

void OptionsDlg::OnDeleteLogs(wxCommandEvent&) {
  // Acts at once on a yes and doesn't wait for OK or Apply, so Cancel doesn't bring deleted logs
  // back. Without live options nothing is deleted.
  const int answer = GetNotifier().ShowMessage(GetLangText(kOptDeleteLogsQuestion), GetLangText(kOptDeleteLogsCaption),
                                               kBoxYesNo | kIconWarning);
  if (answer != kAnswerYes) return;
  // The live limits decide, not the ones being edited here.
  if (const auto& live = GetApplicationState().options) DeleteLogsOverLimits(*live);
}
