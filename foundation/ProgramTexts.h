#pragma once
// The texts that the helper library and the layers above it show without a
// window or a job to hand them their language: the window section "program"
// of the language files, given at start-up. Until then, and for a text the
// files lack, the program's own English words stand.
#include <string>
#include <vector>

namespace vellamora {

enum class ProgramText : int {
  // The caption of the boxes that say a file cannot be opened, read or written.
  kFileErrorCaption = 0,
  // A value (%1) the ANSI code page cannot hold stops a table written as text.
  kTableNotWrittenAsText,
  // A workbook (%1) that cannot be written, and why (%2).
  kTableNotWrittenToWorkbook,
  // A page (%1) that cannot be downloaded.
  kPageNotDownloaded,
  kMemoryErrorCaption,
  kSettingsErrorCaption,
  kSettingsNotWritten,
  kFormulaErrorCaption,
  // A save dialog's file (%1) that exists once its extension is added.
  kFileReplaceQuestion,
  // A folder dialog that gave no folder.
  kFolderNotGiven,
  // A table (%1) whose texts make more than a table file holds (%2 MB).
  kTableTextTooLarge,
  // A workbook, page, file or table (%1) that there is not memory enough to read.
  kNotEnoughMemoryToRead,
  // A user's text file (%1) that holds NUL bytes and starts with no UTF-16 or UTF-32 byte-order mark.
  kNotUserText,
  // A received message that cannot be written to its file (%1), and the system's reason (%2).
  kMessageNotStored,
  // A file (%1) that cannot be written, and the system's reason (%2).
  kFileNotWritten,
  // A data source (%1) that does not open, and the driver's words (%2).
  kDataSourceNotOpened,
  kCount,
};

// The text with its marks "%1", "%2"... filled with the values. Safe from any thread.
std::wstring GetProgramText(ProgramText text, const std::vector<std::wstring>& values = {});
// The caption of the file functions' boxes, used all over the program.
inline std::wstring FileErrorCaption() { return GetProgramText(ProgramText::kFileErrorCaption); }
// The section's texts in the order above; an empty one keeps the program's own words.
void SetProgramTexts(const std::vector<std::wstring>& texts);

}  // namespace vellamora
