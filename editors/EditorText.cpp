/*
 * Edits a text held as separate lines while keeping the lines, the table of their starts and the
 * counters over cached widths in step. SetText rebuilds everything; EditorText::Replace edits one
 * line in place when it can, else joins the touched lines with the new text and splits them again.
 * Both finish with KeepLastLine, or with InstallEmptyText when no characters remain. Offsets count
 * line ends too, one for LF and two for CR LF. An EditorLine holds only its characters in storage
 * and records the line end as a length.
 */
#include "editors/EditorText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace vellamora {

namespace {

std::uint8_t UnitFor(wchar_t character) {
  const auto code = static_cast<std::uint32_t>(character);
  return code < 0x100 ? 1 : code < 0x10000 ? 2 : 4;
}

std::uint8_t WidestUnit(std::wstring_view characters) {
  std::uint8_t unit = 1;
  for (wchar_t c : characters) {
    const std::uint8_t needed = UnitFor(c);
    if (needed > unit) {
      unit = needed;
      if (unit == 4) break;
    }
  }
  return unit;
}

bool HoldsLineEnd(std::wstring_view text) { return text.find_first_of(L"\r\n") != std::wstring_view::npos; }

}  // namespace

// ---- EditorLine ----

EditorLine& EditorLine::operator=(EditorLine&& other) noexcept {
  if (this != &other) {
    // The line's own block is freed before the other's is taken over, which is why self-assignment
    // has to be excluded above.
    Release();
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    unit_ = other.unit_;
    endLength_ = other.endLength_;
    width = other.width;
    stateAtStart = other.stateAtStart;
    // The source must let go of the block, or both destructors would free it. It is left as an
    // empty, unmeasured line.
    other.data_ = nullptr;
    other.length_ = other.capacity_ = 0;
    other.unit_ = 1;
    other.endLength_ = 0;
    other.width = -1;
    other.stateAtStart = 0;
  }
  return *this;
}

// Leaves length_ and unit_ as they were, so a caller that goes on using the line must set them
// itself.
void EditorLine::Release() {
  ::operator delete(data_);
  data_ = nullptr;
  capacity_ = 0;
}

// Narrows without checking: unit_ must already be wide enough for the character, which Assign and
// Replace ensure through WidestUnit.
void EditorLine::Store(std::int32_t index, wchar_t character) {
  switch (unit_) {
    case 1: static_cast<std::uint8_t*>(data_)[index] = static_cast<std::uint8_t>(character); break;
    case 2: static_cast<std::uint16_t*>(data_)[index] = static_cast<std::uint16_t>(character); break;
    default: static_cast<std::uint32_t*>(data_)[index] = static_cast<std::uint32_t>(character);
  }
}

void EditorLine::Reallocate(std::int32_t count, std::uint8_t unit) {
  // The count must be at least length_, because all the old characters are copied into the new
  // block.
  void* fresh = count > 0 ? ::operator new(static_cast<std::size_t>(count) * unit) : nullptr;
  if (unit == unit_) {
    if (length_ > 0) std::memcpy(fresh, data_, static_cast<std::size_t>(length_) * unit);
    ::operator delete(data_);
    data_ = fresh;
  } else {
    void* old = data_;
    const std::uint8_t oldUnit = unit_;
    // Store writes through data_ and unit_, so both are switched before the loop, while the old
    // block is read through the saved pointer and width.
    data_ = fresh;
    unit_ = unit;
    for (std::int32_t i = 0; i < length_; ++i) {
      wchar_t c;
      switch (oldUnit) {
        case 1: c = static_cast<const std::uint8_t*>(old)[i]; break;
        case 2: c = static_cast<const std::uint16_t*>(old)[i]; break;
        default: c = static_cast<wchar_t>(static_cast<const std::uint32_t*>(old)[i]);
      }
      Store(i, c);
    }
    ::operator delete(old);
  }
  capacity_ = count;
}

void EditorLine::AppendTo(std::wstring& out, std::int32_t from, std::int32_t to) const {
  out.reserve(out.size() + static_cast<std::size_t>(to - from));
  switch (unit_) {
    case 1: {
      const auto* p = static_cast<const std::uint8_t*>(data_);
      for (std::int32_t i = from; i < to; ++i) out.push_back(p[i]);
      break;
    }
    case 2: {
      const auto* p = static_cast<const std::uint16_t*>(data_);
      for (std::int32_t i = from; i < to; ++i) out.push_back(p[i]);
      break;
    }
    default: {
      const auto* p = static_cast<const std::uint32_t*>(data_);
      for (std::int32_t i = from; i < to; ++i) out.push_back(static_cast<wchar_t>(p[i]));
    }
  }
}

// The cached pixel width is left alone here; EditorText forgets it before reusing a line.
void EditorLine::Assign(std::wstring_view characters, std::int32_t endLength) {
  const auto count = static_cast<std::int32_t>(characters.size());
  const std::uint8_t unit = WidestUnit(characters);
  // A block is reused only at the same character width and when at least half full: with a
  // capacity of 100, 50 characters stay in it and 49 get a new one.
  if (count > capacity_ || unit != unit_ || count < capacity_ / 2) {
    // Sized exactly: a freshly loaded text keeps no slack per line.
    Release();
    unit_ = unit;
    // The old characters are gone with the released block; a length of 0 keeps Reallocate from
    // copying out of it.
    length_ = 0;
    if (count > 0) Reallocate(count, unit);
  }
  for (std::int32_t i = 0; i < count; ++i) Store(i, characters[static_cast<std::size_t>(i)]);
  length_ = count;
  endLength_ = static_cast<std::uint8_t>(endLength);
}

void EditorLine::Replace(std::int32_t from, std::int32_t to, std::wstring_view characters) {
  const auto inserted = static_cast<std::int32_t>(characters.size());
  const std::int32_t newLength = length_ - (to - from) + inserted;
  // The storage width can grow here but not shrink, since finding out that the wide characters are
  // gone would take a scan of the line. Assign chooses it afresh.
  const std::uint8_t unit = std::max(unit_, WidestUnit(characters));
  if (newLength > capacity_ || unit != unit_) {
    // Growing by half spreads the cost of repeated typing: a full line of 40 goes to 60. The
    // result is never below the old capacity, so the old characters fit even when only the width
    // changes.
    const std::int32_t grown = std::max({newLength, capacity_ + capacity_ / 2, 16});
    Reallocate(grown, unit);
  }
  // The tail moves before the new characters are stored, or a longer insertion would overwrite it.
  // Replacing [1, 3) of "abcdef" with "X" moves "def" from 3 to 2 and gives "aXdef". The ranges
  // may overlap, hence memmove.
  if (to != from + inserted && length_ > to) {
    auto* bytes = static_cast<std::uint8_t*>(data_);
    std::memmove(bytes + static_cast<std::size_t>(from + inserted) * unit_,
                 bytes + static_cast<std::size_t>(to) * unit_, static_cast<std::size_t>(length_ - to) * unit_);
  }
  for (std::int32_t i = 0; i < inserted; ++i) Store(from + i, characters[static_cast<std::size_t>(i)]);
  length_ = newLength;
}

// ---- EditorText ----

EditorText::EditorText() { InstallEmptyText(); }

void EditorText::InstallEmptyText() {
  lines_.Clear();
  starts_.Clear();
  EditorLine line;
  // One empty line ending in CR LF, which is why length_ is 2 while the line's own length is 0.
  line.Assign(std::wstring_view(), 2);
  lines_.Append(std::move(line));
  starts_.Insert(0, 0);
  length_ = 2;
  widest_ = widestCount_ = 0;
  widestUnknown_ = false;
  unmeasuredLines_ = 1;
  firstStaleState_ = 0;
}

void EditorText::SetText(std::wstring_view text) {
  ++revision_;
  // Offsets are 32-bit; at half their range, the sum of two of them still does not overflow.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2))
    throw std::length_error("The text is too long for the editor.");
  if (text.empty()) {
    InstallEmptyText();
    return;
  }
  lines_.Clear();
  starts_.Clear();
  // Counting the lines first keeps both tables free of slack.
  const auto lineCount = static_cast<std::int32_t>(std::count(text.begin(), text.end(), L'\n')) + 2;
  lines_.Reserve(lineCount);
  starts_.Reserve(lineCount);
  std::int32_t offset = 0;
  SplitIntoLines(text, [&](std::wstring_view characters, std::int32_t endLength) {
    EditorLine line;
    line.Assign(characters, endLength);
    lines_.Append(std::move(line));
    starts_.Insert(starts_.Count(), offset);
    offset += static_cast<std::int32_t>(characters.size()) + endLength;
  });
  length_ = static_cast<std::int32_t>(text.size());
  widest_ = widestCount_ = 0;
  widestUnknown_ = false;
  unmeasuredLines_ = LineCount();
  firstStaleState_ = 0;
  KeepLastLine();
}

std::wstring EditorText::LineText(std::int32_t line) const {
  std::wstring out;
  CopyLine(line, out);
  return out;
}

void EditorText::CopyLine(std::int32_t line, std::wstring& out) const {
  out.clear();
  const EditorLine& entry = lines_[line];
  entry.AppendTo(out, 0, entry.Length());
}

wchar_t EditorText::LineChar(std::int32_t line, std::int32_t column) const {
  const EditorLine& entry = lines_[line];
  if (column < 0) return 0;
  if (column < entry.Length()) return entry.At(column);
  const std::int32_t intoEnd = column - entry.Length();
  if (intoEnd >= entry.EndLength()) return 0;
  // For "ab" with CR LF, column 2 gives CR, column 3 gives LF and column 4 has already given 0
  // above.
  return entry.EndLength() == 2 && intoEnd == 0 ? L'\r' : L'\n';
}

wchar_t EditorText::CharAt(std::int32_t offset) const {
  if (offset < 0 || offset >= length_) return 0;
  const std::int32_t line = LineOfOffset(offset);
  return LineChar(line, offset - LineStart(line));
}

// Copies each line's characters in one go and its line end one by one. For "ab" CR LF "cd", the
// range [1, 5) gives "b", CR, LF, "c".
std::wstring EditorText::GetRange(std::int32_t start, std::int32_t end) const {
  start = std::clamp(start, 0, length_);
  end = std::clamp(end, 0, length_);
  std::wstring out;
  if (end <= start) return out;
  out.reserve(static_cast<std::size_t>(end - start));
  std::int32_t line = LineOfOffset(start);
  std::int32_t column = start - LineStart(line);
  std::int32_t offset = start;
  while (offset < end) {
    const EditorLine& entry = lines_[line];
    // When the range starts inside a line end, column is past the characters and contentEnd falls
    // below it, so the bulk copy is skipped.
    const std::int32_t contentEnd = std::min(entry.Length(), column + (end - offset));
    if (column < contentEnd) {
      entry.AppendTo(out, column, contentEnd);
      offset += contentEnd - column;
      column = contentEnd;
    }
    while (offset < end && column < entry.Length() + entry.EndLength()) {
      out.push_back(LineChar(line, column));
      ++column;
      ++offset;
    }
    ++line;
    column = 0;
  }
  return out;
}

std::wstring EditorText::GetText() const { return GetRange(0, length_); }

void EditorText::ForgetWidth(EditorLine& line) {
  if (line.width < 0) return;
  // widestCount_ is how many lines share the largest width. With widths 50, 80 and 80, forgetting
  // one 80 leaves the maximum standing; forgetting the other makes it unknown until Widest scans
  // again and finds 50.
  if (line.width == widest_ && --widestCount_ == 0) widestUnknown_ = true;
  line.width = -1;
  ++unmeasuredLines_;
}

std::int32_t EditorText::Widest() {
  if (widestUnknown_) {
    widest_ = widestCount_ = 0;
    for (std::int32_t i = 0; i < LineCount(); ++i) {
      const std::int32_t width = lines_[i].width;
      if (width > widest_) {
        widest_ = width;
        widestCount_ = 1;
      } else if (width == widest_ && width >= 0) {
        ++widestCount_;
      }
    }
    widestUnknown_ = false;
  }
  return widest_;
}

void EditorText::SetLineWidth(std::int32_t line, std::int32_t width) {
  EditorLine& entry = lines_[line];
  // Forgetting the old width raises unmeasuredLines_ by one, so the decrement below is right for a
  // first measurement and for a repeated one.
  if (entry.width >= 0) ForgetWidth(entry);
  entry.width = width;
  --unmeasuredLines_;
  // Comparing with an outdated maximum would be wrong, and the scan in Widest will meet this width
  // anyway.
  if (widestUnknown_) return;
  if (width > widest_) {
    widest_ = width;
    widestCount_ = 1;
  } else if (width == widest_) {
    ++widestCount_;
  }
}

void EditorText::ForgetLineWidths() {
  for (std::int32_t i = 0; i < LineCount(); ++i) lines_[i].width = -1;
  widest_ = widestCount_ = 0;
  widestUnknown_ = false;
  unmeasuredLines_ = LineCount();
}

EditorText::Change EditorText::Replace(std::int32_t start, std::int32_t end, std::wstring_view text) {
  start = std::clamp(start, 0, length_);
  end = std::clamp(end, 0, length_);
  if (end < start) std::swap(start, end);
  if (static_cast<std::int64_t>(length_) - (end - start) + static_cast<std::int64_t>(text.size()) >
      std::numeric_limits<std::int32_t>::max() / 2)
    throw std::length_error("The text is too long for the editor.");
  ++revision_;
  const auto inserted = static_cast<std::int32_t>(text.size());
  const std::int32_t delta = inserted - (end - start);
  const std::int32_t firstLine = LineOfOffset(start);
  const std::int32_t lastLine = LineOfOffset(end);
  const std::int32_t firstColumn = start - LineStart(firstLine);
  const std::int32_t lastColumn = end - LineStart(lastLine);
  // The smaller mark wins: lines that were stale before this edit remain so.
  firstStaleState_ = std::min(firstStaleState_, firstLine);

  EditorLine& first = lines_[firstLine];
  // The common case: inside one line's characters, no line end made or broken.
  const bool oneLine = firstLine == lastLine && lastColumn <= first.Length() && !HoldsLineEnd(text) &&
                       !(lastColumn == first.Length() && first.EndLength() == 1 &&
                         ((inserted > 0 && text.back() == L'\r') ||
                          (inserted == 0 && firstColumn > 0 && first.At(firstColumn - 1) == L'\r')));
  if (oneLine) {
    ForgetWidth(first);
    first.Replace(firstColumn, lastColumn, text);
    starts_.ShiftFollowing(firstLine, delta);
    length_ += delta;
    if (length_ == 0) {
      InstallEmptyText();
      return {0, 1, 1};
    }
    const std::int32_t lastLineChange = KeepLastLine();
    // An empty last line taken away counts as removed, one added as inserted. Typing "a" into the
    // empty text gives {0, 1, 2}, and deleting it again gives {0, 2, 1}.
    return {firstLine, 1 + std::max(0, -lastLineChange), 1 + std::max(0, lastLineChange)};
  }

  // Rebuild the touched lines from their new text.
  std::wstring joined;
  joined.reserve(static_cast<std::size_t>(firstColumn) + text.size() + 64);
  // The kept head, the new text and the kept tail with its line end are joined so that a CR and an
  // LF that now meet are split as one line end. Neighbouring lines need no look: a line before
  // this one ends in LF, and so does the tail if another line follows.
  for (std::int32_t c = 0; c < firstColumn; ++c) joined.push_back(LineChar(firstLine, c));
  joined.append(text);
  const EditorLine& last = lines_[lastLine];
  for (std::int32_t c = lastColumn; c < last.Length() + last.EndLength(); ++c) joined.push_back(LineChar(lastLine, c));

  const std::int32_t lineStart = LineStart(firstLine);
  const std::int32_t removed = lastLine - firstLine + 1;
  // The widths are forgotten while the lines still exist, so that the count of widest lines stays
  // right. Each line then counts as unmeasured, and the loop below takes the erased ones off that
  // count.
  for (std::int32_t line = firstLine; line <= lastLine; ++line) ForgetWidth(lines_[line]);
  for (std::int32_t i = 0; i < removed - 1; ++i) {
    unmeasuredLines_ -= lines_[firstLine + 1].width < 0 ? 1 : 0;
    // The index stays the same because the following lines close up after each removal. The first
    // line is kept and refilled below.
    lines_.Erase(firstLine + 1, 1);
    starts_.Remove(firstLine + 1);
  }
  // Must come after the removals and before the insertions: at this point the starts that follow
  // belong to untouched lines, while the new lines are inserted with their final offsets.
  starts_.ShiftFollowing(firstLine, delta);
  length_ += delta;

  std::int32_t index = firstLine;
  std::int32_t offset = lineStart;
  SplitIntoLines(joined, [&](std::wstring_view characters, std::int32_t endLength) {
    if (index == firstLine) {
      lines_[index].Assign(characters, endLength);
    } else {
      EditorLine line;
      line.Assign(characters, endLength);
      lines_.Insert(index, std::move(line));
      starts_.Insert(index, offset);
      ++unmeasuredLines_;
    }
    offset += static_cast<std::int32_t>(characters.size()) + endLength;
    ++index;
  });
  // At least 1, because SplitIntoLines calls back once even for an empty piece.
  const std::int32_t insertedLines = index - firstLine;
  if (length_ == 0) {
    InstallEmptyText();
    return {0, removed, 1};
  }
  const std::int32_t lastLineChange = KeepLastLine();
  return {firstLine, removed + std::max(0, -lastLineChange), insertedLines + std::max(0, lastLineChange)};
}

// Compares lengths instead of counting lines, so it also holds while a surplus empty line still
// follows, the case KeepLastLine has to recognise.
bool EditorText::IsOneLineEnd() const { return lines_[0].Length() == 0 && length_ == lines_[0].EndLength(); }

std::int32_t EditorText::KeepLastLine() {
  const std::int32_t last = LineCount() - 1;
  // A text that ends with a line end has an empty line after it...
  if (lines_[last].EndLength() != 0 && !IsOneLineEnd()) {
    EditorLine line;
    line.Assign(std::wstring_view(), 0);
    lines_.Append(std::move(line));
    starts_.Insert(starts_.Count(), length_);
    ++unmeasuredLines_;
    // The added line has no highlighting state yet, so the mark may not lie beyond it.
    firstStaleState_ = std::min(firstStaleState_, last + 1);
    return 1;
  }
  // ...except the text of one line end alone, the empty text's stand-in.
  if (last == 1 && lines_[last].Length() == 0 && lines_[last].EndLength() == 0 && IsOneLineEnd()) {
    // Forgetting first puts a measured line back among the unmeasured ones, so the decrement fits
    // whether or not it had a width.
    ForgetWidth(lines_[last]);
    --unmeasuredLines_;
    lines_.Erase(last, 1);
    starts_.Remove(last);
    firstStaleState_ = std::min(firstStaleState_, last);
    return -1;
  }
  return 0;
}

}  // namespace vellamora
