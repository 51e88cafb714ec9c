/*
 * Checks the main window's fixed tables and the rules built on them: menu keys, shading, recent
 * projects, toolbar buttons and accelerators. The toolbar and accelerator tests compare the tables
 * with the language files and the toolbar image in the source tree, so a change on one side alone
 * fails here. For that, a language file is read whole, one section is cut out of it, and its item
 * ids are turned into commands by the same lookup that the first test checks. The tests share
 * helpers but no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "shell/MainWindowCommands.h"
#include "shell/RecentProjects.h"

using namespace vellamora;

// The lookup is exact: another letter case or a trailing space finds nothing, and 0 is the answer
// for a key without a command.
TEST(MainWindowTables, MenuKeysMapToTheirCommandsExactly) {
  struct Case {
    const wchar_t* key;
    int command;
  } cases[] = {{L"ID_MNU_FILENEW", 32806},
               {L"ID_PROJITEMS", 34000},
               {L"ID_MNU_CODINBASE64", 32833},
               {L"ID_MNU_CODINGFROMBASE64", 32832},
               {L"ID_FILE_SAVE", 57603},
               {L"ID_MAIL_TABLEEDIT", 1268},
               {L"ID_MNU_TOLINE", 33011},
               {L"id_mnu_filenew", 0},
               {L"ID_MNU_FILENEW ", 0},
               {L"", 0},
               {L"__TITLE", 0}};
  for (const auto& c : cases) EXPECT_EQ(CommandIdOfMenuKey(c.key), c.command);
}

TEST(MainWindowTables, ShadingFadesTowardsWhiteAndKeepsBlackAtTheBase) {
  const RgbColour shadow{128, 128, 128};
  // Black has lightness 0 and gives the base colour itself; white has the full 255 and gives
  // white.
  EXPECT_EQ(ShadeColour(shadow, {0, 0, 0}), shadow);
  EXPECT_EQ(ShadeColour(shadow, {255, 255, 255}), (RgbColour{255, 255, 255}));
  // Lightness 102 of 255 (0.4): 0.4 * (255 - 128) + 128 = 178.8, truncated.
  EXPECT_EQ(ShadeColour(shadow, {102, 102, 102}), (RgbColour{178, 178, 178}));
  // Pure red counts by the mean of its channels, 85 of 255, or one third. The first channel gives
  // 10 + 245 / 3 = 91.67, truncated to 91; the others give 98 and 105.
  EXPECT_EQ(ShadeColour({10, 20, 30}, {255, 0, 0}), (RgbColour{91, 98, 105}));
}

TEST(MainWindowTables, RecentMenuItemsStayWithinTheCommandRange) {
  EXPECT_TRUE(RecentMenuItems({}).empty());
  auto three = RecentMenuItems({L"A", L"B", L"C"});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].command, 34000);
  EXPECT_EQ(three[2].command, 34002);
  EXPECT_EQ(three[1].text, L"B");
  // Twenty entries are cut to twelve, so the commands run from 34000 to 34011 and do not spill
  // past the range kept for recent projects.
  std::vector<std::wstring> many(20, L"x");
  auto bounded = RecentMenuItems(many);
  ASSERT_EQ(bounded.size(), 12u);
  EXPECT_EQ(bounded.back().command, kCmdRecentLast);
}

// The list keeps the oldest first (as recents.lst does); the menu shows the
// newest first, and each of its items names the entry it opens.
TEST(MainWindowTables, TheNewestRecentProjectComesFirstInTheMenu) {
  std::vector<std::wstring> fourteen;
  // Fourteen paths, /p/0 to /p/13, are two more than the bound of twelve. Adding a new path makes
  // fifteen and drops the three oldest; moving a listed one keeps fourteen and drops two.
  for (int i = 0; i < 14; ++i) fourteen.push_back(L"/p/" + std::to_wstring(i));
  struct Case {
    const char* what;
    std::vector<std::wstring> list;
    std::wstring path;
    std::vector<std::wstring> after;  // oldest first
  } cases[] = {
      {"into an empty list", {}, L"/p/a", {L"/p/a"}},
      {"a new path", {L"/p/a", L"/p/b"}, L"/p/c", {L"/p/a", L"/p/b", L"/p/c"}},
      {"a listed path moves", {L"/p/a", L"/p/b", L"/p/c"}, L"/p/a", {L"/p/b", L"/p/c", L"/p/a"}},
      {"the newest stays", {L"/p/a", L"/p/b"}, L"/p/b", {L"/p/a", L"/p/b"}},
      {"another letter case is another path", {L"/p/a"}, L"/p/A", {L"/p/a", L"/p/A"}},
      {"a list past the bound keeps the newest",
       fourteen,
       L"/p/x",
       {L"/p/3", L"/p/4", L"/p/5", L"/p/6", L"/p/7", L"/p/8", L"/p/9", L"/p/10", L"/p/11", L"/p/12", L"/p/13",
        L"/p/x"}},
      {"a listed path in a full list",
       fourteen,
       L"/p/5",
       {L"/p/2", L"/p/3", L"/p/4", L"/p/6", L"/p/7", L"/p/8", L"/p/9", L"/p/10", L"/p/11", L"/p/12", L"/p/13",
        L"/p/5"}},
  };
  // Taken by non-const reference, because MakeNewestRecentProject changes the list in place.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeNewestRecentProject(c.list, c.path);
    EXPECT_EQ(c.list, c.after);
    const auto items = RecentMenuItems(c.list);
    ASSERT_EQ(items.size(), c.after.size());
    EXPECT_EQ(items.front().text, c.path);
    for (std::size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(items[k].command, kCmdRecentFirst + static_cast<int>(k));
      // The menu runs against the list: with three entries, item 0 shows entry 2 and item 2 shows
      // entry 0.
      EXPECT_EQ(items[k].text, c.after[c.after.size() - 1 - k]);
      EXPECT_EQ(RecentProjectOfMenuItem(c.list, static_cast<int>(k)), items[k].text);
    }
    // The first index past the menu and a negative one both open nothing.
    EXPECT_EQ(RecentProjectOfMenuItem(c.list, static_cast<int>(items.size())), std::nullopt);
    EXPECT_EQ(RecentProjectOfMenuItem(c.list, -1), std::nullopt);
  }
  // A list read from a file past the bound: the menu serves its newest entries only.
  const auto items = RecentMenuItems(fourteen);
  ASSERT_EQ(items.size(), kMaxRecentProjects);
  EXPECT_EQ(items.front().text, L"/p/13");
  EXPECT_EQ(items.back().text, L"/p/2");
  EXPECT_EQ(RecentProjectOfMenuItem(fourteen, 11), L"/p/2");
  // The list does have an entry for index 12, /p/1, but the menu never shows it, so it must not
  // open.
  EXPECT_EQ(RecentProjectOfMenuItem(fourteen, 12), std::nullopt);
}

namespace {

// Binary mode keeps the image's bytes unchanged. A file that cannot be opened gives an empty text,
// which the callers' checks on size or count then report.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path LanguageFile(const char* name) {
  return std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / name;
}

// The ids and texts of the items of one section of a language file, in order.
std::vector<std::pair<std::string, std::string>> SectionItems(const std::string& xml, const std::string& section) {
  std::vector<std::pair<std::string, std::string>> items;
  // The section may carry an attribute: toolbar id="main" is searched with it in the opening tag,
  // but only the word before the space forms the closing tag. The first closing tag after the
  // start ends the section.
  const auto start = xml.find("<" + section);
  const auto end = xml.find("</" + section.substr(0, section.find(' ')) + ">", start);
  if (start == std::string::npos || end == std::string::npos) return items;
  const std::string body = xml.substr(start, end - start);
  // Matches only items whose id comes first and is followed by the text after a single space. The
  // text is taken raw, with its escapes as written.
  const std::regex item("<item id=\"([^\"]*)\" text=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), item); it != std::sregex_iterator(); ++it)
    items.emplace_back((*it)[1], (*it)[2]);
  return items;
}

// Widens byte by byte, which is right for ASCII only; it is used for the item ids, not for the
// translated texts.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// How a menu text names the key of an accelerator ("Ctrl+Shift+F1", "Alt+F4", "Ctrl+Del").
std::string KeyName(const AcceleratorEntry& entry) {
  // The order Ctrl, Shift, Alt is fixed, because the result is compared letter for letter with the
  // menu texts.
  std::string name =
      std::string(entry.control ? "Ctrl+" : "") + (entry.shift ? "Shift+" : "") + (entry.alt ? "Alt+" : "");
  switch (entry.kind) {
    // The key's meaning depends on the kind: a character code for a letter, but the plain number
    // for a function key, so 1 gives "F1".
    case AcceleratorKey::Letter: return name + static_cast<char>(entry.key);
    case AcceleratorKey::Function: return name + "F" + std::to_string(entry.key);
    case AcceleratorKey::Delete: return name + "Del";
    case AcceleratorKey::Insert: return name + "Ins";
  }
  // Reached only if the kind is none of the listed values.
  return name;
}

}  // namespace

TEST(MainWindowTables, ToolbarButtonsHaveAnImageEachAndTheTipsOfTheLanguageFiles) {
  const auto toolbar = MainToolbarCommands();
  std::vector<int> buttons;
  for (std::size_t i = 0; i < toolbar.size(); ++i) {
    // A 0 in the table is a separator; it has no image and no tip, so it is left out of the
    // buttons.
    if (toolbar[i] != 0) {
      buttons.push_back(toolbar[i]);
      continue;
    }
    // A separator stands between two buttons.
    EXPECT_TRUE(i > 0 && i + 1 < toolbar.size() && toolbar[i - 1] != 0 && toolbar[i + 1] != 0) << "separator " << i;
  }
  EXPECT_EQ(std::set<int>(buttons.begin(), buttons.end()).size(), buttons.size()) << "a command twice";

  // One image per button in the strip, in the buttons' order.
  const std::string png =
      ReadText(std::filesystem::path(VELLAMORA_SOURCE_DIR) / "resources" / "images" / "toolbar173.png");
  // A PNG starts with an 8-byte signature, then the length and type of its first chunk, 4 bytes
  // each. The width follows at offset 16 and the height at 20, so 24 bytes are needed.
  ASSERT_GE(png.size(), 24u);
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended and spoiling
  // the sums.
  const auto byte = [&png](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])); };
  // PNG stores its numbers with the highest byte first.
  const std::uint32_t width = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
  const std::uint32_t height = byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23);
  EXPECT_EQ(height, static_cast<std::uint32_t>(kToolbarImageSize));
  EXPECT_EQ(width, buttons.size() * kToolbarImageSize);

  // The tips of each language file go to the buttons in order.
  for (const char* name : {"english.xml", "russian.xml"}) {
    SCOPED_TRACE(name);
    std::vector<int> tipped;
    for (const auto& [id, text] : SectionItems(ReadText(LanguageFile(name)), "toolbar id=\"main\""))
      tipped.push_back(CommandIdOfMenuKey(Wide(id)));
    // Compares number and order too. An id the lookup doesn't know becomes 0, which no button has,
    // and so fails here.
    EXPECT_EQ(tipped, buttons);
  }
}

TEST(MainWindowTables, EachAcceleratorIsOneKeyForOneCommandAndTheMenusNameItRight) {
  // The kind is part of the key because Delete and Insert both carry key 0 and would otherwise
  // look alike.
  std::set<std::tuple<bool, bool, bool, int, int>> keys;
  std::set<int> commands;
  for (const auto& entry : MainAccelerators()) {
    SCOPED_TRACE(KeyName(entry));
    EXPECT_TRUE(keys.insert({entry.control, entry.shift, entry.alt, static_cast<int>(entry.kind), entry.key}).second)
        << "key twice";
    EXPECT_TRUE(commands.insert(entry.command).second) << "command " << entry.command << " twice";
    switch (entry.kind) {
      case AcceleratorKey::Letter: EXPECT_TRUE(entry.key >= 'A' && entry.key <= 'Z'); break;
      case AcceleratorKey::Function: EXPECT_TRUE(entry.key >= 1 && entry.key <= 12); break;
      case AcceleratorKey::Delete:
      // A stray key value here would let two Delete entries with the same modifiers pass as
      // different keys.
      case AcceleratorKey::Insert: EXPECT_EQ(entry.key, 0); break;
    }
  }
  // Where a menu item shows a key after its text, that key is the item's accelerator.
  for (const char* name : {"english.xml", "russian.xml"}) {
    SCOPED_TRACE(name);
    // Counts the items really compared, so that the test cannot pass on a file in which no item
    // was found.
    int named = 0;
    for (const auto& [id, text] : SectionItems(ReadText(LanguageFile(name)), "menu")) {
      const int command = CommandIdOfMenuKey(Wide(id));
      const auto entry = std::find_if(MainAccelerators().begin(), MainAccelerators().end(),
                                      [command](const AcceleratorEntry& e) { return e.command == command; });
      // The language files write the tab as two characters, a backslash and a t, hence the step of
      // 2: a text ending in \tCtrl+S yields "Ctrl+S".
      const auto tab = text.find("\\t");
      // An item without an accelerator, or one that shows no key, has nothing to compare.
      if (entry == MainAccelerators().end() || tab == std::string::npos) continue;
      EXPECT_EQ(text.substr(tab + 2), KeyName(*entry)) << id;
      ++named;
    }
    EXPECT_GT(named, 0);
  }
}

// Ctrl+Insert, Shift+Insert and Shift+Delete copy, paste and cut as Ctrl+C,
// Ctrl+V and Ctrl+X do, and take no key of the main table.
TEST(MainWindowTables, TheOtherClipboardKeysCopyPasteAndCut) {
  // Filled with the main table first, so an insert below fails on a clash with that table as well
  // as on a repeat.
  std::set<std::tuple<bool, bool, bool, int, int>> keys;
  for (const auto& entry : MainAccelerators())
    keys.insert({entry.control, entry.shift, entry.alt, static_cast<int>(entry.kind), entry.key});
  std::map<std::string, int> commands;
  for (const auto& entry : ClipboardKeyAccelerators()) {
    EXPECT_TRUE(keys.insert({entry.control, entry.shift, entry.alt, static_cast<int>(entry.kind), entry.key}).second)
        << KeyName(entry);
    commands[KeyName(entry)] = entry.command;
  }
  // Comparing the whole map also catches an extra key, not only a missing or wrong one.
  EXPECT_EQ(commands,
            (std::map<std::string, int>{{"Ctrl+Ins", kCmdCopy}, {"Shift+Ins", kCmdPaste}, {"Shift+Del", kCmdCut}}));
}
