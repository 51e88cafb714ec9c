// The question before a job writes where an opened project points outside:
// asked only when something waits, naming every place; No keeps the places
// waiting, Yes confirms them for the open project.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/CLanguageItem.h"
#include "foundation/Notifier.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/RuleSet.h"
#include "shell/WritePlaceQuestion.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;
using namespace vellamora;
using vellamora::test::TestHome;

namespace {

using vellamora::test::WidePath;

TEST(WritePlaceQuestion, AskedOnceForWhatWaitsAndAnsweredForTheOpenProject) {
  TestHome home;
  CLanguageItem english;
  const fs::path languages = fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  ASSERT_EQ(english.LoadLanguageFile(WidePath(languages / "english.xml")), 1);
  const fs::path outside = home.Root() / "outside";
  CProject project;
  project.ProjectPath = WidePath(home.Root() / "projects" / "mail.vdx");
  CProjectSettings& s = *project.SettingsRecord;
  s.FilteredMailFolder = WidePath(outside / "done");
  s.CreateFiles = 1;
  s.CreateFilesRules->outputPathPattern = WidePath(outside / "files" / "mail*.txt");

  // Made here: nothing to ask.
  EXPECT_TRUE(ConfirmJobWritePlaces(project, WriteJob::kFilter, &english, nullptr));
  EXPECT_EQ(home.Notifications().Count(), 0u);

  project.WritePlaceConsent = PlaceConsent::ForOpenedProject(s, project.ProjectPath, {});
  // The receive job writes in none of the places.
  EXPECT_TRUE(ConfirmJobWritePlaces(project, WriteJob::kReceive, &english, nullptr));
  EXPECT_EQ(home.Notifications().Count(), 0u);

  home.Notifications().QueueAnswer(kAnswerNo);
  EXPECT_FALSE(ConfirmJobWritePlaces(project, WriteJob::kFilter, &english, nullptr));
  ASSERT_EQ(home.Notifications().Count(), 1u);
  const auto box = home.Notifications().Messages()[0];
  EXPECT_EQ(box.caption, L"Places outside the project");
  EXPECT_EQ(box.flags & kBoxButtonMask, static_cast<unsigned>(kBoxYesNo));
  EXPECT_NE(box.text.find(L"outside the project's"), std::wstring::npos) << WideToUtf8(box.text);
  // One place a line, where the text's mark stands.
  EXPECT_NE(box.text.find(L":\n" + WidePath(outside / "done") + L"\r\n" + WidePath(outside / "files") + L"\nAllow it"),
            std::wstring::npos)
      << WideToUtf8(box.text);

  // No leaves them waiting: asked again, and Yes holds from then on.
  home.Notifications().QueueAnswer(kAnswerYes);
  EXPECT_TRUE(ConfirmJobWritePlaces(project, WriteJob::kFilter, &english, nullptr));
  EXPECT_TRUE(ConfirmJobWritePlaces(project, WriteJob::kFilter, &english, nullptr));
  EXPECT_EQ(home.Notifications().Count(), 2u);
  EXPECT_TRUE(PlacesConfirmed(project.WritePlaceConsent, s, WriteJob::kFilter, project.ProjectPath));
}

}  // namespace
