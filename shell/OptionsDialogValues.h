#pragma once
// The program options dialog without its windows: the four pages' control
// values made from an options record and stored back into one, the texts of
// window "options" each control shows, and the enabling of dependent controls.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "foundation/OptionsData.h"
#include "foundation/DialogPageValues.h"

namespace vellamora {

class OptionsDialogValues {
 public:
  static constexpr int kPageCount = 4;

  // Every control of the four pages from the record.
  void Load(const OptionsData& options);
  // Every control back into the record; the fields no control edits stay.
  void Store(OptionsData& options) const;

  std::array<PageValues, kPageCount> pages;
  // No control shows these; the dialog keeps them and hands them back.
  std::int32_t signalType = 0;
  LogFontRecord printFont;
};

// Control ids of the options pages (the same id may stand on several pages).
enum OptionsControl : int {
  kOptionsOk = 1308,
  kOptionsCancel = 2,
  kOptionsApply = 3,
  kOptStyleList = 1002,
  kOptViewPanel = 1023,
  kOptViewOnlyGlobInfo = 1024,
  kOptVirtualSend = 1019,
  kOptVirtualFilter = 1258,
  kOptPassNoExist = 1020,
  kOptHistoryLog = 1267,
  kOptIgnoreSendError = 1322,
  kOptNewVersion = 1330,
  kOptUseMailReport = 1258,
  kOptReportKind = 1002,
  kOptUseSignal = 1027,
  kOptBeforeSound = 1035,
  kOptAfterSound = 1036,
  kOptBrowseBefore = 1037,
  kOptBrowseAfter = 1038,
  kOptPlayBefore = 1039,
  kOptPlayAfter = 1040,
  kOptFontLabel = 1279,
  kOptChooseFont = 1007,
  kOptUseErrorInfo = 1258,
  kOptErrorFolder = 1297,
  kOptBrowseErrorFolder = 1298,
  kOptUseBackup = 1267,
  kOptBackupFolder = 1300,
  kOptBrowseBackup = 1301,
  kOptUsingLogs = 1258,
  kOptMaxMegs = 1323,
  kOptMaxFiles = 1325,
  kOptLogsFolder = 1328,
  kOptBrowseLogs = 1329,
  kOptDeleteLogs = 1007,
};

// Texts of window "options": the dialog's buttons, and per page its tab
// caption, its controls and its lists.
std::span<const ControlText> OptionsDialogTexts();
const PageTexts& OptionsPageTexts(int page);
std::span<const EnableRule> OptionsEnableRules(int page);

// Texts of window "options" used by the pages' actions.
inline constexpr int kOptSoundFilterText = 32;
inline constexpr int kOptBeforeSoundTitle = 33;
inline constexpr int kOptSoundFailedText = 34;
inline constexpr int kOptSoundFailedCaption = 35;
inline constexpr int kOptAfterSoundTitle = 36;
inline constexpr int kOptErrorFolderTitle = 47;
inline constexpr int kOptBackupFolderTitle = 49;
inline constexpr int kOptDeleteLogsCaption = 57;
inline constexpr int kOptDeleteLogsQuestion = 58;
inline constexpr int kOptLogsFolderTitle = 61;

// The print font's label: face name, ", ", the size in points as printing
// takes it, " pt". A font that names no face prints in the default face,
// which the label names instead.
std::wstring PrintFontLabel(const LogFontRecord& font, const std::wstring& defaultFace);

// Delete logs: the job logs of the live options' folder are trimmed to the
// live limits, oldest first. False when there is no such folder.
bool DeleteLogsOverLimits(const OptionsData& liveOptions);

}  // namespace vellamora
