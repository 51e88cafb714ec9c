// Save of a project from a legacy file: asked only for a legacy file whose
// format has no place for something the project holds; the question names
// the file and each such thing, in Russian and in English.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/CLanguageItem.h"
#include "foundation/Notifier.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/LegacySaveQuestion.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;
using namespace vellamora;
using vellamora::test::TestHome;

namespace {

using vellamora::test::WidePath;

// Walks one project through three states: nothing the legacy format lacks, then extra data saved
// to a cabinet path, then the same data saved to the legacy path. Only the last may show a box.
TEST(LegacySaveQuestion, AskedOnlyForWhatTheLegacyFileCannotKeepInEitherLanguage) {
  const fs::path languages = fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  struct Language {
    const char* file;
    std::wstring caption, ports, company, script;
  };
  // The ports and the script must be named in the question. The company is listed to prove the
  // opposite, as this project never sets one.
  const Language cases[] = {
      {"english.xml", L"Save project", L"the server ports", L"the sender's company", L"the main script"},
      {"russian.xml", L"Сохранение проекта", L"портов серверов", L"компании отправителя", L"главного сценария"},
  };
  for (const Language& language : cases) {
    SCOPED_TRACE(language.file);
    // A new home for each language starts with no recorded boxes, which the counts below depend
    // on.
    TestHome home;
    CLanguageItem texts;
    ASSERT_EQ(texts.LoadLanguageFile(WidePath(languages / language.file)), 1);
    CProject project;
    // The capital extension and the Cyrillic name are deliberate test input: the path must still
    // be taken for a legacy file and appear unchanged in the question.
    const std::wstring legacy = WidePath(home.Root() / "Рассылка.QLP");
    // Nothing beyond the format: no question, the legacy file is written.
    EXPECT_EQ(AskLegacySave(project, legacy, &texts, nullptr), LegacySaveChoice::kLegacyFile);
    project.SettingsRecord->Pop3Port = 995;
    project.SettingsRecord->MainScript = L"x = 1";
    // A cabinet file keeps it all: no question either.
    EXPECT_EQ(AskLegacySave(project, WidePath(home.Root() / "mail.vdx"), &texts, nullptr),
              LegacySaveChoice::kLegacyFile);
    // Both calls so far returned kLegacyFile without asking. With the count at zero here, the
    // first recorded message below is sure to be the question.
    EXPECT_EQ(home.Notifications().Count(), 0u);

    const std::pair<int, LegacySaveChoice> answers[] = {{kAnswerYes, LegacySaveChoice::kCabinet},
                                                        {kAnswerNo, LegacySaveChoice::kLegacyFile},
                                                        {kAnswerCancel, LegacySaveChoice::kNothing}};
    for (const auto& [answer, choice] : answers) {
      // The answer has to be queued before the call, because the box is shown and answered inside
      // it.
      home.Notifications().QueueAnswer(answer);
      EXPECT_EQ(AskLegacySave(project, legacy, &texts, nullptr), choice);
    }
    ASSERT_EQ(home.Notifications().Count(), 3u);
    // The three questions were asked with the same project and path, so looking at the first is
    // enough.
    const auto box = home.Notifications().Messages()[0];
    EXPECT_EQ(box.caption, language.caption);
    // The flags hold more than the buttons, so the mask picks out the button part before
    // comparing.
    EXPECT_EQ(box.flags & kBoxButtonMask, static_cast<unsigned>(kBoxYesNoCancel));
    EXPECT_NE(box.text.find(legacy), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_NE(box.text.find(L"- " + language.ports), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_NE(box.text.find(L"- " + language.script), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_EQ(box.text.find(language.company), std::wstring::npos) << "only what the project holds";
    // A percent sign left over would mean a marker of the language file's text that was not filled
    // in.
    EXPECT_EQ(box.text.find(L"%"), std::wstring::npos) << WideToUtf8(box.text);
    // The legacy path does not contain this extension, so a match shows that the question itself
    // speaks of the cabinet file that Yes leads to.
    EXPECT_NE(box.text.find(L".vdx"), std::wstring::npos) << WideToUtf8(box.text);
  }
}

// What a save would change in the opened legacy file is named line by line,
// each kind in the question's own words from the language file.
TEST(LegacySaveQuestion, TheLinesASaveWouldChangeAreNamedInEitherLanguage) {
  const fs::path languages = fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  struct Language {
    const char* file;
    std::wstring unread, written, lineEnds;
  };
  // These are whole phrases from the language files, so rewording one there means changing it here
  // too.
  const Language cases[] = {
      {"english.xml", L"the lines of the opened file that a save changes or leaves out",
       L"the lines a save writes that the opened file does not hold",
       L"the line ends of the opened file other than CR LF, which a save writes as CR LF"},
      {"russian.xml", L"строк открытого файла, которые сохранение изменит или пропустит",
       L"строк, которых нет в открытом файле и которые запишет сохранение",
       L"концов строк открытого файла, отличных от CR LF: сохранение запишет их как CR LF"},
  };
  for (const Language& language : cases) {
    SCOPED_TRACE(language.file);
    TestHome home;
    CLanguageItem texts;
    ASSERT_EQ(texts.LoadLanguageFile(WidePath(languages / language.file)), 1);
    CProject project;
    // Set by hand in place of opening a real file. Two unkept lines show how several are joined,
    // one added line shows the single form, and the line ends are only a flag with no lines to
    // quote.
    project.UnkeptLegacyLines = {L"Count=50", L"Name=Иван"};
    project.AddedLegacyLines = {L"TypeTime=50"};
    project.LegacyLineEndsChange = 1;
    // Only the text is built here: no box is shown, so no answer has to be queued.
    const std::wstring text = LegacySaveQuestionText(project, WidePath(home.Root() / "mail.qlp"), &texts, nullptr);
    // Each line is quoted and a comma and a space stand between them, so the two become:
    // "Count=50", "Name=Иван". The entry then closes with CR LF.
    EXPECT_NE(text.find(L"- " + language.unread + L": \"Count=50\", \"Name=Иван\"\r\n"), std::wstring::npos)
        << WideToUtf8(text);
    EXPECT_NE(text.find(L"- " + language.written + L": \"TypeTime=50\"\r\n"), std::wstring::npos) << WideToUtf8(text);
    // The flag's entry has no colon and no quoted lines, and a bare line feed follows its words
    // directly.
    EXPECT_NE(text.find(L"- " + language.lineEnds + L"\n"), std::wstring::npos) << WideToUtf8(text);
  }
}

}  // namespace
