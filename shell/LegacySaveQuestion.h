#pragma once
// Save of a project that came from a legacy project file: the file is written
// back in its own format, unless the project holds what that format has no
// place for; then the user is told what, and chooses.
#include <string>

class CLanguageItem;
class CProject;

namespace vellamora {

// The window section of the texts: the question, with "%1" for the file and
// "%2" for what it cannot keep, then one text per LegacyLoss, in its order.
inline constexpr wchar_t kLegacySaveTextsSection[] = L"legacysave";
inline constexpr int kLegacySaveQuestionText = 0;

enum class LegacySaveChoice {
  kLegacyFile,  // write the legacy file: it keeps everything, or the user accepts the losses (No)
  kCabinet,     // save as a cabinet project file instead (Yes)
  kNothing,     // save nothing (Cancel)
};

// The question's text for the project's losses; empty when there are none.
std::wstring LegacySaveQuestionText(const CProject& project, const std::wstring& path, const CLanguageItem* current,
                                    const CLanguageItem* fallback, std::wstring* caption = nullptr);

// Asks only when the path is a legacy project file and the project holds what
// it cannot keep.
LegacySaveChoice AskLegacySave(const CProject& project, const std::wstring& path, const CLanguageItem* current,
                               const CLanguageItem* fallback);

}  // namespace vellamora
