// The options dialog's pages without their windows: every option goes from
// the record onto its control and back unchanged, each control writes the
// option it stands for, and the texts it shows exist in both languages.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/SampleRecords.h"
#include "support/shell/DialogTexts.h"
#include "support/shell/ShellTestSupport.h"
#include "foundation/CLanguageItem.h"
#include "foundation/Files.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"
#include "shell/OptionsDialogValues.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

namespace fs = std::filesystem;

// Fields no control edits, set apart from the defaults.
void SetUneditedFields(OptionsData& o) {
  // The round trip test puts these five values in the record before Store runs and in a second,
  // untouched record afterwards. A Store that overwrote one of them therefore shows up as a
  // difference between the two.
  o.LanguageFile = L"english.xml";
  o.DefLanguageFile = L"russian.xml";
  o.TableAutosizeColumn = 1;
  o.DataBaseType = 2;
  o.DatabaseLogin = L"who";
}

// Compares field by field with EXPECT, so one run names every option that differs instead of
// stopping at the first. The fields from SetUneditedFields are left out, because there the two
// records differ on purpose. An option that gets a new control has to be added here, or the round
// trip will not check it.
void ExpectEditedFieldsEqual(const OptionsData& a, const OptionsData& b) {
  EXPECT_EQ(a.MenuType, b.MenuType);
  EXPECT_EQ(a.ViewPanel, b.ViewPanel);
  EXPECT_EQ(a.ViewOnlyGlobInfo, b.ViewOnlyGlobInfo);
  EXPECT_EQ(a.VirtualSend, b.VirtualSend);
  EXPECT_EQ(a.VirtualFilterCheckInVSend, b.VirtualFilterCheckInVSend);
  EXPECT_EQ(a.PassNoExistBoxes, b.PassNoExistBoxes);
  EXPECT_EQ(a.UseSignal, b.UseSignal);
  EXPECT_EQ(a.SignalType, b.SignalType);
  EXPECT_EQ(a.BeforeSound, b.BeforeSound);
  EXPECT_EQ(a.AfterSound, b.AfterSound);
  EXPECT_EQ(a.TypeEndSendMessage, b.TypeEndSendMessage);
  EXPECT_EQ(a.PrintFont, b.PrintFont);
  EXPECT_EQ(a.UseErrorInfo, b.UseErrorInfo);
  EXPECT_EQ(a.ActiveFolderErrorInfo, b.ActiveFolderErrorInfo);
  EXPECT_EQ(a.UseMailReport, b.UseMailReport);
  EXPECT_EQ(a.UseBackup, b.UseBackup);
  EXPECT_EQ(a.BackupFolder, b.BackupFolder);
  EXPECT_EQ(a.UseSendCheckHistoryLog, b.UseSendCheckHistoryLog);
  EXPECT_EQ(a.IgnoreSendError, b.IgnoreSendError);
  EXPECT_EQ(a.MaxLogInMegs, b.MaxLogInMegs);
  EXPECT_EQ(a.MaxLogInFiles, b.MaxLogInFiles);
  EXPECT_EQ(a.LogsFolder, b.LogsFolder);
  EXPECT_EQ(a.UsingLogs, b.UsingLogs);
  EXPECT_EQ(a.NewVersionMessage, b.NewVersionMessage);
}

}  // namespace

// Runs twice because each record alone would miss something. The target of Store starts as a
// default record, so a field that Store forgot still matches when the original holds defaults too,
// and only the filled record exposes it. The default record in turn exposes a field that comes
// back set whatever was loaded.
TEST(OptionsDialogValues, EveryOptionGoesOntoItsControlAndBackUnchanged) {
  for (const OptionsData& original : {WithEveryEditedOption(OptionsData()), OptionsData()}) {
    OptionsDialogValues values;
    values.Load(original);
    OptionsData stored;
    // Must come before Store: the point is that Store works on a record that already holds values
    // and leaves these alone.
    SetUneditedFields(stored);
    values.Store(stored);
    ExpectEditedFieldsEqual(stored, original);
    // What no control edits is left as it was.
    OptionsData unedited;
    SetUneditedFields(unedited);
    EXPECT_EQ(stored.LanguageFile, unedited.LanguageFile);
    EXPECT_EQ(stored.DefLanguageFile, unedited.DefLanguageFile);
    EXPECT_EQ(stored.TableAutosizeColumn, unedited.TableAutosizeColumn);
    EXPECT_EQ(stored.DataBaseType, unedited.DataBaseType);
    EXPECT_EQ(stored.DatabaseLogin, unedited.DatabaseLogin);
  }
}

// Finds mix-ups that the round trip cannot see. If Load and Store both swapped the same two
// controls, every value would still come back unchanged, but here a single control is altered and
// its own option must follow.
TEST(OptionsDialogValues, EachControlWritesTheOptionItStandsFor) {
  struct Case {
    int page;
    int control;
    std::function<void(PageValues&, int)> change;
    std::function<bool(const OptionsData&)> changed;
  };
  auto check = [](PageValues& page, int id) { page.checks[id] = true; };
  // One text serves both kinds of field: a text option keeps the whole "42 x", while a number
  // option reads the leading digits and stops at the blank, giving 42.
  auto text = [](PageValues& page, int id) { page.texts[id] = L"42 x"; };
  auto select = [](PageValues& page, int id) { page.selections[id] = 2; };
  // Each row holds a page index counted from 0, a control, the change made to it and the test on
  // the stored record. A row proves something only if a default record does not already pass its
  // test.
  const Case cases[] = {
      {0, kOptStyleList, select, [](auto& o) { return o.MenuType == 2; }},
      {0, kOptViewPanel, check, [](auto& o) { return o.ViewPanel == 1; }},
      {0, kOptViewOnlyGlobInfo, check, [](auto& o) { return o.ViewOnlyGlobInfo == 1; }},
      {0, kOptVirtualSend, check, [](auto& o) { return o.VirtualSend == 1; }},
      {0, kOptVirtualFilter, check, [](auto& o) { return o.VirtualFilterCheckInVSend == 1; }},
      {0, kOptPassNoExist, check, [](auto& o) { return o.PassNoExistBoxes == 1; }},
      {0, kOptHistoryLog, check, [](auto& o) { return o.UseSendCheckHistoryLog; }},
      {0, kOptIgnoreSendError, check, [](auto& o) { return o.IgnoreSendError; }},
      {0, kOptNewVersion, check, [](auto& o) { return o.NewVersionMessage; }},
      {1, kOptUseMailReport, check, [](auto& o) { return o.UseMailReport == 1; }},
      {1, kOptReportKind, select, [](auto& o) { return o.TypeEndSendMessage == 2; }},
      {1, kOptUseSignal, check, [](auto& o) { return o.UseSignal == 1; }},
      {1, kOptBeforeSound, text, [](auto& o) { return o.BeforeSound == L"42 x"; }},
      {1, kOptAfterSound, text, [](auto& o) { return o.AfterSound == L"42 x"; }},
      {2, kOptUseErrorInfo, check, [](auto& o) { return o.UseErrorInfo == 1; }},
      {2, kOptErrorFolder, text, [](auto& o) { return o.ActiveFolderErrorInfo == L"42 x"; }},
      {2, kOptUseBackup, check, [](auto& o) { return o.UseBackup == 1; }},
      {2, kOptBackupFolder, text, [](auto& o) { return o.BackupFolder == L"42 x"; }},
      {3, kOptUsingLogs, check, [](auto& o) { return o.UsingLogs; }},
      {3, kOptMaxMegs, text, [](auto& o) { return o.MaxLogInMegs == 42; }},
      {3, kOptMaxFiles, text, [](auto& o) { return o.MaxLogInFiles == 42; }},
      {3, kOptLogsFolder, text, [](auto& o) { return o.LogsFolder == L"42 x"; }},
  };
  for (const Case& c : cases) {
    OptionsDialogValues values;
    values.Load(OptionsData());
    c.change(values.pages[static_cast<std::size_t>(c.page)], c.control);
    // A new record rather than the loaded one, so whatever the test finds in it was put there by
    // Store.
    OptionsData stored;
    values.Store(stored);
    EXPECT_TRUE(c.changed(stored)) << "page " << c.page << " control " << c.control;
  }
}

// A list value with no matching entry loads as selection -1, and a number box is read up to the
// first character that does not fit. So "12MB" gives 12, "abc" and an empty box give 0, leading
// blanks are skipped, and 99999999999 stops at 2147483647, the largest 32-bit signed value.
TEST(OptionsDialogValues, NumbersAndListsOutsideTheirRangeAreReadAsTheClassicDialogDid) {
  OptionsData o;
  o.MenuType = 7;
  o.TypeEndSendMessage = -1;
  OptionsDialogValues values;
  values.Load(o);
  EXPECT_EQ(values.pages[0].selections[kOptStyleList], -1);
  EXPECT_EQ(values.pages[1].selections[kOptReportKind], -1);
  struct Case {
    std::wstring text;
    std::int32_t number;
  } numbers[] = {{L"12MB", 12}, {L"abc", 0}, {L"", 0}, {L"  7", 7}, {L"99999999999", 2147483647}, {L"-3", -3}};
  for (const auto& c : numbers) {
    values.pages[3].texts[kOptMaxMegs] = c.text;
    OptionsData stored;
    values.Store(stored);
    EXPECT_EQ(stored.MaxLogInMegs, c.number) << WideToUtf8(c.text);
    // The 7 loaded above is not remembered: with nothing selected, Store writes -1. Some modes in
    // the project settings dialog behave differently and keep their stored value.
    EXPECT_EQ(stored.MenuType, -1);
  }
}

// A limit of 0 means no limit. With a file limit of 3, send1.log goes and the other three move
// down one number, so send1.log to send3.log then hold "2", "3" and "4".
TEST(OptionsDialogValues, DeleteLogsTrimsTheOldestFilesToTheLiveLimits) {
  // The files left are numbered from 1 again; their contents tell which ones stayed.
  struct Case {
    const char* name;
    std::int32_t maxMegs, maxFiles;
    std::vector<std::string> kept;
  } cases[] = {
      {"no limits delete nothing", 0, 0, {"1", "2", "3", "4"}},
      {"four files over a limit of three lose the oldest", 0, 3, {"2", "3", "4"}},
      {"under both limits nothing goes", 4096, 10, {"1", "2", "3", "4"}},
  };
  for (const auto& c : cases) {
    // A new home for each case, so that files left by the case before are not counted.
    TestHome home;
    const fs::path folder = home.Root() / "logs";
    fs::create_directories(folder);
    // File number, order of writing and content agree: send1.log is written first and holds "1".
    // That makes it the oldest file, and its content still identifies it after renaming.
    for (int n = 1; n <= 4; ++n) WriteFileBytes(folder / ("send" + std::to_string(n) + ".log"), std::to_string(n));
    OptionsData live;
    live.LogsFolder = Utf8ToWide(folder.string());
    live.MaxLogInMegs = c.maxMegs;
    live.MaxLogInFiles = c.maxFiles;
    EXPECT_TRUE(DeleteLogsOverLimits(live)) << c.name;
    std::vector<std::string> left;
    // Stops at the first missing number, so a gap in the numbering makes this list too short.
    for (int n = 1; fs::exists(folder / ("send" + std::to_string(n) + ".log")); ++n)
      left.push_back(ReadFileBytes(folder / ("send" + std::to_string(n) + ".log")));
    EXPECT_EQ(left, c.kept) << c.name;
    // Counts all directory entries, which also catches a file left behind a gap or under another
    // name, where the loop above would not look.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())),
              c.kept.size())
        << c.name;
  }
  // A missing folder is reported as false and is not created along the way. A limit is set here,
  // so there would be something to enforce if the folder existed.
  TestHome home;
  OptionsData missing;
  missing.LogsFolder = Utf8ToWide((home.Root() / "none").string());
  missing.MaxLogInFiles = 1;
  EXPECT_FALSE(DeleteLogsOverLimits(missing));
  EXPECT_FALSE(fs::exists(home.Root() / "none"));
}

// The texts of the pages come through the function and the page count, but the ids in braces are
// listed by hand. A new text of that kind is checked only once it is added to the list.
TEST(OptionsDialogValues, EveryTextTheDialogShowsIsInBothLanguageFiles) {
  ExpectEveryTextInBothLanguages(
      L"options", OptionsDialogTexts(), &OptionsPageTexts, OptionsDialogValues::kPageCount,
      {kOptSoundFilterText, kOptBeforeSoundTitle, kOptSoundFailedText, kOptSoundFailedCaption, kOptAfterSoundTitle,
       kOptErrorFolderTitle, kOptBackupFolderTitle, kOptDeleteLogsCaption, kOptDeleteLogsQuestion,
       kOptLogsFolderTitle});
}

// The height is shown without its sign and without conversion, so -13 becomes "13 pt". The second
// argument is used only when the record has no face name, and a default record reads as 10 pt.
TEST(OptionsDialogValues, ThePrintFontLabelShowsFaceAndPoints) {
  LogFontRecord font;
  font.height = -13;
  font.faceName = {u'M', u'o', u'n', u'o'};
  EXPECT_EQ(PrintFontLabel(font, L"Monospace"), L"Mono, 13 pt");
  // A font that names no face shows the face it prints in.
  EXPECT_EQ(PrintFontLabel(LogFontRecord(), L"Monospace"), L"Monospace, 10 pt");
}
