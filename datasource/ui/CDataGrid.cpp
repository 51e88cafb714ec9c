/*
 * Passes grid operations on to the state of a grid window that is looked up by serial number at
 * each call, so a call after the window has gone finds nothing and falls through. Creation also
 * notes the grid's place as percentages of the parent, from which FitToParent later works out a
 * new place. Many operations change only the state; Refresh then brings the scroll bars and the
 * picture up to date.
 */
#include "datasource/ui/CDataGrid.h"

#include <cwchar>
#include <string>
#include <string_view>

#include "datasource/ui/DataGrid.h"
#include "foundation/Notifier.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"

namespace vellamora {

namespace {
// Works in double, so a large part does not overflow when multiplied, and cuts the fraction off:
// 333 of 1000 gives 33. An empty whole gives 0 instead of a division by zero.
std::int32_t Percent(std::int32_t part, int whole) {
  return whole > 0 ? static_cast<std::int32_t>(100.0 * part / whole) : 0;
}
// The way back from Percent, with what was cut off there lost: 33 percent of 1000 gives 330, not
// 333.
std::int32_t Share(std::int32_t percent, std::int32_t whole) {
  return static_cast<std::int32_t>(percent * static_cast<double>(whole) / 100.0);
}
}  // namespace

// Serial 0 means that no grid was ever made, so the live windows are not searched for it.
DataGridWindow* CDataGrid::Window() const { return serial_ ? DataGridWindow::Find(serial_) : nullptr; }

wxWindow* CDataGrid::GetHwnd() const { return Window(); }

int CDataGrid::CreateDataGrid(const GridRect& rectangle, wxWindow* parent, std::int32_t columns) {
  parent_ = parent;
  if (!parent) return 0;
  // The same measure, the parent's whole size, is taken in FitToParent; the percentages fit only
  // as long as both use it.
  const wxSize whole = parent->GetSize();
  left_ = Percent(rectangle.left, whole.x);
  top_ = Percent(rectangle.top, whole.y);
  width_ = Percent(rectangle.right - rectangle.left, whole.x);
  height_ = Percent(rectangle.bottom - rectangle.top, whole.y);
  // A grid without its state would take every operation and do nothing: none is made.
  if (DataGridWindow::LiveCount() >= kMaxLiveGrids) return 0;
  auto* grid = new DataGridWindow(
      parent, wxRect(rectangle.left, rectangle.top, rectangle.right - rectangle.left, rectangle.bottom - rectangle.top),
      columns);
  // A window object without a native handle was not created. It is deleted here, and serial_ keeps
  // its former value, so the handle never refers to it.
  if (!grid->GetHandle()) {
    delete grid;
    return 0;
  }
  serial_ = grid->Serial();
  return 1;
}

void CDataGrid::MoveGrid(const GridRect& r, std::int32_t mode) {
  DataGridWindow* grid = Window();
  if (!grid) return;
  if (mode == 1) {
    // Only the size of the rectangle counts in this mode; its left and top are not added. With
    // left_ 10 and width_ 50, a rectangle 800 wide puts the grid at x 80 with a width of 400.
    const std::int32_t w = r.right - r.left, h = r.bottom - r.top;
    grid->SetSize(Share(left_, w), Share(top_, h), Share(width_, w), Share(height_, h));
  } else {
    grid->SetSize(r.left, r.top, r.right, r.bottom);
  }
  grid->Show();
  const wxSize client = grid->GetClientSize();
  // The state learns the new client size before the scroll bars are updated and the grid is
  // repainted, so that both follow the new size.
  grid->State().SetClientSize(client.x, client.y);
  grid->UpdateScrollBars();
  grid->Repaint();
}

void CDataGrid::FitToParent() {
  // The live grid also vouches for parent_: the grid goes with its parent, so parent_ is used only
  // while a grid is found.
  if (!Window() || !parent_) return;
  const wxSize whole = parent_->GetSize();
  MoveGrid(GridRect{0, 0, whole.x, whole.y}, 1);
}

void CDataGrid::Refresh() {
  if (DataGridWindow* grid = Window()) {
    grid->UpdateScrollBars();
    grid->Repaint();
  }
}

// The state's own count, 0 without a grid. GetRowCount instead gives this handle's tally of added
// and deleted rows, which stays after the window has gone.
std::int32_t CDataGrid::GetStoredRowCount() const {
  const DataGridWindow* grid = Window();
  return grid ? grid->State().RowCount() : 0;
}

int CDataGrid::SetColumn(std::int32_t index, const std::wstring& title, std::int32_t width, std::uint32_t alignment) {
  DataGridWindow* grid = Window();
  return grid && grid->State().SetColumn(index, title, width, alignment) ? 1 : 0;
}

int CDataGrid::AddRow(const std::wstring& text, std::uint32_t format) {
  DataGridWindow* grid = Window();
  if (!grid) return 0;
  const GridRowAdded added = grid->State().AddRow(text, format);
  if (added.memoryFailure)
    GetNotifier().ShowMessage(added.memoryFailure->Message(), GetProgramText(ProgramText::kMemoryErrorCaption),
                              kIconWarning);
  if (!added) return 0;
  ++rowCount_;
  return 1;
}

int CDataGrid::DeleteRow(std::int32_t index) {
  DataGridWindow* grid = Window();
  // The tally changes only when the state really deleted the row; a refused index leaves it alone.
  if (!grid || !grid->State().DeleteRow(index)) return 0;
  --rowCount_;
  return 1;
}

void CDataGrid::ClearRows() {
  DataGridWindow* grid = Window();
  if (!grid) return;
  if (grid->State().RowCount() > 0) {
    // An open edit is dropped before the rows go, as the cell it would be stored in is about to
    // disappear.
    grid->EndEditWithoutStoring();
    grid->State().ClearRows();
    rowCount_ = 0;
    grid->UpdateScrollBars();
  }
  // Done for an empty grid too. Update paints at once instead of waiting for the next paint event,
  // and false leaves the background unerased.
  grid->Refresh(false);
  grid->Update();
}

int CDataGrid::SetCellText(std::int32_t row, std::int32_t column, const wchar_t* text, std::uint32_t format,
                           std::uint8_t lock) {
  DataGridWindow* grid = Window();
  // The null test has to come before the string_view is built, which reads through the pointer to
  // find the length.
  return grid && text && grid->State().SetCellText(row, column, std::wstring_view(text), format, lock) ? 1 : 0;
}

int CDataGrid::GetCellText(std::int32_t row, std::int32_t column, wchar_t* buffer, std::int32_t length) const {
  const DataGridWindow* grid = Window();
  if (!grid || !buffer || length <= 0) return 0;
  std::wstring text;
  // The copy below has no limit of its own: it relies on the state cutting the text to length - 1.
  // A buffer of 5 takes at most 4 characters and the closing null.
  const bool inRange = grid->State().GetCellText(row, column, text, length);
  text.copy(buffer, text.size());
  buffer[text.size()] = L'\0';
  return inRange ? 1 : 0;
}

int CDataGrid::SetCellInfo(const DataGridCellInfo& info) {
  if (DataGridWindow* grid = Window()) grid->State().SetCellInfo(info);
  return 0;
}

void CDataGrid::GetCellInfo(DataGridCellInfo& info) const {
  if (const DataGridWindow* grid = Window()) grid->State().GetCellInfo(info);
}

void CDataGrid::SetRowColor(std::int32_t row, std::uint32_t colour) {
  DataGridWindow* grid = Window();
  if (!grid || row < 0 || row >= grid->State().RowCount()) return;
  grid->State().SetRowColor(row, colour);
  grid->Repaint();
}

void CDataGrid::SelectCell(std::int32_t row, std::int32_t column) {
  if (DataGridWindow* grid = Window()) grid->State().SelectCell(row, column);
}

// Neither argument is read: the cell brought into view is the state's current one, so a caller
// picks it with SelectCell first. The scroll positions the state arrives at are then copied to the
// window's scroll bars.
void CDataGrid::EnsureCurrentVisible(std::int32_t, std::int32_t) {
  DataGridWindow* grid = Window();
  if (!grid) return;
  grid->State().EnsureCurrentVisible();
  grid->SetScrollPos(wxHORIZONTAL, grid->State().HScroll());
  grid->SetScrollPos(wxVERTICAL, grid->State().VScroll());
}

std::int32_t CDataGrid::GetCurrentRow() const {
  const DataGridWindow* grid = Window();
  return grid ? grid->State().CurrentRow() : -1;
}

std::int32_t CDataGrid::GetCurrentColumn() const {
  const DataGridWindow* grid = Window();
  return grid ? grid->State().CurrentColumn() : -1;
}

// Without a grid this gives 0, unlike the two getters above, whose -1 cannot be taken for a cell.
std::int32_t CDataGrid::GetActiveColumn() const {
  const DataGridWindow* grid = Window();
  return grid ? grid->State().ActiveColumn() : 0;
}

// This setter and the next three only write a flag in the state and ask for no repaint; Refresh
// shows the change.
void CDataGrid::SetHeaderButtons(int flag) {
  if (DataGridWindow* grid = Window()) grid->State().headerButtons = flag != 0;
}

void CDataGrid::SetEditable(int flag) {
  if (DataGridWindow* grid = Window()) grid->State().editable = flag != 0;
}

void CDataGrid::SetColumnResizing(int flag) {
  if (DataGridWindow* grid = Window()) grid->State().columnResizing = flag != 0;
}

void CDataGrid::SetGridLines(int flag) {
  if (DataGridWindow* grid = Window()) grid->State().gridLines = flag != 0;
}

void CDataGrid::SetCompareFunction(DataGridCompareFunc compare) {
  if (DataGridWindow* grid = Window()) grid->State().SetCompareFunction(compare);
}

// The returned font is built from the record passed in. No repaint is asked for here, while
// SetCellFont goes on to the window itself.
wxFont CDataGrid::SetHeaderFont(const GridFont& font) {
  DataGridWindow* grid = Window();
  if (!grid) return wxFont();
  grid->State().SetHeaderFont(font);
  return ToWxFont(font);
}

void CDataGrid::SetCellFont(const GridFont& font) {
  DataGridWindow* grid = Window();
  if (!grid) return;
  grid->State().SetCellFont(font);
  grid->ApplyCellFont();
}

// Without a grid the caller's record stays untouched, so it should hold a usable font beforehand.
void CDataGrid::GetHeaderFont(GridFont& font) const {
  if (const DataGridWindow* grid = Window()) font = grid->State().HeaderFont();
}

void CDataGrid::GetCellFont(GridFont& font) const {
  if (const DataGridWindow* grid = Window()) font = grid->State().CellFont();
}

void CDataGrid::SetHeaderTextColor(std::uint32_t colour) {
  if (DataGridWindow* grid = Window()) {
    grid->State().headerTextColour = colour;
    grid->Repaint();
  }
}

void CDataGrid::SetCellTextColor(std::uint32_t colour) {
  if (DataGridWindow* grid = Window()) {
    grid->State().cellTextColour = colour;
    grid->Repaint();
  }
}

std::uint32_t CDataGrid::GetHeaderTextColor() const {
  const DataGridWindow* grid = Window();
  return grid ? grid->State().headerTextColour : 0;
}

std::uint32_t CDataGrid::GetCellTextColor() const {
  const DataGridWindow* grid = Window();
  return grid ? grid->State().cellTextColour : 0;
}

void CDataGrid::CommitEdit() {
  if (DataGridWindow* grid = Window()) grid->CommitEdit();
}

}  // namespace vellamora
