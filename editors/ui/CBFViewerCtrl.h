#pragma once
// A read-only view of a file of any size as lines of text in a fixed-pitch
// font: scroll bars, keys and wheel, selection with the mouse, select-all and
// copy to the clipboard, or a save to a file when the selection is too big
// for it. The file is read a window at a time; a data handler of the file's
// kind lays out and draws the lines.
#include <wx/event.h>
#include <wx/font.h>
#include <wx/window.h>

#include <memory>
#include <string>

#include "editors/CDataHandler.h"
#include "editors/MappedFileWindow.h"
#include "editors/ViewerCanvas.h"
#include "foundation/LangWindow.h"

class CLanguageItem;

namespace vellamora {

// Sent to the owner after a file has loaded; its int is kViewerLoadedCode.
wxDECLARE_EVENT(EVT_VIEWER_LOADED, wxCommandEvent);

class CBFViewerCtrl : public wxWindow, private ViewerCanvas {
 public:
  static constexpr int kViewerLoadedCode = 3;
  static constexpr int kDefaultFontSize = 10;

  // Made as its own window: border, both scroll bars, dropped files accepted.
  CBFViewerCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
  ~CBFViewerCtrl() override;

  // The texts of the control's questions; without them the English ones.
  void SetLanguage(const CLanguageItem* current, const CLanguageItem* fallback);

  // Type 0 detects the kind of data. False leaves an empty page.
  virtual bool LoadFile(const std::string& path, ViewerDataType type, bool redraw);
  virtual void ChooseViewerFont();
  virtual void ScrollLineDown();
  virtual void ScrollLineUp();
  virtual void ScrollPageDown();
  virtual void ScrollPageUp();
  virtual void ScrollHome();
  virtual void ScrollEnd();

  void SetViewerFont(const wxString& faceName, int points);
  void CopySelection();
  void SelectAll();
  void AcceptDroppedFiles(bool accept);

  const std::string& Path() const { return path_; }
  ViewerDataType Type() const { return type_; }
  int LineHeight() const { return lineHeight_; }
  int WheelLines() const { return wheelLines_; }
  void SetWheelLines(int lines) { wheelLines_ = lines; }
  CDataHandler* Handler() const { return handler_.get(); }
  const wxFont& ViewerFont() const { return font_; }

 private:
  // ViewerCanvas
  std::int32_t ClientHeight() override;
  void SetScrollRanges(std::int32_t verticalMax, std::int32_t horizontalMax) override;
  void SetVerticalThumb(std::int32_t position) override;
  std::int32_t TextWidth(const wchar_t* text, std::int32_t count, bool expandTabs) override;
  std::int32_t DrawText(std::int32_t x, std::int32_t y, const wchar_t* text, std::int32_t count, ColorRef foreground,
                        ColorRef background, bool expandTabs, std::int32_t tabOrigin) override;
  std::int32_t Measure(wxDC& dc, const wchar_t* text, std::int32_t count, bool expandTabs, std::int32_t origin,
                       std::int32_t x, wxDC* drawOn, std::int32_t y, const wxColour* background);

  void Scrolled(bool changed);
  int FirstColumn() const;
  std::wstring Text(int n, const wchar_t* english) const;
  void SaveTooBigSelection();

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnScroll(wxScrollWinEvent& event);

  wxFont font_;
  int fontSize_ = kDefaultFontSize;
  int lineHeight_ = 1;
  int wheelLines_ = 3;
  std::string path_;
  ViewerDataType type_ = kAsciiData;
  bool selecting_ = false;
  MappedFileWindow fileWindow_;
  std::unique_ptr<CDataHandler> handler_;
  LangWindow texts_;
  bool hasTexts_ = false;
  wxDC* paintDc_ = nullptr;
};

}  // namespace vellamora
