// Encoding labels as browsers read them, each one converted by this system.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/WebEncodingLabels.h"
#include "platform/CodePageConversion.h"

using namespace vellamora;

// Lookup ignores case and surrounding ASCII whitespace but not a space inside, so "koi8 r" is
// unknown. A page's own meta tag is treated differently for UTF-16: the tag could only be read as
// ASCII-compatible bytes, so the page cannot be in UTF-16 and UTF-8 (65001) is taken.
TEST(WebEncodingLabels, LabelsNameTheseCodePages) {
  const struct {
    const char* label;
    std::optional<std::int32_t> codePage;
    std::optional<std::int32_t> declared;  // in a page's own meta tag
  } cases[] = {
      {"koi8", 20866, 20866},
      {"  KOI8-R\t", 20866, 20866},
      {"\ncsKOI8R\f", 20866, 20866},
      {"latin1", 1252, 1252},
      {"ascii", 1252, 1252},
      {"US-ASCII", 1252, 1252},
      {"x-user-defined", 1252, 1252},
      {"cp1251", 1251, 1251},
      {"x-cp1251", 1251, 1251},
      {"unicode-1-1-utf-8", 65001, 65001},
      {"utf-16", 1200, 65001},
      {"UTF-16LE", 1200, 65001},
      {"utf-16be", 1201, 65001},
      {"unicodeFFFE", 1201, 65001},
      {"iso-8859-9", 1254, 1254},
      {"gb2312", 936, 936},
      {"koi8 r", std::nullopt, std::nullopt},
      {"koi8\v", std::nullopt, std::nullopt},  // a vertical tab is no ASCII whitespace
      {"iso-2022-kr", std::nullopt, std::nullopt},
      {"iso-8859-10", std::nullopt, std::nullopt},
      {"utf-32", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  // The brackets make stray whitespace in a failing label visible.
  for (const auto& c : cases) {
    EXPECT_EQ(WebEncodingCodePage(c.label), c.codePage) << "[" << c.label << "]";
    EXPECT_EQ(PageDeclaredCodePage(c.label), c.declared) << "[" << c.label << "]";
  }
}

// A label whose code page had no converter would turn a page into nothing.
TEST(WebEncodingLabels, EveryLabelIsFoundInAnyCaseAndConverts) {
  // Holds the labels in capitals, so that two entries differing only in case count as a duplicate.
  std::set<std::string> seen;
  for (const WebEncodingLabel& entry : WebEncodingLabels()) {
    std::string upper(entry.label);
    // Changes ASCII letters only, whatever the current locale.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    EXPECT_TRUE(seen.insert(upper).second) << entry.label << " twice";
    // The added space and line end check the trimming for each label too.
    EXPECT_EQ(WebEncodingCodePage(" " + upper + "\r\n"), entry.codePage) << entry.label;
    std::string bytes;
    // A conversion there and back shows that both directions have a converter.
    ASSERT_TRUE(WideToCodePage(L"<p>", entry.codePage, bytes)) << entry.label;
    std::wstring back;
    ASSERT_TRUE(CodePageToWide(bytes, entry.codePage, back)) << entry.label;
    EXPECT_EQ(back, L"<p>") << entry.label;
  }
}
