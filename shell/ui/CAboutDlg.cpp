#include "shell/ui/CAboutDlg.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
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
  LayOut();
  Bind(wxEVT_BUTTON, &CAboutDlg::OnBnClickedUpdate, this, kUpdate);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, kOk);
  SetAffirmativeId(kOk);
  PressAffirmativeOnEnter(this);
  SetEscapeId(kOk);
  return true;
}

void CAboutDlg::LayOut() {
  // The template's places leave room for the line and the button of a newer
  // version, shown only when there is one: the box is laid out by its
  // content instead, the picture beside the texts, OK below them at the right.
  const wxSize margin = ConvertDialogToPixels(wxSize(7, 7));
  auto* texts = new wxBoxSizer(wxVERTICAL);
  for (int id : {kVersionLabel, kDescription, kNewVersionLabel, kUpdate})
    if (wxWindow* control = FindWindow(id)) texts->Add(control, 0, wxBOTTOM, margin.y);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  if (picture_) {
    picture_->SetMinSize(picture_->GetSize());
    top->Add(picture_, 0, wxRIGHT, margin.x);
  }
  top->Add(texts, 1);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(top, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin.x);
  if (wxWindow* ok = FindWindow(kOk)) column->Add(ok, 0, wxALIGN_RIGHT | wxALL, margin.x);
  SetSizer(column);
}

void CAboutDlg::FitToTexts() {
  // Each text is as wide as the template's, wrapped at its words.
  const int width = ConvertDialogToPixels(wxSize(kTextWidth, 0)).x;
  for (int id : {kDescription, kNewVersionLabel})
    if (auto* label = wxDynamicCast(FindWindow(id), wxStaticText)) {
      label->Wrap(width);
      // The label keeps the template's height for itself: its lines' height is measured.
      wxClientDC dc(label);
      dc.SetFont(label->GetFont());
      label->SetMinSize(wxSize(width, dc.GetMultiLineTextExtent(label->GetLabel()).y));
    }
  if (wxWindow* label = FindWindow(kVersionLabel)) label->SetMinSize(label->GetBestSize());
  SetMinSize(wxDefaultSize);
  // The client size, which the toolkit keeps for a box not shown yet, as Fit's whole size is not.
  SetClientSize(GetSizer()->ComputeFittingClientSize(this));
  Layout();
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
  for (int id : {kUpdate, kNewVersionLabel})
    if (wxWindow* window = FindWindow(id)) window->Hide();
  GetRunningVersionText();
  QueryLatestVersion();
  if (picture_) picture_->ImagePath = (GetPaths().ProgramFolder() / "Settings" / "Images" / "MainIcon.gif").string();
  for (std::size_t mark; (mark = caption.find(L'%')) != std::wstring::npos;) caption.replace(mark, 1, L"Vellamora");
  SetTitle(ToWx(caption));
  FitToTexts();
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
    label->Show();
  }
  if (wxWindow* button = FindWindow(kUpdate)) {
    button->Show();
    button->Enable();
  }
  FitToTexts();
}

void CAboutDlg::OnBnClickedUpdate(wxCommandEvent&) {
  const std::wstring address = GetLangText(3);
  // Whatever the language file says, only a web address goes to the browser.
  if (IsWebAddress(address)) GetProgramLauncher().OpenWebAddress(address);
}
