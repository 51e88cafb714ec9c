#pragma once
// The question put to the user before a job writes where a project opened
// from a file points outside the program's own folders.
#include <string>

#include "project/WritePlaces.h"

class CLanguageItem;
class CProject;

namespace vellamora {

// The window section of the question's texts: its caption, then the question
// with "%" where the places go, one a line.
inline constexpr wchar_t kWritePlaceTextsSection[] = L"outsideplaces";
inline constexpr int kWritePlaceQuestionText = 0;

// Asks once about the places the job would write in that still wait for the
// user's word. Yes confirms them for the project while it is open; true when
// the job may start (also when nothing was to be asked), false after No.
bool ConfirmJobWritePlaces(CProject& project, WriteJob job, const CLanguageItem* current,
                           const CLanguageItem* fallback);

}  // namespace vellamora
