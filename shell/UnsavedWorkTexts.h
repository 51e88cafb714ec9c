#pragma once
// The window section "unsavedwork" of the language files: the questions
// asked before work that is not saved would be lost or replaced.
namespace vellamora {

inline constexpr wchar_t kUnsavedWorkTextsSection[] = L"unsavedwork";
// "%1" stands for the project's file name.
inline constexpr int kUnsavedQuestionText = 0;
inline constexpr int kUntitledProjectText = 1;
inline constexpr int kSendUnsavedText = 2;
inline constexpr int kSendUnsavedCaptionText = 3;
// Add message over an edited message; "%1" stands for the file's name.
inline constexpr int kReplaceEditedMessageText = 4;

}  // namespace vellamora
