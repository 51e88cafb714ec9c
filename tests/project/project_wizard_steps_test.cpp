// The project wizard's steps: where Next stops, the step captions and the
// list of files to attach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "project/ProjectWizardSteps.h"

using namespace vellamora;

namespace {

// Builds the wizard's answers from four 0/1 flags in step order: table, subject, message, files.
// Taken(0, 0, 1, 0) therefore takes the message step alone.
ProjectWizardResults Taken(int table, int subject, int message, int files) {
  ProjectWizardResults results;
  results.takeTable = table;
  results.takeSubject = subject;
  results.takeMessage = message;
  results.takeFiles = files;
  return results;
}

}  // namespace

// The search begins after `from` and does not ask whether `from` itself is taken. With Taken(0, 1,
// 1, 1), Next passes over the source page to reach the subject page, and also goes to the subject
// page when started from the untaken source page. With no later flag set it ends at
// kWizardLastPage.
TEST(ProjectWizardSteps, NextStopsAtTheNextTakenStepAndAtTheLastPageAtTheLatest) {
  const struct {
    const char* what;
    ProjectWizardResults results;
    int from;
    int to;
  } cases[] = {
      {"every step taken", Taken(1, 1, 1, 1), kWizardChoosePage, kWizardSourcePage},
      {"only the files", Taken(0, 0, 0, 1), kWizardChoosePage, kWizardFilesPage},
      {"only the files, from their page", Taken(0, 0, 0, 1), kWizardFilesPage, kWizardLastPage},
      {"no table", Taken(0, 1, 1, 1), kWizardChoosePage, kWizardSubjectPage},
      {"from a page reached by Back", Taken(0, 1, 1, 1), kWizardSourcePage, kWizardSubjectPage},
      {"no message and no files", Taken(1, 1, 0, 0), kWizardSubjectPage, kWizardLastPage},
      {"nothing after the table", Taken(1, 0, 0, 0), kWizardChoosePage, kWizardSourcePage},
      {"nothing taken", Taken(0, 0, 0, 0), kWizardChoosePage, kWizardLastPage},
  };
  for (const auto& c : cases) EXPECT_EQ(NextWizardPage(c.from, c.results), c.to) << c.what;
}

// Steps count from 1. The first and sixth depend on no flag, while steps 2 to 5 follow the four
// flags.
TEST(ProjectWizardSteps, TheFirstAndLastStepsAreAlwaysTaken) {
  const ProjectWizardResults none = Taken(0, 0, 0, 0);
  EXPECT_TRUE(none.StepTaken(1));
  EXPECT_TRUE(none.StepTaken(6));
  for (int step = 2; step <= 5; ++step) EXPECT_FALSE(none.StepTaken(step)) << step;
  EXPECT_TRUE(Taken(0, 0, 1, 0).StepTaken(4));
}

TEST(ProjectWizardSteps, TheCaptionPutsTheStepNumberAndTitleIntoTheTemplate) {
  const struct {
    const wchar_t* captionTemplate;
    int step;
    const wchar_t* title;
    const wchar_t* caption;
  } cases[] = {
      {L"Мастер проекта, шаг %1: %2", 3, L"Тема", L"Мастер проекта, шаг 3: Тема"},
      {L"%2 (%1 / %1)", 5, L"Files", L"Files (5 / 5)"},
      {L"Project Master", 2, L"Recipients", L"Project Master"},
      // A title is put in as it is, even when it holds a marker itself.
      {L"%1 %2", 1, L"50%1 off", L"1 50%1 off"},
      {L"100% %3 %", 4, L"x", L"100% %3 %"},
  };
  // Inserted text must not be scanned for markers again: filling %2 first and then %1 would turn
  // the title "50%1 off" into "501 off". An unknown marker such as %3 and a lone % stay as
  // written.
  for (const auto& c : cases)
    EXPECT_EQ(WizardCaption(c.captionTemplate, c.step, c.title), c.caption) << WideToUtf8(c.captionTemplate);
}

TEST(ProjectWizardSteps, AFileIsAttachedOnceAndMovesWithinTheList) {
  std::vector<std::wstring> files;
  EXPECT_TRUE(AddAttachment(files, L"/home/a/price.pdf"));
  EXPECT_TRUE(AddAttachment(files, L"/home/a/map.png"));
  EXPECT_FALSE(AddAttachment(files, L"/home/a/price.pdf")) << "chosen twice, listed once";
  EXPECT_FALSE(AddAttachment(files, L"")) << "a cancelled dialog adds nothing";
  EXPECT_TRUE(AddAttachment(files, L"/home/a/terms.txt"));
  ASSERT_EQ(files, (std::vector<std::wstring>{L"/home/a/price.pdf", L"/home/a/map.png", L"/home/a/terms.txt"}));

  EXPECT_FALSE(MoveAttachment(files, 0, true)) << "the first cannot go up";
  EXPECT_FALSE(MoveAttachment(files, 2, false)) << "the last cannot go down";
  // Index 3 equals the list's size, so it is one past the last entry.
  EXPECT_FALSE(MoveAttachment(files, 3, true)) << "no such entry";
  // Entry 2 swaps with entry 1, giving price, terms, map; then entry 0 moves down, giving terms,
  // price, map.
  EXPECT_TRUE(MoveAttachment(files, 2, true));
  EXPECT_TRUE(MoveAttachment(files, 0, false));
  EXPECT_EQ(files, (std::vector<std::wstring>{L"/home/a/terms.txt", L"/home/a/price.pdf", L"/home/a/map.png"}));
}
