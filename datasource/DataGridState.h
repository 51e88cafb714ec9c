#pragma once
// The data grid without its window: columns, rows of text cells, the current
// cell and selected row, geometry from the fonts' line heights, scrolling,
// hit tests, the keyboard, header-click sorting and the in-place edit. The
// window paints what this says and hands it the mouse, keys and scroll bars.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datasource/DataSourceError.h"
#include "datasource/GridRowBlock.h"

namespace vellamora {

inline constexpr std::int32_t kGridMaxColumns = 1000;
inline constexpr std::int32_t kGridMaxRows = 32000;
inline constexpr std::int32_t kGridTitleLength = 1023;
inline constexpr std::int32_t kGridEditLength = 1023;

// Horizontal alignment flags, as the cell and title formats hold them.
inline constexpr std::uint32_t kGridAlignLeft = 0, kGridAlignCenter = 1, kGridAlignRight = 2;

inline constexpr std::uint32_t kGridRowColour = 0xFFFFFF;
inline constexpr std::uint32_t kGridLineColour = 0xD2D2D2;
inline constexpr std::uint32_t kGridSelectedBackground = 0xFAE6DC;
inline constexpr std::uint32_t kGridSelectedText = 0x828282;
inline constexpr std::uint32_t kGridLockedBackground = 0xDCDCDC;
inline constexpr std::int32_t kGridTextMargin = 5;

// Notification codes sent to the grid's owner.
enum GridNotification : std::int32_t {
  kGridCellChosen = 1,
  kGridCellEdited = 2,
  kGridRowAdded = 3,
  kGridRowDeleted = 4,
  kGridColumnResized = 5,
  kGridHeaderClicked = 6,
  kGridSorting = 7,
  kGridSorted = 8,
};

using DataGridCompareFunc = int (*)(const wchar_t* first, const wchar_t* second, std::int32_t column);

// A font as the grid keeps it: face, height in pixels (negative: character
// height), weight.
struct GridFont {
  std::wstring face = L"Arial";
  std::int32_t height = 0;
  std::int32_t weight = 400;
  bool operator==(const GridFont&) const = default;
};

// Line height of a font: its text extent plus internal leading.
class GridMeasurer {
 public:
  virtual ~GridMeasurer() = default;
  virtual std::int32_t LineHeight(const GridFont& font) = 0;
};

struct DataGridColumn {
  std::wstring title = L" ";
  std::int32_t width = 50;
  std::uint32_t alignment = kGridAlignLeft;
  bool pressed = false;
};

// One row record of the row block: plain data, moved bytewise by the block.
// Each cell text is a zero-terminated buffer of its own, taken from the
// grid's text store, no larger than the longest text the cell has held.
struct DataGridRow {
  wchar_t** texts;
  std::uint32_t* formats;
  std::uint8_t selected;
  std::uint8_t* locks;
  std::uint32_t rowColour;
};

struct DataGridCellInfo {
  enum Kind : std::int32_t { kText = 0, kFormat = 1, kSelection = 2, kLock = 3, kRowColour = 4 };
  std::int32_t kind = kText;
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::wstring text;
  std::int32_t textLength = 0;
  std::uint32_t format = 0;
  std::uint8_t selected = 0;
  std::uint8_t locked = 0;
  std::uint32_t rowColour = 0;
};

struct GridRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GridRect&) const = default;
  bool Contains(std::int32_t x, std::int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

enum class GridKey { Down, Up, Right, Left, PageUp, PageDown, Other };
enum class GridScroll { LineBack, LineForward, PageBack, PageForward, ThumbTrack, Other };

struct GridScrollBar {
  bool shown = false;
  std::int32_t maximum = 0;
  std::int32_t page = 0;
  std::int32_t position = 0;
};

// The cell texts of one grid: zero-terminated buffers laid one after another
// in a few large blocks, so that filling a grid costs no allocation per cell.
// A buffer that its cell gives up stays in its block as unused room until
// the grid compacts its texts into a fresh store.
class GridTextStore {
 public:
  // A buffer holding text and its terminator; throws std::bad_alloc with
  // nothing taken.
  wchar_t* Store(std::wstring_view text);
  // Counts characters of the blocks that no cell uses any more.
  void GiveUp(std::size_t characters) { unused_ += characters; }
  // Every block released.
  void Clear();
  void Swap(GridTextStore& other) noexcept;
  // Characters handed out, those among them given up, and the blocks' size.
  std::size_t Taken() const { return taken_; }
  std::size_t Unused() const { return unused_; }
  std::size_t Capacity() const { return capacity_; }

 private:
  std::vector<std::unique_ptr<wchar_t[]>> blocks_;
  wchar_t* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t taken_ = 0, unused_ = 0, capacity_ = 0;
};

// What AddRow did. A row refused because its memory could not be had
// carries the allocator's words for the user.
struct GridRowAdded {
  bool added = false;
  std::optional<DataSourceError> memoryFailure;
  explicit operator bool() const { return added; }
};

class DataGridState {
 public:
  using Notify = std::function<void(GridNotification)>;

  DataGridState(GridMeasurer& measurer, std::int32_t columnCount, std::int32_t screenDpi = 96);
  ~DataGridState();
  DataGridState(const DataGridState&) = delete;
  DataGridState& operator=(const DataGridState&) = delete;

  void SetNotify(Notify notify) { notify_ = std::move(notify); }

  // Columns and rows.
  std::int32_t ColumnCount() const { return static_cast<std::int32_t>(columns_.size()); }
  std::int32_t RowCount() const { return rowCount_; }
  // The allocator holding the row block (GridBlockHolder).
  std::int32_t RowBlockHolder() const { return block_.holder; }
  const DataGridColumn& Column(std::int32_t index) const { return columns_[index]; }
  bool SetColumn(std::int32_t index, const std::wstring& title, std::int32_t width, std::uint32_t alignment);
  // A new last row; its first cell holds firstText, the others " ".
  GridRowAdded AddRow(std::wstring_view firstText, std::uint32_t format);
  bool DeleteRow(std::int32_t index);
  void ClearRows();
  bool SetCellText(std::int32_t row, std::int32_t column, std::wstring_view text, std::uint32_t format,
                   std::uint8_t lock);
  // The text cut to length - 1 characters; empty (and false) out of range.
  bool GetCellText(std::int32_t row, std::int32_t column, std::wstring& text, std::int32_t length) const;
  std::wstring CellText(std::int32_t row, std::int32_t column) const { return rows_[row].texts[column]; }
  const DataGridRow& Row(std::int32_t row) const { return rows_[row]; }
  const GridTextStore& TextStore() const { return texts_; }
  void SetCellInfo(const DataGridCellInfo& info);
  void GetCellInfo(DataGridCellInfo& info) const;
  void SetRowColor(std::int32_t row, std::uint32_t colour);
  void SelectCell(std::int32_t row, std::int32_t column);
  std::int32_t CurrentRow() const { return currentRow_; }
  std::int32_t CurrentColumn() const { return currentColumn_; }
  bool HasCurrentRecord() const { return currentRecord_ >= 0; }
  std::int32_t ActiveColumn() const { return activeColumn_; }

  // Switches.
  bool editable = true, headerButtons = true, columnResizing = true, gridLines = true;
  std::uint32_t headerTextColour = 0, cellTextColour = 0;
  void SetCompareFunction(DataGridCompareFunc compare) { compare_ = compare; }
  void SetHeaderFont(const GridFont& font);
  void SetCellFont(const GridFont& font);
  const GridFont& HeaderFont() const { return headerFont_; }
  const GridFont& CellFont() const { return cellFont_; }

  // Geometry, in pixels.
  std::int32_t HeaderHeight() const { return headerLine_ + (headerButtons ? 0 : 2); }
  std::int32_t HeaderHitHeight() const { return headerLine_; }
  std::int32_t RowHeight() const { return rowHeight_; }
  std::int32_t RowPitch() const { return rowHeight_ - 1; }
  std::int32_t ColumnLeft(std::int32_t column) const;
  std::int32_t ContentWidth() const { return ColumnLeft(ColumnCount()); }
  std::int64_t ContentHeight() const { return HeaderHeight() + std::int64_t{rowCount_} * RowPitch(); }
  GridRect HeaderCellRect(std::int32_t column) const;                // client
  GridRect CellRect(std::int32_t row, std::int32_t column) const;    // client
  GridRect EditorRect(std::int32_t row, std::int32_t column) const;  // content
  GridRect VisibleArea() const;                                      // content
  bool IsShown(const GridRect& content) const;
  // Rows to paint: [first, end).
  std::int32_t FirstPaintRow() const;
  std::int32_t EndPaintRow() const;
  // Whether a cell rectangle reaches into the area below the header.
  bool CellNeedsPaint(const GridRect& client) const;

  // Scrolling.
  void SetClientSize(std::int32_t width, std::int32_t height);
  std::int32_t ClientWidth() const { return clientWidth_; }
  std::int32_t ClientHeight() const { return clientHeight_; }
  void UpdateScrollBars();
  const GridScrollBar& HorizontalBar() const { return hbar_; }
  const GridScrollBar& VerticalBar() const { return vbar_; }
  std::int32_t HScroll() const { return hbar_.position; }
  std::int32_t VScroll() const { return vbar_.position; }
  // Each returns whether the position changed (and so the grid repaints).
  bool HorizontalScroll(GridScroll code, std::int32_t track = 0);
  bool VerticalScroll(GridScroll code, std::int32_t track = 0);
  bool Wheel(std::int32_t delta);
  void EnsureCurrentVisible();

  // Mouse, in client coordinates; leftOnly: the left button is the only key down.
  void MouseMove(std::int32_t x, std::int32_t y, bool leftOnly);
  void LeftDown(std::int32_t x, std::int32_t y);
  void LeftUp(std::int32_t x, std::int32_t y, bool releaseCapture = true);
  void DoubleClick(std::int32_t x, std::int32_t y);
  bool BorderHover() const { return borderHover_; }
  bool Resizing() const { return resizing_; }
  bool HeaderPressed() const { return headerPressed_; }
  // Keyboard.
  void KeyDown(GridKey key);
  // Sorts by the active column (header click).
  void SortByActiveColumn();

  // In-place editing: the window shows an editor at EditorRect(current) minus
  // the scroll positions while EditorShown(); it hands back the typed text.
  bool Editing() const { return editing_; }
  bool EditorShown() const { return editing_ && editorShown_; }
  const GridRect& EditorContentRect() const { return editorRect_; }
  const std::wstring& EditorText() const { return editorText_; }
  void SetEditorText(const std::wstring& text) { editorText_ = text; }
  // Stores the editor's text into the current cell (a press in the grid, and
  // the owner before it reads the grid's cells).
  void CommitEdit();

  // Hit tests on a client point.
  bool BorderHitTest(std::int32_t x, std::int32_t y);
  bool HeaderHitTest(std::int32_t x, std::int32_t y);
  bool CellHitTest(std::int32_t x, std::int32_t y);

 private:
  void Send(GridNotification code) {
    if (notify_) notify_(code);
  }
  bool CellInRange(std::int32_t row, std::int32_t column) const {
    return row >= 0 && row < rowCount_ && column >= 0 && column < ColumnCount();
  }
  void StoreText(std::int32_t row, std::int32_t column, std::wstring_view text);
  void ReleaseRow(DataGridRow& row);
  // A new row's arrays and texts; throws std::bad_alloc with nothing kept.
  void MakeRow(DataGridRow& fresh, std::wstring_view firstText, std::uint32_t format);
  // Moves the texts into a fresh store once most of the old one is unused.
  void CompactTextsIfSparse();
  void Remeasure();
  bool SetVertical(std::int64_t position);
  bool SetHorizontal(std::int64_t position);
  void AfterScroll();

  GridMeasurer& measurer_;
  Notify notify_;
  std::vector<DataGridColumn> columns_;
  DataGridRow* rows_ = nullptr;
  GridRowBlockOwner block_;
  GridTextStore texts_;
  std::int32_t rowCount_ = 0;
  std::int32_t rowCapacity_ = 0;  // records the block holds room for
  std::int32_t activeColumn_ = -1, currentColumn_ = -1, currentRow_ = -1;
  std::int32_t currentRecord_ = -1;  // index of the current row record
  bool borderHover_ = false, resizing_ = false, headerPressed_ = false;
  GridFont headerFont_, cellFont_;
  std::int32_t headerLine_ = 0, rowHeight_ = 0;
  std::int32_t clientWidth_ = 0, clientHeight_ = 0;
  GridScrollBar hbar_, vbar_;
  DataGridCompareFunc compare_ = nullptr;
  bool editing_ = false, editorShown_ = false;
  GridRect editorRect_;
  std::wstring editorText_;
};

}  // namespace vellamora
