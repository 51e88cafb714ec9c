/*
 * Shows a large file line by line through a movable window of its bytes, and handles scrolling,
 * mouse selection, copying and saving. records_ holds neighbouring lines in file order, top_ is
 * the index of the row at the top of the screen, and ParseForward and ParseBackward extend the
 * table at either end. Finding a line may move the window, which drops or clears records, so
 * places are kept as file positions and turned into pointers afresh. UpdateScrollRanges has to run
 * before ThumbTo and UpdateThumb, which count in its range. The derived handlers supply the line
 * finder and turn bytes into characters.
 */
#include "editors/CDataHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "foundation/CodePages.h"

namespace vellamora {

namespace {

// Most characters drawn or measured in one row, counted from the first column shown. The rest of a
// longer line comes into view by scrolling to the right.
constexpr std::int32_t kLongestRow = 2048;
constexpr std::size_t kCopyStep = 65536;
constexpr wchar_t kControlPictures = 0x2400;  // U+2400 is the picture of byte 0
constexpr wchar_t kDeletePicture = 0x2421;
constexpr wchar_t kReplacement = 0xFFFD;

// Closes its descriptor on every way out of a function. A negative value from a failed open may be
// held and is not closed; copying is forbidden because two owners would close the same descriptor
// twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly count bytes at offset; a short read (the file shrank) fails.
bool ReadAt(int fd, std::uint8_t* into, std::size_t count, std::int64_t offset) {
  std::size_t got = 0;
  while (got < count) {
    // A read may bring less than was asked, so each pass asks for the rest: after 3000 of 4096
    // bytes, the next call wants 1096 bytes at offset + 3000. pread takes the offset itself, so
    // the descriptor's own position plays no part.
    const ssize_t n = ::pread(fd, into + got, count - got, offset + static_cast<std::int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and sets no errno, which is why the test for an interrupted call
    // above looks at negative results alone.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Repeats until all bytes are out, since a single write may take just a part of them. False can
// therefore come after some bytes have already been written.
bool WriteAll(int fd, const std::uint8_t* from, std::size_t count) {
  std::size_t put = 0;
  while (put < count) {
    const ssize_t n = ::write(fd, from + put, count - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += static_cast<std::size_t>(n);
  }
  return true;
}

// Gives exactly one character for one byte. A byte that yields nothing, or a zero, becomes U+FFFD,
// so the tables built from this hold no zero character.
wchar_t AnsiCharacter(std::uint8_t byte) {
  const char text[2] = {static_cast<char>(byte), 0};
  wchar_t* wide = MultiByteToWideAlloc(text, 1, 0);
  const wchar_t c = wide != nullptr && wide[0] != 0 ? wide[0] : kReplacement;
  delete[] wide;
  return c;
}

// One character for each of the 256 byte values, so a row is converted by plain lookup. With shown
// set, control bytes become visible pictures, such as U+2407 for byte 7, while the tab stays a tab
// for the canvas to expand. Byte 0 is a picture in both tables, because a real zero would end the
// text early wherever it is taken as a C string.
std::wstring MakeAnsiTable(bool shown) {
  std::wstring table(256, L' ');
  for (int b = 0; b < 256; ++b) {
    if (b == 0) {
      table[b] = kControlPictures;
    } else if (shown && b < 32 && b != '\t') {
      table[b] = static_cast<wchar_t>(kControlPictures + b);
    } else if (shown && b == 127) {
      table[b] = kDeletePicture;
    } else {
      table[b] = AnsiCharacter(static_cast<std::uint8_t>(b));
    }
  }
  return table;
}

// Low byte first: 41 00 gives 0x0041. Putting the unit together from bytes also works at odd
// addresses, where reading it as a 16-bit number might not.
std::uint16_t Utf16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

const std::wstring& CDataHandler::AnsiShown() {
  static const std::wstring table = MakeAnsiTable(true);
  return table;
}

// Line breaks and other control bytes are converted as characters here and not as pictures, so
// copied text keeps its lines.
const std::wstring& CDataHandler::AnsiCopied() {
  static const std::wstring table = MakeAnsiTable(false);
  return table;
}

CDataHandler::CDataHandler(ViewerCanvas& canvas, MappedFileWindow& window, std::unique_ptr<ViewerLines> lines)
    : canvas_(canvas), window_(window), lines_(std::move(lines)) {
  // Neither parse function lets the table grow beyond kTableSize, so this one reservation lasts.
  records_.reserve(kTableSize);
}

// --- finding lines around the window ----------------------------------------

bool CDataHandler::IsFileStart(std::int64_t position) const { return position <= FileDataStart(); }

// Describes the line that begins at position, which has to be a line start. When the finder needs
// bytes outside the window, the window is moved and the search repeated, at most three times in
// all. A move can drop records and change top_, so callers have to check the table again
// afterwards.
CDataHandler::Step CDataHandler::LineAt(std::int64_t position, ViewerLineRecord* record) {
  if (position >= window_.FileSize()) return Step::kNoLine;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Fetched again in each attempt, since a move of the window makes the earlier pointer
    // worthless.
    const std::uint8_t* p = window_.PointerAt(position);
    LineScan scan = LineScan::kMoveNeeded;
    ViewerLine line;
    // At the end of the window's data the finder is asked only if the file ends there as well.
    // Otherwise more bytes may follow, and scan stays at kMoveNeeded.
    if (p != nullptr && p >= window_.DataStart() && (p < window_.DataEnd() || window_.EndsAtFileEnd()))
      scan = lines_->NextLine(p, &line);
    if (scan == LineScan::kNoLine) return Step::kNoLine;
    if (scan == LineScan::kLine) {
      record->start = position;
      record->next = window_.PositionOf(line.next);
      record->length = line.length;
      record->flags = 0;
      if (line.start == window_.DataStart()) record->flags |= ViewerLineRecord::kFirstOfWindow;
      if (IsFileStart(position)) record->flags |= ViewerLineRecord::kFirstOfFile;
      ViewerLine after;
      if (line.next >= window_.DataEnd()) record->flags |= ViewerLineRecord::kLastOfWindow;
      // A line also counts as the last when bytes follow it that the finder does not take for
      // another line.
      if (record->next >= window_.FileSize() ||
          (window_.EndsAtFileEnd() && lines_->NextLine(line.next, &after) == LineScan::kNoLine))
        record->flags |= ViewerLineRecord::kLastOfFile | ViewerLineRecord::kLastOfWindow;
      return Step::kLine;
    }
    // False also means that the move changed nothing; a further attempt would see the same bytes,
    // so the search ends here.
    if (!MoveWindowForward(position)) return Step::kFailed;
  }
  return Step::kFailed;
}

// The counterpart of LineAt: finds the line that ends where position begins, so position becomes
// its next. At the first byte of the window the finder may be asked only if the file starts there,
// since otherwise the line could reach further back.
CDataHandler::Step CDataHandler::LineBefore(std::int64_t position, ViewerLineRecord* record) {
  if (IsFileStart(position)) return Step::kNoLine;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::uint8_t* p = window_.PointerAt(position);
    LineScan scan = LineScan::kMoveNeeded;
    ViewerLine line;
    if (p != nullptr && (p > window_.DataStart() || window_.StartsAtFileStart())) scan = lines_->PrevLine(p, &line);
    if (scan == LineScan::kNoLine) return Step::kNoLine;
    if (scan == LineScan::kLine) {
      record->start = window_.PositionOf(line.start);
      record->next = position;
      record->length = line.length;
      record->flags = 0;
      if (line.start == window_.DataStart()) record->flags |= ViewerLineRecord::kFirstOfWindow;
      if (IsFileStart(record->start)) record->flags |= ViewerLineRecord::kFirstOfFile;
      ViewerLine after;
      if (position >= window_.FileSize() ||
          (window_.EndsAtFileEnd() && lines_->NextLine(p, &after) == LineScan::kNoLine))
        record->flags |= ViewerLineRecord::kLastOfFile | ViewerLineRecord::kLastOfWindow;
      return Step::kLine;
    }
    if (!MoveWindowBack(position)) return Step::kFailed;
  }
  return Step::kFailed;
}

// Keeps just the records that lie wholly inside the window. With a window from 1000 to 5000, a
// line starting at 900 goes, and so does one whose next is 5100.
void CDataHandler::DropRecordsOutsideWindow() {
  const std::int64_t from = window_.Offset();
  const std::int64_t to = from + window_.Length();
  if (!window_.IsOpen()) {
    Clear();
    return;
  }
  std::int32_t dropFront = 0;
  while (dropFront < static_cast<std::int32_t>(records_.size()) && records_[dropFront].start < from) ++dropFront;
  std::size_t keep = records_.size();
  while (keep > static_cast<std::size_t>(dropFront) && records_[keep - 1].next > to) --keep;
  // The back is cut first because keep is an index counted from the old front.
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(keep), records_.end());
  records_.erase(records_.begin(), records_.begin() + dropFront);
  // top_ follows its line: with top_ 5 and three records dropped in front it becomes 2. If the top
  // line itself was dropped, the nearest remaining record takes its place.
  top_ = std::clamp(top_ - dropFront, 0, std::max<std::int32_t>(0, static_cast<std::int32_t>(records_.size()) - 1));
}

// Asks for a window that starts at the top row, so that the screen's records survive, unless the
// wanted position lies more than half a window below it. With a 64 KB window, a top row 20 KB
// before keep becomes the start, while one 40 KB before it is given up and the window starts at
// keep.
bool CDataHandler::MoveWindowForward(std::int64_t keep) {
  std::int64_t from = keep;
  if (!records_.empty()) from = std::min(from, records_[top_].start);
  // The top and the line wanted share one window when they can.
  if (keep - from > window_.WindowSize() / 2) from = keep;
  const std::int64_t offset = window_.Offset();
  const std::uint32_t length = window_.Length();
  if (!window_.MoveTo(from)) {
    Clear();
    return false;
  }
  DropRecordsOutsideWindow();
  // Tells LineAt whether there is anything new to scan; a move that ends up in the same place
  // counts as a failure.
  return window_.Offset() != offset || window_.Length() != length;
}

// Puts keep in the middle, so there are bytes to search before it and the rows after it have a
// chance to stay. With a 64 KB window, keep at 100 KB asks for a start at 68 KB, and keep at 50 KB
// for the start of the file.
bool CDataHandler::MoveWindowBack(std::int64_t keep) {
  const std::int64_t half = window_.WindowSize() / 2;
  const std::int64_t to = keep < window_.WindowSize() ? 0 : keep - half;
  const std::int64_t offset = window_.Offset();
  const std::uint32_t length = window_.Length();
  if (!window_.MoveTo(to)) {
    Clear();
    return false;
  }
  DropRecordsOutsideWindow();
  return window_.Offset() != offset || window_.Length() != length;
}

// Adds up to count lines after the last record and returns how many it added. The from argument
// matters only for an empty table, which is why callers that extend a table pass 0.
std::int32_t CDataHandler::ParseForward(std::int64_t from, std::int32_t count) {
  std::int32_t added = 0;
  std::int64_t position = records_.empty() ? from : records_.back().next;
  if (!records_.empty() && (records_.back().flags & ViewerLineRecord::kLastOfFile)) return 0;
  while (added < count) {
    ViewerLineRecord record;
    if (LineAt(position, &record) != Step::kLine) break;
    if (!records_.empty() && records_.back().next != record.start) break;  // the window lost the rows before
    // A full table makes room by giving up the rows above the screen; if the top is already row 0,
    // parsing stops.
    if (records_.size() == kTableSize && !CompactLines()) break;
    records_.push_back(record);
    ++added;
    position = record.next;
    if (record.flags & ViewerLineRecord::kLastOfFile) break;
  }
  return added;
}

// Adds up to count lines in front of the first record, nearest first; before is used only when the
// table is empty.
std::int32_t CDataHandler::ParseBackward(std::int64_t before, std::int32_t count) {
  std::int32_t added = 0;
  std::int64_t position = records_.empty() ? before : records_.front().start;
  if (!records_.empty() && (records_.front().flags & ViewerLineRecord::kFirstOfFile)) return 0;
  while (added < count) {
    ViewerLineRecord record;
    if (LineBefore(position, &record) != Step::kLine) break;
    if (!records_.empty() && records_.front().start != record.next) break;
    if (records_.size() == kTableSize) {
      // The last record may go only when it lies beyond the screen: with top_ 0 and visible_ 41,
      // its index has to be at least 42.
      if (static_cast<std::int32_t>(records_.size()) - 1 <= top_ + visible_) break;
      records_.pop_back();
    }
    const bool wasEmpty = records_.empty();
    records_.insert(records_.begin(), record);
    // Inserting in front moves the screen's top line one index up, and top_ goes with it. Starting
    // from an empty table, three added lines leave top_ at 2, the line nearest to before, so
    // callers that want another view set top_ themselves.
    if (!wasEmpty) ++top_;
    ++added;
    position = record.start;
    if (record.flags & ViewerLineRecord::kFirstOfFile) break;
  }
  return added;
}

bool CDataHandler::CompactLines() {
  // With the top at the first record nothing lies above the screen, and false tells ParseForward
  // that the table stays full.
  if (top_ == 0) return false;
  records_.erase(records_.begin(), records_.begin() + top_);
  top_ = 0;
  return true;
}

void CDataHandler::Clear() {
  records_.clear();
  top_ = 0;
}

void CDataHandler::EnsureScreen() {
  if (records_.empty()) return;
  // With top_ 10, visible_ 41 and 45 records, 6 lines are missing. Near the end of the file fewer
  // may be added, and the rest of the screen stays empty.
  const std::int32_t missing = top_ + visible_ - static_cast<std::int32_t>(records_.size());
  if (missing > 0) ParseForward(0, missing);
}

// Works only inside the present window, so callers move it first. A position in front of the data
// counts as its first byte, and -1 means that the position or its line start could not be found.
std::int64_t CDataHandler::LineStartOfPosition(std::int64_t position) {
  const std::uint8_t* p = window_.PointerAt(position);
  if (p == nullptr) return -1;
  if (p < window_.DataStart()) p = window_.DataStart();
  const std::uint8_t* start = lines_->LineStartOf(p);
  return start == nullptr ? -1 : window_.PositionOf(start);
}

// --- scrolling ---------------------------------------------------------------

bool CDataHandler::FillForward(std::int32_t count) {
  if (count <= 0) count = visible_;
  if (records_.empty()) {
    // An empty table is filled from the start of the window, not of the file, so the window's
    // place decides what appears.
    const std::int64_t start = window_.PositionOf(window_.DataStart());
    if (start < 0) return false;
    top_ = 0;
    ParseForward(start, count);
  } else {
    const std::int32_t missing = top_ + count - static_cast<std::int32_t>(records_.size());
    if (missing > 0) ParseForward(0, missing);
  }
  return !records_.empty();
}

std::int32_t CDataHandler::FillBackward(std::int64_t before, std::int32_t count) {
  return ParseBackward(before, count <= 0 ? visible_ : count);
}

bool CDataHandler::Home() {
  // When the first line is still in the table, only top_ has to change and the window can stay
  // where it is.
  if (!records_.empty() && (records_.front().flags & ViewerLineRecord::kFirstOfFile)) {
    top_ = 0;
    EnsureScreen();
    return true;
  }
  if (!window_.StartsAtFileStart() && !window_.MoveTo(0)) {
    Clear();
    return false;
  }
  Clear();
  // Starting at FileDataStart and not at 0 leaves out leading bytes that are not shown, such as a
  // byte-order mark.
  ParseForward(FileDataStart(), visible_);
  return true;
}

void CDataHandler::SetTopForEnd() {
  const std::int32_t last = static_cast<std::int32_t>(records_.size()) - 1;
  std::int32_t top = last - (visible_ - 1);
  // visible_ counts a row that may be cut off at the bottom, so the top goes one further to show
  // the last line whole. With 100 records and visible_ 41, top is first 59 and then 60, and rows
  // 60 to 99 fill the 40 full rows.
  if (top + 1 < last) ++top;
  top_ = std::max(0, top);
}

// If the last line is already in the table, the result says whether the view moved; after a new
// parse it says whether there are lines at all.
bool CDataHandler::End() {
  if (!window_.EndsAtFileEnd()) {
    if (!window_.MoveToEnd()) {
      Clear();
      return false;
    }
    Clear();
  }
  if (!records_.empty() && (records_.back().flags & ViewerLineRecord::kLastOfFile)) {
    const std::int32_t before = top_;
    SetTopForEnd();
    return top_ != before;
  }
  Clear();
  // Two screens are parsed back from the end, so that scrolling up a little finds its rows ready.
  FillBackward(window_.FileSize(), 2 * visible_);
  SetTopForEnd();
  return !records_.empty();
}

bool CDataHandler::LineDown() {
  if (records_.empty()) return false;
  // 1: moved, 0: stays (the file's end is on screen), -1: more lines needed.
  const auto step = [this]() {
    const std::int32_t last = static_cast<std::int32_t>(records_.size()) - 1;
    if (last - top_ > visible_ - 1) {
      ++top_;
      return 1;
    }
    if (records_.back().flags & ViewerLineRecord::kLastOfFile) {
      // At the file's end one more step is allowed to bring a cut-off last row fully into view.
      // With visible_ 41 and last 99, top_ 59 still moves to 60, where SetTopForEnd stops as well.
      if (last - top_ == visible_ - 1 && top_ < last) {
        ++top_;
        return 1;
      }
      return 0;
    }
    return -1;
  };
  int moved = step();
  if (moved >= 0) return moved == 1;
  // Half a screen more than needed is asked for, so the next steps down need no parsing.
  ParseForward(0, visible_ + visible_ / 2);
  moved = step();
  if (moved >= 0) return moved == 1;
  // The window gives no more lines: scroll through what there is.
  if (top_ + 1 < static_cast<std::int32_t>(records_.size())) {
    ++top_;
    return true;
  }
  return false;
}

bool CDataHandler::LineUp() {
  if (records_.empty()) return false;
  if (top_ > 0) {
    --top_;
    return true;
  }
  if (records_.front().flags & ViewerLineRecord::kFirstOfFile) return false;
  if (FillBackward(0, 2 * visible_) == 0) return false;
  // FillBackward has raised top_ by the number of lines it added, so the old top line is still on
  // top. With 5 lines added, top_ went from 0 to 5, and 4 is the line just above.
  --top_;
  EnsureScreen();
  return true;
}

bool CDataHandler::PageDown() {
  bool moved = false;
  // LineDown has to stand first: with moved on the left, the short circuit would skip all calls
  // after the first success. With visible_ 41 this makes 40 steps, so the row that was cut off at
  // the bottom becomes the top one.
  for (std::int32_t i = 0; i < std::max(1, visible_ - 1); ++i) moved = LineDown() || moved;
  return moved;
}

bool CDataHandler::PageUp() {
  bool moved = false;
  // The same order of operands as in PageDown, for the same reason.
  for (std::int32_t i = 0; i < std::max(1, visible_ - 1); ++i) moved = LineUp() || moved;
  return moved;
}

bool CDataHandler::ThumbTo(std::int32_t thumb) {
  const std::int64_t size = window_.FileSize();
  if (verticalRange_ <= 0 || size <= 0 || !window_.IsOpen()) return false;
  // The thumb's share of the range becomes the same share of the file: with a range of 1000 and
  // 2,000,000 bytes, thumb 250 gives position 500,000.
  std::int64_t p = static_cast<std::int64_t>(thumb * (static_cast<double>(size) / verticalRange_));
  if (p <= 0) return Home();
  p = std::min(p, size);
  // In the upper half of the range the place appears at the top of the screen, in the lower half
  // at the bottom, so both ends of the file can be reached. UpdateThumb measures in a matching
  // way.
  const bool forward = thumb < verticalRange_ / 2;
  if (!window_.Contains(p)) {
    // For the upper half a quarter of the window is kept in front of p, which leaves bytes in
    // which to look for the start of its line.
    const std::int64_t to = forward ? std::max<std::int64_t>(0, p - window_.WindowSize() / 4) : p;
    if (!window_.MoveTo(to)) {
      Clear();
      return false;
    }
  }
  Clear();
  const std::int64_t lineStart = LineStartOfPosition(p);
  if (lineStart < 0) return false;
  if (forward) {
    ParseForward(lineStart, 2 * visible_);
    return !records_.empty();
  }
  // The place shows at the bottom: parse back from the end of its line.
  ViewerLineRecord line;
  const Step step = LineAt(lineStart, &line);
  if (step == Step::kFailed) return false;
  FillBackward(step == Step::kLine ? line.next : lineStart);
  const std::int32_t last = static_cast<std::int32_t>(records_.size()) - 1;
  // Puts the last parsed line on the lowest row that shows whole: with visible_ 41 and last 80,
  // top_ becomes 41 and the line stands on row 39.
  top_ = std::max(0, last - std::max(0, visible_ - 2));
  EnsureScreen();
  return !records_.empty();
}

bool CDataHandler::GoToPosition(std::int64_t position) {
  // The old records are given up even if the position then proves unreachable, so after a false
  // result the table is empty.
  Clear();
  if (!window_.Contains(position) && !window_.MoveTo(position)) return false;
  std::int64_t lineStart = LineStartOfPosition(position);
  // If no line start is found, for instance in a line longer than what the window holds before
  // position, the view begins at the window's data instead.
  if (lineStart < 0) lineStart = window_.PositionOf(window_.DataStart());
  if (lineStart < 0) return false;
  ParseForward(lineStart, 2 * visible_);
  return !records_.empty();
}

bool CDataHandler::UpdateScrollRanges() {
  const std::int32_t last = static_cast<std::int32_t>(records_.size()) - 1;
  // The empty test has to come first, as back() and records_[top_] need a record. A range of 0
  // means there is nothing to scroll.
  const bool whole = !records_.empty() && last <= visible_ && (records_.back().flags & ViewerLineRecord::kLastOfFile) &&
                     (records_[top_].flags & ViewerLineRecord::kFirstOfFile);
  // Files above kLargestCopy get ten times as many steps, so one step of the thumb skips a smaller
  // share of them.
  verticalRange_ = whole ? 0 : (window_.FileSize() <= kLargestCopy ? 1000 : 10000);
  canvas_.SetScrollRanges(verticalRange_, kHorizontalRange);
  return true;
}

void CDataHandler::UpdateThumb() {
  // With one record or none there is too little to measure by, and the thumb stays where it was.
  if (records_.size() <= 1) return;
  const std::int32_t last = static_cast<std::int32_t>(records_.size()) - 1;
  const double size = static_cast<double>(window_.FileSize());
  // This value stays when the last line of the file is on screen, which puts the thumb at the very
  // end.
  std::int32_t thumb = verticalRange_;
  if (records_[top_].flags & ViewerLineRecord::kFirstOfFile) {
    thumb = 0;
  } else {
    const std::int32_t lastRow = top_ + visible_ - 1;
    if (lastRow < last || !(records_.back().flags & ViewerLineRecord::kLastOfFile)) {
      const ViewerLineRecord& bottom = records_[std::min(lastRow, last)];
      double p = static_cast<double>(bottom.start + 1);
      // In the first half of the file the top row gives the position, in the second half the end
      // of the bottom row, so the thumb can run through to both ends.
      if (p < size / 2) {
        p = static_cast<double>(records_[top_].start + 1);
      } else {
        p += bottom.length;
      }
      p = std::max(1.0, p);
      // This is range * p / size, rounded: with a range of 1000, 200,000 bytes and p = 50,001 it
      // gives 250. p is at least 1, so the inner division has no zero below it.
      thumb = static_cast<std::int32_t>(verticalRange_ / (size / p) + 0.5);
    }
  }
  thumb_ = std::min(thumb, verticalRange_);
  canvas_.SetVerticalThumb(thumb_);
}

void CDataHandler::SetLineHeight(std::int32_t pixels) {
  lineHeight_ = std::max(1, pixels);
  // The added row is the one that may be cut off at the bottom: 600 pixels at 15 per line give 41.
  // It also keeps visible_ at 1 or more on a canvas without height, and the lower limit of 1 on
  // the line height prevents a division by zero.
  visible_ = std::max(0, canvas_.ClientHeight()) / lineHeight_ + 1;
}

void CDataHandler::OnSize() {
  // The line height stays the same; the call is there to work out visible_ again from the new
  // canvas height.
  SetLineHeight(lineHeight_);
  FillForward(visible_);
}

// --- drawing and hits ---------------------------------------------------------

void CDataHandler::Draw(std::int32_t firstColumn) {
  const int size = CharSize();
  const std::int32_t last = static_cast<std::int32_t>(records_.size()) - 1;
  for (std::int32_t r = 0; r < visible_ && top_ + r <= last; ++r) {
    const ViewerLineRecord& record = records_[top_ + r];
    const std::int32_t characters = record.length / size;
    // A line that ends to the left of the first column shown has nothing to draw, but it still
    // takes up its row.
    if (characters <= firstColumn) continue;
    const std::uint8_t* bytes = window_.PointerAt(record.start + std::int64_t{firstColumn} * size);
    if (bytes == nullptr) continue;
    const std::int32_t count = std::min(characters - firstColumn, kLongestRow);
    RowText(bytes, count, &row_);
    const std::int32_t y = r * lineHeight_;
    const std::int64_t rowFrom = record.start + std::int64_t{firstColumn} * size;
    const std::int64_t rowTo = rowFrom + std::int64_t{count} * size;
    const bool tabs = ExpandsTabs();
    if (!HasSelection() || selectionStart_ >= rowTo || selectionEnd_ <= rowFrom) {
      canvas_.DrawText(kLeftMargin, y, row_.data(), count, kTextColour, kBackgroundColour, tabs, kLeftMargin);
      continue;
    }
    // The selection is cut to the row and turned into character indexes, rounding down at the
    // start and up at the end, so a half-covered character shows as selected. With 2 bytes per
    // character, a row from 100 and a selection from 104 to 109, a is 2 and b is 5.
    const std::int32_t a = static_cast<std::int32_t>(std::max<std::int64_t>(0, (selectionStart_ - rowFrom) / size));
    const std::int32_t b =
        static_cast<std::int32_t>(std::min<std::int64_t>(count, (selectionEnd_ - rowFrom + size - 1) / size));
    std::int32_t x = kLeftMargin;
    // The row is drawn in up to three pieces, each starting where the one before ended. The tab
    // origin stays at the left margin for all of them, so tab stops fall where they would in an
    // undivided row.
    if (a > 0) x += canvas_.DrawText(x, y, row_.data(), a, kTextColour, kBackgroundColour, tabs, kLeftMargin);
    if (b > a)
      x += canvas_.DrawText(x, y, row_.data() + a, b - a, kSelectedTextColour, kSelectedBackgroundColour, tabs,
                            kLeftMargin);
    if (count > b)
      canvas_.DrawText(x, y, row_.data() + b, count - b, kTextColour, kBackgroundColour, tabs, kLeftMargin);
  }
}

// Turns a row and a pixel column into a file position, or -1 when there is no line or an empty
// one. A point to the right of the text gives the end of the line.
std::int64_t CDataHandler::HitTest(std::int32_t row, std::int32_t x, std::int32_t firstColumn) {
  const std::int32_t index = top_ + row;
  if (row < 0 || index >= static_cast<std::int32_t>(records_.size())) return -1;
  const ViewerLineRecord& record = records_[index];
  if (record.length == 0) return -1;
  const int size = CharSize();
  const std::int32_t characters = record.length / size;
  // The characters scrolled out to the left are not under the mouse.
  firstColumn = std::max(0, firstColumn);
  if (characters <= firstColumn) return record.start + record.length;
  const std::uint8_t* bytes = window_.PointerAt(record.start + std::int64_t{firstColumn} * size);
  if (bytes == nullptr) return -1;
  const std::int32_t count = std::min(characters - firstColumn, kLongestRow);
  RowText(bytes, count, &row_);
  const std::int64_t rowFrom = record.start + std::int64_t{firstColumn} * size;
  // The first i whose extent passes the point gives character i - 1; widths grow with i.
  std::int32_t low = 1;
  // Searches by halves, as each step measures text from the row's start; even 2048 characters take
  // about a dozen measurements. The value count + 1 means that the whole text ends before the
  // point. Leaving out margin and slack, 8-pixel characters and x = 20 give low 3, because 24 is
  // the first width beyond 20, and so character 2.
  std::int32_t high = count + 1;
  while (low < high) {
    const std::int32_t mid = low + (high - low) / 2;
    if (canvas_.TextWidth(row_.data(), mid, ExpandsTabs()) + kLeftMargin > x + kHitSlack) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  // When the row was cut at kLongestRow, the point past its end means the end of the measured part
  // and not the end of the line.
  if (low > count)
    return firstColumn + count >= characters ? record.start + record.length : rowFrom + std::int64_t{count} * size;
  return rowFrom + std::int64_t{low - 1} * size;
}

std::int64_t CDataHandler::HitPosition(std::int32_t x, std::int32_t y, std::int32_t firstColumn) {
  // A point above the canvas counts as the first row, while one below the last record gives -1,
  // and the mouse handlers then leave the selection alone.
  return HitTest(std::max(0, y) / lineHeight_, x, firstColumn);
}

// --- selection ----------------------------------------------------------------

void CDataHandler::MouseDown(std::int32_t x, std::int32_t y, std::int32_t firstColumn) {
  const std::int64_t hit = HitPosition(x, y, firstColumn);
  if (hit < 0) return;
  // Both ends on the same position mark where a drag begins; MouseUp clears them again if the
  // mouse has not moved away.
  selectionStart_ = hit;
  selectionEnd_ = hit;
}

void CDataHandler::MouseMove(std::int32_t x, std::int32_t y, std::int32_t firstColumn) {
  const std::int64_t hit = HitPosition(x, y, firstColumn);
  if (hit < 0) return;
  if (hit > selectionStart_) {
    selectionEnd_ = hit;
  } else if (hit < selectionStart_) {
    // An end of 0 stands for no end yet, so the old start has to be saved as the end before the
    // start moves. After a press at 100 and a move within the same character the pair is 100 and
    // 0; a move to 90 then makes it 90 and 100.
    if (selectionEnd_ == 0) selectionEnd_ = selectionStart_;
    selectionStart_ = hit;
  }
  if (selectionStart_ == selectionEnd_) selectionEnd_ = 0;
}

void CDataHandler::MouseUp(std::int32_t x, std::int32_t y, std::int32_t firstColumn) {
  const std::int64_t hit = HitPosition(x, y, firstColumn);
  if (hit < 0) return;
  // A plain click ends here without a range, so it removes the selection.
  if ((hit == selectionStart_ && selectionEnd_ == selectionStart_) || selectionEnd_ == 0) {
    selectionStart_ = 0;
    selectionEnd_ = 0;
  }
}

// An end of -1 stands for the end of the file. A range that does not fit removes the old selection
// too, and since start has to lie before the file's end, an empty file accepts none.
bool CDataHandler::SelectRange(std::int64_t start, std::int64_t end) {
  const std::int64_t size = window_.FileSize();
  if (end == -1) end = size;
  if (start < 0 || start >= size || end > size || end < start) {
    selectionStart_ = 0;
    selectionEnd_ = 0;
    return false;
  }
  selectionStart_ = start;
  selectionEnd_ = end;
  return true;
}

void CDataHandler::ReleaseCopyBuffer() {
  // clear() alone would keep the memory, which can be as much as kLargestCopy bytes; shrink_to_fit
  // asks for it to be given back.
  copyBuffer_.clear();
  copyBuffer_.shrink_to_fit();
}

// The bytes are lent, not handed over: they lie in the window or in copyBuffer_, so they have to
// be used before the window moves or the buffer is released.
SelectionCopy CDataHandler::GetSelectedBytes(const std::uint8_t** bytes, std::int64_t* length) {
  *bytes = nullptr;
  *length = 0;
  if (!HasSelection()) return SelectionCopy::kNothing;
  const std::int64_t count = selectionEnd_ - selectionStart_;
  if (window_.Contains(selectionStart_) && window_.Contains(selectionEnd_)) {
    *bytes = window_.PointerAt(selectionStart_);
    *length = count;
    return SelectionCopy::kText;
  }
  // The limit applies to selections that have to be read into memory; one that lies in the window
  // needs no copy and has returned above.
  if (count > kLargestCopy) return SelectionCopy::kTooBig;
  ReleaseCopyBuffer();
  // The file is read through a descriptor of its own, because moving the window would drop records
  // the screen still needs.
  const FileDescriptor file(::open(window_.Path().c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) return SelectionCopy::kReadFailed;
  copyBuffer_.resize(static_cast<std::size_t>(count));
  if (!ReadAt(file.Get(), copyBuffer_.data(), copyBuffer_.size(), selectionStart_)) {
    ReleaseCopyBuffer();
    return SelectionCopy::kReadFailed;
  }
  *bytes = copyBuffer_.data();
  *length = count;
  return SelectionCopy::kText;
}

SelectionCopy CDataHandler::GetSelectedText(std::wstring* text) {
  text->clear();
  const std::uint8_t* bytes = nullptr;
  std::int64_t length = 0;
  const SelectionCopy result = GetSelectedBytes(&bytes, &length);
  if (result != SelectionCopy::kText) return result;
  // A byte-order mark that is not shown is not copied either.
  const std::int64_t hidden =
      std::max<std::int64_t>(0, std::min<std::int64_t>(FileDataStart() - selectionStart_, length));
  // With 3 hidden bytes and a selection of 10 bytes from position 0, hidden is 3 and 7 bytes are
  // converted. A selection wholly inside the mark gives kText with an empty text.
  CopyText(bytes + hidden, length - hidden, text);
  ReleaseCopyBuffer();
  return SelectionCopy::kText;
}

// Writes the selected bytes unconverted, so a selected byte-order mark goes along, unlike in
// GetSelectedText. It works in steps through its own descriptors, so kLargestCopy does not apply
// here.
bool CDataHandler::SaveSelection(const std::string& path) {
  ReleaseCopyBuffer();
  if (!HasSelection()) return false;
  const FileDescriptor source(::open(window_.Path().c_str(), O_RDONLY | O_CLOEXEC));
  if (source.Get() < 0) return false;
  struct stat viewed {};
  struct stat target {};
  // Device and inode are compared instead of the paths, so a link or another spelling of the path
  // is recognised as the same file.
  if (fstat(source.Get(), &viewed) != 0) return false;
  // Creating the target anew would empty the very file the bytes come from.
  if (::stat(path.c_str(), &target) == 0 && target.st_dev == viewed.st_dev && target.st_ino == viewed.st_ino)
    return false;
  const FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.Get() < 0) return false;
  std::vector<std::uint8_t> buffer(kCopyStep);
  std::int64_t at = selectionStart_;
  while (at < selectionEnd_) {
    // A selection of 150,000 bytes goes out as 65,536, 65,536 and 18,928.
    const std::size_t step = static_cast<std::size_t>(std::min<std::int64_t>(kCopyStep, selectionEnd_ - at));
    if (!ReadAt(source.Get(), buffer.data(), step, at) || !WriteAll(out.Get(), buffer.data(), step)) return false;
    at += static_cast<std::int64_t>(step);
  }
  // EINVAL means that the target is of a kind that cannot be synced, such as a pipe. The bytes
  // have been written by then, so this counts as success.
  return ::fsync(out.Get()) == 0 || errno == EINVAL;
}

// --- the three kinds ------------------------------------------------------------

CAsciiHandler::CAsciiHandler(ViewerCanvas& canvas, MappedFileWindow& window)
    : CDataHandler(canvas, window, ViewerLines::For(kAsciiData, window)) {}

// Each byte gives exactly one character. Draw and HitTest rely on that, since they turn character
// indexes into file positions by multiplying with the character size.
void CAsciiHandler::RowText(const std::uint8_t* bytes, std::int32_t count, std::wstring* text) const {
  const std::wstring& table = AnsiShown();
  text->resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) (*text)[i] = table[bytes[i]];
}

void CAsciiHandler::CopyText(const std::uint8_t* bytes, std::int64_t count, std::wstring* text) const {
  const std::wstring& table = AnsiCopied();
  text->resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) (*text)[i] = table[bytes[i]];
}

CUnicodeHandler::CUnicodeHandler(ViewerCanvas& canvas, MappedFileWindow& window)
    : CDataHandler(canvas, window, ViewerLines::For(kUnicodeData, window)) {}

// Here count is in characters, two bytes each, whereas CopyText gets its count in bytes.
void CUnicodeHandler::RowText(const std::uint8_t* bytes, std::int32_t count, std::wstring* text) const {
  text->resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint16_t unit = Utf16At(bytes + 2 * i);
    wchar_t c = static_cast<wchar_t>(unit);
    // Takes in unit 0 as well, which becomes U+2400; the tab is left for the canvas to expand.
    if (unit < 32 && unit != '\t') c = static_cast<wchar_t>(kControlPictures + unit);
    // One cell per unit: half of a pair cannot be drawn on its own.
    if (unit >= 0xD800 && unit <= 0xDFFF) c = kReplacement;
    (*text)[i] = c;
  }
}

// Joins surrogate pairs into one character, so the text can be shorter than half the byte count.
// An odd byte at the end is left out.
void CUnicodeHandler::CopyText(const std::uint8_t* bytes, std::int64_t count, std::wstring* text) const {
  text->clear();
  text->reserve(static_cast<std::size_t>(count / 2));
  for (std::int64_t i = 0; i + 1 < count; i += 2) {
    const std::uint16_t unit = Utf16At(bytes + i);
    // The bound makes sure that both bytes of the second unit lie inside the selection; a pair cut
    // by its end falls through to the replacement below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < count) {
      const std::uint16_t low = Utf16At(bytes + i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Values this large need a wchar_t of
        // more than 16 bits, as on Linux and macOS.
        text->push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        // Steps over the second half; the loop adds the other two bytes itself.
        i += 2;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      text->push_back(kReplacement);
    } else {
      text->push_back(unit == 0 ? kControlPictures : static_cast<wchar_t>(unit));
    }
  }
}

CBinaryHandler::CBinaryHandler(ViewerCanvas& canvas, MappedFileWindow& window)
    : CDataHandler(canvas, window, ViewerLines::For(kBinaryData, window)) {}

// Tabs are shown as the picture U+2409, so here every byte, the tab included, is one visible
// character.
void CBinaryHandler::RowText(const std::uint8_t* bytes, std::int32_t count, std::wstring* text) const {
  const std::wstring& table = AnsiShown();
  text->resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i)
    (*text)[i] = bytes[i] == '\t' ? static_cast<wchar_t>(kControlPictures + '\t') : table[bytes[i]];
}

// Takes the tab from the copy table and not as the picture shown on screen.
void CBinaryHandler::CopyText(const std::uint8_t* bytes, std::int64_t count, std::wstring* text) const {
  const std::wstring& table = AnsiCopied();
  text->resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) (*text)[i] = table[bytes[i]];
}

// Returns null for a type that is none of the three, so the caller has to test the result before
// using it.
std::unique_ptr<CDataHandler> CreateHandler(ViewerDataType type, ViewerCanvas& canvas, MappedFileWindow& window) {
  switch (type) {
    case kAsciiData: return std::make_unique<CAsciiHandler>(canvas, window);
    case kUnicodeData: return std::make_unique<CUnicodeHandler>(canvas, window);
    case kBinaryData: return std::make_unique<CBinaryHandler>(canvas, window);
    default: return nullptr;
  }
}

}  // namespace vellamora
