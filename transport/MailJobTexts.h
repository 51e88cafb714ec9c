#pragma once
// The texts of the language files' section "mailjob": what the send and
// receive jobs tell beyond the texts of the main window's section, and the
// filling of the marks ("%1", "%2") in the jobs' texts.
#include <string>

namespace vellamora {

inline constexpr wchar_t kMailJobTextSection[] = L"mailjob";
// "%1": the most characters the filled text of a row may hold.
inline constexpr int kFilledTextTooLongText = 0;
inline constexpr int kReceiveLostCaptionText = 1;
// "%1" messages received of "%2".
inline constexpr int kReceiveLostText = 2;
// The main window's caption while a job runs: the project's caption (%1),
// the rows or messages done (%2) and their number (%3).
inline constexpr int kJobProgressCaptionText = 3;
inline constexpr int kSendStoppedCaptionText = 4;
// The messages sent (%1), the row the mailing stopped before (%2, from 1) and the rows (%3).
inline constexpr int kSendStoppedText = 5;
// Report panel lines: the server (%1) and port (%2); the address cell sent to
// (%1); the pause (%1) and its unit; the server left (%1).
inline constexpr int kConnectedLineText = 6;
inline constexpr int kSentToLineText = 7;
inline constexpr int kWaitingLineText = 8;
inline constexpr int kSecondsUnitText = 9;
inline constexpr int kMinutesUnitText = 10;
inline constexpr int kHoursUnitText = 11;
inline constexpr int kDisconnectedLineText = 12;
// Report panel line of a formula that failed in a row's texts: the row (%1,
// from 1), its address cell (%2) and what failed (%3).
inline constexpr int kFormulaFailedLineText = 13;
// The record of the messages received before (%1) could not be read or
// written, for the system's reason (%2).
inline constexpr int kReceivedIdsUnusableText = 14;
// A message of the mailbox that did not come, by its number there (%1).
inline constexpr int kMessageNumberText = 15;
// Asked before a mailing starts, in one box: the files the HTML page names
// outside its folder, one a line (%1); those it names that are not there
// (%1); and whether to send without them.
inline constexpr int kPageFilesLeftOutQuestionText = 16;
inline constexpr int kPageFilesLeftOutCaptionText = 17;
inline constexpr int kPageFilesMissingText = 18;
inline constexpr int kPageFilesWithoutThemQuestionText = 19;

// The text with every occurrence of what replaced by with.
inline std::wstring ReplaceEvery(std::wstring text, const std::wstring& what, const std::wstring& with) {
  for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace vellamora
