/*
 * Decides how a project with a legacy path gets saved. AskLegacySave lets other paths and projects
 * without losses through unasked; otherwise it shows the text that LegacySaveQuestionText builds
 * from the language files and maps the answer to a choice.
 */
#include "shell/LegacySaveQuestion.h"

#include <algorithm>
#include <cwctype>

#include "foundation/LangWindow.h"
#include "foundation/LanguageText.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "project/CProject.h"
#include "project/LegacyProjectFile.h"

namespace vellamora {
namespace {

// Compares the last four characters in lower case, so "A.QLP" counts as well.
bool IsLegacyPath(const std::wstring& path) {
  if (path.size() < 4) return false;
  std::wstring extension = path.substr(path.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](wchar_t c) { return std::towlower(c); });
  return extension == L".qlp";
}

// Replaces the first occurrence only; a text without the mark stays unchanged.
void ReplaceMark(std::wstring& text, const std::wstring& mark, const std::wstring& value) {
  if (const auto at = text.find(mark); at != std::wstring::npos) text.replace(at, mark.size(), value);
}

}  // namespace

std::wstring LegacySaveQuestionText(const CProject& project, const std::wstring& path, const CLanguageItem* current,
                                    const CLanguageItem* fallback, std::wstring* caption) {
  const std::vector<LegacyLoss> losses = LegacyFormatLosses(project);
  // Returns before the caption is touched, so callers must look at the question before using the
  // caption.
  if (losses.empty()) return {};
  LangWindow texts;
  const std::wstring title = texts.LoadWindowTexts(kLegacySaveTextsSection, current, fallback);
  if (caption) *caption = title;
  std::wstring list;
  for (const LegacyLoss loss : losses) {
    // Text 0 is the question itself, so the loss with value 0 takes text 1, the next one text 2.
    // The order of the enumeration and that of the language section must stay in step.
    list += L"\r\n- " + texts.GetLangText(kLegacySaveQuestionText + 1 + static_cast<int>(loss));
    if (const std::wstring examples = LegacyLossExamples(project, loss); !examples.empty()) list += L": " + examples;
  }
  std::wstring question = UnescapeLanguageText(texts.GetLangText(kLegacySaveQuestionText));
  ReplaceMark(question, L"%1", path);
  // Each list entry starts with a line break. At the mark the first break is dropped, as the
  // translation sets the place; without a mark the list is appended with its break, so the losses
  // are shown in either case.
  if (question.find(L"%2") != std::wstring::npos)
    ReplaceMark(question, L"%2", list.substr(2));
  else
    question += list;
  return question;
}

LegacySaveChoice AskLegacySave(const CProject& project, const std::wstring& path, const CLanguageItem* current,
                               const CLanguageItem* fallback) {
  if (!IsLegacyPath(path)) return LegacySaveChoice::kLegacyFile;
  std::wstring caption;
  const std::wstring question = LegacySaveQuestionText(project, path, current, fallback, &caption);
  if (question.empty()) return LegacySaveChoice::kLegacyFile;
  switch (GetNotifier().ShowMessage(question, caption, kBoxYesNoCancel | kIconQuestion)) {
    case kAnswerYes: return LegacySaveChoice::kCabinet;
    case kAnswerNo: return LegacySaveChoice::kLegacyFile;
    // Any answer other than Yes or No, Cancel included, saves nothing.
    default: return LegacySaveChoice::kNothing;
  }
}

}  // namespace vellamora
