// The project settings dialog's pages without their windows: every setting
// goes from the record onto its control and back unchanged, each control
// writes the setting it stands for, numbers and lists are read as typed, and
// page 5's variables keep their names and values.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/SampleRecords.h"
#include "support/shell/DialogTexts.h"
#include "support/shell/ShellTestSupport.h"
#include "foundation/CLanguageItem.h"
#include "foundation/LangWindow.h"
#include "message/SendCharsetNames.h"
#include "platform/Utf8.h"
#include "project/CProjectSettings.h"
#include "message/ProjectSettingsValues.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

namespace fs = std::filesystem;

// Leaves out the column captions and the two folder-changed flags: the round trip test copies the
// captions itself and checks the flags on their own. A setting added to the dialog needs a line
// here as well, or its round trip goes unchecked.
void ExpectSameSettings(const CProjectSettings& a, const CProjectSettings& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.EMail, b.EMail);
  EXPECT_EQ(a.Pop3Server, b.Pop3Server);
  EXPECT_EQ(a.SmtpServer, b.SmtpServer);
  EXPECT_EQ(a.Separator, b.Separator);
  EXPECT_EQ(a.MessageType, b.MessageType);
  EXPECT_EQ(a.UseLogin, b.UseLogin);
  EXPECT_EQ(a.Login, b.Login);
  EXPECT_EQ(a.SmtpPassword, b.SmtpPassword);
  EXPECT_EQ(a.MultiSend, b.MultiSend);
  EXPECT_EQ(a.Count, b.Count);
  EXPECT_EQ(a.Time, b.Time);
  EXPECT_EQ(a.TypeTime, b.TypeTime);
  EXPECT_EQ(a.Pop3Login, b.Pop3Login);
  EXPECT_EQ(a.Pop3Password, b.Pop3Password);
  EXPECT_EQ(a.DelMail, b.DelMail);
  EXPECT_EQ(a.BuildTable, b.BuildTable);
  EXPECT_EQ(a.CreateFiles, b.CreateFiles);
  EXPECT_EQ(a.DbCreate, b.DbCreate);
  EXPECT_EQ(a.SendEncode, b.SendEncode);
  EXPECT_EQ(a.SendEncodeName, b.SendEncodeName);
  EXPECT_EQ(a.CheckEncode, b.CheckEncode);
  EXPECT_EQ(a.CheckEncodeName, b.CheckEncodeName);
  EXPECT_EQ(a.VariableNames, b.VariableNames);
  EXPECT_EQ(a.VariableValues, b.VariableValues);
  EXPECT_EQ(a.SmtpPort, b.SmtpPort);
  EXPECT_EQ(a.Pop3Port, b.Pop3Port);
  EXPECT_EQ(a.NameColumn, b.NameColumn);
  EXPECT_EQ(a.NameColumnIndex, b.NameColumnIndex);
  EXPECT_EQ(a.EMailColumn, b.EMailColumn);
  EXPECT_EQ(a.EMailColumnIndex, b.EMailColumnIndex);
  EXPECT_EQ(a.ReceiveMailFolder, b.ReceiveMailFolder);
  EXPECT_EQ(a.FilteredMailFolder, b.FilteredMailFolder);
  EXPECT_EQ(a.SecurityType, b.SecurityType);
  EXPECT_EQ(a.POP3SecurityType, b.POP3SecurityType);
  EXPECT_EQ(a.DeleteFilteredMail, b.DeleteFilteredMail);
  EXPECT_EQ(a.MyFirm, b.MyFirm);
  EXPECT_EQ(a.CryptoAPIKey, b.CryptoAPIKey);
  EXPECT_EQ(a.CryptoBirge, b.CryptoBirge);
  EXPECT_EQ(a.UsingBufferingReadDataCryptoBirge, b.UsingBufferingReadDataCryptoBirge);
  EXPECT_EQ(a.CryptoTimeBuffering, b.CryptoTimeBuffering);
  EXPECT_EQ(a.CryptoTimeBufferingType, b.CryptoTimeBufferingType);
  EXPECT_EQ(a.MainScript, b.MainScript);
}

}  // namespace

TEST(ProjectSettingsValues, EverySettingGoesOntoItsControlAndBackUnchanged) {
  CProjectSettings original;
  SetEveryProjectSetting(original);
  ProjectSettingsValues values;
  values.Load(original);
  CProjectSettings stored;
  // The column lists are built from the captions, so the target needs the same ones for the chosen
  // columns to mean the same.
  stored.ColumnCaptions = original.ColumnCaptions;
  // Store raises a folder's changed flag when the text on the page differs from the folder in the
  // record. With both folders equal beforehand the flags must stay 0, which is checked below.
  stored.ReceiveMailFolder = original.ReceiveMailFolder;
  stored.FilteredMailFolder = original.FilteredMailFolder;
  values.Store(stored);
  ExpectSameSettings(stored, original);
  EXPECT_EQ(stored.ReceiveFolderChanged, 0);
  EXPECT_EQ(stored.FilteredFolderChanged, 0);

  // The same through a record of defaults, whose charsets carry their names.
  CProjectSettings defaults;
  defaults.SendEncodeName = defaults.CheckEncodeName = L"windows-1251";
  // The same values object is loaded a second time, so Load has to replace everything the filled
  // record left on the pages, including the rows of variables.
  values.Load(defaults);
  CProjectSettings again;
  values.Store(again);
  ExpectSameSettings(again, defaults);
}

// Changes one control at a time, because a round trip still succeeds when Load and Store confuse
// the same two controls.
TEST(ProjectSettingsValues, EachControlWritesTheSettingItStandsFor) {
  struct Case {
    int page;
    int control;
    std::function<void(PageValues&, int)> change;
    std::function<bool(const CProjectSettings&)> changed;
  };
  auto check = [](PageValues& page, int id) { page.checks[id] = true; };
  // Plain digits suit every kind of text box here: they are stored as text, as a whole number such
  // as a port, or as 42.0f, which a float holds exactly.
  auto text = [](PageValues& page, int id) { page.texts[id] = L"42"; };
  auto select = [](PageValues& page, int id) { page.selections[id] = 2; };
  // The message type needs its own change because its list has no entry 2: a stored 2 loads as
  // "nothing selected", as a later test shows.
  auto one = [](PageValues& page, int id) { page.selections[id] = 1; };
  // Some rows test two fields because one control sets both. A chosen column is stored as caption
  // and index, a charset as index and name, and a newly typed folder also raises its changed flag.
  const Case cases[] = {
      {0, kPsName, text, [](auto& s) { return s.Name == L"42"; }},
      {0, kPsEMail, text, [](auto& s) { return s.EMail == L"42"; }},
      {0, kPsPop3Server, text, [](auto& s) { return s.Pop3Server == L"42"; }},
      {0, kPsPop3Port, text, [](auto& s) { return s.Pop3Port == 42; }},
      {0, kPsSmtpServer, text, [](auto& s) { return s.SmtpServer == L"42"; }},
      {0, kPsSmtpPort, text, [](auto& s) { return s.SmtpPort == 42; }},
      {0, kPsSeparator, text, [](auto& s) { return s.Separator == L"42"; }},
      {0, kPsFirm, text, [](auto& s) { return s.MyFirm == L"42"; }},
      {0, kPsMessageType, one, [](auto& s) { return s.MessageType == 1; }},
      {0, kPsNameColumn, select, [](auto& s) { return s.NameColumn == L"C" && s.NameColumnIndex == 2; }},
      {0, kPsEMailColumn, select, [](auto& s) { return s.EMailColumn == L"C" && s.EMailColumnIndex == 2; }},
      {1, kPsUseLogin, check, [](auto& s) { return s.UseLogin == 1; }},
      {1, kPsLogin, text, [](auto& s) { return s.Login == L"42"; }},
      {1, kPsSmtpPassword, text, [](auto& s) { return s.SmtpPassword == L"42"; }},
      {1, kPsMultiSend, check, [](auto& s) { return s.MultiSend == 1; }},
      {1, kPsCount, text, [](auto& s) { return s.Count == 42; }},
      {1, kPsTime, text, [](auto& s) { return s.Time == 42; }},
      {1, kPsTimeUnit, select, [](auto& s) { return s.TypeTime == 2; }},
      {1, kPsSecurity, select, [](auto& s) { return s.SecurityType == 2; }},
      {2, kPsPop3Login, text, [](auto& s) { return s.Pop3Login == L"42"; }},
      {2, kPsPop3Password, text, [](auto& s) { return s.Pop3Password == L"42"; }},
      {2, kPsDelMail, check, [](auto& s) { return s.DelMail == 1; }},
      {2, kPsBuildTable, check, [](auto& s) { return s.BuildTable == 1; }},
      {2, kPsCreateFiles, check, [](auto& s) { return s.CreateFiles == 1; }},
      {2, kPsDbCreate, check, [](auto& s) { return s.DbCreate == 1; }},
      {2, kPsDeleteFiltered, check, [](auto& s) { return s.DeleteFilteredMail == 1; }},
      {2, kPsReceiveFolder, text, [](auto& s) { return s.ReceiveMailFolder == L"42" && s.ReceiveFolderChanged == 1; }},
      {2, kPsFilteredFolder, text,
       [](auto& s) { return s.FilteredMailFolder == L"42" && s.FilteredFolderChanged == 1; }},
      {2, kPsPop3Security, select, [](auto& s) { return s.POP3SecurityType == 2; }},
      {3, kPsSendCharset, select, [](auto& s) { return s.SendEncode == 2 && s.SendEncodeName == L"koi8-u"; }},
      {3, kPsCheckCharset, select, [](auto& s) { return s.CheckEncode == 2 && s.CheckEncodeName == L"koi8-u"; }},
      {3, kPsApiKey, text, [](auto& s) { return s.CryptoAPIKey == L"42"; }},
      {3, kPsExchange, select, [](auto& s) { return s.CryptoBirge == 2; }},
      {3, kPsBuffering, check, [](auto& s) { return s.UsingBufferingReadDataCryptoBirge == 1; }},
      {3, kPsInterval, text, [](auto& s) { return s.CryptoTimeBuffering == 42.0f; }},
      {3, kPsIntervalUnit, select, [](auto& s) { return s.CryptoTimeBufferingType == 2; }},
  };
  for (const Case& c : cases) {
    CProjectSettings settings;
    // Three captions give the column lists an entry at index 2, so the selection made there must
    // be stored as "C".
    settings.ColumnCaptions = {L"A", L"B", L"C"};
    ProjectSettingsValues values;
    values.Load(settings);
    c.change(values.pages[static_cast<std::size_t>(c.page)], c.control);
    values.Store(settings);
    // The message counts pages from 1, while the table holds indexes from 0: a failure for
    // kPsBuffering in pages[3] is reported as page 4.
    EXPECT_TRUE(c.changed(settings)) << "page " << c.page + 1 << " control " << c.control;
  }
}

// The record starts with port 25, so a result of 25 means the input was ignored. Zero is accepted
// as typed, and 65535 is the highest 16-bit port. 65536 is refused outright; it is neither wrapped
// to 0 nor cut to 65535.
TEST(ProjectSettingsValues, PortsKeepTheStoredValueForAnEmptyBoxOrANumberNoPortHas) {
  struct Case {
    std::wstring typed;
    std::int32_t port;
  } cases[] = {{L"", 25}, {L"0", 0}, {L"587", 587}, {L"65535", 65535}, {L"65536", 25}, {L"99999", 25}};
  for (const auto& c : cases) {
    CProjectSettings settings;
    ProjectSettingsValues values;
    values.Load(settings);
    values.pages[0].texts[kPsSmtpPort] = c.typed;
    values.Store(settings);
    EXPECT_EQ(settings.SmtpPort, c.port) << WideToUtf8(c.typed);
  }
}

// Loads modes that have no entry in their lists and stores them again. Message type, time unit and
// both security types keep the old number, whereas the charsets and the exchange turn into -1. A
// count is read from its leading digits, so "12abc" gives 12.
TEST(ProjectSettingsValues, CountsReadTheirLeadingNumberAndModesWithoutAChoiceKeepTheirValue) {
  CProjectSettings settings;
  settings.MessageType = 2;
  settings.TypeTime = 5;
  settings.SecurityType = -1;
  settings.POP3SecurityType = 3;
  // The list has 141 entries, numbered 0 to 140, so this is the first index past its end.
  settings.SendEncode = 141;
  settings.CheckEncode = -4;
  settings.CryptoBirge = 3;
  ProjectSettingsValues values;
  values.Load(settings);
  EXPECT_EQ(values.pages[0].selections[kPsMessageType], -1);
  EXPECT_EQ(values.pages[1].selections[kPsTimeUnit], -1);
  EXPECT_EQ(values.pages[1].selections[kPsSecurity], -1);
  EXPECT_EQ(values.pages[2].selections[kPsPop3Security], -1);
  EXPECT_EQ(values.pages[3].selections[kPsSendCharset], -1);
  EXPECT_EQ(values.pages[3].selections[kPsCheckCharset], -1);
  values.pages[1].texts[kPsCount] = L"12abc";
  values.pages[1].texts[kPsTime] = L"abc";
  values.Store(settings);
  EXPECT_EQ(settings.Count, 12);
  // Text without a leading number gives 0 here. Only the ports fall back to the stored value.
  EXPECT_EQ(settings.Time, 0);
  // The transport and the message code know no mode -1: the stored mode stays.
  EXPECT_EQ(settings.MessageType, 2);
  EXPECT_EQ(settings.TypeTime, 5);
  EXPECT_EQ(settings.SecurityType, -1);
  EXPECT_EQ(settings.POP3SecurityType, 3);
  // A charset or an exchange without a choice is "no choice".
  EXPECT_EQ(settings.SendEncode, -1);
  // The name has to follow the index: a record with index -1 and a charset name beside it would
  // contradict itself.
  EXPECT_EQ(settings.SendEncodeName, L"");
  EXPECT_EQ(settings.CheckEncode, -1);
  EXPECT_EQ(settings.CryptoBirge, -1);
}

// Loads and stores without touching a control, which alone can change the columns. A stored
// caption that is found keeps its place, and an unknown one falls back to the first caption for
// the name and the second for the e-mail. With the single caption "a" there is no second one, so
// the e-mail column stays "old". Letter case counts: "name" does not match "Name", and the
// fallback then stores "Name" with index 0.
TEST(ProjectSettingsValues, ColumnListsFollowTheCaptions) {
  struct Case {
    const char* name;
    std::vector<std::wstring> captions;
    std::wstring nameColumn, emailColumn;
    std::wstring storedName, storedEmail;
    std::int32_t nameIndex, emailIndex;
  } cases[] = {
      {"stored columns found", {L"a", L"b", L"c"}, L"c", L"a", L"c", L"a", 2, 0},
      {"unknown columns take the first two", {L"a", L"b", L"c"}, L"x", L"", L"a", L"b", 0, 1},
      {"one caption leaves the e-mail column", {L"a"}, L"", L"old", L"a", L"old", 0, 9},
      {"no captions leave both", {}, L"n", L"e", L"n", L"e", 9, 9},
      {"the comparison keeps letter case", {L"Name", L"EMail"}, L"name", L"EMail", L"Name", L"EMail", 0, 1},
  };
  for (const auto& c : cases) {
    CProjectSettings settings;
    settings.ColumnCaptions = c.captions;
    settings.NameColumn = c.nameColumn;
    settings.EMailColumn = c.emailColumn;
    // No case has ten captions, so a 9 found after Store means that the index was left alone.
    settings.NameColumnIndex = settings.EMailColumnIndex = 9;
    ProjectSettingsValues values;
    values.Load(settings);
    values.Store(settings);
    EXPECT_EQ(settings.NameColumn, c.storedName) << c.name;
    EXPECT_EQ(settings.EMailColumn, c.storedEmail) << c.name;
    EXPECT_EQ(settings.NameColumnIndex, c.nameIndex) << c.name;
    EXPECT_EQ(settings.EMailColumnIndex, c.emailIndex) << c.name;
  }
}

// Goes through every index because the shown entries are not unique. A list that found its
// selection again by text would return the first of two equal entries.
TEST(ProjectSettingsValues, EveryCharsetIndexComesBackAsItself) {
  for (int index = 0; index < static_cast<int>(SendCharsetNames.size()); ++index) {
    CProjectSettings settings;
    settings.SendEncode = index;
    settings.CheckEncode = index;
    ProjectSettingsValues values;
    values.Load(settings);
    values.Store(settings);
    EXPECT_EQ(settings.SendEncode, index);
    EXPECT_EQ(settings.CheckEncode, index);
    const auto name = SendCharsetNames[static_cast<std::size_t>(index)];
    // Widens the name character by character, which is enough for plain ASCII names.
    EXPECT_EQ(settings.SendEncodeName, std::wstring(name.begin(), name.end()));
  }
  EXPECT_EQ(CharsetEntries().size(), 141u);
  // Entries 6 and 10 read the same. A search by text would turn a stored 10 into 6, so the
  // selection has to travel as an index.
  EXPECT_EQ(CharsetEntries()[6], CharsetEntries()[10]);
}

// The value is shown with just enough digits to give the same float again: 0.1f appears as "0.1"
// and not as 0.10000000149. Very small values switch to exponent form.
TEST(ProjectSettingsValues, TheRefreshIntervalShowsTheShortestTextOfItsValue) {
  struct Case {
    float value;
    std::wstring shown;
  } cases[] = {{5.0f, L"5"}, {1.5f, L"1.5"}, {0.1f, L"0.1"}, {0.0f, L"0"}, {1e-7f, L"1e-07"}};
  for (const auto& c : cases) {
    EXPECT_EQ(IntervalText(c.value), c.shown);
    // An exact comparison is right here: the text is read as a double and narrowed to float, which
    // must give back the very value that was shown.
    EXPECT_EQ(static_cast<float>(LeadingDecimal(c.shown)), c.value) << WideToUtf8(c.shown);
  }
  // Reading stops at the first character that cannot continue a decimal number, and text that does
  // not start with one gives 0. Unlike the C function strtod, it accepts neither "inf" nor
  // hexadecimal, so "0x10" yields the 0 before the x.
  struct Typed {
    std::wstring text;
    double value;
  } typed[] = {{L"2.5 min", 2.5}, {L"x1", 0}, {L"", 0}, {L".5", 0.5}, {L"1e3", 1000}, {L"inf", 0}, {L"0x10", 0}};
  for (const auto& t : typed) EXPECT_EQ(LeadingDecimal(t.text), t.value) << WideToUtf8(t.text);
}

// SMTP ends each command with a line break, so a break inside an address or login would split one
// command into two. Store removes the break characters and joins what is left without adding a
// space. Values of variables are treated differently and keep their line breaks.
TEST(ProjectSettingsValues, LineBreaksNeverReachOneLineSettings) {
  CProjectSettings settings;
  ProjectSettingsValues values;
  values.Load(settings);
  values.pages[0].texts[kPsEMail] = L"a@example.test\r\nRCPT TO:<b@example.test>";
  values.pages[1].texts[kPsLogin] = L"user\n";
  values.Store(settings);
  EXPECT_EQ(settings.EMail, L"a@example.testRCPT TO:<b@example.test>");
  EXPECT_EQ(settings.Login, L"user");
}

TEST(VariableRows, NamesAreCheckedAndNeverTwice) {
  struct Case {
    std::wstring name;
    VariableRows::AddResult result;
  } cases[] = {
      // clang-format off
      {L"var1", VariableRows::AddResult::Added},       {L"Total_2", VariableRows::AddResult::Added},
      {L"A-B", VariableRows::AddResult::Added},        {L"x!^", VariableRows::AddResult::Added},
      {L"var1", VariableRows::AddResult::Duplicate},   {L"", VariableRows::AddResult::Empty},
      {L"a b", VariableRows::AddResult::Invalid},      {L"a.b", VariableRows::AddResult::Invalid},
      {L"é", VariableRows::AddResult::Invalid},        {L"имя", VariableRows::AddResult::Invalid},
      // clang-format on
  };
  // One set of rows serves all cases, so their order matters: the second "var1" is a duplicate
  // only because the first one was added before it.
  VariableRows rows;
  for (const auto& c : cases) EXPECT_EQ(rows.Add(c.name), c.result) << WideToUtf8(c.name);
  // Only the four accepted names became rows. Letters, digits, underscore, hyphen, "!" and "^"
  // passed; a blank, a dot and letters outside ASCII did not.
  EXPECT_EQ(rows.Count(), 4);
}

// Follows a new row from its hint to its first real value. The hint is for display only: Store
// writes an empty text for the row, and Click also hands an empty text to the value box.
TEST(VariableRows, ANewRowShowsItsHintButStoresNothingUntilWritten) {
  VariableRows rows;
  rows.Load({L"kept"}, {L"value"});
  // Row 1 must exist for the calls that follow, so the test stops here if adding it fails.
  ASSERT_EQ(rows.Add(L"fresh"), VariableRows::AddResult::Added);
  EXPECT_EQ(rows.Shown(1), VariableRows::kUnwrittenValue);
  std::vector<std::wstring> names, values;
  rows.Store(names, values);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"fresh"}));
  EXPECT_EQ(values, (std::vector<std::wstring>{L"value", L""}));

  // Until a row is clicked the value box edits none.
  EXPECT_FALSE(rows.EditValue(L"lost"));
  EXPECT_EQ(rows.Click(1), L"");
  EXPECT_TRUE(rows.EditValue(L"first\r\nsecond"));
  // The vectors still hold the result of the first Store. Index 1 shows the new text only if Store
  // replaces their contents and does not append to them.
  rows.Store(names, values);
  EXPECT_EQ(values[1], L"first\r\nsecond");
  EXPECT_EQ(rows.Shown(1), L"first\r\nsecond");
}

// Deleting "b" moves "c" from row 2 to row 1. If row 1 stayed current, text typed for "b" would
// overwrite the value of "c", so Delete resets the current row to -1 and EditValue then refuses.
TEST(VariableRows, AfterADeleteOrClearTheValueBoxEditsNoRow) {
  VariableRows rows;
  rows.Load({L"a", L"b", L"c"}, {L"1", L"2", L"3"});
  EXPECT_EQ(rows.Click(1), L"2");
  EXPECT_TRUE(rows.Delete(1));
  EXPECT_EQ(rows.Current(), -1);
  EXPECT_FALSE(rows.EditValue(L"meant for b"));
  EXPECT_EQ(rows.At(1).value, L"3");
  // Two rows are left, so 5 lies past the end and -1 before the start. Both are answered with
  // false.
  EXPECT_FALSE(rows.Delete(5));
  EXPECT_FALSE(rows.Delete(-1));
  // Makes a row current again, so that the refusal after Clear shows that Clear itself dropped the
  // choice.
  rows.Click(0);
  rows.Clear();
  EXPECT_FALSE(rows.EditValue(L"x"));
  EXPECT_EQ(rows.Count(), 0);
}

// As in the options dialog, the ids in braces are kept by hand: a new prompt, question or tip must
// be added there to be looked up in both language files.
TEST(ProjectSettingsValues, EveryTextTheDialogShowsIsInBothLanguageFiles) {
  ExpectEveryTextInBothLanguages(
      L"currentproperties", ProjectSettingsDialogTexts(), &ProjectSettingsPageTexts, ProjectSettingsValues::kPageCount,
      {kPsReceiveFolderTitle, kPsFilteredFolderTitle, kPsNameColumnText, kPsValueColumnText, kPsAddTipText,
       kPsDeleteTipText, kPsClearTipText, kPsVariablePromptText, kPsInvalidNameCaption, kPsInvalidNameText,
       kPsDeleteCaption, kPsDeleteQuestion, kPsClearCaption, kPsClearQuestion, kPsDuplicateNameText});
}
