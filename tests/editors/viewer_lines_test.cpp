// Lines of text, UTF-16 and binary files as the file viewer lays them out,
// walked forward and backward through the moving window so that lines
// crossing the window's edges are checked as well as lines inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/MappedFileWindow.h"
#include "editors/ViewerLines.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;
using Lines = std::vector<std::string>;

namespace {

std::string Bytes(const ViewerLine& line) {
  // The length counts bytes for UTF-16 lines too, so the copy needs no regard to character size.
  return std::string(reinterpret_cast<const char*>(line.start), line.length);
}

// Every line from the file's start, moving the window when a line asks.
Lines Forward(const std::string& path, ViewerDataType type) {
  MappedFileWindow window;
  if (!window.Open(path)) return {"<not opened>"};
  // The two mark bytes are skipped before DataStart is read, so the first line does not begin with
  // FF FE.
  if (type == kUnicodeData) window.SetSkip(2);
  auto kind = ViewerLines::For(type, window);
  Lines lines;
  const std::uint8_t* p = window.DataStart();
  // The bound turns a scan that never gets to the end into "<endless>" instead of a test that
  // hangs.
  for (int guard = 0; guard < 100000; ++guard) {
    ViewerLine line;
    const LineScan scan = kind->NextLine(p, &line);
    if (scan == LineScan::kNoLine) return lines;
    if (scan == LineScan::kMoveNeeded) {
      // A pointer belongs to the present mapping, so the place is kept as a file position across
      // the move and made a pointer again after it.
      const std::int64_t at = window.PositionOf(p);
      const std::int64_t before = window.Offset();
      // If the window stays where it was, the same scan would ask for the same move again, so the
      // walk gives up.
      if (!window.MoveTo(at) || window.Offset() == before) return {"<stuck>"};
      p = window.PointerAt(at);
      continue;
    }
    lines.push_back(Bytes(line));
    p = line.next;
  }
  return {"<endless>"};
}

// Every line from the file's end back to its start.
Lines Backward(const std::string& path, ViewerDataType type) {
  MappedFileWindow window;
  if (!window.Open(path)) return {"<not opened>"};
  if (type == kUnicodeData) window.SetSkip(2);
  auto kind = ViewerLines::For(type, window);
  // The window goes to the file's end first; DataEnd of the opening window could lie in the middle
  // of a long file.
  if (!window.MoveToEnd()) return {"<no end>"};
  Lines lines;
  const std::uint8_t* p = window.DataEnd();
  for (int guard = 0; guard < 100000; ++guard) {
    ViewerLine line;
    const LineScan scan = kind->PrevLine(p, &line);
    // Lines were gathered last to first and are turned round, so both walks compare with one
    // expected list.
    if (scan == LineScan::kNoLine) return Lines(lines.rbegin(), lines.rend());
    if (scan == LineScan::kMoveNeeded) {
      const std::int64_t at = window.PositionOf(p);
      const std::int64_t before = window.Offset();
      // The scan needs bytes before p, so p is put half a window in, or the window goes to 0 near
      // the file's start. With a window of 262144 bytes and p at 300000, the move asks for 168928.
      if (!window.MoveTo(at < window.WindowSize() ? 0 : at - window.WindowSize() / 2) || window.Offset() == before)
        return {"<stuck>"};
      p = window.PointerAt(at);
      continue;
    }
    lines.push_back(Bytes(line));
    p = line.start;
  }
  return {"<endless>"};
}

// Low byte first and no mark: U+041F becomes 1F 04.
std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

}  // namespace

TEST(ViewerLines, TextLinesEndAtEveryKindOfBreak) {
  TestHome home;
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  // A line is cut after 2048 bytes, so 5000 gives 2048, 2048 and 904. When the break follows
  // exactly 2048 bytes, no empty piece comes between.
  const Case cases[] = {
      {"CR LF, LF and a lone CR", "a\r\nbb\nccc\rd", {"a", "bb", "ccc", "d"}},
      {"an empty line between CR LF pairs", "one\r\n\r\ntwo\r\n", {"one", "", "two"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"no final break", "only line", {"only line"}},
      {"control bytes stay in the line", std::string("a\0b\tc", 5), {std::string("a\0b\tc", 5)}},
      {"a 5000-byte line",
       std::string(5000, 'x'),
       {std::string(2048, 'x'), std::string(2048, 'x'), std::string(904, 'x')}},
      {"a line of exactly 2048 bytes", std::string(2048, 'y') + "\r\nz", {std::string(2048, 'y'), "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(home.Root() / "t.txt", c.bytes);
    EXPECT_EQ(Forward((home.Root() / "t.txt").string(), kAsciiData), c.lines);
  }
  WriteFileBytes(home.Root() / "empty.txt", "");
  // Open refuses an empty file, so the marker is expected, not an empty list.
  EXPECT_EQ(Forward((home.Root() / "empty.txt").string(), kAsciiData), Lines{"<not opened>"});
}

TEST(ViewerLines, LinesAcrossTheWindowsEdgesLoseNoByte) {
  TestHome home;
  // Lines of varying length; the one around the first window edge is sized
  // so that a CR LF pair straddles it.
  Lines expected;
  std::string bytes;
  // 700000 bytes reach past two edges at 262144 and 524288. Each line starts with a letter, so a
  // lone CR never pairs with what follows.
  for (int i = 0; bytes.size() < 700000; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(i % 97, '.');
    std::string end = i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    // True for the line that would cross the edge. From 262100 it becomes 43 '#', which puts CR at
    // 262143 and LF at 262144.
    if (bytes.size() < 262144 && bytes.size() + line.size() + 2 > 262144 && bytes.size() + 2 < 262144) {
      line = std::string(262143 - bytes.size(), '#');
      end = "\r\n";
    }
    expected.push_back(line);
    bytes += line + end;
  }
  // Without this check, a change to the line lengths could quietly drop the straddling pair from
  // the test.
  ASSERT_EQ(bytes.substr(262143, 2), "\r\n");
  const auto path = home.Root() / "long.log";
  WriteFileBytes(path, bytes);
  EXPECT_EQ(Forward(path.string(), kAsciiData), expected);
  EXPECT_EQ(Backward(path.string(), kAsciiData), expected);
}

TEST(ViewerLines, Utf16LinesCountBytesAndSkipTheMark) {
  TestHome home;
  const auto path = home.Root() / "u.txt";
  WriteFileBytes(path, "\xFF\xFE" + Utf16(u"a\r\nПривет\nc\r") + "\x01");
  // The odd last byte is not half a character.
  const Lines expected = {Utf16(u"a"), Utf16(u"Привет"), Utf16(u"c")};
  EXPECT_EQ(Forward(path.string(), kUnicodeData), expected);
  EXPECT_EQ(Backward(path.string(), kUnicodeData), expected);
}

TEST(ViewerLines, BinaryLinesAreRunsOfEightyBytes) {
  TestHome home;
  std::string bytes(200, '\0');
  for (int i = 0; i < 200; ++i) bytes[i] = static_cast<char>(i);
  const auto path = home.Root() / "b.bin";
  WriteFileBytes(path, bytes);
  // Backward must give the 40-byte run last as well, so runs are counted from the file's start,
  // not from its end. Bytes 10 and 13 break nothing here.
  const Lines expected = {bytes.substr(0, 80), bytes.substr(80, 80), bytes.substr(160)};
  EXPECT_EQ(Forward(path.string(), kBinaryData), expected);
  EXPECT_EQ(Backward(path.string(), kBinaryData), expected);
  // Across window edges nothing is lost either.
  std::string big(600000, 'b');
  WriteFileBytes(path, big);
  std::string joined;
  for (const std::string& line : Forward(path.string(), kBinaryData)) joined += line;
  // 262144 is no multiple of 80, so an edge falls inside a run; only the joined bytes are
  // compared, not where the runs are cut.
  EXPECT_EQ(joined, big);
}

TEST(ViewerLines, LineStartOfFindsTheLineHoldingAnAddress) {
  TestHome home;
  const auto path = home.Root() / "s.txt";
  WriteFileBytes(path, "ab\r\ncd\nef");
  MappedFileWindow window;
  ASSERT_TRUE(window.Open(path.string()));
  auto text = ViewerLines::For(kAsciiData, window);
  // Positions: a 0, b 1, CR 2, LF 3, c 4, d 5, LF 6, e 7, f 8.
  EXPECT_EQ(window.PositionOf(text->LineStartOf(window.PointerAt(1))), 0);
  EXPECT_EQ(window.PositionOf(text->LineStartOf(window.PointerAt(5))), 4);
  // A break at the address itself gives the character after it.
  EXPECT_EQ(window.PositionOf(text->LineStartOf(window.PointerAt(6))), 7);
  auto binary = ViewerLines::For(kBinaryData, window);
  EXPECT_EQ(window.PositionOf(binary->LineStartOf(window.PointerAt(8))), 0);
  // Big-endian text has no line walker, so a caller must be ready for null.
  EXPECT_EQ(ViewerLines::For(kBigEndianUnicodeData, window), nullptr);
}
