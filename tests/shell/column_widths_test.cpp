// The recipient list's columns of a project opened from a file, spread by the
// lengths of their header texts.
#include <gtest/gtest.h>

#include "shell/ColumnWidths.h"

using namespace vellamora;

TEST(ColumnWidths, EachColumnTakesItsHeadersShareOfTheWidth) {
  const struct {
    int width;
    std::vector<std::wstring> headers;
    std::vector<int> widths;
  } cases[] = {
      {600, {L"Name", L"EMail"}, {266, 333}},
      {1000, {L"Имя", L"Адрес", L"Город"}, {230, 384, 384}},
      {90, {L"a", L"", L"bb"}, {30, 0, 60}},
      {500, {std::wstring(400, L'x'), L"y"}, {497, 2}},  // a header counts 199 characters at most
      {500, {L"", L""}, {}},
      {500, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ColumnWidthsByHeaders(c.width, c.headers), c.widths) << c.width;
}
