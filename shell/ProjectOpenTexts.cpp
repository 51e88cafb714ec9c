#include "shell/ProjectOpenTexts.h"

#include "foundation/LangWindow.h"
#include "foundation/LanguageText.h"

namespace vellamora {

std::wstring ProjectOpenFailureText(const std::wstring& firstLine, const std::wstring& path, ProjectOpenFailure why,
                                    const LangWindow& reasons, const std::wstring& missingPart) {
  // A failure without a kind of its own is told as a damaged file.
  const ProjectOpenFailure told = why == ProjectOpenFailure::kNone ? ProjectOpenFailure::kDamaged : why;
  const int text = static_cast<int>(told) - static_cast<int>(ProjectOpenFailure::kMissing);
  return firstLine + L"\r\n" + path + L"\r\n" + FillLanguageText(reasons.GetLangText(text), {missingPart});
}

}  // namespace vellamora
