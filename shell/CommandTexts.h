#pragma once
// The window section "commands" of the language files: texts of the main
// window's list, editor and file commands that its own section has no place for.
namespace vellamora {

inline constexpr wchar_t kCommandTextsSection[] = L"commands";
inline constexpr int kAddMessageTitleText = 0;
// "%" stands for the number of files.
inline constexpr int kDeleteMailFilesQuestionText = 1;
// "%" stands for the help file's path.
inline constexpr int kHelpMissingText = 2;
inline constexpr int kHelpCaptionText = 3;
inline constexpr int kBase64InvalidText = 4;
inline constexpr int kPreviewUnavailableText = 5;
// Add message: the page (%1) names files that are not sent, one a line (%2).
inline constexpr int kPageFilesLeftOutText = 6;
inline constexpr int kPageFilesLeftOutCaptionText = 7;
// In the same box: the page (%1) names files that are not there, one a line (%2).
inline constexpr int kPageFilesMissingText = 8;
// Add message: the page (%1) was read as UTF-8 but for bytes that are not,
// at the places listed one a line (%2).
inline constexpr int kPageUnreadableText = 9;
inline constexpr int kPageUnreadableCaptionText = 10;

}  // namespace vellamora
