#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "transport/PackedTexts.h"

using vellamora::PackedTextList;
using vellamora::PackedTextSet;

namespace {

// Addresses as a send job meets them, with the texts that trip a packed store:
// the empty text, texts that begin one another, zero bytes, ANSI Cyrillic.
std::vector<std::string> SampleTexts(std::size_t count) {
  std::vector<std::string> texts = {"",
                                    "a",
                                    "ab",
                                    "abc",
                                    std::string("a\0b", 3),
                                    std::string("a\0c", 3),
                                    "\xC0\xED\xED\xE0@x.ru",
                                    "\xC0\xED\xED\xE0@x.r"};
  std::mt19937 random(42);
  while (texts.size() < count) {
    std::string text = "user" + std::to_string(random() % 100000) + "@host" + std::to_string(random() % 50) + ".test";
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace

// Every text comes back as it went in, in its place, zero bytes and empty
// texts included, whichever way the list was made.
TEST(PackedTextList, KeepsEveryTextInItsPlace) {
  const std::vector<std::string> texts = SampleTexts(3000);
  PackedTextList pushed;
  for (const std::string& text : texts) pushed.push_back(text);
  const PackedTextList converted = texts;
  for (const PackedTextList* list : {static_cast<const PackedTextList*>(&pushed), &converted}) {
    ASSERT_EQ(list->size(), texts.size());
    EXPECT_TRUE(std::equal(list->begin(), list->end(), texts.begin(), texts.end()));
    EXPECT_EQ(list->back(), texts.back());
    EXPECT_EQ((*list)[4], std::string_view("a\0b", 3));
  }
  const PackedTextList listed = {"", "x", ""};
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), (std::vector<std::string>{"", "x", ""}));
  pushed.clear();
  EXPECT_TRUE(pushed.empty());
  pushed.push_back("after");
  EXPECT_EQ(pushed[0], "after");
}

// Against the standard set, over enough texts to grow the table many times
// and with every text offered several times: the same answers throughout.
TEST(PackedTextSet, AnswersAsTheStandardSetDoes) {
  const std::vector<std::string> texts = SampleTexts(20000);
  std::mt19937 random(7);
  std::unordered_set<std::string> expected;
  PackedTextSet set;
  for (int i = 0; i < 60000; ++i) {
    const std::string& text = texts[random() % texts.size()];
    ASSERT_EQ(set.contains(text), expected.count(text) == 1) << i;
    ASSERT_EQ(set.insert(text), expected.insert(text).second) << i;
  }
  EXPECT_EQ(set.size(), expected.size());
  for (const std::string& text : texts) ASSERT_EQ(set.contains(text), expected.count(text) == 1) << text;
  EXPECT_FALSE(set.contains("never offered"));
  EXPECT_FALSE(PackedTextSet().contains(""));
}
