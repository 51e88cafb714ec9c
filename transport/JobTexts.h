#pragma once
// The window section "jobs" of the language files: what the mail jobs tell
// the user beside the main window's own texts (the report panel's lines, the
// notice of a stopped mailing) and how the window's caption shows a job's place.
namespace vellamora {

inline constexpr wchar_t kJobTextsSection[] = L"jobs";
// The caption while a job runs: the project's caption (%1), the rows or
// messages done (%2) and their number (%3).
inline constexpr int kJobProgressCaptionText = 0;
inline constexpr int kSendStoppedCaptionText = 1;
// The messages sent (%1), the row the mailing stopped before (%2, from 1) and the rows (%3).
inline constexpr int kSendStoppedText = 2;
// Report panel lines: the server (%1) and port (%2); the address cell sent to
// (%1); the pause (%1) and its unit; the server left (%1).
inline constexpr int kConnectedLineText = 3;
inline constexpr int kSentToLineText = 4;
inline constexpr int kWaitingLineText = 5;
inline constexpr int kSecondsUnitText = 6;
inline constexpr int kMinutesUnitText = 7;
inline constexpr int kHoursUnitText = 8;
inline constexpr int kDisconnectedLineText = 9;

}  // namespace vellamora
