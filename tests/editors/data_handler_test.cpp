// The file viewer's data handlers on real files: what the rows show, how they
// scroll through files far larger than the window, the scroll bars, mouse
// selection and copies and saves of the selection. The canvas draws nothing:
// it records the rows drawn in cells of a fixed width.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editors/CDataHandler.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Both are in pixels. Mouse coordinates in the tests follow from them: column 3 starts 24 pixels
// after the left margin, and y 15 lies in the second row.
constexpr int kCell = 8;
constexpr int kLineHeight = 10;

// One DrawText call. A row that is partly selected arrives as several pieces with the same y, so a
// whole row has to be put together from them.
struct DrawnPiece {
  int x;
  int y;
  std::wstring text;
  bool selected;
};

class CellCanvas : public ViewerCanvas {
 public:
  int height = 100;  // 10 full rows and part of an eleventh
  // The -1 in these three fields means that the handler has not set the value yet, which keeps a
  // missing call apart from a real 0.
  int verticalMax = -1;
  int horizontalMax = -1;
  int thumb = -1;
  std::vector<DrawnPiece> pieces;

  std::int32_t ClientHeight() override { return height; }
  void SetScrollRanges(std::int32_t vertical, std::int32_t horizontal) override {
    verticalMax = vertical;
    horizontalMax = horizontal;
  }
  void SetVerticalThumb(std::int32_t position) override { thumb = position; }
  std::int32_t TextWidth(const wchar_t* text, std::int32_t count, bool expandTabs) override {
    int cells = 0;
    // An expanded tab moves on to the next multiple of 8 cells, counted from the start of this
    // text: "a\tb" goes 1, 8, 9 cells, so 72 pixels. Unexpanded, a tab is one cell like any other
    // character.
    for (int i = 0; i < count; ++i) cells = expandTabs && text[i] == L'\t' ? (cells / 8 + 1) * 8 : cells + 1;
    return cells * kCell;
  }
  std::int32_t DrawText(std::int32_t x, std::int32_t y, const wchar_t* text, std::int32_t count, ColorRef,
                        ColorRef background, bool expandTabs, std::int32_t) override {
    // The background colour is the only sign of selection that the canvas gets, so a piece counts
    // as selected when it has the handler's selected background.
    pieces.push_back({x, y, std::wstring(text, count), background == CDataHandler::kSelectedBackgroundColour});
    return TextWidth(text, count, expandTabs);
  }
  // The rows of the last drawing, top first, pieces joined.
  std::vector<std::wstring> Rows() const {
    std::map<int, std::wstring> rows;
    // Integer division turns y into a row number. Pieces are appended in the order drawn, so a row
    // reads correctly only if its pieces were drawn from left to right.
    for (const DrawnPiece& piece : pieces) rows[piece.y / kLineHeight] += piece.text;
    std::vector<std::wstring> result;
    for (const auto& [row, text] : rows) {
      // The map runs in ascending row order, so this resize only grows the result. A row with
      // nothing drawn between two drawn ones becomes an empty string and keeps the later rows at
      // their index.
      result.resize(row + 1);
      result[row] = text;
    }
    return result;
  }
};

std::string NumberedLines(int count, const char* breakText = "\n") {
  std::string text;
  char line[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "line %07d", i);
    text += line;
    text += breakText;
  }
  return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a viewer opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A viewer's file window, canvas and handler, set up as the control does on a load.
struct Viewer {
  MappedFileWindow window;
  CellCanvas canvas;
  // Declared last and so destroyed first, while the canvas and window it was created with still
  // exist.
  std::unique_ptr<CDataHandler> handler;
  Viewer(const std::filesystem::path& path, ViewerDataType type) {
    // An ASSERT macro returns from its function and cannot be used in a constructor. After a
    // failed open the test is marked as failed, but the setup below still runs.
    EXPECT_TRUE(window.Open(path.string()));
    // Passes over the two-byte mark FF FE before any row is built, so it is neither shown nor part
    // of a copy that starts at 0.
    if (type == kUnicodeData) window.SetSkip(2);
    handler = CreateHandler(type, canvas, window);
    handler->SetLineHeight(kLineHeight);
    handler->FillForward();
    // The range comes before the thumb, whose position is given on the scale of that range.
    handler->UpdateScrollRanges();
    handler->UpdateThumb();
  }
  std::vector<std::wstring> Shown(int firstColumn = 0) {
    // Without this the pieces of earlier drawings would be joined to the new ones in Rows.
    canvas.pieces.clear();
    handler->Draw(firstColumn);
    return canvas.Rows();
  }
  // The number of the line in the top row of a file of NumberedLines.
  int TopNumber() {
    const auto rows = Shown();
    // The number starts after the five characters of "line ". stoi reads decimal, so leading zeros
    // do no harm, but a row without a number there makes it throw.
    return rows.empty() ? -1 : std::stoi(rows.front().substr(5));
  }
  // Every shown row follows the one above it.
  bool RowsFollowEachOther() {
    const auto rows = Shown();
    // With fewer than two rows there is nothing to compare and the answer is true, so this check
    // alone does not show that anything was drawn.
    for (size_t i = 1; i < rows.size(); ++i)
      if (std::stoi(rows[i].substr(5)) != std::stoi(rows[i - 1].substr(5)) + 1) return false;
    return true;
  }
};

}  // namespace

TEST(DataHandler, RowsEndBeforeEveryKindOfLineBreak) {
  TestHome home;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> rows;
  };
  const std::string longLine(5000, 'x');
  // A break at the very end of a file opens no further row, as "lf" shows. A line without a break
  // is cut every 2048 characters: 5000 = 2048 + 2048 + 904. The control character's literal is
  // split before "c" because \x takes every hex digit that follows, and "\x01c" would be a single
  // character.
  const std::vector<Case> cases = {
      {"crlf", "one\r\ntwo\r\n\r\nfour", {L"one", L"two", L"", L"four"}},
      {"lf", "one\ntwo\n", {L"one", L"two"}},
      {"lone_cr", "one\rtwo\r\rfour\r", {L"one", L"two", L"", L"four"}},
      {"mixed", "a\r\nb\nc\rd", {L"a", L"b", L"c", L"d"}},
      {"tab_and_control",
       "a\tb\x01"
       "c",
       {L"a\tb\u2401c"}},
      {"long", longLine, {std::wstring(2048, L'x'), std::wstring(2048, L'x'), std::wstring(904, L'x')}},
  };
  for (const Case& c : cases) {
    const auto path = home.Root() / (std::string(c.name) + ".txt");
    WriteFile(path, c.bytes);
    Viewer viewer(path, kAsciiData);
    EXPECT_EQ(viewer.Shown(), c.rows) << c.name;
    EXPECT_EQ(viewer.canvas.horizontalMax, CDataHandler::kHorizontalRange);
    EXPECT_EQ(viewer.canvas.verticalMax, 0) << c.name << ": fits on one screen";
  }
}

TEST(DataHandler, BinaryRowsAreEightyBytesWithControlBytesVisible) {
  TestHome home;
  std::string bytes;
  // Bytes 0 to 199 fill rows of 80, 80 and 40. A control byte n is shown as U+2400 + n, so byte 10
  // appears as U+240A and does not end the row.
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i);
  const auto path = home.Root() / "data.bin";
  WriteFile(path, bytes);
  Viewer viewer(path, kBinaryData);
  const auto rows = viewer.Shown();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 80u);
  EXPECT_EQ(rows[2].size(), 40u);
  EXPECT_EQ(rows[0][0], L'\u2400');
  EXPECT_EQ(rows[0][9], L'\u2409') << "a tab is not expanded in binary rows";
  EXPECT_EQ(rows[0][10], L'\u240A');
  EXPECT_EQ(rows[0][65], L'A');
  EXPECT_EQ(viewer.handler->TypeName(), L"Binary");
}

TEST(DataHandler, UnicodeTextHidesItsMarkAndCopiesWholeCharacters) {
  TestHome home;
  // "ab" CR LF, a pair for U+1F600, a zero, "c"; an odd last byte.
  const std::string bytes(
      "\xFF\xFE"
      "a\0b\0\r\0\n\0"
      "\x3D\xD8\x00\xDE"
      "\0\0"
      "c\0"
      "\x01",
      19);
  const auto path = home.Root() / "wide.txt";
  WriteFile(path, bytes);
  Viewer viewer(path, kUnicodeData);
  const auto rows = viewer.Shown();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], L"ab");
  // Each half of the surrogate pair takes its own place as U+FFFD, while the copy below joins them
  // into one character. The odd last byte gives no character in either.
  EXPECT_EQ(rows[1], L"\uFFFD\uFFFD\u2400c");
  // An end of -1 selects up to the end of the file.
  ASSERT_TRUE(viewer.handler->SelectRange(0, -1));
  std::wstring copied;
  ASSERT_EQ(viewer.handler->GetSelectedText(&copied), SelectionCopy::kText);
  EXPECT_EQ(copied, L"ab\r\n\U0001F600\u2400c");
}

TEST(DataHandler, ScrollRangeFollowsTheFileSize) {
  TestHome home;
  // The step lies just above 10 MiB: 10485760 bytes still get a range of 1000, and one byte more
  // gets 10000.
  const struct {
    std::int64_t size;
    int range;
  } cases[] = {{100000, 1000}, {10485760, 1000}, {10485761, 10000}};
  for (const auto& c : cases) {
    const auto path = home.Root() / ("sized" + std::to_string(c.size));
    std::string head = NumberedLines(200);
    WriteFile(path, head);
    // Every size here is larger than the 2600 bytes written, so truncate extends the file with
    // zero bytes instead of cutting it.
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    Viewer viewer(path, kAsciiData);
    EXPECT_EQ(viewer.canvas.verticalMax, c.range) << c.size;
    EXPECT_EQ(viewer.canvas.thumb, 0);
  }
}

TEST(DataHandler, ScrollsLineByLineThroughAFileLargerThanTheWindowAndBack) {
  TestHome home;
  const int count = 60000;  // 780,000 bytes: three window moves each way
  const auto path = home.Root() / "long.txt";
  WriteFile(path, NumberedLines(count, "\r\n"));
  Viewer viewer(path, kAsciiData);
  ASSERT_EQ(viewer.handler->VisibleLines(), 11);
  EXPECT_EQ(viewer.TopNumber(), 0);
  EXPECT_FALSE(viewer.handler->LineUp()) << "nothing above the first line";
  int expected = 0;
  while (viewer.handler->LineDown()) {
    ++expected;
    // Drawing and comparing happens only on every 997th step, while the table size below is
    // checked on each one.
    if (expected % 997 == 0) {
      ASSERT_EQ(viewer.TopNumber(), expected);
      ASSERT_TRUE(viewer.RowsFollowEachOther()) << expected;
    }
    ASSERT_LE(viewer.handler->Records().size(), static_cast<size_t>(CDataHandler::kTableSize));
  }
  // The last line stops in the last fully visible row (the tenth).
  EXPECT_EQ(expected, count - 10);
  EXPECT_EQ(viewer.Shown()[9], L"line 0059999");
  viewer.handler->UpdateThumb();
  EXPECT_EQ(viewer.canvas.thumb, 1000);
  while (viewer.handler->LineUp()) {
    --expected;
    if (expected % 1009 == 0) {
      ASSERT_EQ(viewer.TopNumber(), expected);
      ASSERT_TRUE(viewer.RowsFollowEachOther()) << expected;
    }
  }
  EXPECT_EQ(expected, 0);
  EXPECT_EQ(viewer.TopNumber(), 0);
}

// A full table makes room by dropping the lines above the top row, all at
// once: the top row's line becomes the first record.
TEST(DataHandler, AFullTableKeepsTheLinesFromTheTopRowOn) {
  TestHome home;
  const auto path = home.Root() / "table.txt";
  WriteFile(path, NumberedLines(2000));  // 26,000 bytes: inside one window
  Viewer viewer(path, kAsciiData);
  bool compacted = false;
  for (int top = 1; top <= 1000; ++top) {
    const std::int32_t topRecord = viewer.handler->Top();
    ASSERT_TRUE(viewer.handler->LineDown()) << top;
    ASSERT_LE(viewer.handler->Records().size(), static_cast<size_t>(CDataHandler::kTableSize));
    ASSERT_EQ(viewer.TopNumber(), top);
    // The top row's index normally grows by one with each step, so a smaller index means that
    // records in front of it were dropped.
    if (viewer.handler->Top() < topRecord) {
      // Made room for more lines, then moved down one: the line that was on
      // top is the first record.
      compacted = true;
      EXPECT_EQ(viewer.handler->Top(), 1) << top;
      // Line top - 1 was in the top row before the step, and at 13 bytes a line it starts at (top
      // - 1) * 13.
      EXPECT_EQ(viewer.handler->Records().front().start, (top - 1) * 13) << top;
    }
  }
  // Makes sure that the table did fill up within the thousand steps; otherwise the checks inside
  // the branch would never have run.
  EXPECT_TRUE(compacted);
  // The lines dropped come back when the top row goes up past them.
  for (int top = 999; top >= 0; --top) {
    ASSERT_TRUE(viewer.handler->LineUp()) << top;
    ASSERT_EQ(viewer.TopNumber(), top);
  }
  EXPECT_FALSE(viewer.handler->LineUp());
  // Nothing comes before the file's first line.
  EXPECT_EQ(viewer.handler->FillBackward(0), 0);
}

TEST(DataHandler, PagesHomeEndAndTheThumbReachTheirPlaces) {
  TestHome home;
  const int count = 100000;
  const auto path = home.Root() / "pages.txt";
  WriteFile(path, NumberedLines(count));
  Viewer viewer(path, kAsciiData);
  ASSERT_TRUE(viewer.handler->PageDown());
  // A page is the ten full rows; the partly visible eleventh does not count.
  EXPECT_EQ(viewer.TopNumber(), 10);
  ASSERT_TRUE(viewer.handler->PageUp());
  EXPECT_EQ(viewer.TopNumber(), 0);

  ASSERT_TRUE(viewer.handler->End());
  EXPECT_EQ(viewer.Shown()[9], L"line 0099999");
  EXPECT_TRUE(viewer.RowsFollowEachOther());
  EXPECT_FALSE(viewer.handler->End()) << "a second End changes nothing";
  EXPECT_FALSE(viewer.handler->LineDown());
  ASSERT_TRUE(viewer.handler->PageUp());
  EXPECT_EQ(viewer.TopNumber(), count - 20);

  ASSERT_TRUE(viewer.handler->Home());
  EXPECT_EQ(viewer.TopNumber(), 0);

  // Thumb positions: the top shows line 0, the middle the middle, the bottom the end.
  viewer.handler->UpdateScrollRanges();
  ASSERT_EQ(viewer.handler->VerticalRange(), 1000);
  // Moves away from the start first, so that ThumbTo(0) has something to change and returns true.
  ASSERT_TRUE(viewer.handler->End());
  ASSERT_TRUE(viewer.handler->ThumbTo(0));
  EXPECT_EQ(viewer.TopNumber(), 0);
  ASSERT_TRUE(viewer.handler->ThumbTo(250));
  EXPECT_NEAR(viewer.TopNumber(), count / 4, 1);
  EXPECT_TRUE(viewer.RowsFollowEachOther());
  viewer.handler->UpdateThumb();
  EXPECT_NEAR(viewer.canvas.thumb, 250, 1);
  ASSERT_TRUE(viewer.handler->ThumbTo(750));
  EXPECT_NEAR(std::stoi(viewer.Shown()[9].substr(5)), count * 3 / 4, 1) << "a lower place shows at the bottom";
  EXPECT_TRUE(viewer.RowsFollowEachOther());
  ASSERT_TRUE(viewer.handler->ThumbTo(1000));
  EXPECT_EQ(viewer.Shown()[9], L"line 0099999");

  ASSERT_TRUE(viewer.handler->GoToPosition(13 * 500 + 3));
  EXPECT_EQ(viewer.TopNumber(), 500);
}

TEST(DataHandler, AFileOfSeveralGiBScrollsToItsEndWithBoundedMemory) {
  TestHome home;
  const auto path = home.Root() / "huge.txt";
  // The LL suffix is needed because 5 << 30 does not fit in a 32-bit int.
  const std::int64_t size = 5LL << 30;
  {
    std::ofstream out(path, std::ios::binary);
    out << NumberedLines(100);
  }
  // Leaves room for exactly the 13 bytes appended below, so the file ends at 5 GiB. That is a
  // multiple of 80, which makes the last binary row a full one.
  ASSERT_EQ(truncate(path.c_str(), size - 13), 0);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "\nlast line!\r\n";
  }
  Viewer viewer(path, kBinaryData);
  EXPECT_EQ(viewer.canvas.verticalMax, 10000);
  ASSERT_TRUE(viewer.handler->End());
  const auto rows = viewer.Shown();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[9].substr(rows[9].size() - 13), L"\u240Alast line!\u240D\u240A");
  ASSERT_TRUE(viewer.handler->ThumbTo(5000));
  // One thumb step here covers about 537,000 bytes, so the tolerance is a little more than half a
  // step.
  EXPECT_NEAR(static_cast<double>(viewer.handler->Records()[viewer.handler->Top()].start), size / 2.0, 300000.0);
  EXPECT_LE(viewer.window.Length(), viewer.window.WindowSize());
  // Rows are counted from the file's first byte wherever the window stands.
  for (const ViewerLineRecord& record : viewer.handler->Records()) ASSERT_EQ(record.start % 80, 0);
  ASSERT_TRUE(viewer.handler->LineUp());
  EXPECT_EQ(viewer.handler->Records()[viewer.handler->Top()].start % 80, 0);
  ASSERT_TRUE(viewer.handler->ThumbTo(0));
  EXPECT_EQ(viewer.Shown()[0].substr(0, 12), L"line 0000000");
}

TEST(DataHandler, AFileThatShrinksWhileShownScrollsWithoutReadingPastItsEnd) {
  TestHome home;
  const auto path = home.Root() / "shrinks.txt";
  WriteFile(path, NumberedLines(100000));
  Viewer viewer(path, kAsciiData);
  // Leaves 390 of 1,300,000 bytes after the viewer has already built its rows and range from the
  // longer file.
  ASSERT_EQ(truncate(path.c_str(), 13 * 30), 0);
  // The results of these four calls are not checked, since whether each one moves is left open.
  // What counts is that they return and that the first line is shown afterwards.
  viewer.handler->End();
  viewer.handler->ThumbTo(900);
  viewer.handler->PageDown();
  viewer.handler->Home();
  const auto rows = viewer.Shown();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], L"line 0000000");
  EXPECT_LE(viewer.window.FileSize(), 13 * 30);
}

TEST(DataHandler, TheMouseSelectsFromTheCharacterUnderIt) {
  TestHome home;
  const auto path = home.Root() / "select.txt";
  WriteFile(path, "0123456789abcdef\nsecond line\n\nfourth\n");
  Viewer viewer(path, kAsciiData);
  CDataHandler& h = *viewer.handler;
  // The x of the left edge of a column's cell.
  const auto at = [](int column) { return CDataHandler::kLeftMargin + column * kCell; };
  struct Case {
    int downX, downY, moveX, moveY;
    std::int64_t start, end;  // after the drag
  };
  // A y of 5 is the first row and 15 the second. The second row starts at byte 17, after 16
  // characters and a break, so its column 4 is byte 21. In the last case 6 of a cell's 8 pixels
  // are passed, and columns 3 and 5 become 4 and 6.
  const Case cases[] = {
      {at(2), 5, at(6), 5, 2, 6},          // forward in one row
      {at(6), 5, at(2), 5, 2, 6},          // backward: the press point ends the selection
      {at(3), 5, at(4), 15, 3, 21},        // into the next row
      {at(3), 5, at(3), 5, 0, 0},          // a click selects nothing
      {at(3) + 6, 5, at(5) + 6, 5, 4, 6},  // past most of a cell counts as the next one
  };
  for (const Case& c : cases) {
    h.MouseDown(c.downX, c.downY);
    h.MouseMove(c.moveX, c.moveY);
    h.MouseUp(c.moveX, c.moveY);
    EXPECT_EQ(h.SelectionStart(), c.start) << c.downX << "," << c.downY;
    EXPECT_EQ(h.SelectionEnd(), c.end) << c.downX << "," << c.downY;
  }
  // Dragging over an empty row changes nothing; past a row's end gives its end.
  h.MouseDown(at(0), 5);
  // The press selected nothing yet, and y 25 is the empty third row, so the end stays at 0.
  h.MouseMove(at(1), 25);
  EXPECT_EQ(h.SelectionEnd(), 0);
  h.MouseMove(at(40), 15);
  // The second row's 11 characters start at byte 17, so its end is 28, just before the break.
  EXPECT_EQ(h.SelectionEnd(), 28);
  // The selected characters are drawn in their own colours.
  h.SelectRange(2, 5);
  viewer.Shown();
  std::wstring selected;
  for (const DrawnPiece& piece : viewer.canvas.pieces)
    if (piece.selected) selected += piece.text;
  EXPECT_EQ(selected, L"234");
}

TEST(DataHandler, AHorizontallyScrolledRowIsHitWhereItIsDrawn) {
  TestHome home;
  const auto path = home.Root() / "wide.txt";
  WriteFile(path, "0123456789abcdefghij\n");
  Viewer viewer(path, kAsciiData);
  EXPECT_EQ(viewer.Shown(10)[0], L"abcdefghij");
  const int x = CDataHandler::kLeftMargin + 2 * kCell;  // over the drawn "c"
  // The pointer is over the third cell drawn, and with ten columns scrolled away that is 10 + 2 =
  // 12.
  EXPECT_EQ(viewer.handler->HitTest(0, x, 10), 12);
  EXPECT_EQ(viewer.handler->HitTest(0, x, 0), 2);
  EXPECT_EQ(viewer.handler->HitTest(0, x, 30), 20) << "a row scrolled out of sight is hit at its end";
}

TEST(DataHandler, CopiesOfTheSelectionAreTheSameInsideAndAcrossTheWindow) {
  TestHome home;
  const auto path = home.Root() / "copy.txt";
  const std::string text = NumberedLines(40000);  // 520,000 bytes
  WriteFile(path, text);
  Viewer viewer(path, kAsciiData);
  // The first byte after the part of the file that the window holds now. The ranges below lie
  // before it, across it, wholly after it, and over the whole file. They fit only while the window
  // ends at least 1300 bytes before the end of the file.
  const std::int64_t edge = viewer.window.Offset() + viewer.window.Length();
  const struct {
    std::int64_t start, end;
  } ranges[] = {{100, 400}, {edge - 150, edge + 150}, {edge + 1000, edge + 1300}, {0, 520000}};
  for (const auto& r : ranges) {
    ASSERT_TRUE(viewer.handler->SelectRange(r.start, r.end));
    std::wstring copied;
    ASSERT_EQ(viewer.handler->GetSelectedText(&copied), SelectionCopy::kText) << r.start;
    const std::string expected = text.substr(r.start, r.end - r.start);
    EXPECT_EQ(copied, std::wstring(expected.begin(), expected.end())) << r.start;
  }
}

TEST(DataHandler, ASelectionOverTenMiBIsTooBigForACopyButSaves) {
  TestHome home;
  const auto path = home.Root() / "big.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << "head";
  }
  ASSERT_EQ(truncate(path.c_str(), 12 << 20), 0);
  Viewer viewer(path, kAsciiData);
  const std::uint8_t* bytes = nullptr;
  std::int64_t length = 0;
  // A selection of exactly the limit is still copied; the refusal below starts one byte above it.
  ASSERT_TRUE(viewer.handler->SelectRange(0, CDataHandler::kLargestCopy));
  EXPECT_EQ(viewer.handler->GetSelectedBytes(&bytes, &length), SelectionCopy::kText);
  EXPECT_EQ(length, CDataHandler::kLargestCopy);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "head");
  ASSERT_TRUE(viewer.handler->SelectRange(0, CDataHandler::kLargestCopy + 1));
  EXPECT_EQ(viewer.handler->GetSelectedBytes(&bytes, &length), SelectionCopy::kTooBig);

  ASSERT_TRUE(viewer.handler->SelectRange(2, -1));
  const auto saved = home.Root() / "saved.bin";
  ASSERT_TRUE(viewer.handler->SaveSelection(saved.string()));
  // The selection runs from byte 2 to the end, so the saved file is two bytes shorter than the
  // viewed one and begins with "ad".
  EXPECT_EQ(std::filesystem::file_size(saved), (12u << 20) - 2);
  std::ifstream in(saved, std::ios::binary);
  // The third, zeroed element ends the string for the comparison after two bytes are read.
  char first[3] = {};
  in.read(first, 2);
  EXPECT_STREQ(first, "ad");
}

TEST(DataHandler, SavingTheSelectionRefusesTheViewedFileAndUnwritablePlaces) {
  TestHome home;
  const auto path = home.Root() / "keep.txt";
  WriteFile(path, "precious text\n");
  Viewer viewer(path, kAsciiData);
  EXPECT_FALSE(viewer.handler->SaveSelection((home.Root() / "none.txt").string())) << "nothing selected";
  ASSERT_TRUE(viewer.handler->SelectRange(0, 8));
  EXPECT_FALSE(viewer.handler->SaveSelection(path.string()));
  const auto link = home.Root() / "alias.txt";
  // A hard link is a second name for the same file, so comparing paths would not be enough to
  // refuse it.
  std::filesystem::create_hard_link(path, link);
  EXPECT_FALSE(viewer.handler->SaveSelection(link.string()));
  // Still the full 14 bytes: neither refused save has emptied the file by opening it for writing.
  EXPECT_EQ(std::filesystem::file_size(path), 14u);
  EXPECT_FALSE(viewer.handler->SaveSelection((home.Root() / "no" / "such" / "dir.txt").string()));
  ASSERT_TRUE(viewer.handler->SaveSelection((home.Root() / "part.txt").string()));
  std::ifstream in(home.Root() / "part.txt");
  std::string saved;
  std::getline(in, saved);
  EXPECT_EQ(saved, "precious");
}
