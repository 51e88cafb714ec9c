/*
 * Connects wxWidgets to an editor model that holds the text, layout and scroll positions. Input
 * events are translated into the model's keys, points and scroll codes. The model answers through
 * the EditorView overrides, which repaint, restart the caret, set the scroll bars or show the word
 * list. Painting reads its data back from the model, so the window keeps little more than the font
 * measurer, some flags and reusable line buffers. The flags sizing_ and settingBars_ are raised
 * around calls that can come back into the window, so a resize neither takes the focus nor repeats
 * itself.
 */
#include "editors/ui/CScrivletWnd.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace vellamora {

namespace {

constexpr int kCompletionListId = 65537;
constexpr int kCaretWidth = 2;
constexpr int kBlinkMilliseconds = 530;

// Colours are kept as 0x00BBGGRR.
wxColour ColourOf(std::uint32_t value) {
  // The lowest byte is red: 0x00102030 gives red 0x30, green 0x20 and blue 0x10.
  return wxColour(static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>((value >> 8) & 0xFF),
                  static_cast<unsigned char>((value >> 16) & 0xFF));
}

// Sets character only when the result is Character, otherwise it is 0. The named keys are tested
// first because some of them, such as Backspace, also report a Unicode value. On a key-down event
// that value is the untranslated key, so the A key gives 'A' even without Shift; the text actually
// typed arrives later in OnChar.
EditorKey KeyOf(const wxKeyEvent& event, wchar_t& character) {
  character = 0;
  switch (event.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: return EditorKey::Left;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: return EditorKey::Right;
    case WXK_UP:
    case WXK_NUMPAD_UP: return EditorKey::Up;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: return EditorKey::Down;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: return EditorKey::Home;
    case WXK_END:
    case WXK_NUMPAD_END: return EditorKey::End;
    case WXK_SHIFT: return EditorKey::Shift;
    case WXK_CONTROL: return EditorKey::Control;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE: return EditorKey::Delete;
    case WXK_BACK: return EditorKey::Backspace;
    default: break;
  }
  const wxChar unicode = event.GetUnicodeKey();
  if (unicode != WXK_NONE) {
    character = static_cast<wchar_t>(unicode);
    return EditorKey::Character;
  }
  return EditorKey::Other;
}

EditorPoint PointOf(const wxMouseEvent& event) { return {event.GetX(), event.GetY()}; }

// Alt and the keys pressed while it is held are the system's (the menus, the
// window's accelerators), never the text's. Alt with Ctrl is how some systems
// tell the key that types a layout's third character.
bool IsSystemKey(const wxKeyEvent& event) {
  return event.GetKeyCode() == WXK_ALT || (event.AltDown() && !event.ControlDown());
}

}  // namespace

wxFont DefaultEditorFont() { return wxFont(wxFontInfo(10).FaceName("Courier New").Family(wxFONTFAMILY_TELETYPE)); }

// The model receives a reference to measurer_, which is declared before model_ and so is built
// first and destroyed last. The model can call this view before Create has made a native window,
// which is why the overrides that need one test GetHandle.
CScrivletWnd::CScrivletWnd(ModelFactory makeModel) : measurer_(DefaultEditorFont()), blink_(this) {
  model_ = makeModel(measurer_);
  model_->SetView(this);
}

CScrivletWnd::~CScrivletWnd() {
  blink_.Stop();
  // The model is destroyed only after this body has run; detaching the view first keeps it from
  // calling into a window that is already being torn down.
  model_->SetView(nullptr);
  if (HasCapture()) ReleaseMouse();
}

bool CScrivletWnd::Create(wxWindow* parent, int id, const wxRect& rectangle) {
  // wxAutoBufferedPaintDC in OnPaint requires this style, which also stops the system from erasing
  // the background before each paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wxWANTS_CHARS makes a surrounding dialog leave Tab, Enter and the arrow keys to the editor
  // instead of using them for navigation.
  if (!wxWindow::Create(parent, id, rectangle.GetPosition(), rectangle.GetSize(),
                        wxWANTS_CHARS | wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN))
    return false;
  SetCursor(wxCursor(wxCURSOR_IBEAM));
  SetFont(measurer_.Font());
  Bind(wxEVT_PAINT, &CScrivletWnd::OnPaint, this);
  Bind(wxEVT_SIZE, &CScrivletWnd::OnSize, this);
  Bind(wxEVT_KEY_DOWN, &CScrivletWnd::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &CScrivletWnd::OnKeyUp, this);
  Bind(wxEVT_CHAR, &CScrivletWnd::OnChar, this);
  Bind(wxEVT_LEFT_DOWN, &CScrivletWnd::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CScrivletWnd::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &CScrivletWnd::OnLeftDoubleClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CScrivletWnd::OnRightDown, this);
  Bind(wxEVT_MOTION, &CScrivletWnd::OnMouseMove, this);
  Bind(wxEVT_MOUSEWHEEL, &CScrivletWnd::OnMouseWheel, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CScrivletWnd::OnCaptureLost, this);
  Bind(wxEVT_SET_FOCUS, &CScrivletWnd::OnFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CScrivletWnd::OnKillFocus, this);
  Bind(wxEVT_TIMER, &CScrivletWnd::OnBlink, this);
  Bind(wxEVT_SCROLLWIN_TOP, &CScrivletWnd::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_BOTTOM, &CScrivletWnd::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_LINEUP, &CScrivletWnd::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_LINEDOWN, &CScrivletWnd::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_PAGEUP, &CScrivletWnd::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CScrivletWnd::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CScrivletWnd::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CScrivletWnd::OnScroll, this);
  // Gives the model its first client size without waiting for a size event.
  ApplySize();
  return true;
}

void CScrivletWnd::SetEditorFont(const wxFont& font) {
  // The measurer must take the font before the model is handed the measurer again below, or the
  // model would measure with the old font.
  measurer_.SetFont(font);
  SetFont(font);
  if (completionList_) completionList_->SetFont(font);
  model_->SetMeasurer(measurer_);
}

// ---- what the editor asks of its window ----

void CScrivletWnd::Repaint(bool now) {
  if (!GetHandle()) return;
  Refresh(false);
  if (now) Update();
}

void CScrivletWnd::PlaceCaret() {
  if (!GetHandle()) return;
  // The caret is painted by PaintText, not by the system. Restarting the timer shows it solid for
  // a full interval after each move, so it does not vanish while the user types.
  caretShown_ = HasFocus();
  if (caretShown_) blink_.Start(kBlinkMilliseconds);
  Refresh(false);
}

void CScrivletWnd::ScrollBarsChanged() {
  if (!GetHandle() || settingBars_) return;
  // Showing or hiding a bar resizes the client area, which comes back here.
  settingBars_ = true;
  const ScrollBarState& horizontal = model_->HorizontalBar();
  const ScrollBarState& vertical = model_->VerticalBar();
  // A range of 0 removes a bar. While a bar is shown, page and range are held at 1 or more, so a 0
  // from the model cannot hide it by accident.
  if (horizontal.shown)
    SetScrollbar(wxHORIZONTAL, horizontal.position, std::max(1, horizontal.page), std::max(1, horizontal.maximum));
  else
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
  if (vertical.shown)
    SetScrollbar(wxVERTICAL, vertical.position, std::max(1, vertical.page), std::max(1, vertical.maximum));
  else
    SetScrollbar(wxVERTICAL, 0, 0, 0);
  settingBars_ = false;
}

// Brings the list box in line with the model: it is created when the list opens, destroyed when it
// closes, and updated in between. Its position is read only on creation, so an open list stays
// where it is while its words change.
void CScrivletWnd::CompletionListChanged() {
  if (!GetHandle()) return;
  if (!model_->CompletionListOpen()) {
    if (completionList_) {
      completionList_->Destroy();
      completionList_ = nullptr;
    }
    return;
  }
  if (!completionList_) {
    const EditorPoint origin = model_->CompletionListOrigin();
    completionList_ = new wxListBox(this, kCompletionListId, wxPoint(origin.x, origin.y), wxSize(100, 200), 0, nullptr,
                                    wxLB_SINGLE | wxLB_HSCROLL | wxBORDER_SIMPLE);
    completionList_->SetFont(measurer_.Font());
    completionList_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
      model_->SetCompletionSelection(event.GetSelection());
      // The editor keeps the keyboard: typing goes on in the text.
      CallAfter([this] { SetFocus(); });
    });
    completionList_->Bind(wxEVT_LISTBOX_DCLICK, &CScrivletWnd::OnListChosen, this);
  }
  wxArrayString items;
  for (const auto& word : model_->CompletionItems()) items.Add(wxString(word));
  // Refilling only on a real difference avoids flicker and a lost scroll position. Setting the
  // selection from code sends no wxEVT_LISTBOX, so the handler above is not triggered by it.
  if (completionList_->GetStrings() != items) completionList_->Set(items);
  if (model_->CompletionSelection() >= 0) completionList_->SetSelection(model_->CompletionSelection());
  completionList_->Show();
}

// A double click is replayed as Enter: the clicked row becomes the selection, then the model gets
// the same key-down and character pair that the keyboard would send.
void CScrivletWnd::OnListChosen(wxCommandEvent& event) {
  model_->SetCompletionSelection(event.GetSelection());
  model_->OnKeyDown(EditorKey::Character, L'\r');
  model_->OnChar(L'\r');
  SetFocus();
}

void CScrivletWnd::CaptureMouse(bool capture) {
  // Both tests are needed because wxWidgets stacks captures and asserts when a window releases a
  // mouse it does not hold.
  if (capture && !HasCapture())
    wxWindow::CaptureMouse();
  else if (!capture && HasCapture())
    ReleaseMouse();
}

void CScrivletWnd::TakeFocus() {
  // A new size of the window does not take the keyboard from another control.
  if (!sizing_ && GetHandle()) SetFocus();
}

// ---- events ----

void CScrivletWnd::ApplySize() {
  const wxSize size = GetClientSize();
  sizing_ = true;
  model_->OnSize(size.x, size.y);
  sizing_ = false;
}

void CScrivletWnd::OnSize(wxSizeEvent& event) {
  // A resize caused by ScrollBarsChanged only repaints; passing it on would re-enter the model
  // while it is still reporting its bars.
  if (!settingBars_) ApplySize();
  Refresh(false);
  event.Skip();
}

void CScrivletWnd::OnKeyDown(wxKeyEvent& event) {
  if (IsSystemKey(event)) {
    event.Skip();
    return;
  }
  wchar_t character = 0;
  const EditorKey key = KeyOf(event, character);
  model_->OnKeyDown(key, character);
  // Keys that type go on to become characters; unknown keys stay free for
  // accelerators. Caret and editing keys end here, so no dialog moves the focus with them.
  if (key == EditorKey::Character || key == EditorKey::Backspace || key == EditorKey::Other) event.Skip();
}

void CScrivletWnd::OnKeyUp(wxKeyEvent& event) {
  wchar_t character = 0;
  const EditorKey key = KeyOf(event, character);
  // Of the releases only Shift and Ctrl matter, as the model tracks whether they are held. There
  // is no system-key test here, so a release still gets through while Alt is down.
  if (key == EditorKey::Shift || key == EditorKey::Control) model_->OnKeyUp(key);
  event.Skip();
}

void CScrivletWnd::OnChar(wxKeyEvent& event) {
  if (IsSystemKey(event)) {
    event.Skip();
    return;
  }
  // Ctrl may have gone down before the editor had the keyboard: a character
  // typed with it held still never goes into the text.
  if (event.ControlDown() && !model_->ControlHeld()) model_->OnKeyDown(EditorKey::Control, 0);
  wxChar character = event.GetUnicodeKey();
  const int code = event.GetKeyCode();
  // Ctrl with a letter types its control character (Ctrl+A is 1).
  if (code > 0 && code < 0x20) character = static_cast<wxChar>(code);
  // Enter (13) and Tab (9) also pass through the control-code test above and reach the model as
  // characters.
  if (character == WXK_NONE) {
    // No character: a special key, left to others.
    event.Skip();
    return;
  }
  model_->OnChar(static_cast<wchar_t>(character));
}

void CScrivletWnd::OnLeftDown(wxMouseEvent& event) {
  model_->OnLButtonDown(PointOf(event));
  event.Skip();
}

void CScrivletWnd::OnMouseMove(wxMouseEvent& event) {
  if (event.LeftIsDown()) model_->OnMouseMove(PointOf(event));
  event.Skip();
}

void CScrivletWnd::OnLeftUp(wxMouseEvent& event) {
  model_->OnLButtonUp(PointOf(event));
  event.Skip();
}

void CScrivletWnd::OnLeftDoubleClick(wxMouseEvent& event) { model_->OnLButtonDblClk(PointOf(event)); }

void CScrivletWnd::OnRightDown(wxMouseEvent& event) {
  model_->OnRButtonDown(PointOf(event));
  event.Skip();
}

void CScrivletWnd::OnMouseWheel(wxMouseEvent& event) {
  if (event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL) model_->OnMouseWheel(event.GetWheelRotation());
}

// The system has already taken the capture, so the drag is ended as if the button had been
// released. The event carries no position, hence the fixed point.
void CScrivletWnd::OnCaptureLost(wxMouseCaptureLostEvent&) { model_->OnLButtonUp({0, 0}); }

void CScrivletWnd::OnScroll(wxScrollWinEvent& event) {
  const wxEventType type = event.GetEventType();
  // EndScroll is only the starting value; each event type bound in Create has its own branch
  // below. The position means something for the two thumb codes only.
  ScrollCode code = ScrollCode::EndScroll;
  if (type == wxEVT_SCROLLWIN_LINEUP)
    code = ScrollCode::LineUp;
  else if (type == wxEVT_SCROLLWIN_LINEDOWN)
    code = ScrollCode::LineDown;
  else if (type == wxEVT_SCROLLWIN_PAGEUP)
    code = ScrollCode::PageUp;
  else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
    code = ScrollCode::PageDown;
  else if (type == wxEVT_SCROLLWIN_THUMBTRACK)
    code = ScrollCode::ThumbTrack;
  else if (type == wxEVT_SCROLLWIN_THUMBRELEASE)
    code = ScrollCode::ThumbPosition;
  else if (type == wxEVT_SCROLLWIN_TOP)
    code = ScrollCode::Top;
  else if (type == wxEVT_SCROLLWIN_BOTTOM)
    code = ScrollCode::Bottom;
  if (event.GetOrientation() == wxVERTICAL)
    model_->OnVScroll(code, event.GetPosition());
  else
    model_->OnHScroll(code, event.GetPosition());
}

void CScrivletWnd::OnFocus(wxFocusEvent& event) {
  model_->OnSetFocus();
  caretShown_ = true;
  blink_.Start(kBlinkMilliseconds);
  Refresh(false);
  event.Skip();
}

void CScrivletWnd::OnKillFocus(wxFocusEvent& event) {
  model_->OnKillFocus();
  blink_.Stop();
  caretShown_ = false;
  Refresh(false);
  event.Skip();
}

void CScrivletWnd::OnBlink(wxTimerEvent&) {
  // Without the focus the result is false whatever the old state, so a late tick cannot bring the
  // caret back. Only a strip one pixel wider on each side is repainted: a caret at x 100 refreshes
  // 99 to 102.
  caretShown_ = !caretShown_ && HasFocus();
  const EditorPoint caret = model_->CaretClientPoint();
  RefreshRect(wxRect(caret.x - 1, caret.y, kCaretWidth + 2, model_->LineHeight()), false);
}

// ---- painting ----

void CScrivletWnd::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(ColourOf(editor_colours::kBackground)));
  dc.Clear();
  dc.SetFont(measurer_.Font());
  PaintText(dc);
}

void CScrivletWnd::PaintText(wxDC& dc) {
  const wxSize client = GetClientSize();
  const std::int32_t cy = model_->LineHeight();
  const std::int32_t top = model_->VerticalBar().position;
  const std::int32_t firstLine = std::max(0, top / cy);
  const std::int32_t lastLine = std::min(model_->LineCount() - 1, (top + client.y) / cy);
  std::int32_t selectionStart = 0;
  std::int32_t selectionEnd = 0;
  // Without a selection both offsets stay 0, an empty range that no character falls into.
  if (model_->HasSelection()) model_->GetSelectionOffsets(selectionStart, selectionEnd);
  for (std::int32_t line = firstLine; line <= lastLine; ++line) {
    DrawLineNumber(dc, line, line * cy - top);
    DrawHighlightedLine(dc, line, line * cy - top, selectionStart, selectionEnd);
  }

  // Drawn after the lines so that the text and the selection cannot cover it.
  if (caretShown_ && HasFocus()) {
    const EditorPoint caret = model_->CaretClientPoint();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(caret.x, caret.y, kCaretWidth, cy);
  }
}

void CScrivletWnd::DrawLineNumber(wxDC& dc, std::int32_t line, std::int32_t y) {
  const std::int32_t cx = model_->CellWidth();
  const std::int32_t cy = model_->LineHeight();
  const std::int32_t left = model_->HorizontalBar().position;
  const std::int32_t digits = model_->Layout().NumberDigits();
  // The number cell starts after an empty strip of its own width and scrolls sideways with the
  // text. With 3 digits, a cell width of 8 and no scrolling it spans 24 to 48, with the separator
  // at 48. Line index 6 is shown as 007.
  const std::int32_t numberX = -left + digits * cx;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ColourOf(editor_colours::kLineNumberFill)));
  dc.DrawRectangle(numberX, y, digits * cx, cy);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(ColourOf(editor_colours::kLineNumberText));
  dc.DrawText(wxString::Format("%0*d", digits, line + 1), numberX, y);
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawLine(numberX + digits * cx, y, numberX + digits * cx, y + cy);
}

void CScrivletWnd::DrawHighlightedLine(wxDC& dc, std::int32_t line, std::int32_t y, std::int32_t selectionStart,
                                       std::int32_t selectionEnd) {
  const std::int32_t cy = model_->LineHeight();
  const std::int32_t left = model_->HorizontalBar().position;
  const std::int32_t margin = model_->MarginWidth();

  // The characters, in runs of one colour and one selection state.
  model_->Text().CopyLine(line, lineBuffer_);
  // Highlighting starts from the state the model gives for this line, so the lines above need not
  // be styled again here.
  LineState state = model_->StateAtLine(line);
  model_->Highlighter().StyleLine(lineBuffer_, state, styles_);
  const std::int32_t lineStart = model_->Text().LineStart(line);
  const std::int32_t textX = margin - left;
  const wxSize client = GetClientSize();
  // A runStart of -1 means that no run is open; flush then does nothing, so it can be called
  // freely.
  std::int32_t runStart = -1;
  std::int32_t runX = 0;
  TextStyle runStyle = TextStyle::Plain;
  bool runSelected = false;
  // Draws the open run up to, but not including, end with a single DrawText, then closes it.
  // Selected text gets its black cell from the solid background mode, other text lets the window's
  // background show through.
  auto flush = [&](std::int32_t end) {
    if (runStart < 0) return;
    const wxString run(lineBuffer_.data() + runStart, static_cast<std::size_t>(end - runStart));
    if (runSelected) {
      dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
      dc.SetTextBackground(*wxBLACK);
      dc.SetTextForeground(*wxWHITE);
    } else {
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      dc.SetTextForeground(ColourOf(model_->Highlighter().ColourOf(runStyle)));
    }
    dc.DrawText(run, textX + runX, y);
    runStart = -1;
  };
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  model_->Layout().Walk(line, [&](std::int32_t index, std::int32_t x, std::int32_t width) {
    // Past the right edge nothing more can be seen: the open run is drawn and false ends the walk.
    if (textX + x > client.x) {
      flush(index);
      return false;
    }
    const wchar_t c = lineBuffer_[static_cast<std::size_t>(index)];
    // The selection is in offsets of the whole text and its end is exclusive. With a line start of
    // 120 and a selection from 125 to 130, the indexes 5 to 9 are selected.
    const bool selected = lineStart + index >= selectionStart && lineStart + index < selectionEnd;
    const bool blank = c == L'\t' || c < 0x20;
    // Characters wholly left of the window and blanks end the run, so the next run starts at its
    // own measured x. This keeps the text after a tab in its column.
    if (textX + x + width < 0 || blank) {
      flush(index);
      // Blanks draw nothing of their own; selected ones show as a black cell.
      if (blank && selected) dc.DrawRectangle(textX + x, y, width, cy);
      return true;
    }
    const TextStyle style = styles_[static_cast<std::size_t>(index)];
    // The old run must be drawn before its colour and selection state are overwritten below.
    if (runStart >= 0 && (style != runStyle || selected != runSelected)) flush(index);
    if (runStart < 0) {
      runStart = index;
      runX = x;
      runStyle = style;
      runSelected = selected;
    }
    return true;
  });
  // Draws the run that reaches the end of the line. After an early stop, or for an empty line, no
  // run is open and nothing happens.
  flush(static_cast<std::int32_t>(lineBuffer_.size()));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
}

}  // namespace vellamora
