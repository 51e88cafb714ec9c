#pragma once
// The editor's text, kept line by line. Each line stores its characters one,
// two or four bytes wide as its widest character needs, with the cached
// layout of that line beside it (its pixel width and the highlighting state
// at its start), so an edit touches only the lines it changes.
//
// Lines end at LF, with a CR right before it belonging to the line end (CR
// LF); a lone CR is an ordinary character. A line end at the very end of the
// text starts an empty last line ("abc" CR LF is two lines, the second empty),
// but the text is never empty: a text with no characters becomes CR LF, and
// that text of one line end alone is one empty line.
#include <cstdint>
#include <string>
#include <string_view>

#include "editors/GapVector.h"
#include "editors/LineStarts.h"

namespace vellamora {

// Start and length (line end not counted) of one line.
struct EditorLineEntry {
  std::int32_t start = 0;
  std::int32_t length = 0;
};

class EditorLine {
 public:
  EditorLine() = default;
  EditorLine(EditorLine&& other) noexcept { *this = std::move(other); }
  EditorLine& operator=(EditorLine&& other) noexcept;
  EditorLine(const EditorLine&) = delete;
  EditorLine& operator=(const EditorLine&) = delete;
  ~EditorLine() { Release(); }

  std::int32_t Length() const { return length_; }
  // 0 (no line end), 1 (LF) or 2 (CR LF).
  std::int32_t EndLength() const { return endLength_; }
  wchar_t At(std::int32_t index) const {
    switch (unit_) {
      case 1: return static_cast<const std::uint8_t*>(data_)[index];
      case 2: return static_cast<const std::uint16_t*>(data_)[index];
      default: return static_cast<wchar_t>(static_cast<const std::uint32_t*>(data_)[index]);
    }
  }
  void AppendTo(std::wstring& out, std::int32_t from, std::int32_t to) const;

  // The whole line: characters without any line end, then the line end's length.
  void Assign(std::wstring_view characters, std::int32_t endLength);
  // Characters [from, to) become the given ones, which hold no line end.
  void Replace(std::int32_t from, std::int32_t to, std::wstring_view characters);

  // Cached pixel width of the characters, -1 when not measured.
  std::int32_t width = -1;
  // Highlighting state at the start of the line (valid up to the text's mark).
  std::uint8_t stateAtStart = 0;

 private:
  void Release();
  // Storage for at least count characters of the given width, the old
  // characters kept.
  void Reallocate(std::int32_t count, std::uint8_t unit);
  void Store(std::int32_t index, wchar_t character);

  void* data_ = nullptr;
  std::int32_t length_ = 0;
  std::int32_t capacity_ = 0;
  std::uint8_t unit_ = 1;
  std::uint8_t endLength_ = 0;
};

class EditorText {
 public:
  EditorText();

  // Replaces everything; an empty text becomes CR LF.
  void SetText(std::wstring_view text);
  std::wstring GetText() const;
  std::wstring GetRange(std::int32_t start, std::int32_t end) const;

  std::int32_t Length() const { return length_; }
  std::int32_t LineCount() const { return lines_.Size(); }
  std::int32_t LineStart(std::int32_t line) const { return starts_.Start(line); }
  std::int32_t LineLength(std::int32_t line) const { return lines_[line].Length(); }
  std::int32_t LineEndLength(std::int32_t line) const { return lines_[line].EndLength(); }
  EditorLineEntry Entry(std::int32_t line) const { return {LineStart(line), LineLength(line)}; }
  const EditorLine& Line(std::int32_t line) const { return lines_[line]; }
  EditorLine& MutableLine(std::int32_t line) { return lines_[line]; }
  // The line's characters, without its line end.
  std::wstring LineText(std::int32_t line) const;
  void CopyLine(std::int32_t line, std::wstring& out) const;
  // The last line starting at or before the offset.
  std::int32_t LineOfOffset(std::int32_t offset) const { return starts_.LineOf(offset); }
  // The character at the offset, line ends included; 0 outside the text.
  wchar_t CharAt(std::int32_t offset) const;
  // The character at a column, which may reach into the line end; 0 past it.
  wchar_t LineChar(std::int32_t line, std::int32_t column) const;

  struct Change {
    std::int32_t firstLine = 0;      // first line whose text changed
    std::int32_t removedLines = 0;   // lines of the old text that were replaced
    std::int32_t insertedLines = 0;  // lines of the new text in their place
  };
  // Characters [start, end) (clamped to the text) become the given ones.
  Change Replace(std::int32_t start, std::int32_t end, std::wstring_view text);

  // Goes up by one with every change of the text.
  std::uint64_t Revision() const { return revision_; }

  // Lines from this one on have no valid highlighting state at their start.
  std::int32_t FirstStaleState() const { return firstStaleState_; }
  void SetFirstStaleState(std::int32_t line) { firstStaleState_ = line; }

  // Pixel widths of lines: the widest line is tracked as widths are cached.
  void SetLineWidth(std::int32_t line, std::int32_t width);
  void ForgetLineWidths();
  std::int32_t UnmeasuredLines() const { return unmeasuredLines_; }
  // The largest cached width; when the widest line was changed, the cached
  // widths are looked through again (no line is measured for that).
  std::int32_t Widest();

 private:
  void ForgetWidth(EditorLine& line);
  void InstallEmptyText();
  // Keeps the last line as the rules above have it after a change: returns 1
  // when an empty last line was added, -1 when one was taken away, else 0.
  std::int32_t KeepLastLine();
  bool IsOneLineEnd() const;

  GapVector<EditorLine> lines_;
  LineStarts starts_;
  std::int32_t length_ = 0;
  std::uint64_t revision_ = 0;
  std::int32_t firstStaleState_ = 0;
  std::int32_t widest_ = 0;
  std::int32_t widestCount_ = 0;
  bool widestUnknown_ = false;
  std::int32_t unmeasuredLines_ = 0;
};

// The line that starts at offset: returns where the next line starts, just
// after its line end, and sets endLength to that line end's length (2 for CR
// LF, 1 for LF); 0 and the text's length when the text ends first.
inline std::size_t GetNextLine(std::wstring_view text, std::size_t offset, std::int32_t& endLength) {
  const std::size_t lf = text.find(L'\n', offset);
  if (lf == std::wstring_view::npos) {
    endLength = 0;
    return text.size();
  }
  endLength = lf > offset && text[lf - 1] == L'\r' ? 2 : 1;
  return lf + 1;
}

// Splits a piece of text into lines, calling line(characters, endLength) for
// each; returns the number of lines. A line end at the piece's end starts no
// line of its own: what follows the piece decides (EditorText keeps the rule
// for the whole text).
template <typename LineFunction>
std::int32_t SplitIntoLines(std::wstring_view text, LineFunction&& line) {
  std::int32_t count = 0;
  std::size_t start = 0;
  do {
    std::int32_t endLength = 0;
    const std::size_t next = GetNextLine(text, start, endLength);
    line(text.substr(start, next - start - static_cast<std::size_t>(endLength)), endLength);
    ++count;
    start = next;
  } while (start < text.size());
  return count;
}

}  // namespace vellamora
