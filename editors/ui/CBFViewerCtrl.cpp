/*
 * Shows a file in a scrolling window, and lets the user select, copy and save parts of it.
 * LoadFile opens the file window, settles the data type and creates a handler for it; from then on
 * scrolling, mouse and painting events are passed to that handler. The handler calls back through
 * the ViewerCanvas methods to measure, draw and set the scroll bars. Without a handler the window
 * is just an empty background, so the event methods test for one first. The horizontal position
 * lives in the scroll bar itself, while the vertical one is the handler's and the bar only mirrors
 * it.
 */
#include "editors/ui/CBFViewerCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/fontdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

#include "editors/ViewerDataType.h"
#include "foundation/FileDialogs.h"
#include "foundation/Services.h"
#include "foundation/ui/WxClipboard.h"

namespace vellamora {

wxDEFINE_EVENT(EVT_VIEWER_LOADED, wxCommandEvent);

namespace {

constexpr int kPageColumns = 15;
constexpr wchar_t kCaption[] = L"Vellamora";

// Red is the lowest byte: 0x0000FF gives (255, 0, 0), and 0xFF0000 gives blue.
wxColour ViewerColourOf(ColorRef c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Loads just the first of the files dropped, with its type detected. The viewer owns this target
// through SetDropTarget, so the plain pointer back to it stays valid.
class ViewerDropTarget : public wxFileDropTarget {
 public:
  explicit ViewerDropTarget(CBFViewerCtrl* viewer) : viewer_(viewer) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    if (files.empty()) return false;
    viewer_->LoadFile(files[0].utf8_string(), kDetectDataType, true);
    return true;
  }

 private:
  CBFViewerCtrl* viewer_;
};

}  // namespace

CBFViewerCtrl::CBFViewerCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxWindow(parent, id, position, size, wxBORDER_SIMPLE | wxVSCROLL | wxHSCROLL | wxWANTS_CHARS) {
  // wxAutoBufferedPaintDC requires this style; it also stops the system from erasing the
  // background, so OnPaint must fill the whole client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursor(wxCursor(wxCURSOR_IBEAM));
  SetScrollbar(wxVERTICAL, 0, 0, 0);
  SetScrollbar(wxHORIZONTAL, 0, 0, 0);
  SetViewerFont("Courier New", kDefaultFontSize);
  AcceptDroppedFiles(true);
  Bind(wxEVT_PAINT, &CBFViewerCtrl::OnPaint, this);
  Bind(wxEVT_SIZE, &CBFViewerCtrl::OnSize, this);
  Bind(wxEVT_KEY_DOWN, &CBFViewerCtrl::OnKeyDown, this);
  Bind(wxEVT_LEFT_DOWN, &CBFViewerCtrl::OnLeftDown, this);
  // wxWidgets reports the second press of a quick pair as a double click instead of a button
  // press, so without this line that press would not start a selection.
  Bind(wxEVT_LEFT_DCLICK, &CBFViewerCtrl::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CBFViewerCtrl::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CBFViewerCtrl::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBFViewerCtrl::OnCaptureLost, this);
  Bind(wxEVT_MOUSEWHEEL, &CBFViewerCtrl::OnWheel, this);
  for (const auto& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
        wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &CBFViewerCtrl::OnScroll, this);
}

// The handler goes first because it works on the file window, which must still be open while the
// handler exists. A window destroyed while it holds the mouse has to release it.
CBFViewerCtrl::~CBFViewerCtrl() {
  if (HasCapture()) ReleaseMouse();
  handler_.reset();
  fileWindow_.Close();
}

void CBFViewerCtrl::SetLanguage(const CLanguageItem* current, const CLanguageItem* fallback) {
  texts_.LoadWindowTexts(L"fileviewer", current, fallback);
  hasTexts_ = true;
}

// The English text serves until SetLanguage has been called, and also for an entry that reads
// "EMPTY".
std::wstring CBFViewerCtrl::Text(int n, const wchar_t* english) const {
  if (!hasTexts_) return english;
  const std::wstring text = texts_.GetLangText(n);
  return text == L"EMPTY" ? std::wstring(english) : text;
}

// wxWidgets takes ownership of the new target and deletes the one set before; null turns dropping
// off.
void CBFViewerCtrl::AcceptDroppedFiles(bool accept) { SetDropTarget(accept ? new ViewerDropTarget(this) : nullptr); }

// The old handler is dropped before another file is opened, since it works on the contents being
// replaced. On failure no handler is left, the scroll bars are cleared and the view is blank, so
// the former file does not come back.
bool CBFViewerCtrl::LoadFile(const std::string& path, ViewerDataType type, bool redraw) {
  fileWindow_.SetSkip(0);
  handler_.reset();
  if (!fileWindow_.Open(path)) {
    SetScrollRanges(0, 0);
    Refresh();
    return false;
  }
  path_ = path;
  if (type == kDetectDataType) {
    std::int32_t skip = 0;
    // Detection must see the byte-order mark, so the skip is 0 until now and is set only from the
    // result. When the caller names the type, nothing is skipped.
    type = DetectDataType(fileWindow_.DataStart(), fileWindow_.Length(), &skip);
    fileWindow_.SetSkip(skip);
  }
  type_ = type;
  handler_ = CreateHandler(type, *this, fileWindow_);
  if (!handler_) {
    SetScrollRanges(0, 0);
    Refresh();
    return false;
  }
  SetScrollPos(wxHORIZONTAL, 0);
  // SetViewerFont gave the line height to the handler of that time, so a new handler has to be
  // told before it fills the view.
  handler_->SetLineHeight(lineHeight_);
  handler_->FillForward();
  handler_->UpdateScrollRanges();
  handler_->UpdateThumb();
  if (redraw) Refresh();
  if (wxWindow* owner = GetParent()) {
    wxCommandEvent loaded(EVT_VIEWER_LOADED, GetId());
    loaded.SetEventObject(this);
    loaded.SetInt(kViewerLoadedCode);
    // The event is queued, not handled here, so the parent reacts after LoadFile has returned.
    wxPostEvent(owner, loaded);
  }
  return true;
}

// A proportional face is replaced as well as a missing one. The line height includes the font's
// leading and is at least 1. Nothing is laid out again or repainted here; ChooseViewerFont does
// that after the call.
void CBFViewerCtrl::SetViewerFont(const wxString& faceName, int points) {
  fontSize_ = points;
  font_ = wxFont(wxFontInfo(points).Family(wxFONTFAMILY_TELETYPE).FaceName(faceName));
  // A face the system lacks gives its fixed-pitch family.
  if (!font_.IsOk() || !font_.IsFixedWidth()) font_ = wxFont(wxFontInfo(points).Family(wxFONTFAMILY_TELETYPE));
  wxClientDC dc(this);
  dc.SetFont(font_);
  wxCoord width = 0, height = 0, descent = 0, leading = 0;
  dc.GetTextExtent("Ag", &width, &height, &descent, &leading);
  lineHeight_ = std::max(1, height + leading);
  if (handler_) handler_->SetLineHeight(lineHeight_);
}

void CBFViewerCtrl::ChooseViewerFont() {
  wxFontData data;
  data.SetInitialFont(font_);
  wxFontDialog dialog(this, data);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxFont chosen = dialog.GetFontData().GetChosenFont();
  if (!chosen.IsOk()) return;
  SetViewerFont(chosen.GetFaceName(), chosen.GetPointSize());
  if (handler_) handler_->OnSize();
  Refresh();
}

// --- ViewerCanvas --------------------------------------------------------------

std::int32_t CBFViewerCtrl::ClientHeight() { return GetClientSize().y; }

// When a range shrinks, the position is pulled back to the new maximum. A maximum of 0 gives an
// empty range, which leaves that bar nothing to scroll.
void CBFViewerCtrl::SetScrollRanges(std::int32_t verticalMax, std::int32_t horizontalMax) {
  // Positions run from 0 to the maximum: one more step than the maximum, a thumb of one.
  const int vertical = std::min(GetScrollPos(wxVERTICAL), verticalMax);
  SetScrollbar(wxVERTICAL, verticalMax > 0 ? vertical : 0, verticalMax > 0 ? 1 : 0,
               verticalMax > 0 ? verticalMax + 1 : 0);
  const int horizontal = std::min(GetScrollPos(wxHORIZONTAL), horizontalMax);
  SetScrollbar(wxHORIZONTAL, horizontalMax > 0 ? horizontal : 0, horizontalMax > 0 ? 1 : 0,
               horizontalMax > 0 ? horizontalMax + 1 : 0);
}

void CBFViewerCtrl::SetVerticalThumb(std::int32_t position) { SetScrollPos(wxVERTICAL, position); }

// Measuring and drawing share this loop, so the widths used to place the caret or selection agree
// with what is painted. With drawOn null it only measures, and background is not read. Text is
// handled in runs between tabs, and each run is measured as a whole.
std::int32_t CBFViewerCtrl::Measure(wxDC& dc, const wchar_t* text, std::int32_t count, bool expandTabs,
                                    std::int32_t origin, std::int32_t x, wxDC* drawOn, std::int32_t y,
                                    const wxColour* background) {
  const std::int32_t start = x;
  const std::int32_t tabWidth = std::max(1, 8 * dc.GetCharWidth());
  std::int32_t i = 0;
  while (i < count) {
    std::int32_t j = i;
    while (j < count && !(expandTabs && text[j] == L'\t')) ++j;
    if (j > i) {
      const wxString piece(text + i, static_cast<size_t>(j - i));
      wxCoord width = 0, height = 0;
      dc.GetTextExtent(piece, &width, &height);
      if (drawOn != nullptr) {
        drawOn->SetPen(*wxTRANSPARENT_PEN);
        drawOn->SetBrush(wxBrush(*background));
        drawOn->DrawRectangle(x, y, width, lineHeight_);
        drawOn->DrawText(piece, x, y);
      }
      x += width;
    }
    if (j < count) {
      // The stop is strictly to the right of x, so a tab has a width even when x is already on a
      // stop. With tabs of 64 and origin 0, x of 70 goes to 128, and so does x of 64.
      const std::int32_t stop = origin + ((x - origin) / tabWidth + 1) * tabWidth;
      if (drawOn != nullptr) {
        drawOn->SetPen(*wxTRANSPARENT_PEN);
        drawOn->SetBrush(wxBrush(*background));
        drawOn->DrawRectangle(x, y, stop - x, lineHeight_);
      }
      x = stop;
      ++j;
    }
    i = j;
  }
  return x - start;
}

// While painting, the paint context already has the font set; at other times a short-lived one is
// made and given the font, so that both measure alike.
std::int32_t CBFViewerCtrl::TextWidth(const wchar_t* text, std::int32_t count, bool expandTabs) {
  if (paintDc_ != nullptr) return Measure(*paintDc_, text, count, expandTabs, 0, 0, nullptr, 0, nullptr);
  wxClientDC dc(this);
  dc.SetFont(font_);
  return Measure(dc, text, count, expandTabs, 0, 0, nullptr, 0, nullptr);
}

std::int32_t CBFViewerCtrl::DrawText(std::int32_t x, std::int32_t y, const wchar_t* text, std::int32_t count,
                                     ColorRef foreground, ColorRef background, bool expandTabs,
                                     std::int32_t tabOrigin) {
  // Drawing works only while OnPaint runs the handler; a call at another time paints nothing and
  // returns 0.
  if (paintDc_ == nullptr) return 0;
  const wxColour back = ViewerColourOf(background);
  paintDc_->SetTextForeground(ViewerColourOf(foreground));
  // Measure fills each cell before it draws the text, so the text itself needs no background.
  paintDc_->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  return Measure(*paintDc_, text, count, expandTabs, tabOrigin, x, paintDc_, y, &back);
}

// --- scrolling -------------------------------------------------------------------

void CBFViewerCtrl::Scrolled(bool changed) {
  if (!handler_) return;
  handler_->UpdateThumb();
  if (changed) Refresh();
}

// The handler moves its view and answers whether anything changed. Scrolled then sets the thumb in
// either case but repaints only after a change; the five methods below work the same way.
void CBFViewerCtrl::ScrollLineDown() {
  if (handler_) Scrolled(handler_->LineDown());
}
void CBFViewerCtrl::ScrollLineUp() {
  if (handler_) Scrolled(handler_->LineUp());
}
void CBFViewerCtrl::ScrollPageDown() {
  if (handler_) Scrolled(handler_->PageDown());
}
void CBFViewerCtrl::ScrollPageUp() {
  if (handler_) Scrolled(handler_->PageUp());
}
void CBFViewerCtrl::ScrollHome() {
  if (handler_) Scrolled(handler_->Home());
}
void CBFViewerCtrl::ScrollEnd() {
  if (handler_) Scrolled(handler_->End());
}

int CBFViewerCtrl::FirstColumn() const { return std::max(0, GetScrollPos(wxHORIZONTAL)); }

// Horizontal steps are worked out here in columns and end in the bar's position, which OnPaint
// reads through FirstColumn. Vertical steps go to the handler, which alone knows where its lines
// are.
void CBFViewerCtrl::OnScroll(wxScrollWinEvent& event) {
  const wxEventType type = event.GetEventType();
  if (event.GetOrientation() == wxHORIZONTAL) {
    const int max = CDataHandler::kHorizontalRange;
    int position = FirstColumn();
    if (type == wxEVT_SCROLLWIN_LINEUP)
      position -= 1;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
      position += 1;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
      position -= kPageColumns;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
      position += kPageColumns;
    else if (type == wxEVT_SCROLLWIN_TOP)
      position = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
      position = max;
    else
      position = event.GetPosition();
    // Steps may overshoot: a page up from column 10 gives -5, which becomes 0.
    SetScrollPos(wxHORIZONTAL, std::clamp(position, 0, max));
    Refresh();
    return;
  }
  if (!handler_) return;
  if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE) {
    if (event.GetPosition() >= 0 && handler_->ThumbTo(event.GetPosition())) Refresh();
    return;
  }
  if (type == wxEVT_SCROLLWIN_LINEUP)
    ScrollLineUp();
  else if (type == wxEVT_SCROLLWIN_LINEDOWN)
    ScrollLineDown();
  else if (type == wxEVT_SCROLLWIN_PAGEUP)
    ScrollPageUp();
  else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
    ScrollPageDown();
  else if (type == wxEVT_SCROLLWIN_TOP)
    ScrollHome();
  else if (type == wxEVT_SCROLLWIN_BOTTOM)
    ScrollEnd();
  handler_->UpdateThumb();
}

void CBFViewerCtrl::OnWheel(wxMouseEvent& event) {
  // The fallback keeps the divisions below from dividing by zero when the event reports no delta.
  const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
  if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || !handler_) {
    event.Skip();
    return;
  }
  if (wheelLines_ < 0 || event.IsPageScroll()) {
    const int pages = event.GetWheelRotation() / delta;
    for (int i = 0; i < std::abs(pages); ++i) pages < 0 ? ScrollPageDown() : ScrollPageUp();
  } else {
    // Turning the wheel towards the user is negative and moves down: a rotation of -120 with 3
    // lines and a delta of 120 gives -3, three steps down.
    const int lines = event.GetWheelRotation() * wheelLines_ / delta;
    for (int i = 0; i < std::abs(lines); ++i) lines < 0 ? ScrollLineDown() : ScrollLineUp();
  }
}

// --- keys, mouse and painting ---------------------------------------------------------

void CBFViewerCtrl::OnKeyDown(wxKeyEvent& event) {
  SetFocus();
  const int key = event.GetKeyCode();
  // On macOS ControlDown means the Command key, so RawControlDown is tested too and either key
  // works there.
  const bool control = event.RawControlDown() || event.ControlDown();
  switch (key) {
    case WXK_DOWN: ScrollLineDown(); return;
    case WXK_UP: ScrollLineUp(); return;
    case WXK_PAGEUP: ScrollPageUp(); return;
    case WXK_PAGEDOWN: ScrollPageDown(); return;
    case WXK_HOME: ScrollHome(); return;
    case WXK_END: ScrollEnd(); return;
    case WXK_SHIFT: return;
    default: break;
  }
  if (control && (key == 'C' || key == WXK_INSERT)) {
    CopySelection();
    return;
  }
  // Unlike the keys above, this one is still passed on after it has been handled.
  if (control && key == 'A') SelectAll();
  event.Skip();
}

void CBFViewerCtrl::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  if (handler_) {
    // With the mouse captured, a drag goes on outside the window, so the handler can be given
    // coordinates beyond the client area, negative ones too. The test avoids capturing a second
    // time.
    if (!HasCapture()) CaptureMouse();
    selecting_ = true;
    handler_->MouseDown(event.GetX(), event.GetY(), FirstColumn());
    Refresh();
  }
  event.Skip();
}

void CBFViewerCtrl::OnMotion(wxMouseEvent& event) {
  if (selecting_ && handler_) {
    handler_->MouseMove(event.GetX(), event.GetY(), FirstColumn());
    Refresh();
  }
  event.Skip();
}

void CBFViewerCtrl::OnLeftUp(wxMouseEvent& event) {
  // The release is guarded because wxWidgets does not allow releasing a capture the window does
  // not hold, as when the button went down elsewhere.
  if (HasCapture()) ReleaseMouse();
  if (selecting_) {
    if (handler_) handler_->MouseUp(event.GetX(), event.GetY(), FirstColumn());
    Refresh();
  }
  selecting_ = false;
  event.Skip();
}

// wxWidgets requires a window that captures the mouse to handle this event. The capture is already
// gone, so it must not be released here; what was selected so far stays.
void CBFViewerCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) { selecting_ = false; }

// Size events also arrive before a file is loaded, hence the test. The ranges and thumb are set
// after the handler has taken in the new size.
void CBFViewerCtrl::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (!handler_) return;
  handler_->OnSize();
  handler_->UpdateScrollRanges();
  handler_->UpdateThumb();
  Refresh();
}

void CBFViewerCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ViewerColourOf(handler_ ? handler_->BackgroundColour() : CDataHandler::kBackgroundColour)));
  dc.DrawRectangle(0, 0, size.x, size.y);
  if (!handler_) return;
  dc.SetFont(font_);
  // The pointer is lent to TextWidth and DrawText for this one call. It must be cleared
  // afterwards, because dc is gone when the method returns.
  paintDc_ = &dc;
  handler_->Draw(FirstColumn());
  paintDc_ = nullptr;
}

// --- selection and copy ---------------------------------------------------------------

void CBFViewerCtrl::SelectAll() {
  if (!handler_) return;
  handler_->SelectRange(0, -1);
  Refresh();
}

// The copy buffer is released after every outcome, and only once the text has been set on the
// clipboard or the too-big selection dealt with.
void CBFViewerCtrl::CopySelection() {
  if (!handler_ || !handler_->HasSelection()) return;
  std::wstring text;
  switch (handler_->GetSelectedText(&text)) {
    case SelectionCopy::kTooBig: SaveTooBigSelection(); break;
    case SelectionCopy::kReadFailed:
      GetNotifier().ShowMessage(Text(2, L"The selected text could not be read from the file."), kCaption, kIconError);
      break;
    case SelectionCopy::kText: {
      wxBusyCursor wait;
      WxClipboard().SetText(text);
      break;
    }
    case SelectionCopy::kNothing: break;
  }
  handler_->ReleaseCopyBuffer();
}

// Relies on CopySelection having checked the handler. Answering no, having no dialog service or
// cancelling the dialog ends it quietly with nothing written; only a failed save shows a message.
void CBFViewerCtrl::SaveTooBigSelection() {
  const std::wstring question =
      Text(0, L"Selected text is to big for the clipboard!\rDo you want to save it to a file instead ?");
  if (GetNotifier().ShowMessage(question, kCaption, kBoxYesNo | kIconQuestion) != kAnswerYes) return;
  FileDialogs* dialogs = GetFileDialogs();
  if (dialogs == nullptr) return;
  FileDialogRequest request;
  request.save = true;
  request.fileName = L"Unknown.txt";
  request.owner = this;
  const FileDialogAnswer answer = dialogs->ChooseFile(request);
  if (!answer.chosen) return;
  std::filesystem::path target(answer.path);
  // "notes" becomes "notes.txt", while "notes.log" keeps its own extension.
  if (!target.has_extension()) target += ".txt";
  if (!handler_->SaveSelection(target.string()))
    GetNotifier().ShowMessage(Text(1, L"The selection could not be saved to the file."), kCaption, kIconError);
}

}  // namespace vellamora
