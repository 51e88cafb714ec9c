/*
 * Keeps a scrolling grid's state without drawing anything: columns, row records, cell texts,
 * scroll positions, the current cell, an open edit and the sort. Row records sit in one growing
 * block and point into a text store that only appends, so replaced texts leave unused room until a
 * compaction copies the live ones over. Mouse and key input goes through hit tests or selection to
 * the current row and column, and notices go out through Send. Painting and editing ask for
 * rectangles, in client or content coordinates. Whatever changes rows, widths or client size needs
 * UpdateScrollBars afterwards, or positions keep their old limits.
 */
#include "datasource/DataGridState.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace vellamora {

namespace {

// Attempts at a new row's arrays before the row is refused.
constexpr int kRowAttempts = 20;

// The " " of every cell that has held no text of its own yet: shared, never
// written into, never released.
wchar_t kBlankCell[] = L" ";

// Blocks of the text store: the first small, each next twice the last, up
// to a size that keeps the room left at a block's end small.
constexpr std::size_t kFirstTextBlock = 256;
constexpr std::size_t kLargestTextBlock = std::size_t{1} << 16;
// Unused characters below this never cause a compaction.
constexpr std::size_t kCompactionFloor = std::size_t{1} << 16;

}  // namespace

// Appends a terminated copy and returns its address, which stays good until Clear or the store's
// end because blocks never move or grow. When memory runs out it throws before any counter has
// changed, so the store is still usable.
wchar_t* GridTextStore::Store(std::wstring_view text) {
  const std::size_t needed = text.size() + 1;
  if (needed > left_) {
    // A new block is as large as all blocks so far together, up to the cap: 256, 256, 512, 1024
    // and so on to 65536 characters. A text longer than that gets a block of exactly its own size.
    const std::size_t grown = blocks_.empty() ? kFirstTextBlock : std::min(capacity_, kLargestTextBlock);
    const std::size_t size = std::max(needed, grown);
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(std::make_unique_for_overwrite<wchar_t[]>(size));
    // The rest of the last block stays unused.
    unused_ += left_;
    // The tail left behind counts as taken and as unused alike, so taken less unused remains the
    // size of the texts still in use. With 10 characters left and 20 needed, both counters rise by
    // 10.
    taken_ += left_;
    next_ = blocks_.back().get();
    left_ = size;
    capacity_ += size;
  }
  wchar_t* buffer = next_;
  std::wmemcpy(buffer, text.data(), text.size());
  buffer[text.size()] = L'\0';
  next_ += needed;
  left_ -= needed;
  taken_ += needed;
  return buffer;
}

// Every pointer Store gave out dangles after this, so it may run only once no row refers to the
// store any more.
void GridTextStore::Clear() {
  blocks_.clear();
  next_ = nullptr;
  left_ = taken_ = unused_ = capacity_ = 0;
}

// Blocks change owner but not address, so cell pointers into either store stay valid.
// CompactTextsIfSparse relies on that.
void GridTextStore::Swap(GridTextStore& other) noexcept {
  blocks_.swap(other.blocks_);
  std::swap(next_, other.next_);
  std::swap(left_, other.left_);
  std::swap(taken_, other.taken_);
  std::swap(unused_, other.unused_);
  std::swap(capacity_, other.capacity_);
}

DataGridState::DataGridState(GridMeasurer& measurer, std::int32_t columnCount, std::int32_t screenDpi)
    : measurer_(measurer) {
  // The column count is forced into the permitted range rather than refused. At 96 dpi the font
  // heights below become -13, from 996 / 72, and -12, from 900 / 72, both cut to whole pixels.
  columns_.resize(std::clamp(columnCount, 0, kGridMaxColumns));
  // 10 and 9 points at the screen's resolution, rounded as MulDiv does.
  headerFont_.height = -((10 * screenDpi + 36) / 72);
  cellFont_.height = -((9 * screenDpi + 36) / 72);
  Remeasure();
}

// Row arrays and the row block are raw memory that no member frees by itself, so ClearRows has to
// run here.
DataGridState::~DataGridState() { ClearRows(); }

// Must run after either font changes, since the header and row geometry rests on these two
// heights. The lower limit also keeps the row pitch, by which scrolling and hit testing divide,
// above zero. Scroll bars follow only at the next UpdateScrollBars.
void DataGridState::Remeasure() {
  headerLine_ = measurer_.LineHeight(headerFont_);
  // A row shares its border line with the next, so it needs at least two pixels.
  rowHeight_ = std::max(2, measurer_.LineHeight(cellFont_));
}

void DataGridState::SetHeaderFont(const GridFont& font) {
  headerFont_ = font;
  Remeasure();
}

void DataGridState::SetCellFont(const GridFont& font) {
  cellFont_ = font;
  Remeasure();
}

// An index out of range changes nothing and gives false. A longer title is cut to
// kGridTitleLength, and a pressed header is released.
bool DataGridState::SetColumn(std::int32_t index, const std::wstring& title, std::int32_t width,
                              std::uint32_t alignment) {
  if (index < 0 || index >= ColumnCount()) return false;
  DataGridColumn& column = columns_[index];
  column.title = title.substr(0, kGridTitleLength);
  column.width = width;
  column.alignment = alignment;
  column.pressed = false;
  return true;
}

// Fills a record for one row, or throws std::bad_alloc with the record possibly half made; the
// caller must then pass it to ReleaseRow.
void DataGridState::MakeRow(DataGridRow& fresh, std::wstring_view firstText, std::uint32_t format) {
  if (GridAllocationFails(kGridRowArrays)) throw std::bad_alloc();
  // The row's three arrays share one block: text pointers, formats, locks.
  const auto n = static_cast<std::size_t>(ColumnCount());
  // Pointers come first, then the four-byte formats, then the lock bytes, so each array is aligned
  // without padding. Three columns with eight-byte pointers take 39 bytes: formats start at 24,
  // locks at 36. The trailing parentheses zero the block, which leaves every lock open.
  auto* arrays = new std::byte[n * (sizeof(wchar_t*) + sizeof(std::uint32_t) + 1)]();
  fresh.texts = reinterpret_cast<wchar_t**>(arrays);
  fresh.formats = reinterpret_cast<std::uint32_t*>(arrays + n * sizeof(wchar_t*));
  fresh.locks = reinterpret_cast<std::uint8_t*>(arrays + n * (sizeof(wchar_t*) + sizeof(std::uint32_t)));
  for (std::size_t c = 0; c < n; ++c) {
    // Each cell gets the shared blank before the first text is stored, so if Store throws,
    // ReleaseRow finds only valid pointers.
    fresh.texts[c] = kBlankCell;
    fresh.formats[c] = format;
  }
  if (n > 0) fresh.texts[0] = texts_.Store(firstText);
}

// Refuses a row with an empty result when the grid is full or the row block cannot grow, and with
// an error text when the row's own arrays could not be had. The row count changes only on success.
GridRowAdded DataGridState::AddRow(std::wstring_view firstText, std::uint32_t format) {
  if (rowCount_ >= kGridMaxRows) return {};
  DataGridRow fresh{};
  // Memory that cannot be had at once may be after the heap gave back what it
  // holds free; a row that an attempt made is kept, and only when every
  // attempt failed is the row refused with the allocator's words.
  std::string failure;
  for (int attempt = 0; attempt < kRowAttempts && !fresh.texts; ++attempt) {
    try {
      MakeRow(fresh, firstText, format);
    } catch (const std::bad_alloc& error) {
      // MakeRow may have thrown after its arrays were made. Releasing them avoids a leak and sets
      // the texts pointer back to null, which is what lets the loop try again.
      ReleaseRow(fresh);
      failure = error.what();
      // Hands the C library's free heap memory back to the system before the next attempt.
      malloc_trim(0);
    }
  }
  if (!fresh.texts) return {false, DataSourceError(std::wstring(failure.begin(), failure.end()), failure)};
  fresh.rowColour = kGridRowColour;
  // The block doubles when it is full, so that a grid filled row by row moves
  // its records a few times, not once a row. The current row record is kept
  // as an index, so a moved block leaves no dangling pointer behind.
  if (rowCount_ == rowCapacity_) {
    // Capacities run 1, 2, 4, 8 and so on, the last step cut to kGridMaxRows.
    const std::int32_t capacity = std::min(kGridMaxRows, std::max(1, rowCapacity_ * 2));
    // A grid's first block comes from the C run-time heap; later ones through the fallback chain.
    const std::size_t bytes = sizeof(DataGridRow) * static_cast<std::size_t>(capacity);
    void* grown = rows_ ? ReallocGridRows(block_, rows_, bytes) : FirstGridRows(block_, bytes);
    // rows_ and rowCapacity_ are still the old ones here, so a failed growth costs only the new
    // row.
    if (!grown) {
      ReleaseRow(fresh);
      return {};
    }
    rows_ = static_cast<DataGridRow*>(grown);
    rowCapacity_ = capacity;
  }
  rows_[rowCount_] = fresh;
  ++rowCount_;
  Send(kGridRowAdded);
  return {true, std::nullopt};
}

// Counts the row's texts as unused in the store and frees its arrays; the characters stay in their
// block until a compaction or Clear. The texts pointer is the address of the shared block, so this
// one delete frees formats and locks too. The record ends up empty, so a second call does nothing.
void DataGridState::ReleaseRow(DataGridRow& row) {
  if (row.texts)
    for (std::int32_t c = 0; c < ColumnCount(); ++c)
      if (row.texts[c] != kBlankCell) texts_.GiveUp(std::wcslen(row.texts[c]) + 1);
  delete[] reinterpret_cast<std::byte*>(row.texts);
  row = DataGridRow{};
}

// Removes one row and closes the gap. The notice goes out for an index out of range as well; the
// result tells whether a row went.
bool DataGridState::DeleteRow(std::int32_t index) {
  const bool inRange = index >= 0 && index < rowCount_;
  if (inRange) {
    // The record is copied out first because the move overwrites its place, and its arrays would
    // then be lost.
    DataGridRow removed = rows_[index];
    std::move(rows_ + index + 1, rows_ + rowCount_, rows_ + index);
    ReleaseRow(removed);
    --rowCount_;
    const std::size_t bytes = sizeof(DataGridRow) * rowCount_;
    if (bytes == 0) {
      // With no rows left the block counts as gone. rows_ must be null so that the next AddRow
      // asks for a first block instead of growing this one.
      ReallocGridRows(block_, rows_, 0);
      rows_ = nullptr;
      rowCapacity_ = 0;
    } else if (void* shrunk = ReallocGridRows(block_, rows_, bytes)) {
      // The capacity becomes exact: deleting one of five rows in a block of eight leaves room for
      // four, and the next AddRow doubles it to eight again.
      rows_ = static_cast<DataGridRow*>(shrunk);
      rowCapacity_ = rowCount_;
    }  // a block that cannot shrink stays as it is, larger than needed
    // Rows behind the deleted one have moved up, so a kept index could name a different record.
    currentRow_ = currentColumn_ = currentRecord_ = -1;
    if (rowCount_ == 0)
      texts_.Clear();
    else
      CompactTextsIfSparse();
  }
  Send(kGridRowDeleted);
  return inRange;
}

// Drops an open edit without storing it. The row arrays are freed before the block that holds
// their addresses, and positions go to zero before the bars are worked out for an empty grid.
void DataGridState::ClearRows() {
  if (!rows_) return;
  editing_ = editorShown_ = false;
  // The texts go with their store at once.
  for (std::int32_t r = 0; r < rowCount_; ++r) delete[] reinterpret_cast<std::byte*>(rows_[r].texts);
  texts_.Clear();
  ReleaseGridRows(block_, rows_);
  rows_ = nullptr;
  rowCount_ = rowCapacity_ = 0;
  currentRow_ = currentColumn_ = currentRecord_ = -1;
  hbar_.position = vbar_.position = 0;
  UpdateScrollBars();
}

void DataGridState::CompactTextsIfSparse() {
  const std::size_t unused = texts_.Unused();
  // Compacts only when at least 65536 characters are unused and they make up half or more of what
  // was taken. With 200000 taken, 90000 unused is left alone and 100000 is compacted.
  if (unused < kCompactionFloor || unused < texts_.Taken() - unused) return;
  GridTextStore fresh;
  const auto columns = static_cast<std::size_t>(ColumnCount());
  try {
    // Copied into the new store first, so that a failure leaves every cell as it was.
    std::vector<wchar_t*> moved;
    // Room for every cell is reserved up front, so below only the new store's own blocks can still
    // fail.
    moved.reserve(static_cast<std::size_t>(rowCount_) * columns);
    for (std::int32_t r = 0; r < rowCount_; ++r)
      for (std::size_t c = 0; c < columns; ++c) {
        wchar_t* text = rows_[r].texts[c];
        // The shared blank is recognised by its address and must stay that address: a copy would
        // no longer pass as a cell without a text of its own.
        moved.push_back(text == kBlankCell ? kBlankCell : fresh.Store(text));
      }
    std::size_t k = 0;
    // Nothing from here on can throw, so cells never point partly into one store and partly into
    // the other.
    for (std::int32_t r = 0; r < rowCount_; ++r)
      for (std::size_t c = 0; c < columns; ++c) rows_[r].texts[c] = moved[k++];
  } catch (const std::bad_alloc&) {
    return;  // the old store stays, with its unused room
  }
  // The old blocks now belong to the local store and are freed on return. Any text pointer taken
  // from a cell before this call is dead afterwards.
  texts_.Swap(fresh);
}

// Row and column must already be in range. An empty text is stored as a single blank.
void DataGridState::StoreText(std::int32_t row, std::int32_t column, std::wstring_view text) {
  const std::wstring_view stored = text.empty() ? std::wstring_view(L" ") : text;
  wchar_t*& buffer = rows_[row].texts[column];
  // A text that fits the cell's buffer goes into it; a longer one gets a buffer of its own size.
  const std::size_t held = buffer == kBlankCell ? 0 : std::wcslen(buffer);
  if (buffer != kBlankCell && stored.size() <= held) {
    std::wmemcpy(buffer, stored.data(), stored.size());
    buffer[stored.size()] = L'\0';
    // Later counts measure the cell by its present length, so the cut-off part is given up now.
    // Writing "abc" over "abcdef" gives up 3 characters, and releasing it later gives up 4,
    // together the 7 first taken.
    texts_.GiveUp(held - stored.size());
    return;
  }
  // The new text is stored before the old one is given up, so a failed allocation leaves the cell
  // as it was. The cell must point to the new text before compaction, which copies whatever the
  // cells point to.
  wchar_t* grown = texts_.Store(stored);
  if (buffer != kBlankCell) texts_.GiveUp(held + 1);
  buffer = grown;
  CompactTextsIfSparse();
}

bool DataGridState::SetCellText(std::int32_t row, std::int32_t column, std::wstring_view text, std::uint32_t format,
                                std::uint8_t lock) {
  if (!CellInRange(row, column)) return false;
  StoreText(row, column, text);
  rows_[row].formats[column] = format;
  // The lock is ignored while the grid is not editable; SetCellInfo sets it in either case.
  if (editable) rows_[row].locks[column] = lock;
  return true;
}

bool DataGridState::GetCellText(std::int32_t row, std::int32_t column, std::wstring& text, std::int32_t length) const {
  text.clear();
  if (!CellInRange(row, column)) return false;
  // The length counts a terminator, as for a buffer: 4 gives at most three characters. Zero or
  // less gives an empty text, still with true.
  if (length > 0) text = std::wstring_view(rows_[row].texts[column]).substr(0, static_cast<std::size_t>(length - 1));
  return true;
}

// Changes the one property that the kind names. The column must be valid even for the kinds that
// concern the whole row.
void DataGridState::SetCellInfo(const DataGridCellInfo& info) {
  if (!CellInRange(info.row, info.column)) return;
  DataGridRow& row = rows_[info.row];
  switch (info.kind) {
    case DataGridCellInfo::kText: StoreText(info.row, info.column, info.text); break;
    case DataGridCellInfo::kFormat: row.formats[info.column] = info.format; break;
    case DataGridCellInfo::kSelection: SelectCell(info.row, info.column); break;
    case DataGridCellInfo::kLock: row.locks[info.column] = info.locked; break;
    case DataGridCellInfo::kRowColour: row.rowColour = info.rowColour; break;
  }
}

void DataGridState::GetCellInfo(DataGridCellInfo& info) const {
  if (!CellInRange(info.row, info.column)) return;
  const DataGridRow& row = rows_[info.row];
  switch (info.kind) {
    case DataGridCellInfo::kText: GetCellText(info.row, info.column, info.text, info.textLength); break;
    case DataGridCellInfo::kFormat: info.format = row.formats[info.column]; break;
    case DataGridCellInfo::kSelection: info.selected = row.selected; break;
    case DataGridCellInfo::kLock: info.locked = row.locks[info.column]; break;
    case DataGridCellInfo::kRowColour: info.rowColour = row.rowColour; break;
  }
}

void DataGridState::SetRowColor(std::int32_t row, std::uint32_t colour) {
  if (row >= 0 && row < rowCount_) rows_[row].rowColour = colour;
}

// Marks a whole row and clears all other marks, so at most one row is selected. A row out of range
// only clears the marks and leaves the current indexes alone; the column is taken unchecked.
void DataGridState::SelectCell(std::int32_t row, std::int32_t column) {
  for (std::int32_t r = 0; r < rowCount_; ++r) rows_[r].selected = 0;
  if (row < 0 || row >= rowCount_) return;
  rows_[row].selected = 1;
  currentRow_ = currentRecord_ = row;
  currentColumn_ = column;
}

// Geometry.

std::int32_t DataGridState::ColumnLeft(std::int32_t column) const {
  std::int32_t x = 0;
  for (std::int32_t c = 0; c < column && c < ColumnCount(); ++c) x += columns_[c].width;
  return x;
}

GridRect DataGridState::HeaderCellRect(std::int32_t column) const {
  const std::int32_t left = ColumnLeft(column) - HScroll();
  return {left, 0, left + columns_[column].width, HeaderHeight()};
}

GridRect DataGridState::CellRect(std::int32_t row, std::int32_t column) const {
  // Client coordinates, one pixel wider on each side so that neighbours share a border line. With
  // header height 20, row height 18 and pitch 17, row 0 spans 19 to 37 and row 1 starts at 36.
  const std::int32_t left = ColumnLeft(column) - HScroll();
  const std::int32_t top = HeaderHeight() - 1 + row * RowPitch() - VScroll();
  return {left - 1, top, left + columns_[column].width + 1, top + RowHeight()};
}

GridRect DataGridState::EditorRect(std::int32_t row, std::int32_t column) const {
  // Content coordinates, with no scroll taken off, to be compared with VisibleArea. The rectangle
  // lies inside the cell's border lines.
  const std::int32_t left = ColumnLeft(column);
  const std::int32_t top = HeaderHeight() + row * RowPitch();
  return {left, top, left + columns_[column].width - 1, top + RowHeight() - 2};
}

GridRect DataGridState::VisibleArea() const {
  return {HScroll(), VScroll() + HeaderHeight(), HScroll() + clientWidth_, VScroll() + clientHeight_};
}

bool DataGridState::IsShown(const GridRect& r) const {
  const GridRect v = VisibleArea();
  // A row must fit completely from top to bottom, while any horizontal overlap is enough.
  return r.top >= v.top && r.bottom <= v.bottom && r.left < v.right && r.right > v.left;
}

std::int32_t DataGridState::FirstPaintRow() const {
  std::int32_t first = VScroll() / RowPitch();
  // When the top row is cut, painting starts one row earlier: at pitch 17 and scroll 40 the
  // quotient is 2 and the result 1.
  if (VScroll() % RowPitch() != 0 && first > 0) --first;
  return first;
}

std::int32_t DataGridState::EndPaintRow() const {
  return std::min((clientHeight_ + VScroll()) / RowPitch(), rowCount_);
}

// Expects a rectangle in client coordinates. Cells wholly inside, cut by the lower edge or cut by
// the header's last line pass; those hidden behind the header do not.
bool DataGridState::CellNeedsPaint(const GridRect& r) const {
  const std::int32_t border = HeaderHeight() - 1;
  const bool inside = r.top >= border && r.bottom <= clientHeight_;
  const bool crossesBottom = r.top < clientHeight_ && r.bottom > clientHeight_;
  const bool crossesBorder = r.top < border && r.bottom > border;
  return inside || crossesBottom || crossesBorder;
}

// Scrolling.

void DataGridState::SetClientSize(std::int32_t width, std::int32_t height) {
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
}

void DataGridState::UpdateScrollBars() {
  const std::int32_t contentWidth = ContentWidth();
  hbar_.shown = clientWidth_ < contentWidth;
  hbar_.maximum = hbar_.shown ? contentWidth : 0;
  // The extra pixel cancels the one Place adds: content 500 wide in a client of 300 scrolls to 200
  // at most. The vertical page lacks it, so the same sizes reach 201 there.
  hbar_.page = clientWidth_ + 1;
  const std::int64_t contentHeight = ContentHeight();
  vbar_.shown = rowCount_ > 0 && clientHeight_ < contentHeight;
  vbar_.maximum = vbar_.shown ? static_cast<std::int32_t>(contentHeight) : 0;
  vbar_.page = clientHeight_;
  // Setting each position again pulls it into the new range, and to 0 for a bar that is no longer
  // shown.
  SetHorizontal(hbar_.position);
  SetVertical(vbar_.position);
}

// A bar keeps its position between 0 and maximum - page + 1.
static bool Place(GridScrollBar& bar, std::int64_t position) {
  const std::int64_t top = bar.shown ? std::max<std::int64_t>(0, std::int64_t{bar.maximum} - bar.page + 1) : 0;
  const auto placed = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, top));
  const bool changed = placed != bar.position;
  bar.position = placed;
  return changed;
}

bool DataGridState::SetHorizontal(std::int64_t position) { return Place(hbar_, position); }
bool DataGridState::SetVertical(std::int64_t position) { return Place(vbar_, position); }

void DataGridState::AfterScroll() {
  // Scrolling the editor out of view hides it but keeps the edit open, and scrolling back shows it
  // again. Its rectangle is in content coordinates, so it needs no update.
  if (editing_) editorShown_ = IsShown(editorRect_);
}

bool DataGridState::HorizontalScroll(GridScroll code, std::int32_t track) {
  std::int64_t position = HScroll();
  switch (code) {
    case GridScroll::LineBack:
    case GridScroll::PageBack: position -= 10; break;
    case GridScroll::LineForward:
    case GridScroll::PageForward: position += 10; break;
    case GridScroll::ThumbTrack: position = track; break;
    case GridScroll::Other: return false;
  }
  const bool changed = SetHorizontal(position);
  AfterScroll();
  return changed;
}

bool DataGridState::VerticalScroll(GridScroll code, std::int32_t track) {
  const std::int32_t pitch = RowPitch();
  // A page is two rows less than fit the client height: 200 pixels at pitch 17 hold 11 rows, so a
  // page is 9 rows or 153 pixels.
  const std::int64_t page = std::int64_t{clientHeight_ / pitch - 2} * pitch;
  std::int64_t position = VScroll();
  switch (code) {
    case GridScroll::LineBack: position -= pitch; break;
    case GridScroll::LineForward: position += pitch; break;
    case GridScroll::PageBack: position -= page; break;
    case GridScroll::PageForward: position += page; break;
    // Dragging snaps to whole rows: 100 becomes 85 at pitch 17.
    case GridScroll::ThumbTrack: position = track - track % pitch; break;
    case GridScroll::Other: return false;
  }
  const bool changed = SetVertical(position);
  AfterScroll();
  return changed;
}

bool DataGridState::Wheel(std::int32_t delta) {
  // Only the sign of the delta counts; each call moves a whole page.
  return VerticalScroll(delta > 0 ? GridScroll::PageBack : GridScroll::PageForward);
}

// Scrolls no further than needed. With header 20, pitch 17 and client height 200, row 12 starts at
// 204 and needs 241 pixels, so an unscrolled grid moves to 41.
void DataGridState::EnsureCurrentVisible() {
  if (currentRow_ >= 0) {
    const std::int64_t y = std::int64_t{currentRow_} * RowPitch();
    if (y < VScroll())
      SetVertical(y);
    else if (y + HeaderHeight() + RowPitch() > std::int64_t{clientHeight_} + VScroll())
      SetVertical(VScroll() + (y + HeaderHeight() + RowPitch() - clientHeight_ - VScroll()));
  }
  if (currentColumn_ >= 0 && currentColumn_ < ColumnCount()) {
    const std::int32_t x = ColumnLeft(currentColumn_);
    const std::int32_t width = columns_[currentColumn_].width;
    if (x < HScroll())
      SetHorizontal(x);
    else if (x + width > HScroll() + clientWidth_)
      SetHorizontal(x + width - clientWidth_);
  }
  AfterScroll();
}

// Hit tests: the client point is taken to content coordinates, and the
// rectangles with it.

bool DataGridState::BorderHitTest(std::int32_t x, std::int32_t y) {
  borderHover_ = false;
  if (y < 0 || y > HeaderHitHeight()) return false;
  const std::int32_t cx = x + HScroll();
  std::int32_t left = 0;
  for (std::int32_t c = 0; c < ColumnCount(); ++c) {
    const std::int32_t right = left + columns_[c].width;
    // Two pixels either side of a column's right edge still count, and the leftmost match wins. A
    // miss leaves activeColumn_ as it was, unlike HeaderHitTest, which sets it to -1.
    if (std::abs(right - cx) < 3) {
      activeColumn_ = c;
      return true;
    }
    left = right;
  }
  return false;
}

bool DataGridState::HeaderHitTest(std::int32_t x, std::int32_t y) {
  borderHover_ = false;
  const std::int32_t cx = x + HScroll();
  activeColumn_ = -1;
  if (y < 0 || y >= HeaderHitHeight()) return false;
  std::int32_t left = 0;
  for (std::int32_t c = 0; c < ColumnCount(); ++c) {
    const std::int32_t right = left + columns_[c].width;
    if (cx >= left && cx < right) {
      activeColumn_ = c;
      return true;
    }
    left = right;
  }
  return false;
}

// Moves the selection as well as testing: a miss leaves no row selected and no current cell.
// During a column resize it changes nothing.
bool DataGridState::CellHitTest(std::int32_t x, std::int32_t y) {
  if (resizing_) return false;
  for (std::int32_t r = 0; r < rowCount_; ++r) rows_[r].selected = 0;
  currentRow_ = currentColumn_ = currentRecord_ = -1;
  if (rowCount_ == 0) return false;
  const std::int64_t cy = std::int64_t{y} + VScroll();
  const std::int64_t cx = std::int64_t{x} + HScroll();
  // Rows overlap by their shared border line: the upper row takes it.
  const std::int64_t pitch = RowPitch();
  const std::int64_t top0 = HeaderHeight() - 1;
  std::int64_t row = cy - top0 - RowHeight() + 1;
  row = row <= 0 ? 0 : (row + pitch - 1) / pitch;
  if (row >= rowCount_ || cy < top0 + row * pitch || cy >= top0 + row * pitch + RowHeight()) return false;
  std::int64_t left = 0;
  for (std::int32_t c = 0; c < ColumnCount(); ++c) {
    const std::int64_t right = left + columns_[c].width;
    // Cells reach one pixel past the column on both sides, as in CellRect; the left column is
    // tried first and takes the shared pixels.
    if (cx >= left - 1 && cx < right + 1) {
      currentRow_ = currentRecord_ = static_cast<std::int32_t>(row);
      currentColumn_ = c;
      rows_[row].selected = 1;
      return true;
    }
    left = right;
  }
  return false;
}

// Mouse.

void DataGridState::MouseMove(std::int32_t x, std::int32_t y, bool leftOnly) {
  if (!leftOnly) {
    if (columnResizing) borderHover_ = BorderHitTest(x, y);
    return;
  }
  if (!resizing_ || !columnResizing || activeColumn_ < 0) {
    borderHover_ = false;
    return;
  }
  // Points arrive as unsigned words: left of the client area reads as far right.
  if (x < 0 || x > 2000) return;
  const std::int32_t width = x + HScroll() - ColumnLeft(activeColumn_);
  // Dragging past the column's own left edge leaves two pixels, so its border can still be caught.
  columns_[activeColumn_].width = width < 0 ? 2 : width;
  UpdateScrollBars();
  borderHover_ = true;
}

void DataGridState::LeftDown(std::int32_t x, std::int32_t y) {
  // Must come before the hit tests: CommitEdit writes to the current cell, and CellHitTest changes
  // which cell that is.
  if (editing_) CommitEdit();
  // Borders lie within the header, so they are tried first; otherwise a press on one would count
  // as a header click.
  resizing_ = BorderHitTest(x, y);
  if (!resizing_) headerPressed_ = HeaderHitTest(x, y);
  if (headerPressed_ && activeColumn_ >= 0) columns_[activeColumn_].pressed = true;
  if (!headerPressed_ && CellHitTest(x, y)) Send(kGridCellChosen);
}

void DataGridState::LeftUp(std::int32_t x, std::int32_t y, bool setHover) {
  for (DataGridColumn& column : columns_) column.pressed = false;
  if (resizing_) Send(kGridColumnResized);
  resizing_ = false;
  if (headerPressed_ && headerButtons) {
    SortByActiveColumn();
    headerPressed_ = false;
    Send(kGridHeaderClicked);
  }
  // Comes last because the border test may change activeColumn_, which the sort above reads.
  if (setHover) borderHover_ = BorderHitTest(x, y);
}

void DataGridState::DoubleClick(std::int32_t x, std::int32_t y) {
  if (!editable || !CellInRange(currentRow_, currentColumn_)) return;
  if (!IsShown(EditorRect(currentRow_, currentColumn_))) return;
  if (rows_[currentRow_].locks[currentColumn_]) return;
  // The hit test may have made another cell current, so the lock is looked at again. After a miss
  // the indexes are -1, and the short circuit keeps them from being used.
  if (!CellHitTest(x, y) || rows_[currentRow_].locks[currentColumn_]) return;
  // An empty cell shows one blank: the editor starts empty, so what is typed is the whole value.
  const std::wstring_view text = rows_[currentRow_].texts[currentColumn_];
  editorText_ = text == L" " ? std::wstring() : std::wstring(text.substr(0, kGridEditLength));
  editorRect_ = EditorRect(currentRow_, currentColumn_);
  editing_ = editorShown_ = true;
}

void DataGridState::CommitEdit() {
  if (!editing_) return;
  // Cleared before the notice goes out, so a commit started from its handling finds no open edit
  // and returns.
  editing_ = editorShown_ = false;
  if (!CellInRange(currentRow_, currentColumn_)) return;
  StoreText(currentRow_, currentColumn_, editorText_.substr(0, kGridEditLength));
  Send(kGridCellEdited);
}

// Keyboard.

void DataGridState::KeyDown(GridKey key) {
  if (currentRecord_ < 0) return;
  bool arrow = true;
  switch (key) {
    case GridKey::Down:
      if (currentRow_ + 1 < rowCount_) SelectCell(currentRow_ + 1, currentColumn_);
      break;
    case GridKey::Up:
      if (currentRow_ > 0) SelectCell(currentRow_ - 1, currentColumn_);
      break;
    case GridKey::Right: currentColumn_ = std::min(currentColumn_ + 1, ColumnCount() - 1); break;
    case GridKey::Left: currentColumn_ = std::max(currentColumn_ - 1, 0); break;
    case GridKey::PageUp:
      VerticalScroll(GridScroll::PageBack);
      // Paging leaves the current cell where it is, so bringing it into view afterwards would undo
      // the scroll.
      arrow = false;
      break;
    case GridKey::PageDown:
      VerticalScroll(GridScroll::PageForward);
      arrow = false;
      break;
    case GridKey::Other: arrow = false; break;
  }
  if (arrow) EnsureCurrentVisible();
  Send(kGridCellChosen);
}

// Sorting: the rows' order is sorted as indexes, merging ever longer runs, and
// the row records move once, at the end. Whatever the comparison function
// answers, every row stays in the table exactly once.

void DataGridState::SortByActiveColumn() {
  // Without a comparison function or a valid active column the order stays as it is and no notice
  // is sent.
  if (!compare_ || activeColumn_ < 0 || activeColumn_ >= ColumnCount()) return;
  const std::size_t count = static_cast<std::size_t>(std::max(rowCount_, 0));
  // Taken before anything moves: without the memory the rows stay as they are.
  std::vector<const wchar_t*> keys;
  std::vector<std::int32_t> order, merged;
  std::vector<DataGridRow> sorted;
  try {
    keys.resize(count);
    order.resize(count);
    merged.resize(count);
    sorted.resize(count);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Sent only once the memory is in hand, so a sort given up for lack of it goes unannounced. The
  // row count was taken earlier, so handling this notice must not add or remove rows.
  Send(kGridSorting);
  const std::int32_t column = activeColumn_;
  for (std::size_t r = 0; r < count; ++r) {
    keys[r] = rows_[r].texts[column];
    order[r] = static_cast<std::int32_t>(r);
  }
  const auto before = [&](std::int32_t a, std::int32_t b) { return compare_(keys[a], keys[b], column) < 0; };
  // Run lengths double each pass: five rows are merged at widths 1, 2 and 4. A pass writes all
  // entries of merged, even where a run has no partner, so the two arrays can simply be swapped.
  for (std::size_t width = 1; width < count; width *= 2) {
    for (std::size_t low = 0; low < count; low += 2 * width) {
      const std::size_t middle = std::min(low + width, count), high = std::min(low + 2 * width, count);
      std::size_t left = low, right = middle, out = low;
      // Rows that compare equal keep their order.
      while (left < middle && right < high)
        merged[out++] = before(order[right], order[left]) ? order[right++] : order[left++];
      while (left < middle) merged[out++] = order[left++];
      while (right < high) merged[out++] = order[right++];
    }
    order.swap(merged);
  }
  // Goes through a second array because writing in place would overwrite records still to be read.
  // Only the records move; their texts and arrays stay put.
  for (std::size_t r = 0; r < count; ++r) sorted[r] = rows_[order[r]];
  std::copy(sorted.begin(), sorted.end(), rows_);
  Send(kGridSorted);
  for (std::int32_t r = 0; r < rowCount_; ++r)
    if (rows_[r].selected) {
      // The current row follows the selected record to its new place, while the current column
      // stays.
      currentRow_ = currentRecord_ = r;
      break;
    }
}

}  // namespace vellamora
