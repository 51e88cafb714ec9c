/*
 * Draws a grid in a plain window and turns toolkit events into calls on state_, which holds the
 * cells, the scroll offsets and the edit under way. A handler passes its event to state_ and then
 * carries the outcome to the scroll bars, the editor and the screen. One text control serves as
 * editor for whichever cell is being edited, so its text must be moved into state_ before an edit
 * is stored. Notifications from state_ travel to the parent as EVT_DATAGRID. Living windows are
 * listed under serial numbers, through which Find reaches them.
 */
#include "datasource/ui/DataGrid.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

wxDEFINE_EVENT(vellamora::EVT_DATAGRID, wxCommandEvent);

namespace vellamora {
namespace {

// Changed by the constructor and destructor and searched by Find without a lock, so grids belong
// to the GUI thread.
std::vector<DataGridWindow*> liveGrids;
// Counted up before use, so the first grid gets 1 and 0 matches none.
std::uint64_t lastSerial = 0;

int ScreenDpi() {
  const int dpi = wxScreenDC().GetPPI().y;
  return dpi > 0 ? dpi : 96;
}

// The text placed by the format's alignment inside the margins, centred vertically.
void DrawAligned(wxDC& dc, const wxString& text, const wxRect& rect, std::uint32_t format, wxCoord width,
                 wxCoord height) {
  // With a room of 90 pixels and a text of 30, centring shifts the text by 30 and right alignment
  // by 60.
  const int room = rect.width - 2 * kGridTextMargin;
  int x = rect.x + kGridTextMargin;
  // The alignment sits in the lowest two bits; the rest of the format is ignored here.
  switch (format & 3u) {
    case kGridAlignCenter: x += (room - width) / 2; break;
    case kGridAlignRight: x += room - width; break;
    default: break;
  }
  dc.DrawText(text, x, rect.y + (rect.height - height) / 2);
}

// Right and bottom lie just outside the rectangle: left 10 and right 30 make a width of 20.
wxRect ToWxRect(const GridRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// One line of text inside the margins, cut with an ellipsis when it is wider.
void DrawCellText(wxDC& dc, const wxString& text, const wxRect& rect, std::uint32_t format) {
  const int room = rect.width - 2 * kGridTextMargin;
  // A column narrower than its two margins shows no text.
  if (room <= 0 || text.empty()) return;
  wxCoord width = 0, height = 0;
  dc.GetTextExtent(text, &width, &height);
  if (width <= room) {
    DrawAligned(dc, text, rect, format, width, height);
    return;
  }
  const wxString shown = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, room);
  // Measured again because the shortened text has another width, which the alignment depends on.
  dc.GetTextExtent(shown, &width, &height);
  DrawAligned(dc, shown, rect, format, width, height);
}

GridScroll ScrollCode(wxEventType type) {
  if (type == wxEVT_SCROLLWIN_LINEUP) return GridScroll::LineBack;
  if (type == wxEVT_SCROLLWIN_LINEDOWN) return GridScroll::LineForward;
  if (type == wxEVT_SCROLLWIN_PAGEUP) return GridScroll::PageBack;
  if (type == wxEVT_SCROLLWIN_PAGEDOWN) return GridScroll::PageForward;
  if (type == wxEVT_SCROLLWIN_THUMBTRACK) return GridScroll::ThumbTrack;
  // Jumps to either end and the release of the thumb arrive here.
  return GridScroll::Other;
}

}  // namespace

wxFont ToWxFont(const GridFont& font) {
  const int pixels = std::abs(font.height);
  // Turns pixels into points: 13 pixels at 96 dpi make 9.75 points. A height of 0 takes the size
  // of the toolkit's normal font.
  const double points = pixels ? pixels * 72.0 / ScreenDpi() : wxNORMAL_FONT->GetFractionalPointSize();
  return wxFont(wxFontInfo(points).FaceName(wxString(font.face)).Weight(font.weight));
}

// Red is in the lowest byte, so 0x0000FF is pure red and 0xFF0000 pure blue.
wxColour ToWxColour(std::uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A memory context needs a bitmap selected before it can measure text. Nothing is drawn on it, so
// a small one will do.
WxGridMeasurer::WxGridMeasurer() : bitmap_(8, 8) { dc_.SelectObject(bitmap_); }

std::int32_t WxGridMeasurer::LineHeight(const GridFont& font) {
  dc_.SetFont(ToWxFont(font));
  const wxFontMetrics metrics = dc_.GetFontMetrics();
  return metrics.height + metrics.internalLeading;
}

DataGridWindow::DataGridWindow(wxWindow* parent, const wxRect& rectangle, std::int32_t columns)
    : state_(measurer_, columns, ScreenDpi()), serial_(++lastSerial) {
  // wxAutoBufferedPaintDC requires this style. The toolkit then leaves the background alone, and
  // PaintTo clears it instead.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wxWANTS_CHARS brings the arrow keys to OnKeyDown, where the dialog would otherwise use them to
  // move the focus.
  Create(parent, wxID_ANY, rectangle.GetPosition(), rectangle.GetSize(),
         wxWANTS_CHARS | wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN);
  SetScrollbar(wxHORIZONTAL, 0, 0, 0);
  SetScrollbar(wxVERTICAL, 0, 0, 0);
  liveGrids.push_back(this);
  // The callback holds this window's pointer, so the destructor has to take it off again.
  state_.SetNotify([this](GridNotification code) { Notify(code); });
  const wxSize client = GetClientSize();
  state_.SetClientSize(client.x, client.y);
  editor_ =
      new wxTextCtrl(this, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(100, 20), wxTE_PROCESS_ENTER | wxBORDER_NONE);
  editor_->Hide();
  // Needs the editor to exist, as do the handlers bound below.
  ApplyCellFont();
  editor_->Bind(wxEVT_TEXT_ENTER, &DataGridWindow::OnEditorEnter, this);
  // The wheel over the editor scrolls the grid, as it would reach the grid behind it.
  editor_->Bind(wxEVT_MOUSEWHEEL, &DataGridWindow::OnWheel, this);
  Bind(wxEVT_PAINT, &DataGridWindow::OnPaint, this);
  Bind(wxEVT_SIZE, &DataGridWindow::OnSize, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
        wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &DataGridWindow::OnScroll, this);
  Bind(wxEVT_MOUSEWHEEL, &DataGridWindow::OnWheel, this);
  Bind(wxEVT_MOTION, &DataGridWindow::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &DataGridWindow::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &DataGridWindow::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &DataGridWindow::OnDoubleClick, this);
  Bind(wxEVT_KEY_DOWN, &DataGridWindow::OnKeyDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &DataGridWindow::OnCaptureLost, this);
}

DataGridWindow::~DataGridWindow() {
  // The toolkit does not allow a window to go while it still holds the mouse.
  if (HasCapture()) ReleaseMouse();
  // A grid that goes sends nothing more.
  state_.SetNotify(nullptr);
  liveGrids.erase(std::remove(liveGrids.begin(), liveGrids.end(), this), liveGrids.end());
}

// A serial number can be kept longer than the window: after the grid is gone the search gives
// null, where a stored pointer would dangle.
DataGridWindow* DataGridWindow::Find(std::uint64_t serial) {
  for (DataGridWindow* grid : liveGrids)
    if (grid->serial_ == serial) return grid;
  return nullptr;
}

std::int32_t DataGridWindow::LiveCount() { return static_cast<std::int32_t>(liveGrids.size()); }

void DataGridWindow::Notify(GridNotification code) {
  wxWindow* parent = GetParent();
  if (!parent) return;
  wxCommandEvent event(EVT_DATAGRID, GetId());
  event.SetInt(code);
  event.SetEventObject(this);
  // The parent's handler runs before this returns, so it is called in the middle of whatever
  // state_ was doing.
  parent->GetEventHandler()->ProcessEvent(event);
}

void DataGridWindow::ApplyCellFont() {
  const wxFont font = ToWxFont(state_.CellFont());
  editor_->SetFont(font);
  editor_->Refresh();
}

void DataGridWindow::UpdateScrollBars() {
  state_.UpdateScrollBars();
  // A nested call still updates the figures in state_, but only the outer one sets the toolkit's
  // bars; otherwise the resizing could call back without end.
  if (settingBars_) return;
  // Showing or hiding a bar resizes the client area, which comes back through OnSize.
  settingBars_ = true;
  const GridScrollBar& h = state_.HorizontalBar();
  const GridScrollBar& v = state_.VerticalBar();
  // Positions run from 0 to the maximum inclusive, so the range is one more: a maximum of 499
  // gives 500. The page is kept at 1 or more, and a range of 0 hides the bar.
  if (h.shown)
    SetScrollbar(wxHORIZONTAL, h.position, std::max(1, h.page), h.maximum + 1);
  else
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
  if (v.shown)
    SetScrollbar(wxVERTICAL, v.position, std::max(1, v.page), v.maximum + 1);
  else
    SetScrollbar(wxVERTICAL, 0, 0, 0);
  settingBars_ = false;
}

void DataGridWindow::Repaint() {
  // Refresh only marks the window; Update paints it before the next event is handled.
  Refresh();
  Update();
}

void DataGridWindow::TakeEditorText() {
  // Without an edit under way the control may hold an old cell's text, which must not get into
  // state_.
  if (state_.Editing()) state_.SetEditorText(editor_->GetValue().ToStdWstring());
}

void DataGridWindow::CommitEdit() {
  if (!state_.Editing()) return;
  // The typed text must be in state_ before the commit, which stores what state_ holds.
  TakeEditorText();
  state_.CommitEdit();
  editor_->Hide();
  Repaint();
}

// Hides the control only; the edit in state_ is not changed here.
void DataGridWindow::EndEditWithoutStoring() { editor_->Hide(); }

void DataGridWindow::PlaceEditor() {
  if (!state_.EditorShown()) {
    editor_->Hide();
    return;
  }
  const GridRect& r = state_.EditorContentRect();
  // The rectangle counts from the start of the content, so the scroll offsets come off: a cell at
  // 300 with 120 scrolled away puts the editor at 180.
  editor_->SetSize(r.left - state_.HScroll(), r.top - state_.VScroll(), r.right - r.left, r.bottom - r.top);
  editor_->Show();
  editor_->SetFocus();
  // The toolkit selects a text that takes the focus: typing goes on after it instead.
  editor_->SetInsertionPointEnd();
}

// Painting: cells first, then the header over them, into the buffer.

void DataGridWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  PaintTo(dc);
}

void DataGridWindow::PaintTo(wxDC& dc) {
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  PaintCells(dc);
  PaintHeader(dc);
}

void DataGridWindow::PaintCells(wxDC& dc) {
  dc.SetFont(ToWxFont(state_.CellFont()));
  // Rectangles are still outlined when the grid lines are off, only in white.
  dc.SetPen(state_.gridLines ? wxPen(ToWxColour(kGridLineColour)) : *wxWHITE_PEN);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxColour cellText = ToWxColour(state_.cellTextColour);
  const wxColour selectedText = ToWxColour(kGridSelectedText);
  const wxBrush selected(ToWxColour(kGridSelectedBackground));
  const wxBrush locked(ToWxColour(kGridLockedBackground));
  // Rows mostly share one colour: its brush is made again only when it changes.
  std::uint32_t rowColour = kGridRowColour;
  wxBrush rowBrush(ToWxColour(rowColour));
  const std::int32_t columns = state_.ColumnCount();
  // Only the rows that state_ reports as due for painting are visited, which keeps large tables
  // quick to draw.
  const std::int32_t end = state_.EndPaintRow();
  for (std::int32_t r = state_.FirstPaintRow(); r < end; ++r) {
    const DataGridRow& row = state_.Row(r);
    for (std::int32_t c = 0; c < columns; ++c) {
      const GridRect rect = state_.CellRect(r, c);
      // Columns run from left to right, so the first one beyond the right edge ends the row. Those
      // scrolled out on the left are skipped one by one.
      if (rect.left >= state_.ClientWidth()) break;
      if (rect.right <= 0 || !state_.CellNeedsPaint(rect)) continue;
      // Selection wins over the locked colour, and the locked colour over the row's own.
      if (row.selected) {
        dc.SetBrush(selected);
        dc.SetTextForeground(selectedText);
      } else {
        if (row.rowColour != rowColour) {
          rowColour = row.rowColour;
          rowBrush = wxBrush(ToWxColour(rowColour));
        }
        dc.SetBrush(row.locks[c] ? locked : rowBrush);
        dc.SetTextForeground(cellText);
      }
      const wxRect cell = ToWxRect(rect);
      dc.DrawRectangle(cell);
      DrawCellText(dc, wxString(row.texts[c]), cell, row.formats[c]);
    }
  }
  // Drawn after the cells, which would cover it. There may be no current cell, so both indexes are
  // checked first; shrinking by one pixel keeps the mark inside the cell's frame.
  if (state_.CurrentRow() >= 0 && state_.CurrentRow() < state_.RowCount() && state_.CurrentColumn() >= 0 &&
      state_.CurrentColumn() < columns)
    wxRendererNative::Get().DrawFocusRect(
        this, dc, ToWxRect(state_.CellRect(state_.CurrentRow(), state_.CurrentColumn())).Deflate(1));
  dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
}

void DataGridWindow::PaintHeader(wxDC& dc) {
  dc.SetFont(ToWxFont(state_.HeaderFont()));
  dc.SetTextForeground(ToWxColour(state_.headerTextColour));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  wxRendererNative& renderer = wxRendererNative::Get();
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxPen shadow(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
  for (std::int32_t c = 0; c < state_.ColumnCount(); ++c) {
    wxRect rect = ToWxRect(state_.HeaderCellRect(c));
    if (rect.x >= state_.ClientWidth()) break;
    // GetRight is the last pixel inside the rectangle, so a negative value means the whole column
    // lies off the left edge.
    if (rect.GetRight() < 0) continue;
    const DataGridColumn& column = state_.Column(c);
    if (state_.headerButtons) {
      renderer.DrawHeaderButton(this, dc, rect, column.pressed ? int{wxCONTROL_PRESSED} : 0);
    } else {
      // An etched frame: a shadow line with a light one inside it.
      rect.height += 2;
      dc.SetPen(shadow);
      dc.SetBrush(wxBrush(face));
      dc.DrawRectangle(rect);
      dc.SetPen(*wxWHITE_PEN);
      dc.DrawLine(rect.x + 1, rect.y + 1, rect.GetRight(), rect.y + 1);
      dc.DrawLine(rect.x + 1, rect.y + 1, rect.x + 1, rect.GetBottom());
    }
    DrawCellText(dc, wxString(column.title), rect, column.alignment);
  }
  dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
}

void DataGridWindow::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  // The new size goes to state_ before the repaint, since painting takes the visible range and the
  // right edge from there.
  state_.SetClientSize(client.x, client.y);
  Refresh();
  event.Skip();
}

// Scrolling.

void DataGridWindow::AfterScroll(bool changed) {
  if (changed) {
    // The bars take their positions from state_, not from the event, so they match the offsets
    // used for drawing.
    SetScrollPos(wxHORIZONTAL, state_.HScroll());
    SetScrollPos(wxVERTICAL, state_.VScroll());
    Repaint();
  }
  // Done even when nothing moved, so the editor stays on its cell.
  if (state_.Editing()) PlaceEditor();
}

void DataGridWindow::OnScroll(wxScrollWinEvent& event) {
  const GridScroll code = ScrollCode(event.GetEventType());
  const bool changed = event.GetOrientation() == wxHORIZONTAL ? state_.HorizontalScroll(code, event.GetPosition())
                                                              : state_.VerticalScroll(code, event.GetPosition());
  AfterScroll(changed);
}

void DataGridWindow::OnWheel(wxMouseEvent& event) { AfterScroll(state_.Wheel(event.GetWheelRotation())); }

// The mouse.

void DataGridWindow::OnMotion(wxMouseEvent& event) {
  // A drag counts only with the left button alone and neither Shift nor Control held.
  const bool leftOnly =
      event.LeftIsDown() && !event.MiddleIsDown() && !event.RightIsDown() && !event.ShiftDown() && !event.ControlDown();
  // The width before the move is compared with the one after it, so the bars and the window are
  // redrawn only when a column really changed. Without an active column, -1 stands in.
  const std::int32_t before = state_.ActiveColumn() >= 0 ? state_.Column(state_.ActiveColumn()).width : -1;
  state_.MouseMove(event.GetX(), event.GetY(), leftOnly);
  if (state_.Resizing() && state_.ActiveColumn() >= 0 && state_.Column(state_.ActiveColumn()).width != before) {
    UpdateScrollBars();
    Repaint();
  }
  SetCursor(wxCursor(state_.BorderHover() ? wxCURSOR_SIZEWE : wxCURSOR_ARROW));
}

void DataGridWindow::OnLeftDown(wxMouseEvent& event) {
  // A click can end the edit, so the typed text is handed over before state_ handles the click.
  TakeEditorText();
  state_.LeftDown(event.GetX(), event.GetY());
  if (!state_.Editing()) editor_->Hide();
  Refresh(false);
  Update();
  SetFocus();
  // Holding the mouse keeps a column drag going outside the window. Capturing twice is an error in
  // the toolkit, hence the test.
  if (!HasCapture()) CaptureMouse();
}

void DataGridWindow::OnLeftUp(wxMouseEvent& event) {
  state_.LeftUp(event.GetX(), event.GetY());
  Refresh(false);
  Update();
  if (HasCapture()) ReleaseMouse();
}

// A window that captures the mouse must handle this event. The capture is already gone, so there
// is nothing to release.
void DataGridWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // The button went up outside the program: as a release away from the client area.
  state_.LeftUp(-1, -1, false);
  Refresh(false);
}

void DataGridWindow::OnDoubleClick(wxMouseEvent& event) {
  state_.DoubleClick(event.GetX(), event.GetY());
  if (!state_.Editing()) return;
  // ChangeValue sends no text event, unlike SetValue. The text goes in before PlaceEditor, which
  // sets the insertion point to its end.
  editor_->ChangeValue(wxString(state_.EditorText()));
  PlaceEditor();
  Refresh(false);
}

void DataGridWindow::OnEditorEnter(wxCommandEvent&) {
  CommitEdit();
  // Gives the arrow keys back to the grid after the edit.
  SetFocus();
}

// The keyboard.

void DataGridWindow::OnKeyDown(wxKeyEvent& event) {
  GridKey key = GridKey::Other;
  switch (event.GetKeyCode()) {
    case WXK_DOWN: key = GridKey::Down; break;
    case WXK_UP: key = GridKey::Up; break;
    case WXK_RIGHT: key = GridKey::Right; break;
    case WXK_LEFT: key = GridKey::Left; break;
    case WXK_PAGEUP: key = GridKey::PageUp; break;
    case WXK_PAGEDOWN: key = GridKey::PageDown; break;
    // The dialog around the grid keeps its own keys.
    case WXK_TAB:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE: event.Skip(); return;
    default: break;
  }
  // An empty grid swallows the key. Keys without a meaning of their own go on to state_ as Other.
  if (!state_.HasCurrentRecord()) return;
  state_.KeyDown(key);
  SetScrollPos(wxHORIZONTAL, state_.HScroll());
  SetScrollPos(wxVERTICAL, state_.VScroll());
  Repaint();
  // Moving by key can scroll the content, so an open editor is placed again.
  if (state_.Editing()) PlaceEditor();
}

}  // namespace vellamora
