#include <gtest/gtest.h>
#include <algorithm>

#include <set>
#include <tuple>

#include "shell/MainWindowCommands.h"

using namespace vellamora;

TEST(MainWindowTables, MenuKeysMapToTheirCommandsExactly) {
  struct Case {
    const wchar_t* key;
    int command;
  } cases[] = {{L"ID_MNU_FILENEW", 32806}, {L"ID_PROJITEMS", 34000}, {L"ID_MNU_CODINBASE64", 32833},
               {L"ID_MNU_CODINGFROMBASE64", 32832}, {L"ID_FILE_SAVE", 57603}, {L"ID_MAIL_TABLEEDIT", 1268},
               {L"ID_MNU_TOLINE", 33011}, {L"id_mnu_filenew", 0}, {L"ID_MNU_FILENEW ", 0}, {L"", 0},
               {L"__TITLE", 0}};
  for (const auto& c : cases) EXPECT_EQ(CommandIdOfMenuKey(c.key), c.command);
}

TEST(MainWindowTables, ShadingFadesTowardsWhiteAndKeepsBlackAtTheBase) {
  const RgbColour shadow{128, 128, 128};
  EXPECT_EQ(ShadeColour(shadow, {0, 0, 0}), shadow);
  EXPECT_EQ(ShadeColour(shadow, {255, 255, 255}), (RgbColour{255, 255, 255}));
  // Lightness 102 of 255 (0.4): 0.4 * (255 - 128) + 128 = 178.8, truncated.
  EXPECT_EQ(ShadeColour(shadow, {102, 102, 102}), (RgbColour{178, 178, 178}));
  EXPECT_EQ(ShadeColour({10, 20, 30}, {255, 0, 0}), (RgbColour{91, 98, 105}));
}

TEST(MainWindowTables, RecentMenuItemsStayWithinTheCommandRange) {
  EXPECT_TRUE(RecentMenuItems({}).empty());
  auto three = RecentMenuItems({L"A", L"B", L"C"});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].command, 34000);
  EXPECT_EQ(three[2].command, 34002);
  EXPECT_EQ(three[1].text, L"B");
  std::vector<std::wstring> many(20, L"x");
  auto bounded = RecentMenuItems(many);
  ASSERT_EQ(bounded.size(), 12u);
  EXPECT_EQ(bounded.back().command, kCmdRecentLast);
}

TEST(MainWindowTables, ToolbarAndAcceleratorsAreConsistent) {
  auto toolbar = MainToolbarCommands();
  ASSERT_EQ(toolbar.size(), 27u);
  EXPECT_EQ(std::count_if(toolbar.begin(), toolbar.end(), [](int c) { return c != 0; }), 20);
  EXPECT_EQ(toolbar[12], 32863);  // Send
  EXPECT_EQ(toolbar[13], 32862);  // Stop
  std::set<std::tuple<bool, bool, bool, int, int>> keys;
  for (const auto& entry : MainAccelerators())
    EXPECT_TRUE(keys.insert({entry.control, entry.shift, entry.alt, static_cast<int>(entry.kind), entry.key}).second)
        << "key " << entry.key << " twice";
  EXPECT_EQ(keys.size(), 33u);
}
