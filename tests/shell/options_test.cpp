/*
 * Checks how the options record travels to and from the config store, and how a print font is
 * turned into text and back. SaveOptions writes a record under the current user's key and
 * LoadOptions fills another record from it, while ImportMachineOptions brings machine-wide values
 * into the user's key. The tests that use the store create a TestHome first, and several depend on
 * that store starting out empty. Empty texts get special care on both the loading and the saving
 * side. The two font tests work on plain strings and need no store.
 */
#include <gtest/gtest.h>

#include "support/SampleRecords.h"
#include "support/shell/ShellTestSupport.h"
#include "platform/Utf8.h"
#include "foundation/OptionsData.h"

using namespace vellamora;
using namespace vellamora::test;

// Covers the fields that the options dialog does not edit as well, such as LanguageFile. The
// second record starts with defaults, so a field that is not saved or not loaded differs from the
// original wherever EveryOptionSet gives it a value other than the default.
TEST(Options, SavedValuesLoadBackTheSame) {
  TestHome home;
  const OptionsData saved = EveryOptionSet();
  SaveOptions(saved);
  OptionsData loaded;
  LoadOptions(loaded);
  EXPECT_EQ(loaded.MenuType, saved.MenuType);
  EXPECT_EQ(loaded.ViewPanel, saved.ViewPanel);
  EXPECT_EQ(loaded.ViewOnlyGlobInfo, saved.ViewOnlyGlobInfo);
  EXPECT_EQ(loaded.VirtualSend, saved.VirtualSend);
  EXPECT_EQ(loaded.VirtualFilterCheckInVSend, saved.VirtualFilterCheckInVSend);
  EXPECT_EQ(loaded.PassNoExistBoxes, saved.PassNoExistBoxes);
  EXPECT_EQ(loaded.UseSignal, saved.UseSignal);
  EXPECT_EQ(loaded.SignalType, saved.SignalType);
  EXPECT_EQ(loaded.BeforeSound, saved.BeforeSound);
  EXPECT_EQ(loaded.AfterSound, saved.AfterSound);
  EXPECT_EQ(loaded.LanguageFile, saved.LanguageFile);
  EXPECT_EQ(loaded.DefLanguageFile, saved.DefLanguageFile);
  EXPECT_EQ(loaded.TypeEndSendMessage, saved.TypeEndSendMessage);
  EXPECT_EQ(loaded.TableAutosizeColumn, saved.TableAutosizeColumn);
  EXPECT_EQ(loaded.PrintFont, saved.PrintFont);
  EXPECT_EQ(loaded.UseErrorInfo, saved.UseErrorInfo);
  EXPECT_EQ(loaded.ActiveFolderErrorInfo, saved.ActiveFolderErrorInfo);
  EXPECT_EQ(loaded.UseMailReport, saved.UseMailReport);
  EXPECT_EQ(loaded.UseBackup, saved.UseBackup);
  EXPECT_EQ(loaded.BackupFolder, saved.BackupFolder);
  EXPECT_EQ(loaded.UseSendCheckHistoryLog, saved.UseSendCheckHistoryLog);
  EXPECT_EQ(loaded.IgnoreSendError, saved.IgnoreSendError);
  EXPECT_EQ(loaded.MaxLogInMegs, saved.MaxLogInMegs);
  EXPECT_EQ(loaded.MaxLogInFiles, saved.MaxLogInFiles);
  EXPECT_EQ(loaded.LogsFolder, saved.LogsFolder);
  EXPECT_EQ(loaded.UsingLogs, saved.UsingLogs);
  EXPECT_EQ(loaded.NewVersionMessage, saved.NewVersionMessage);
  // Saving leaves the key's default value alone: it still says "not set up".
  EXPECT_FALSE(GetConfigStore().ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"").has_value());
}

TEST(Options, AnEmptyUserKeyGivesTheDefaults) {
  TestHome home;
  OptionsData o;
  LoadOptions(o);
  EXPECT_EQ(o.MenuType, 0);
  EXPECT_EQ(o.UseErrorInfo, 0);
  EXPECT_FALSE(o.UseSendCheckHistoryLog);
  EXPECT_TRUE(o.LanguageFile.empty());
  EXPECT_TRUE(o.BeforeSound.empty());
  // Unlike the two texts checked above, the logs folder does not stay empty: without a stored
  // value it is built from the data root.
  EXPECT_EQ(o.LogsFolder, Utf8ToWide((home.TestPaths().DataRoot() / "Logs").string()));
  EXPECT_EQ(o.PrintFont, LogFontRecord{});
}

// An empty text in the store counts as no value at all. Code that loads options can therefore
// expect the default folder instead of an empty path.
TEST(Options, AnEmptyStoredLogsFolderKeepsTheDefault) {
  TestHome home;
  WriteUserText(L"LogsFolder", L"");
  OptionsData o;
  LoadOptions(o);
  EXPECT_EQ(o.LogsFolder, DefaultLogsFolder());
}

// SaveOptions skips this field when it is empty, so the earlier path survives the save. It also
// means that saving an empty value is no way to erase the stored folder.
TEST(Options, SavingAnEmptyLogFolderKeepsTheStoredOne) {
  TestHome home;
  WriteUserText(L"ActiveFolderErrorInfo", L"/var/log/earlier");
  OptionsData o;
  SaveOptions(o);
  OptionsData loaded;
  LoadOptions(loaded);
  EXPECT_EQ(loaded.ActiveFolderErrorInfo, L"/var/log/earlier");
}

// The text has two digits for each byte, so 184 characters stand for 92 bytes. The face name takes
// the last 64 of them, 32 UTF-16 units, and starts at byte 28, which is character 56. The letter A
// is 0x41 with its low byte first, hence "41" at that place.
TEST(Options, PrintFontTextIsTheRecordsBytesInHex) {
  LogFontRecord font;
  font.faceName[0] = u'A';
  const std::string text = PrintFontToText(font);
  // Stops the test on a wrong length, because substr throws when its start lies beyond the end of
  // the text.
  ASSERT_EQ(text.size(), 184u);
  EXPECT_EQ(text.substr(56, 2), "41");
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  LogFontRecord read;
  ASSERT_TRUE(PrintFontFromText(text, read));
  EXPECT_EQ(read, font);
}

TEST(Options, AMalformedPrintFontLeavesTheFontAsItWas) {
  const std::string good = PrintFontToText(LogFontRecord{});
  // In order: nothing, one byte short, one byte too long, a bad first digit, and a bad last digit
  // at the correct length.
  const std::string cases[] = {"", good.substr(0, 182), good + "00", "G" + good.substr(1), good.substr(0, 183) + " "};
  for (const auto& text : cases) {
    LogFontRecord font;
    // The last case goes wrong only at its final character. The whole text has to be checked
    // before the record is touched, or a half-read font would replace this weight.
    font.weight = 400;
    EXPECT_FALSE(PrintFontFromText(text, font)) << text;
    EXPECT_EQ(font.weight, 400);
  }
}

// The values are placed where 32-bit programs on 64-bit Windows find their machine-wide software
// settings. The import fills the record passed in, writes to the user's key and returns 1 when it
// found the machine key.
TEST(Options, MachineValuesAreCopiedOnceWithoutMessages) {
  TestHome home;
  auto& store = GetConfigStore();
  const std::wstring key = L"SOFTWARE\\WOW6432Node\\Vellamora";
  store.WriteValue(Hive::LocalMachine, key, L"", ConfigValue::String(L"C:\\Program Files\\Vellamora"));
  store.WriteValue(Hive::LocalMachine, key, L"LanguageFile", ConfigValue::String(L"russian.xml"));
  store.WriteValue(Hive::LocalMachine, key, L"DefLanguageFile", ConfigValue::String(L"english.xml"));
  store.WriteValue(Hive::LocalMachine, key, L"MenuType", ConfigValue::Dword(2));
  store.WriteValue(Hive::LocalMachine, key, L"UseErrorInfo", ConfigValue::Dword(1));
  store.WriteValue(Hive::LocalMachine, key, L"TableAutosizeColumn", ConfigValue::Dword(1));
  // A text that PrintFontFromText would refuse. It is still copied to the user's key as it stands,
  // and it raises no notification.
  store.WriteValue(Hive::LocalMachine, key, L"PrintFont", ConfigValue::String(L"not a font"));

  OptionsData o;
  ASSERT_EQ(ImportMachineOptions(o), 1);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  EXPECT_EQ(o.LanguageFile, L"russian.xml");
  EXPECT_EQ(o.MenuType, 2);

  // Reads the store directly instead of calling LoadOptions, so the checks below see what was
  // really written and not a default filled in while loading.
  const auto user = [&](const wchar_t* name) {
    return store.ReadValue(Hive::CurrentUser, L"Software\\Vellamora", name);
  };
  // The key's default value, which plain saving leaves unset, is now present. It holds the folder
  // of the running program, not the path found under the machine key.
  ASSERT_TRUE(user(L"").has_value());
  EXPECT_EQ(user(L"")->text, Utf8ToWide(home.TestPaths().ProgramFolder().string()));
  EXPECT_EQ(user(L"LanguageFile")->text, L"russian.xml");
  EXPECT_EQ(user(L"DefLanguageFile")->text, L"english.xml");
  EXPECT_EQ(user(L"UseErrorInfo")->number, 1u);
  EXPECT_EQ(user(L"PrintFont")->text, L"not a font");
  // Read but not copied, so the next load does not see it.
  EXPECT_FALSE(user(L"TableAutosizeColumn").has_value());
}

// Without a machine key the result is 0 and the user's key is not even created, so a failed import
// leaves no trace in the store.
TEST(Options, NoMachineKeyCopiesNothing) {
  TestHome home;
  OptionsData o;
  EXPECT_EQ(ImportMachineOptions(o), 0);
  EXPECT_FALSE(GetConfigStore().KeyExists(Hive::CurrentUser, L"Software\\Vellamora"));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}
