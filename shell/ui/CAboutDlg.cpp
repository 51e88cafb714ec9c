#include "shell/ui/CAboutDlg.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "editors/ui/ImageLoadPic.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "shell/ApplicationState.h"
#include "shell/ProgramLauncher.h"
#include "foundation/ui/DialogPages.h"

using namespace vellamora;

CAboutDlg::CAboutDlg() : poll_(this) { Bind(wxEVT_TIMER, &CAboutDlg::OnTimer, this); }

bool CAboutDlg::Make(wxWindow* parent) {
  if (made_) return true;
  if (!MakeDialogFromTemplate(this, parent, "100")) return false;
  made_ = true;
  // The template holds a plain panel where the picture goes; the picture
  // control takes its place, its size and its id.
  if (wxWindow* slot = FindWindow(kPicture)) {
    const wxRect place = slot->GetRect();
    slot->Destroy();
    picture_ = new ImageLoadPic(this, kPicture, place.GetPosition(), place.GetSize());
  }
  Bind(wxEVT_BUTTON, &CAboutDlg::OnBnClickedUpdate, this, kUpdate);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, kOk);
  SetAffirmativeId(kOk);
  SetEscapeId(kOk);
  return true;
}

int CAboutDlg::DoModal(wxWindow* parent) {
  if (!Make(parent)) return wxID_OK;
  OnInitDialog();
  CentreOnParent();
  const int result = ShowModal();
  poll_.Stop();
  return result;
}

void CAboutDlg::OnInitDialog() {
  const auto& app = GetApplicationState();
  std::wstring caption = LoadWindowTexts(L"about", app.currentLanguage, app.defaultLanguage);
  static const ControlText texts[] = {{kUpdate, 4}, {kDescription, 7}};
  ApplyControlTexts(this, texts, *this);
  if (auto* description = wxDynamicCast(FindWindow(kDescription), wxStaticText))
    description->Wrap(description->GetSize().x);
  for (int id : {kUpdate, kNewVersionLabel})
    if (wxWindow* window = FindWindow(id)) window->Hide();
  GetRunningVersionText();
  QueryLatestVersion();
  if (picture_) picture_->ImagePath = (GetPaths().ProgramFolder() / "Settings" / "Images" / "MainIcon.gif").string();
  for (std::size_t mark; (mark = caption.find(L'%')) != std::wstring::npos;) caption.replace(mark, 1, L"Vellamora");
  SetTitle(ToWx(caption));
}

std::wstring CAboutDlg::GetRunningVersionText() {
  version_ = RunningVersionText();
  if (wxWindow* label = FindWindow(kVersionLabel))
    label->SetLabel(ToWx(L"Vellamora " + GetLangText(kVersionWordText) + L" " + version_));
  return version_;
}

void CAboutDlg::QueryLatestVersion() {
  check_ = std::make_unique<UpdateCheck>();
  poll_.Start(100);
}

void CAboutDlg::OnTimer(wxTimerEvent&) {
  if (!check_ || check_->Poll() == UpdateCheck::State::Running) return;
  poll_.Stop();
  ShowAnswer();
}

void CAboutDlg::ShowAnswer() {
  const auto latest = check_->Result();
  // No answer, or no newer version: nothing is shown.
  if (!latest || !IsNewerVersion(latest->version, version_)) return;
  if (auto* label = wxDynamicCast(FindWindow(kNewVersionLabel), wxStaticText)) {
    std::wstring text = GetLangText(6) + L" " + latest->version;
    if (!latest->changes.empty()) text += L" " + latest->changes;
    label->SetLabel(ToWx(text));
    label->Wrap(label->GetSize().x);
    label->Show();
  }
  if (wxWindow* button = FindWindow(kUpdate)) {
    button->Show();
    button->Enable();
  }
}

void CAboutDlg::OnBnClickedUpdate(wxCommandEvent&) {
  const std::wstring address = GetLangText(3);
  // Whatever the language file says, only a web address goes to the browser.
  if (IsWebAddress(address)) GetProgramLauncher().OpenWebAddress(address);
}
