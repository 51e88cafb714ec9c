// Printed pages: where rows and page breaks fall, how wide lines wrap, and
// which lines of the editor are printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/EditorText.h"
#include "editors/PrintPager.h"

using namespace vellamora;

namespace {

// Ten units per character; printable width 600 with margins of 50: 500 left, 50 characters.
PrintMetrics Metrics() { return {600, 1000, 50, 50, 100}; }
std::int32_t Measure(std::wstring_view text) { return static_cast<std::int32_t>(text.size()) * 10; }

std::vector<std::wstring> RowsOf(const PrintedPage& page) {
  std::vector<std::wstring> rows;
  for (const auto& row : page.rows) rows.push_back(row.text);
  return rows;
}

}  // namespace

TEST(PrintPager, ANewPageStartsOnlyWhenTheNextRowWouldStartPastTheBottomLimit) {
  PrintPager pager(Metrics(), Measure);
  for (int i = 1; i <= 25; ++i) pager.PrintLine(L"line " + std::to_wstring(i));
  const auto& pages = pager.Pages();
  ASSERT_EQ(pages.size(), 3u);
  // Rows at 50, 150, ... 950: the row at 950 is not past 1000 - 50.
  ASSERT_EQ(pages[0].rows.size(), 10u);
  EXPECT_EQ(pages[0].rows.front().y, 50);
  EXPECT_EQ(pages[0].rows.back().y, 950);
  EXPECT_EQ(pages[1].rows.front().text, L"line 11");
  EXPECT_EQ(pages[1].rows.front().y, 50);
  EXPECT_EQ(pages[2].rows.size(), 5u);
  EXPECT_EQ(pages[2].number, 3);
}

TEST(PrintPager, WideLinesWrapAtBlanksAndTabsKeepingTheDelimiter) {
  PrintPager pager(Metrics(), Measure);
  // 3 x 20 characters with a blank after each: 62 characters, wider than 50.
  const std::wstring word(19, L'w');
  pager.PrintLine(word + L"1 " + word + L"2\t" + word + L"3");
  const std::vector<std::wstring> expected = {word + L"1 " + word + L"2\t", word + L"3"};
  EXPECT_EQ(RowsOf(pager.Pages()[0]), expected);
  EXPECT_EQ(pager.Pages()[0].rows[1].y, 150);
  // The next line follows the last piece.
  pager.PrintLine(L"next");
  EXPECT_EQ(pager.Pages()[0].rows[2].y, 250);
}

TEST(PrintPager, AWordWiderThanThePageIsBrokenAndPrintingFinishes) {
  PrintPager pager(Metrics(), Measure);
  pager.PrintLine(std::wstring(120, L'x') + L" tail");
  const auto rows = RowsOf(pager.Pages()[0]);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::wstring(49, L'x'));
  EXPECT_EQ(rows[1], std::wstring(49, L'x'));
  EXPECT_EQ(rows[2], std::wstring(22, L'x') + L" tail");
  // A wide line of blanks only takes a row's room and prints nothing.
  pager.PrintLine(std::wstring(80, L' '));
  EXPECT_EQ(pager.Pages()[0].rows.size(), 3u);
}

TEST(PrintPager, PiecesOfAWrappedLineGoOnToTheNextPage) {
  PrintPager pager(Metrics(), Measure);
  for (int i = 0; i < 9; ++i) pager.PrintLine(L"filler");
  std::wstring wide;
  for (int i = 0; i < 6; ++i) wide += std::wstring(20, static_cast<wchar_t>(L'a' + i)) + L" ";
  pager.PrintLine(wide);
  ASSERT_EQ(pager.Pages().size(), 2u);
  // The first piece takes the last row of page 1; the rest start page 2.
  EXPECT_EQ(pager.Pages()[0].rows.size(), 10u);
  EXPECT_EQ(pager.Pages()[1].rows.front().y, 50);
  for (const auto& page : pager.Pages())
    for (const auto& row : page.rows) EXPECT_LE(row.y, 1000 - 50);
}

TEST(PrintPager, EveryLineOfTheEditorIsPrintedEmptyOnesToo) {
  EditorText text;
  text.SetText(L"first\r\n\r\nthird\rsame line\r\n\r\n");
  EXPECT_EQ(LinesToPrint(text), (std::vector<std::wstring>{L"first", L"", L"third", L"same line", L""}));
}
