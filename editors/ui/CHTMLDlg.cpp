#include "editors/ui/CHTMLDlg.h"

#include <dlfcn.h>
#include <wx/gdicmn.h>
#include <wx/filename.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "editors/HtmlDocument.h"
#include "editors/ViewerDataType.h"
#include "editors/ui/CBFViewerCtrl.h"
#include "foundation/ui/ModalWindows.h"

namespace vellamora {

namespace {

// The dialog's layout in dialog units: its size, and the viewer's place in it.
const wxSize kDialogUnits(322, 202);
const wxPoint kViewerUnits(7, 7);
const wxSize kViewerSizeUnits(306, 175);

// Scripts off in the engine's own settings, so that not even a page that
// slips past the policy runs one. The engine's functions are looked up in
// the process, where the web view's library has brought them.
bool SwitchOffScripts(wxWebView* view) {
  using GetSettings = void* (*)(void*);
  using SetFlag = void (*)(void*, int);
  auto getSettings = reinterpret_cast<GetSettings>(dlsym(RTLD_DEFAULT, "webkit_web_view_get_settings"));
  auto scripts = reinterpret_cast<SetFlag>(dlsym(RTLD_DEFAULT, "webkit_settings_set_enable_javascript"));
  auto fileAccess =
      reinterpret_cast<SetFlag>(dlsym(RTLD_DEFAULT, "webkit_settings_set_allow_file_access_from_file_urls"));
  auto universal =
      reinterpret_cast<SetFlag>(dlsym(RTLD_DEFAULT, "webkit_settings_set_allow_universal_access_from_file_urls"));
  void* native = view->GetNativeBackend();
  if (getSettings == nullptr || scripts == nullptr || native == nullptr) return false;
  void* settings = getSettings(native);
  if (settings == nullptr) return false;
  scripts(settings, 0);
  if (fileAccess != nullptr) fileAccess(settings, 0);
  if (universal != nullptr) universal(settings, 0);
  return true;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

CHTMLDlg::CHTMLDlg(wxWindow* parent, const CLanguageItem* current, const CLanguageItem* fallback)
    : current_(current), fallback_(fallback) {
  Create(vellamora::OwnerOfNewWindow(parent), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX);
  SetClientSize(ConvertDialogToPixels(kDialogUnits));
  viewer_ =
      new CBFViewerCtrl(this, kViewerId, ConvertDialogToPixels(kViewerUnits), ConvertDialogToPixels(kViewerSizeUnits));
  Bind(wxEVT_SIZE, &CHTMLDlg::OnSize, this);
  Bind(wxEVT_CHAR_HOOK, &CHTMLDlg::OnCharHook, this);
}

CHTMLDlg::~CHTMLDlg() = default;

int CHTMLDlg::DoModal() {
  OnInitDialog();
  return ShowModal();
}

void CHTMLDlg::OnInitDialog() {
  const std::wstring caption = LoadWindowTexts(L"viewmsg", current_, fallback_);
  SetTitle(wxString(UseTitle ? Title : caption));
  // Three quarters of the screen each way, where the template put it.
  const wxSize screen = wxGetDisplaySize();
  SetSize(wxSize(screen.x * 75 / 100, screen.y * 75 / 100));
  // The template's margins around the viewer, kept when the dialog is resized.
  const wxPoint at = ConvertDialogToPixels(kViewerUnits);
  const wxSize all = ConvertDialogToPixels(kDialogUnits);
  const wxSize inner = ConvertDialogToPixels(kViewerSizeUnits);
  marginLeft_ = at.x;
  marginTop_ = at.y;
  marginRight_ = all.x - at.x - inner.x;
  marginBottom_ = all.y - at.y - inner.y;
  if (FilePath.empty()) return;
  if (IsHtmlDocument(FilePath) && ShowPage()) {
    mode_ = kHtmlMode;
  } else {
    ShowText();
    mode_ = kTextMode;
  }
  initialised_ = true;
  // Both fill the client area from the start.
  wxSizeEvent resized(GetSize(), GetId());
  OnSize(resized);
}

bool CHTMLDlg::ShowPage() {
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) return false;
  browser_ = wxWebView::New(this, kBrowserId, wxString(), wxPoint(0, 0), GetClientSize());
  if (browser_ == nullptr) return false;
  scriptsOff_ = SwitchOffScripts(browser_);
  browser_->EnableContextMenu(false);
  browser_->Bind(wxEVT_WEBVIEW_NAVIGATING, &CHTMLDlg::OnNavigating, this);
  browser_->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) {
    // The empty page the view starts with does not count.
    if (event.GetURL() == pageUrl_) pageLoaded_ = true;
    event.Skip();
  });
  viewer_->Hide();
  // The page's own folder stays its base, so its local pictures show, unless
  // the page stands for one whose pictures lie elsewhere.
  std::filesystem::path shownAt(FilePath);
  if (!BaseFolder.empty()) shownAt = std::filesystem::path(BaseFolder) / shownAt.filename();
  pageUrl_ = wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(shownAt.string())));
  browser_->SetPage(wxString(WithoutRemoteContent(HtmlPageText(ReadBytes(FilePath)))), pageUrl_);
  return true;
}

void CHTMLDlg::ShowText() {
  if (browser_ != nullptr) browser_->Hide();
  viewer_->AcceptDroppedFiles(false);
  viewer_->SetLanguage(current_, fallback_);
  viewer_->LoadFile(FilePath, kAsciiData, true);
}

void CHTMLDlg::PlaceViewer() {
  const wxSize client = GetClientSize();
  viewer_->SetSize(marginLeft_, marginTop_, std::max(0, client.x - marginLeft_ - marginRight_),
                   std::max(0, client.y - marginTop_ - marginBottom_));
  viewer_->Refresh();
}

void CHTMLDlg::OnSize(wxSizeEvent& event) {
  // Not passed on: the dialog's own handling would stretch a sole child over the margins.
  if (!initialised_) {
    event.Skip();
    return;
  }
  if (mode_ == kHtmlMode && browser_ != nullptr) {
    browser_->SetSize(wxRect(wxPoint(0, 0), GetClientSize()));
  } else if (mode_ == kTextMode) {
    PlaceViewer();
  }
}

void CHTMLDlg::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    EndModal(key == WXK_ESCAPE ? wxID_CANCEL : wxID_OK);
    return;
  }
  event.Skip();
}

void CHTMLDlg::OnNavigating(wxWebViewEvent& event) {
  // Only the page itself is shown: a link, a refresh or a form goes nowhere.
  const wxString url = event.GetURL();
  if (!pageLoaded_ && (url == pageUrl_ || url == "about:blank" || url.empty())) return;
  event.Veto();
}

}  // namespace vellamora
