#pragma once
// The grid window: paints a DataGridState into a buffered device context
// (header cells through the native renderer) and hands it the scroll bars,
// the wheel, the mouse and the keys; a text control edits a cell in place.
// It tells its parent of changes with EVT_DATAGRID command events.
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <cstdint>

#include "datasource/DataGridState.h"

namespace vellamora {

// Sent to the parent, and handled there before the grid goes on; GetInt() is
// the GridNotification, the event object the grid window.
wxDECLARE_EVENT(EVT_DATAGRID, wxCommandEvent);

// A grid font as the toolkit makes it: a negative height is the character
// height in pixels, a positive one the cell height.
wxFont ToWxFont(const GridFont& font);
wxColour ToWxColour(std::uint32_t colorref);

// Line heights of the grid's fonts: the font's height plus its internal leading.
class WxGridMeasurer : public GridMeasurer {
 public:
  WxGridMeasurer();
  std::int32_t LineHeight(const GridFont& font) override;

 private:
  wxBitmap bitmap_;
  wxMemoryDC dc_;
};

class DataGridWindow : public wxWindow {
 public:
  // The window at the rectangle in the parent's client coordinates, with its
  // columns; it counts among the live grids until it is destroyed.
  DataGridWindow(wxWindow* parent, const wxRect& rectangle, std::int32_t columns);
  ~DataGridWindow() override;

  DataGridState& State() { return state_; }
  const DataGridState& State() const { return state_; }
  std::uint64_t Serial() const { return serial_; }
  wxTextCtrl* Editor() const { return editor_; }

  // The scroll bars from the state, then the whole window painted again.
  void UpdateScrollBars();
  void Repaint();
  // The state takes the editor's typed text and stores it into the edited cell.
  void CommitEdit();
  // Editing ends without storing (the rows are going).
  void EndEditWithoutStoring();
  void ApplyCellFont();
  // The whole client area as the window shows it: cells, then the header.
  void PaintTo(wxDC& dc);

  // The live grid with this serial; null when it has gone.
  static DataGridWindow* Find(std::uint64_t serial);
  static std::int32_t LiveCount();

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnScroll(wxScrollWinEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnDoubleClick(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnEditorEnter(wxCommandEvent& event);

  void PaintCells(wxDC& dc);
  void PaintHeader(wxDC& dc);
  // Shows the editor over its cell while that is in view, else hides it.
  void PlaceEditor();
  void AfterScroll(bool changed);
  void Notify(GridNotification code);
  void TakeEditorText();

  WxGridMeasurer measurer_;
  DataGridState state_;
  wxTextCtrl* editor_ = nullptr;
  std::uint64_t serial_ = 0;
  bool settingBars_ = false;
};

}  // namespace vellamora
