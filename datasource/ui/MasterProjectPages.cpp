/*
 * Collects the wizard's choices page by page: the controls are read into plain fields in
 * OnKillActive, and the versions here return true in every case. CreatePage must come first, since
 * it loads the panel in which all later lookups by id take place. The attachments page works on
 * listed_ and copies it to files in OnKillActive; after each change of listed_ its list box is
 * rebuilt, so that a position in the box is also an index into listed_.
 */
#include "datasource/ui/MasterProjectPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "foundation/FileDialogs.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/UserTextFiles.h"
#include "project/ProjectWizardSteps.h"

using namespace vellamora;

namespace {

// Texts of the section "masterproject" that the pages use.
enum PageText : int {
  kHeadingText = 6,
  kSubjectLabelText = 18,
  kMessageLabelText = 19,
  kFilesLabelText = 20,
  kOpenSettingsText = 21,
  kFileFilterText = 28,
  kMessageFilterText = 31,
  kMessageTitleText = 32,
  kAttachTitleText = 33,
  kRemoveText = 58,
  kUpText = 59,
  kDownText = 60,
  kErrorCaptionText = 23,
  kMissingFileText = 52,
};
// Goes to SetControlLangText with 1 as the last argument, where the page's labels go with 0, so
// this 3 is not a number of the list above.
constexpr int kBrowseButtonText = 3;

}  // namespace

bool LoadWizardPageTemplates() {
  wxXmlResource* resources = wxXmlResource::Get();
  // Template 216 stands for the whole file: when it is found, the templates are already loaded.
  if (resources->GetResourceNode("216")) return true;
  resources->InitAllHandlers();
  const auto file = GetPaths().ProgramFolder() / "resources" / "wizard_pages.xrc";
  return resources->Load(file.string());
}

// The texts are loaded here, before a panel exists, so GetLangText and SetTexts can rely on them
// from the start.
MasterProjectPage::MasterProjectPage(DialogLanguages languages) : languages_(languages) {
  LoadWindowTexts(L"masterproject", languages.current, languages.fallback);
}

bool MasterProjectPage::CreatePage(wxWindow* parent, const char* templateName) {
  // The order matters: LoadPanel can find the template only after the file is loaded. False when
  // either step fails.
  return LoadWizardPageTemplates() && wxXmlResource::Get()->LoadPanel(this, parent, templateName);
}

void MasterProjectPage::SetControlText(int controlId, const std::wstring& text) {
  if (wxWindow* control = FindWindow(controlId)) control->SetLabel(wxString(text));
}

std::wstring MasterProjectPage::Value(int id) const {
  auto* edit = wxDynamicCast(FindWindow(id), wxTextCtrl);
  return edit ? edit->GetValue().ToStdWstring() : std::wstring();
}

void MasterProjectPage::SetValue(int id, const std::wstring& text) {
  if (auto* edit = wxDynamicCast(FindWindow(id), wxTextCtrl)) edit->ChangeValue(wxString(text));
}

bool MasterProjectPage::Checked(int id) const {
  auto* box = wxDynamicCast(FindWindow(id), wxCheckBox);
  // A missing check box counts as not ticked.
  return box && box->GetValue();
}

// Each pair is a control id and the number of its text. A browseButton of 0 means the page has no
// such button.
void MasterProjectPage::SetTexts(std::initializer_list<std::pair<int, int>> texts, int browseButton) {
  for (auto [id, n] : texts) SetControlLangText(*this, id, n, 0);
  if (browseButton) SetControlLangText(*this, browseButton, kBrowseButtonText, 1);
}

void MasterProject_Tab1::SetControlTexts() {
  SetTexts({{kHeading, kHeadingText}, {kTakeTable, 7}, {kTakeSubject, 8}, {kTakeMessage, 9}, {kTakeFiles, 10}});
}

bool MasterProject_Tab1::OnKillActive() {
  takeTable = Checked(kTakeTable);
  takeSubject = Checked(kTakeSubject);
  takeMessage = Checked(kTakeMessage);
  takeFiles = Checked(kTakeFiles);
  return true;
}

void MasterProject_Tab3::OnSetActive() { SetTexts({{kLabel, kSubjectLabelText}}); }

bool MasterProject_Tab3::OnKillActive() {
  subject = Value(kSubject);
  return true;
}

bool MasterProject_Tab4::CreatePage(wxWindow* parent) {
  // Without a panel nothing is bound, and the caller gets false.
  if (!MasterProjectPage::CreatePage(parent, "219")) return false;
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseMessage(); }, kBrowse);
  return true;
}

void MasterProject_Tab4::OnSetActive() { SetTexts({{kLabel, kMessageLabelText}}, kBrowse); }

bool MasterProject_Tab4::OnKillActive() {
  // Takes the field as it stands, so a typed path counts as much as a browsed one; whether the
  // file exists is not checked here.
  messageFile = Value(kPath);
  return true;
}

void MasterProject_Tab4::OnBrowseMessage() {
  const std::wstring filters = GetLangText(kMessageFilterText);
  const std::wstring title = GetLangText(kMessageTitleText);
  const std::wstring path = BrowseOpenFile(nullptr, filters.c_str(), nullptr, title.c_str());
  // With no path chosen, the field and the preview stay as they were.
  if (path.empty()) return;
  SetValue(kPath, path);
  // Only a preview: the project takes the message when the wizard is finished.
  SetValue(kPreview, ReadUserTextFile(path).value_or(std::wstring()));
}

bool MasterProject_Tab5::CreatePage(wxWindow* parent) {
  if (!MasterProjectPage::CreatePage(parent, "220")) return false;
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFile(); }, kBrowse);
  // Enter in the path field attaches the typed file and stays on the page.
  Bind(
      wxEVT_TEXT_ENTER,
      [this](wxCommandEvent&) {
        // An empty field or a file already listed also gives true, so the box appears only for a
        // path that is not a regular file.
        if (!TakeTypedFile())
          GetNotifier().ShowMessage(GetLangText(kMissingFileText) + L"\n" + TypedPath(), GetLangText(kErrorCaptionText),
                                    kBoxOk | kIconError);
      },
      kPath);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, kRemove);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(true); }, kUp);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(false); }, kDown);
  return true;
}

void MasterProject_Tab5::OnSetActive() {
  SetTexts({{kLabel, kFilesLabelText}, {kRemove, kRemoveText}, {kUp, kUpText}, {kDown, kDownText}}, kBrowse);
}

bool MasterProject_Tab5::OnKillActive() {
  // A copy, so listed_ keeps the attachments if the user comes back to the page.
  files = listed_;
  return true;
}

void MasterProject_Tab5::OnBrowseFile() {
  const std::wstring filters = GetLangText(kFileFilterText);
  const std::wstring title = GetLangText(kAttachTitleText);
  const std::wstring path = BrowseOpenFile(nullptr, filters.c_str(), nullptr, title.c_str());
  if (path.empty()) return;
  SetValue(kPath, path);
  // A file already listed is attached once.
  AddAttachment(listed_, path);
  // Searching after the call finds the entry whether it was just added or there before. Were it
  // not in the list, the index would equal the size and ShowList would select nothing.
  auto found = std::find(listed_.begin(), listed_.end(), path);
  ShowList(static_cast<int>(found - listed_.begin()));
}

std::wstring MasterProject_Tab5::TypedPath() const {
  const auto* field = wxDynamicCast(FindWindow(kPath), wxTextCtrl);
  std::wstring path = field ? field->GetValue().ToStdWstring() : std::wstring();
  const auto first = path.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  // Spaces and tabs go from both ends only: in " a b.txt " the first kept position is 1 and the
  // last 7, so 7 - 1 + 1 = 7 characters remain, "a b.txt".
  return path.substr(first, path.find_last_not_of(L" \t") - first + 1);
}

// False means only that the typed path names no regular file; the list is then unchanged.
bool MasterProject_Tab5::TakeTypedFile() {
  const std::wstring path = TypedPath();
  // The comparison is exact, so the same file written in another way, say in other case, is not
  // recognised here.
  if (path.empty() || std::find(listed_.begin(), listed_.end(), path) != listed_.end()) return true;
  std::error_code error;
  // The overload with an error code does not throw; a path that cannot be examined gives false
  // like a missing one.
  if (!std::filesystem::is_regular_file(OsPathFromWide(path.c_str()), error)) return false;
  AddAttachment(listed_, path);
  const auto found = std::find(listed_.begin(), listed_.end(), path);
  ShowList(static_cast<int>(found - listed_.begin()));
  return true;
}

void MasterProject_Tab5::OnRemove() {
  auto* list = wxDynamicCast(FindWindow(kList), wxListBox);
  const int selected = list ? list->GetSelection() : wxNOT_FOUND;
  // The bound keeps the erase below inside listed_ should the box ever hold more rows.
  if (selected == wxNOT_FOUND || selected >= static_cast<int>(listed_.size())) return;
  // The path field still showing the removed file would bring it back with Next.
  if (TypedPath() == listed_[static_cast<std::size_t>(selected)]) SetValue(kPath, std::wstring());
  listed_.erase(listed_.begin() + selected);
  // The selection stays at the same position, or moves to the new last file. Removing the third of
  // three gives min(2, 1) = 1; removing the only one gives min(0, -1) = -1, which selects nothing.
  ShowList(std::min(selected, static_cast<int>(listed_.size()) - 1));
}

void MasterProject_Tab5::OnMove(bool up) {
  auto* list = wxDynamicCast(FindWindow(kList), wxListBox);
  const int selected = list ? list->GetSelection() : wxNOT_FOUND;
  // When MoveAttachment reports no move, the box is left alone and the selection stays.
  if (selected == wxNOT_FOUND || !MoveAttachment(listed_, static_cast<std::size_t>(selected), up)) return;
  // The selection follows the moved file, so pressing the button again moves the same one further.
  ShowList(up ? selected - 1 : selected + 1);
}

void MasterProject_Tab5::ShowList(int selection) {
  auto* list = wxDynamicCast(FindWindow(kList), wxListBox);
  if (!list) return;
  // Clearing also drops the selection, so callers pass the position to select; one outside the
  // list, such as -1, leaves none selected.
  list->Clear();
  for (const std::wstring& file : listed_) list->Append(wxString(file));
  if (selection >= 0 && selection < static_cast<int>(listed_.size())) list->SetSelection(selection);
}

void MasterProject_Tab6::OnSetActive() {
  // Resets only the field; the check box keeps its tick, and OnKillActive reads it again.
  openSettings = 0;
  SetTexts({{kOpenSettings, kOpenSettingsText}});
}

bool MasterProject_Tab6::OnKillActive() {
  openSettings = Checked(kOpenSettings) ? 1 : 0;
  return true;
}
