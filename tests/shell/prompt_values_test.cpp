// What the prompt dialogs make of their fields.
#include <gtest/gtest.h>

#include <climits>

#include "foundation/PromptValues.h"

using namespace vellamora;

// Leading spaces and a sign are accepted, and digits are read up to the first other character, so
// 12abc gives 12. Text without digits gives 0, empty text gives -1, and numbers beyond int stop at
// its limits.
TEST(PromptValues, TheRowFieldReadsAsTheGoToLineDialogTakesIt) {
  struct Case {
    std::wstring text;
    int row;
  } cases[] = {
      // clang-format off
      {L"", -1},       {L"3", 3},         {L"12abc", 12},        {L"abc", 0},      {L"  7", 7},
      {L"-4", -4},     {L"+5", 5},        {L" ", 0},             {L"0", 0},        {L"99999999999", INT_MAX},
      {L"-99999999999", INT_MIN},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(RowNumberOfText(c.text), c.row) << std::string(c.text.begin(), c.text.end());
}

TEST(PromptValues, ALongCaptionWidensTheDialogOnlyWhenTheFieldIsTooNarrow) {
  // 60 characters want 540 pixels of field.
  EXPECT_EQ(PromptDialogWidth(400, 539, 60), 600);
  // One pixel more than in the call above is just enough, so the width stays as it was.
  EXPECT_EQ(PromptDialogWidth(400, 540, 60), 400);
  EXPECT_EQ(PromptDialogWidth(400, 300, 0), 400);
}

TEST(PromptValues, TheTwoTextPromptNeedsBothFields) {
  EXPECT_FALSE(BothPromptFieldsFilled(L"", L""));
  EXPECT_FALSE(BothPromptFieldsFilled(L"Anna", L""));
  EXPECT_FALSE(BothPromptFieldsFilled(L"", L"a@b"));
  // One character in each field is enough; the second need not look like an address.
  EXPECT_TRUE(BothPromptFieldsFilled(L"A", L"a"));
}
