/*
 * Collects the job's unconfirmed write places, puts them into one yes/no question and records them
 * as confirmed only after Yes.
 */
#include "shell/WritePlaceQuestion.h"

#include "foundation/LangWindow.h"
#include "foundation/LanguageText.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "project/CProject.h"

namespace vellamora {

bool ConfirmJobWritePlaces(CProject& project, WriteJob job, const CLanguageItem* current,
                           const CLanguageItem* fallback) {
  const auto places =
      project.WritePlaceConsent.Unconfirmed(JobWritePlaces(*project.SettingsRecord, job), project.ProjectPath);
  if (places.empty()) return true;
  LangWindow texts;
  const std::wstring caption = texts.LoadWindowTexts(kWritePlaceTextsSection, current, fallback);
  std::wstring list;
  // Each place brings its line break in front: two places give "\r\n/a\r\n/b". Replacing "%" drops
  // the first break, while appending to a text without "%" keeps it, so the list starts on its own
  // line.
  for (const auto& place : places) list += L"\r\n" + Utf8ToWide(place.string());
  std::wstring question = UnescapeLanguageText(texts.GetLangText(kWritePlaceQuestionText));
  if (const auto mark = question.find(L'%'); mark != std::wstring::npos)
    question.replace(mark, 1, list.substr(2));
  else
    question += list;
  if (GetNotifier().ShowMessage(question, caption, kBoxYesNo | kIconQuestion) != kAnswerYes) return false;
  project.WritePlaceConsent.Confirm(places);
  return true;
}

}  // namespace vellamora
