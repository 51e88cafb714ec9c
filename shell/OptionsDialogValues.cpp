/*
 * Carries program options between an options record and the control values of four dialog pages,
 * and supplies the texts, enabling rules and log trimming that go with them. Load fills the pages
 * from a record and Store reads them back, both in the page order general, notices, service, logs.
 * The text and rule tables are indexed by that same order. Control ids repeat across pages, so an
 * id means something only together with its page: 1258 is a different tick box on each of the
 * four.
 */
#include "shell/OptionsDialogValues.h"

#include <system_error>

#include "editors/PrintFont.h"
#include "foundation/Files.h"
#include "transport/JobLogs.h"

namespace vellamora {
namespace {

// Turns a tick into the 1 or 0 that the record's integer flags hold. Load ticks a box for any
// non-zero value, so a flag of 2 comes back from Store as 1.
std::int32_t Flag(const PageValues& page, int control) { return CheckedIn(page, control) ? 1 : 0; }

}  // namespace

void OptionsDialogValues::Load(const OptionsData& o) {
  // Empties the pages first, so that nothing from an earlier Load stays behind under an id this
  // one does not set.
  pages = {};
  PageValues& general = pages[0];
  // The 5 is the number of entries the style list gets in OptionsPageTexts (texts 27 to 31); the
  // two must change together. The report list below has 3 in the same way (texts 37, 38 and 50).
  general.selections[kOptStyleList] = ShownSelection(o.MenuType, 5);
  general.checks[kOptViewPanel] = o.ViewPanel != 0;
  general.checks[kOptViewOnlyGlobInfo] = o.ViewOnlyGlobInfo != 0;
  general.checks[kOptVirtualSend] = o.VirtualSend != 0;
  general.checks[kOptVirtualFilter] = o.VirtualFilterCheckInVSend != 0;
  general.checks[kOptPassNoExist] = o.PassNoExistBoxes != 0;
  general.checks[kOptHistoryLog] = o.UseSendCheckHistoryLog;
  general.checks[kOptIgnoreSendError] = o.IgnoreSendError;
  general.checks[kOptNewVersion] = o.NewVersionMessage;

  PageValues& notices = pages[1];
  notices.checks[kOptUseSignal] = o.UseSignal != 0;
  signalType = o.SignalType;
  notices.texts[kOptBeforeSound] = o.BeforeSound;
  notices.texts[kOptAfterSound] = o.AfterSound;
  notices.checks[kOptUseMailReport] = o.UseMailReport != 0;
  notices.selections[kOptReportKind] = ShownSelection(o.TypeEndSendMessage, 3);

  PageValues& service = pages[2];
  printFont = o.PrintFont;
  service.checks[kOptUseErrorInfo] = o.UseErrorInfo != 0;
  service.texts[kOptErrorFolder] = o.ActiveFolderErrorInfo;
  service.checks[kOptUseBackup] = o.UseBackup != 0;
  service.texts[kOptBackupFolder] = o.BackupFolder;

  PageValues& logs = pages[3];
  logs.checks[kOptUsingLogs] = o.UsingLogs;
  // The limits are edited as decimal text, so a limit of 10 is shown as "10"; Store turns the text
  // back into a number.
  logs.texts[kOptMaxMegs] = std::to_wstring(o.MaxLogInMegs);
  logs.texts[kOptMaxFiles] = std::to_wstring(o.MaxLogInFiles);
  logs.texts[kOptLogsFolder] = o.LogsFolder;
}

// Writes into the caller's record field by field instead of building a new one, so that options
// without a control keep the values they had. A field added to Load needs its line here too, with
// the same page and control id, or the user's change is lost.
void OptionsDialogValues::Store(OptionsData& o) const {
  const PageValues& general = pages[0];
  o.MenuType = SelectionIn(general, kOptStyleList);
  o.ViewPanel = Flag(general, kOptViewPanel);
  o.ViewOnlyGlobInfo = Flag(general, kOptViewOnlyGlobInfo);
  o.VirtualSend = Flag(general, kOptVirtualSend);
  o.VirtualFilterCheckInVSend = Flag(general, kOptVirtualFilter);
  o.UseSendCheckHistoryLog = Flag(general, kOptHistoryLog) != 0;
  o.IgnoreSendError = Flag(general, kOptIgnoreSendError) != 0;
  o.NewVersionMessage = Flag(general, kOptNewVersion) != 0;
  o.PassNoExistBoxes = Flag(general, kOptPassNoExist);

  const PageValues& notices = pages[1];
  o.UseSignal = Flag(notices, kOptUseSignal);
  o.SignalType = signalType;
  o.BeforeSound = TextIn(notices, kOptBeforeSound);
  o.AfterSound = TextIn(notices, kOptAfterSound);
  o.TypeEndSendMessage = SelectionIn(notices, kOptReportKind);
  o.UseMailReport = Flag(notices, kOptUseMailReport);

  // The folders are taken as the boxes show them, typed by hand or chosen.
  const PageValues& service = pages[2];
  // The font has no entry among the page values; it travels in the member that Load filled, as the
  // signal type does, and whoever changes the font must change that member.
  o.PrintFont = printFont;
  o.UseErrorInfo = Flag(service, kOptUseErrorInfo);
  o.ActiveFolderErrorInfo = TextIn(service, kOptErrorFolder);
  o.UseBackup = Flag(service, kOptUseBackup);
  o.BackupFolder = TextIn(service, kOptBackupFolder);

  const PageValues& logs = pages[3];
  o.UsingLogs = Flag(logs, kOptUsingLogs) != 0;
  o.MaxLogInMegs = LeadingInteger(TextIn(logs, kOptMaxMegs));
  o.MaxLogInFiles = LeadingInteger(TextIn(logs, kOptMaxFiles));
  o.LogsFolder = TextIn(logs, kOptLogsFolder);
}

std::span<const ControlText> OptionsDialogTexts() {
  static const ControlText texts[] = {{kOptionsOk, 0, 1}, {kOptionsCancel, 1, 1}, {kOptionsApply, 2, 1}};
  return texts;
}

// One entry per page, in the order of Load: the number of the tab's caption text, the controls
// with their text numbers, and the lists with the text numbers of their entries. The order of a
// list's entries matters, because the record stores the selection as a number.
const PageTexts& OptionsPageTexts(int page) {
  static const PageTexts pages[] = {
      {0,
       {{1021, 4},
        {1025, 2},
        {1022, 5},
        {kOptViewPanel, 7},
        {kOptViewOnlyGlobInfo, 8},
        {kOptVirtualSend, 1},
        {kOptVirtualFilter, 40},
        {kOptPassNoExist, 6},
        {kOptHistoryLog, 51},
        {kOptIgnoreSendError, 52},
        {kOptNewVersion, 62}},
       {{kOptStyleList, {27, 28, 29, 30, 31}}}},
      {9,
       {{kOptUseMailReport, 10},
        {kOptUseSignal, 11},
        {1028, 11},
        {1031, 14},
        {1316, 13},
        {1032, 15},
        {1034, 16},
        {kOptBrowseBefore, 3, 1},
        {kOptBrowseAfter, 3, 1},
        {kOptPlayBefore, 17},
        {kOptPlayAfter, 17}},
       {{kOptReportKind, {37, 38, 50}}}},
      {42,
       {{1278, 43},
        {kOptChooseFont, 44},
        {kOptUseErrorInfo, 45},
        {1296, 46},
        {kOptBrowseErrorFolder, 3, 1},
        {kOptUseBackup, 48},
        {kOptBrowseBackup, 3, 1}},
       {}},
      {53,
       {{kOptUsingLogs, 63},
        {1157, 54},
        {1324, 55},
        {1326, 56},
        {1327, 60},
        {kOptBrowseLogs, 3, 1},
        {kOptDeleteLogs, 57}},
       {}},
  };
  // The page indexes the array unchecked, so it must be 0 to 3. The array is static, so the
  // reference stays good after the return.
  return pages[page];
}

// Each rule names a tick box and then the controls that depend on it. The ids are those of the
// given page only: 1007 under the logs rule is the delete button, while on the service page the
// same id chooses the font and depends on nothing.
std::span<const EnableRule> OptionsEnableRules(int page) {
  static const EnableRule general[] = {{kOptViewPanel, {kOptViewOnlyGlobInfo}}, {kOptVirtualSend, {kOptVirtualFilter}}};
  static const EnableRule notices[] = {
      {kOptUseMailReport, {kOptReportKind}},
      {kOptUseSignal, {1028, 1031, 1316, 1032, 1034, 1035, 1036, 1037, 1038, 1039, 1040}}};
  static const EnableRule service[] = {{kOptUseErrorInfo, {1296, 1297, 1298}}, {kOptUseBackup, {1300, 1301}}};
  static const EnableRule logs[] = {{kOptUsingLogs, {1157, 1323, 1324, 1325, 1326, 1007, 1327, 1328, 1329}}};
  switch (page) {
    case 0: return general;
    case 1: return notices;
    case 2: return service;
    case 3: return logs;
  }
  // A page outside 0 to 3 has no rules and gets an empty span.
  return {};
}

// A font with the face Arial at 10 points gives "Arial, 10 pt"; with an empty face name the
// default face takes its place and the size stays.
std::wstring PrintFontLabel(const LogFontRecord& font, const std::wstring& defaultFace) {
  const PrintFont print = PrintFontOf(font);
  return (print.faceName.empty() ? defaultFace : print.faceName) + L", " + std::to_wstring(print.Points()) + L" pt";
}

bool DeleteLogsOverLimits(const OptionsData& live) {
  // An empty folder option stands for the default logs folder.
  const std::filesystem::path folder =
      OsPathFromWide((live.LogsFolder.empty() ? DefaultLogsFolder() : live.LogsFolder).c_str());
  std::error_code error;
  // The error code form makes a missing or unreadable folder a plain false instead of an
  // exception.
  if (!std::filesystem::is_directory(folder, error)) return false;
  TrimJobLogs(folder, live.MaxLogInMegs, live.MaxLogInFiles);
  // True tells that the folder was there, not that a log was removed.
  return true;
}

}  // namespace vellamora
