#pragma once
// Shows one file: an HTML page in a web view that runs no script and loads
// nothing from the network, anything else as text in the file viewer. The
// caller sets the file and, optionally, the caption, then runs it modally.
#include <wx/dialog.h>

#include <string>

#include "foundation/LangWindow.h"

class CLanguageItem;
class wxWebView;
class wxWebViewEvent;

namespace vellamora {

class CBFViewerCtrl;

class CHTMLDlg : public wxDialog, public LangWindow {
 public:
  static constexpr int kBrowserId = 1124;
  static constexpr int kViewerId = 1296;
  static constexpr int kHtmlMode = 0;
  static constexpr int kTextMode = 1;

  CHTMLDlg(wxWindow* parent, const CLanguageItem* current, const CLanguageItem* fallback);
  ~CHTMLDlg() override;

  std::string FilePath;
  std::wstring Title;
  bool UseTitle = false;
  // Where the relative references of a page lead (its pictures and style
  // sheets); empty: the folder of FilePath.
  std::string BaseFolder;

  int DoModal();

  int Mode() const { return mode_; }
  bool Initialised() const { return initialised_; }
  wxWebView* Browser() const { return browser_; }
  CBFViewerCtrl* Viewer() const { return viewer_; }
  // The page has loaded in the web view.
  bool PageLoaded() const { return pageLoaded_; }
  // Scripts were switched off in the web view's own settings.
  bool ScriptsOff() const { return scriptsOff_; }

 private:
  void OnInitDialog();
  bool ShowPage();
  void ShowText();
  void PlaceViewer();
  void OnSize(wxSizeEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnNavigating(wxWebViewEvent& event);

  const CLanguageItem* current_;
  const CLanguageItem* fallback_;
  CBFViewerCtrl* viewer_ = nullptr;
  wxWebView* browser_ = nullptr;
  wxString pageUrl_;
  int mode_ = kHtmlMode;
  bool initialised_ = false;
  bool pageLoaded_ = false;
  bool scriptsOff_ = false;
  // Kept between the viewer and the client area's edges in text mode.
  int marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
};

}  // namespace vellamora
