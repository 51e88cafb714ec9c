/*
 * Checks language files from the raw text up to the words the program shows. The first tests take
 * small pieces: splitting a section into numbered values, turning escapes into characters, loading
 * a file and reporting one that fails. Then LangWindow is filled from a current and a default
 * CLanguageItem and asked for texts by number. The ShippedLanguages tests load the real Russian
 * and English files and hold them to what the program's code expects. Texts are found by their
 * position in a section, not by key, so a line added or lost in one file moves every text after
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/shell/ShellTestSupport.h"
#include "platform/Utf8.h"
#include "foundation/CLanguageItem.h"
#include "foundation/LangWindow.h"
#include "foundation/LanguageText.h"
#include "foundation/ProgramTexts.h"
#include "shell/MainWindowCommands.h"
#include "shell/ProjectOpenTexts.h"
#include "transport/MailJobTexts.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// The root attributes are fixed, and the test of the root attributes expects exactly these: id
// "test", version 3, caption "Test". The body is placed as it is, so a test can put several
// sections side by side in it.
std::string LanguageXml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language id=\"test\" version=\"3\" engcaption=\"Test\">\n" +
         body + "\n</language>\n";
}

// Writes the XML under the test's home and loads it at once, so a test can look at the result and
// at the parsed item together. Message boxes raised by the load are recorded in that same home.
struct LoadedLanguage {
  CLanguageItem item;
  explicit LoadedLanguage(TestHome& home, const std::string& name, const std::string& xml) {
    auto file = home.Root() / name;
    WriteFileBytes(file, xml);
    loaded = item.LoadLanguageFile(Utf8ToWide(file.string()));
  }
  // 1 after a load that worked, 0 after one that failed. The initializer runs before the
  // constructor's body, so the loader's result is what remains.
  int loaded = 0;
};

// Stands in for a window's controls and keeps the last text given to each id. An id that was never
// set has no entry, which is how a test tells "left alone" from "set to an empty text"; ask with
// count(), because operator[] would create the entry.
class RecordingTarget : public ControlTextTarget {
 public:
  void SetControlText(int controlId, const std::wstring& text) override { texts[controlId] = text; }
  std::map<int, std::wstring> texts;
};

}  // namespace

// A line counts only if it has an equals sign, and the first such sign splits it: "b=Two=2" gives
// "Two=2". Blank lines, lines of spaces and lines without the sign take no number, so in the first
// case "Two=2" is value 1 although it stands on the third line. A value of 3000 characters is cut
// to kMaxLanguageValue.
TEST(LanguageLines, ValuesAreNumberedByTheLinesThatCount) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> values;
  } cases[] = {
      {L"a=One\n\nb=Two=2", {L"One", L"Two=2"}},
      {L"a=One\r\nb=Two\r\n", {L"One", L"Two"}},
      {L"\n    a=Indented\n    \n  ", {L"Indented"}},
      {L"no equals sign\nkey=value", {L"value"}},
      {L"k=" + std::wstring(3000, L'x'), {std::wstring(kMaxLanguageValue, L'x')}},
      {L"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLanguageLines(c.text), c.values) << WideToUtf8(c.text);
}

// The expected strings with zeros in them need an explicit length, since a plain literal would end
// at the first zero. For the file filter that is 12 characters, a zero, 5 characters and two
// zeros, 20 in all. A backslash has no escape of its own: in the fifth case the first one stays
// and the second joins the t to make a tab. A backslash before another letter or at the end stays
// as well, so paths come through whole.
TEST(LanguageLines, EscapesBecomeControlCharactersAndBarsZeros) {
  struct Case {
    std::wstring text, expected;
  } cases[] = {
      {L"New\\tCtrl+N", L"New\tCtrl+N"},
      {L"one\\ntwo\\rthree", L"one\ntwo\rthree"},
      {L"Text (*.txt)|*.txt||", std::wstring(L"Text (*.txt)\0*.txt\0\0", 20)},
      {L"c:\\x\\", L"c:\\x\\"},
      {L"\\\\t|\\r|", std::wstring(L"\\\t\0\r\0", 5)},
      {L"plain", L"plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeLanguageText(c.text), c.expected) << WideToUtf8(c.text);
}

TEST(LanguageFile, RootAttributesAndButtonsAreRead) {
  TestHome home;
  LoadedLanguage language(home, "l.xml", LanguageXml("<buttons>\nok=Да\ncancel=Нет\n</buttons>"));
  ASSERT_EQ(language.loaded, 1);
  EXPECT_EQ(language.item.id, L"test");
  EXPECT_EQ(language.item.version, 3);
  EXPECT_EQ(language.item.engcaption, L"Test");
  // Buttons keep the order of their lines and lose their keys, so the order in the file decides
  // which word a button gets.
  EXPECT_EQ(language.item.buttons, (std::vector<std::wstring>{L"Да", L"Нет"}));
}

TEST(LanguageFile, ABrokenFileIsReportedWithItsPosition) {
  TestHome home;
  LoadedLanguage language(home, "broken.xml",
                          "<?xml version=\"1.0\"?>\n<language>\n<window id=\"main\">\n</language>\n");
  EXPECT_EQ(language.loaded, 0);
  auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, L"Error loading XML: loading error");
  EXPECT_EQ(messages[0].flags, static_cast<unsigned>(kIconError));
  // A search from position 0 that returns 0 means the text begins this way. The code number and
  // the parser's own words are left open, so only the frame around them is fixed.
  EXPECT_EQ(messages[0].text.rfind(L"Vellamora: XML parser error\r\nError code: ", 0), 0u);
  EXPECT_NE(messages[0].text.find(L"\r\nError message: "), std::wstring::npos);
  EXPECT_NE(messages[0].text.find(L"\r\nLine and position: 4 , "), std::wstring::npos);
}

TEST(LanguageFile, AMissingFileIsReported) {
  TestHome home;
  CLanguageItem item;
  const std::wstring path = Utf8ToWide((home.Root() / "absent.xml").string());
  // A file that cannot be found gets its own text and caption, different from those of a file that
  // cannot be parsed.
  EXPECT_EQ(item.LoadLanguageFile(path), 0);
  auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"File not found: " + path);
  EXPECT_EQ(messages[0].caption, L"Vellamora: XML loading error");
}

TEST(LanguageFile, ARootWithoutChildrenDoesNotLoad) {
  TestHome home;
  LoadedLanguage language(home, "empty.xml", "<?xml version=\"1.0\"?>\n<language id=\"x\"/>\n");
  EXPECT_EQ(language.loaded, 0);
  // This failure shows no box, so the return value is the only sign of it.
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(LanguageFile, WindowCaptionsBelongToTheirOwnElement) {
  TestHome home;
  LoadedLanguage language(home, "l.xml",
                          LanguageXml("<window id=\"first\" caption=\"First\">a=1</window>\n"
                                      "<window id=\"second\">b=2</window>"));
  ASSERT_EQ(language.loaded, 1);
  // Starts with a leftover value to prove that the caption is overwritten. The second window has
  // none of its own, so the result must be empty, neither "stale" nor the first window's "First".
  std::wstring caption = L"stale";
  auto text = language.item.GetWindowXML(L"second", &caption);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, L"b=2");
  EXPECT_EQ(caption, L"");
  // Window ids are compared by letter case.
  EXPECT_FALSE(language.item.GetWindowXML(L"SECOND", &caption).has_value());
}

// The current language has texts 0 to 2 and the default one 0 to 10. A number is looked up in the
// current texts first, then in the default ones at the same position: 2 gives "c2", 5 gives "d5".
// A number neither list holds, a negative one included, gives the word "EMPTY".
TEST(LangWindowTexts, TheDefaultLanguageStandsBehindTheCurrentOne) {
  TestHome home;
  LoadedLanguage current(home, "c.xml",
                         LanguageXml("<window id=\"main\" caption=\"Current\">\na=c0\nb=c1\nc=c2\n</window>"
                                     "<buttons>ok=Fine</buttons>"));
  std::string defaultLines;
  for (int i = 0; i < 10; ++i) defaultLines += "k=d" + std::to_string(i) + "\n";
  // The doubled backslash puts a backslash and the letter t into the file, not a tab. This is text
  // 10, after d0 to d9.
  defaultLines += "k=tab\\there\n";
  LoadedLanguage fallback(home, "d.xml",
                          LanguageXml("<window id=\"main\" caption=\"Default\">\n" + defaultLines +
                                      "</window>\n<window id=\"only_default\" caption=\"Only\">k=x</window>"
                                      "<buttons>ok=OK\ncancel=Cancel</buttons>"));
  LangWindow window;
  EXPECT_EQ(window.LoadWindowTexts(L"main", &current.item, &fallback.item), L"Current");
  struct Case {
    int number;
    std::wstring text;
  } cases[] = {{0, L"c0"}, {2, L"c2"}, {5, L"d5"}, {10, L"tab\there"}, {11, L"EMPTY"}, {-1, L"EMPTY"}};
  for (const auto& c : cases) EXPECT_EQ(window.GetLangText(c.number), c.text) << c.number;

  RecordingTarget target;
  window.SetControlLangText(target, 1005, 10, 0);
  // Neither language has a text 99. The control is then not touched at all, instead of being given
  // the word "EMPTY".
  window.SetControlLangText(target, 1006, 99, 0);
  EXPECT_EQ(target.texts[1005], L"tab\\there");  // a control shows the text as written
  EXPECT_EQ(target.texts.count(1006), 0u);

  // A window missing from the current language takes its caption as well as its texts from the
  // default one. If both lack it, the caption is empty and each number gives "EMPTY".
  LangWindow other;
  EXPECT_EQ(other.LoadWindowTexts(L"only_default", &current.item, &fallback.item), L"Only");
  EXPECT_EQ(other.GetLangText(0), L"x");
  LangWindow none;
  EXPECT_EQ(none.LoadWindowTexts(L"nowhere", &current.item, &fallback.item), L"");
  EXPECT_EQ(none.GetLangText(0), L"EMPTY");
}

// The shipped files: every text of the main window in both languages, every
// menu and toolbar key one the window knows.
TEST(ShippedLanguages, RussianAndEnglishHaveTheSameTextsAndKnownKeys) {
  // The files are read from the source tree, so a change to them is tested without an
  // installation.
  TestHome home;
  const auto folder = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  CLanguageItem russian, english;
  ASSERT_EQ(russian.LoadLanguageFile(Utf8ToWide((folder / "russian.xml").string())), 1);
  ASSERT_EQ(english.LoadLanguageFile(Utf8ToWide((folder / "english.xml").string())), 1);
  EXPECT_EQ(russian.id, L"russian");
  EXPECT_EQ(english.id, L"english");
  // OK, Cancel, Apply, browse, and the words of the message boxes' buttons.
  EXPECT_EQ(russian.buttons.size(), static_cast<std::size_t>(kButtonIgnore + 1));
  // The button constants are positions in this list and kButtonIgnore is the last, hence one more
  // than its value. A missing line would give later buttons the wrong word.
  EXPECT_EQ(english.buttons.size(), static_cast<std::size_t>(kButtonIgnore + 1));
  EXPECT_EQ(russian.buttons[kButtonYes], L"Да");
  EXPECT_EQ(english.buttons[kButtonNo], L"No");

  // No default language is passed, so a gap in one file cannot be filled from the other and go
  // unnoticed.
  LangWindow ru, en;
  ru.LoadWindowTexts(L"main", &russian, nullptr);
  en.LoadWindowTexts(L"main", &english, nullptr);
  EXPECT_EQ(ru.currentTexts.size(), en.currentTexts.size());
  EXPECT_EQ(ru.GetLangText(0), L"Рассылка");
  EXPECT_EQ(en.GetLangText(110), L"Filtering");

  for (CLanguageItem* language : {&russian, &english}) {
    std::set<std::string> keys;
    for (pugi::xml_node item : language->GetMenuXML(L"main").children("item")) {
      std::string key = item.attribute("id").value();
      // The title entry names no command, so it is spared the lookup, but it may still appear only
      // once per language.
      if (key != "__TITLE") {
        EXPECT_NE(CommandIdOfMenuKey(Utf8ToWide(key)), 0) << key;
      }
      EXPECT_TRUE(keys.insert(key).second) << "twice: " << key;
    }
    int tips = 0;
    for (pugi::xml_node item : language->GetToolBarXML(L"main").children("item")) {
      // Toolbar items use the same keys as the menu, and here no key is exempt: each must lead to
      // a command.
      EXPECT_NE(CommandIdOfMenuKey(Utf8ToWide(item.attribute("id").value())), 0);
      ++tips;
    }
    EXPECT_EQ(tips, 20);
  }
}

// Every text the send and receive jobs, their error question and their report
// take from the main window's section, with what the job does with it.
TEST(ShippedLanguages, EveryMailJobTextIsWrittenInBothLanguages) {
  // How the job joins the text with a number or a value, and so what the text must look like. With
  // kCountFollows it ends in a space, because the count is put straight after it. With
  // kCountReplacesMarker it holds %1. With kColonFollows it must not end in a colon, or the report
  // would show two.
  enum class Use { kAsIs, kCountFollows, kCountReplacesMarker, kColonFollows };
  struct JobText {
    int number;
    Use use;
  };
  static constexpr JobText kJobTexts[] = {
      {17, Use::kAsIs},           // caption: no connection (send and receive)
      {32, Use::kAsIs},           // sending finished: caption and report text
      {38, Use::kAsIs},           // receiving finished: report text
      {48, Use::kAsIs},           // empty mailbox: report caption
      {71, Use::kAsIs},           // no SMTP connection (the client's error follows on a new line)
      {72, Use::kAsIs},           // report caption
      {75, Use::kAsIs},           // no POP3 connection or login
      {107, Use::kAsIs},          // empty mailbox: report text
      {116, Use::kColonFollows},  // send report labels
      {117, Use::kColonFollows}, {118, Use::kColonFollows},
      {119, Use::kColonFollows}, {120, Use::kColonFollows},  // receive report labels
      {121, Use::kColonFollows}, {122, Use::kColonFollows},
      {123, Use::kColonFollows}, {124, Use::kAsIs},                 // title of the report page
      {132, Use::kAsIs},                                            // caption: received-mail folder not made
      {133, Use::kAsIs},         {134, Use::kAsIs},                 // sender or subject missing
      {135, Use::kAsIs},         {142, Use::kCountReplacesMarker},  // stop after repeated failures?
      {143, Use::kAsIs},         {147, Use::kCountFollows},         // messages sent, the count appended
  };
  TestHome home;
  const auto folder = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  for (const char* name : {"russian.xml", "english.xml"}) {
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((folder / name).string())), 1) << name;
    LangWindow texts;
    texts.LoadWindowTexts(L"main", &language, nullptr);
    for (const JobText& entry : kJobTexts) {
      SCOPED_TRACE(std::string(name) + " text " + std::to_string(entry.number));
      // Needed before the text is read: a number past the end would give "EMPTY", which is neither
      // empty nor "-" and would pass the next two checks.
      ASSERT_LT(static_cast<std::size_t>(entry.number), texts.currentTexts.size());
      const std::wstring text = texts.GetLangText(entry.number);
      // Stops the test here, since back() below may not be called on an empty string.
      ASSERT_FALSE(text.empty());
      EXPECT_NE(text, L"-");
      // Works both ways: the marker must be in the text that has it replaced, and a %1 in any
      // other text would be shown to the user as it stands.
      EXPECT_EQ(text.find(L"%1") != std::wstring::npos, entry.use == Use::kCountReplacesMarker);
      if (entry.use == Use::kCountFollows) EXPECT_EQ(text.back(), L' ');
      if (entry.use == Use::kColonFollows) EXPECT_NE(text.back(), L':');
    }
  }
}

// The mail jobs' own texts: each in both languages, with the marks the job fills.
TEST(ShippedLanguages, TheMailJobSectionHasEveryTextWithItsMarks) {
  // The two flags say which of %1 and %2 the text must hold. A mark that is missing and a mark
  // that is not expected both fail.
  struct JobText {
    int number;
    bool firstMark;
    bool secondMark;
  };
  static constexpr JobText kTexts[] = {
      {kFilledTextTooLongText, true, false},
      {kReceiveLostCaptionText, false, false},
      {kReceiveLostText, true, true},
      {kJobProgressCaptionText, true, true},
      {kSendStoppedCaptionText, false, false},
      {kSendStoppedText, true, true},
      {kConnectedLineText, true, true},
      {kSentToLineText, true, false},
      {kWaitingLineText, true, true},
      {kSecondsUnitText, false, false},
      {kMinutesUnitText, false, false},
      {kHoursUnitText, false, false},
      {kDisconnectedLineText, true, false},
      {kFormulaFailedLineText, true, true},
      {kReceivedIdsUnusableText, true, true},
      {kMessageNumberText, true, false},
      {kPageFilesLeftOutQuestionText, true, false},
      {kPageFilesLeftOutCaptionText, false, false},
      {kPageFilesMissingText, true, false},
      {kPageFilesWithoutThemQuestionText, false, false},
  };
  TestHome home;
  const auto folder = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  std::vector<std::vector<std::wstring>> byLanguage;
  for (const char* name : {"russian.xml", "english.xml"}) {
    SCOPED_TRACE(name);
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((folder / name).string())), 1);
    LangWindow texts;
    texts.LoadWindowTexts(kMailJobTextSection, &language, nullptr);
    // An exact count, so a line added to the section of either file also needs its row in the
    // table above.
    ASSERT_EQ(texts.currentTexts.size(), std::size(kTexts));
    std::vector<std::wstring> mine;
    for (const JobText& entry : kTexts) {
      const std::wstring text = texts.GetLangText(entry.number);
      EXPECT_FALSE(text.empty() || text == L"EMPTY" || text == L"-") << entry.number;
      EXPECT_EQ(text.find(L"%1") != std::wstring::npos, entry.firstMark) << entry.number;
      EXPECT_EQ(text.find(L"%2") != std::wstring::npos, entry.secondMark) << entry.number;
      mine.push_back(text);
    }
    byLanguage.push_back(mine);
  }
  ASSERT_EQ(byLanguage.size(), 2u);
  // The same words at the same position in both files mean a text that was copied and not
  // translated.
  for (std::size_t i = 0; i < std::size(kTexts); ++i) EXPECT_NE(byLanguage[0][i], byLanguage[1][i]) << i;
}


// The failed Open names the file and says why in both languages: a text of
// the language file for every kind of failure, a kind without a text of its
// own told as a damaged file.
TEST(ShippedLanguages, EveryReasonOfAFailedOpenIsWrittenInBothLanguages) {
  TestHome home;
  const auto folder = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  for (const char* name : {"russian.xml", "english.xml"}) {
    SCOPED_TRACE(name);
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((folder / name).string())), 1);
    LangWindow reasons;
    reasons.LoadWindowTexts(kProjectOpenTextsSection, &language, nullptr);
    // Emptied for each language: the five reasons have to differ from one another within one
    // language.
    std::set<std::wstring> told;
    for (ProjectOpenFailure why :
         {ProjectOpenFailure::kMissing, ProjectOpenFailure::kNotAProject, ProjectOpenFailure::kDamaged,
          ProjectOpenFailure::kPartMissing, ProjectOpenFailure::kNoMemory}) {
      const std::wstring text = ProjectOpenFailureText(L"first", L"/a/b.vdx", why, reasons, L"docs/script.sd");
      // Checked with ASSERT because the next line cuts off exactly this beginning, the caller's
      // first line and the path, and substr would throw on a shorter text.
      ASSERT_EQ(text.rfind(L"first\r\n/a/b.vdx\r\n", 0), 0u) << WideToUtf8(text);
      const std::wstring reason = text.substr(std::wstring(L"first\r\n/a/b.vdx\r\n").size());
      EXPECT_NE(reason, L"EMPTY");
      EXPECT_TRUE(told.insert(reason).second) << "one reason for two kinds";
      // Only the reason of a missing part names it.
      EXPECT_EQ(reason.find(L"docs/script.sd") != std::wstring::npos, why == ProjectOpenFailure::kPartMissing)
          << WideToUtf8(reason);
    }
    // kNone has no text of its own and falls back to that of a damaged file. Both calls leave out
    // the part name, which only kPartMissing needs.
    EXPECT_EQ(ProjectOpenFailureText(L"f", L"p", ProjectOpenFailure::kNone, reasons),
              ProjectOpenFailureText(L"f", L"p", ProjectOpenFailure::kDamaged, reasons));
  }
}

// What the core shows by itself (file boxes, the save dialog's question about
// an existing file, the folder dialog's error) is written in both languages:
// the Russian section holds Russian words for every text.
TEST(ShippedLanguages, EveryTextTheCoreShowsByItselfIsWrittenInBothLanguages) {
  TestHome home;
  const auto folder = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  for (const char* name : {"russian.xml", "english.xml"}) {
    SCOPED_TRACE(name);
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((folder / name).string())), 1);
    LangWindow program;
    program.LoadWindowTexts(L"program", &language, nullptr);
    // ProgramText values serve as text numbers, so the section must have one line for each, in the
    // order of the enumeration.
    ASSERT_EQ(program.currentTexts.size(), static_cast<std::size_t>(ProgramText::kCount));
    for (int i = 0; i < static_cast<int>(ProgramText::kCount); ++i) {
      const std::wstring text = program.GetLangText(i);
      EXPECT_FALSE(text.empty() || text == L"EMPTY") << i;
      if (std::string(name) == "russian.xml") {
        // The range runs from capital А to small я. One such letter is enough, which lets a
        // Russian text hold names or extensions in Latin letters and still catches one left wholly
        // in English.
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x0410 && c <= 0x044F; }))
            << i << ": " << WideToUtf8(text);
      }
    }
  }
}
