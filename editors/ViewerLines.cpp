/*
 * Splits the bytes in the viewer's window into lines, forward and backward, without copying them:
 * a ViewerLine points straight into the window. For picks the splitter for the data type, and both
 * kinds answer with the same three results. On kMoveNeeded the line is not filled in, and the
 * caller has to move the window and ask again. Such a move can make earlier pointers useless, so
 * they must not be kept across it.
 */
#include "editors/ViewerLines.h"

namespace vellamora {

namespace {

constexpr std::uint16_t kCr = 13;
constexpr std::uint16_t kLf = 10;

// Text lines of characters of one or two bytes (UTF-16 little-endian).
template <int Size>
class TextLines : public ViewerLines {
 public:
  using ViewerLines::ViewerLines;

  int CharSize() const override { return Size; }

  LineScan NextLine(const std::uint8_t* p, ViewerLine* line) const override {
    const std::uint8_t* limit = Limit();
    if (p == nullptr || limit == nullptr || p + Size > limit) return LineScan::kNoLine;
    const std::uint8_t* q = p;
    while (q + Size <= limit && !IsBreak(q) && q - p < kLongestLine) q += Size;
    // A cut line has no break to skip, so its next is q itself and the following line goes on with
    // the very next character. A break standing exactly at 2048 bytes ends the line normally.
    const bool cut = q - p >= kLongestLine && q + Size <= limit && !IsBreak(q);
    const bool atEdge = q + Size > limit || (At(q) == kCr && q + 2 * Size > limit);
    // A line that may go on, or a CR whose LF may follow, past the window.
    if (!cut && atEdge && !window_.EndsAtFileEnd()) return LineScan::kMoveNeeded;
    line->start = p;
    line->length = static_cast<std::int32_t>(q - p);
    if (cut || q + Size > limit) {
      // The file's last line may lack a break; next is then the limit, where another call finds no
      // line.
      line->next = q + Size > limit ? limit : q;
    } else if (At(q) == kCr && q + 2 * Size <= limit && At(q + Size) == kLf) {
      line->next = q + 2 * Size;
    } else {
      line->next = q + Size;
    }
    return LineScan::kLine;
  }

  LineScan PrevLine(const std::uint8_t* p, ViewerLine* line) const override {
    const std::uint8_t* first = window_.DataStart();
    if (p == nullptr || first == nullptr || p <= first)
      return first != nullptr && !window_.StartsAtFileStart() ? LineScan::kMoveNeeded : LineScan::kNoLine;
    if (p > Limit()) p = Limit();
    const std::uint8_t* end = p;
    // Steps back over one line break only, so empty lines are kept. For "ab" CR LF with p at 4,
    // end goes to 3 and then 2, and the line is 0 to 2 with next 4.
    if (At(end - Size) == kLf) {
      end -= Size;
      if (end > first && At(end - Size) == kCr) end -= Size;
    } else if (At(end - Size) == kCr) {
      end -= Size;
    }
    const std::uint8_t* s = end;
    while (s > first && !IsBreak(s - Size) && end - s < kLongestLine) s -= Size;
    // No break was seen before the window's first byte, so the line may begin earlier in the file.
    if (s == first && !window_.StartsAtFileStart()) return LineScan::kMoveNeeded;
    line->start = s;
    line->length = static_cast<std::int32_t>(end - s);
    line->next = p;
    return LineScan::kLine;
  }

  const std::uint8_t* LineStartOf(const std::uint8_t* a) const override {
    const std::uint8_t* first = window_.DataStart();
    if (a == nullptr || first == nullptr) return nullptr;
    if (a < window_.DataEnd() && IsBreak(a)) return a + Size;
    while (a > first && !IsBreak(a - Size)) a -= Size;
    return a;
  }

 private:
  const std::uint8_t* Limit() const {
    const std::uint8_t* end = window_.DataEnd();
    const std::uint8_t* first = window_.DataStart();
    if (end == nullptr) return nullptr;
    // Whole characters only: an odd last byte of UTF-16 text is not shown.
    return end - (end - first) % Size;
  }
  // Two-byte characters are read low byte first and compared whole, so a 10 or 13 that is only
  // half of another character does not end a line.
  static std::uint16_t At(const std::uint8_t* q) {
    return Size == 1 ? q[0] : static_cast<std::uint16_t>(q[0] | (q[1] << 8));
  }
  static bool IsBreak(const std::uint8_t* q) { return At(q) == kCr || At(q) == kLf; }
};

class BinaryLines : public ViewerLines {
 public:
  using ViewerLines::ViewerLines;

  int CharSize() const override { return 1; }

  LineScan NextLine(const std::uint8_t* p, ViewerLine* line) const override {
    const std::uint8_t* limit = window_.DataEnd();
    if (p == nullptr || limit == nullptr || p >= limit) return LineScan::kNoLine;
    // A row shorter than 80 bytes is given only at the file's end: 200 bytes make rows of 80, 80
    // and 40.
    if (limit - p < kBinaryLine && !window_.EndsAtFileEnd()) return LineScan::kMoveNeeded;
    line->start = p;
    line->length = static_cast<std::int32_t>(limit - p < kBinaryLine ? limit - p : kBinaryLine);
    line->next = p + line->length;
    return LineScan::kLine;
  }

  LineScan PrevLine(const std::uint8_t* p, ViewerLine* line) const override {
    const std::uint8_t* first = window_.DataStart();
    if (p == nullptr || first == nullptr || p <= first)
      return first != nullptr && !window_.StartsAtFileStart() ? LineScan::kMoveNeeded : LineScan::kNoLine;
    // The byte before p belongs to the wanted row. With p at 200, byte 199 leads to row start 160
    // and a length of 40.
    line->start = LineStartOf(p - 1);
    // The row began before the window: its bytes are not all here.
    if (line->start == first && window_.PositionOf(first) % kBinaryLine != 0 && !window_.StartsAtFileStart())
      return LineScan::kMoveNeeded;
    line->length = static_cast<std::int32_t>(p - line->start);
    line->next = p;
    return LineScan::kLine;
  }

  const std::uint8_t* LineStartOf(const std::uint8_t* a) const override {
    const std::uint8_t* first = window_.DataStart();
    if (a == nullptr || first == nullptr) return nullptr;
    // Rows are counted from the file's first byte, wherever the window stands.
    const std::int64_t position = window_.PositionOf(a);
    if (position < 0) return nullptr;
    // Position 4100 is 20 bytes into its row, which starts at 4080. If the window starts at 4096
    // the result is held at the window's first byte, which PrevLine recognises because 4096 is no
    // multiple of 80.
    const std::uint8_t* start = a - position % kBinaryLine;
    return start < first ? first : start;
  }
};

}  // namespace

// The splitter keeps a reference to the window, so the window must outlive it. Types without a
// splitter, big-endian text among them, give null.
std::unique_ptr<ViewerLines> ViewerLines::For(ViewerDataType type, const MappedFileWindow& window) {
  switch (type) {
    case kAsciiData: return std::make_unique<TextLines<1>>(window);
    case kUnicodeData: return std::make_unique<TextLines<2>>(window);
    case kBinaryData: return std::make_unique<BinaryLines>(window);
    default: return nullptr;
  }
}

}  // namespace vellamora
