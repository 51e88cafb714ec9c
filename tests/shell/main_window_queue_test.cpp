// The main window's queue service without a window: the update-check
// trigger, the mailer text, the end of a send job, the table dialog's texts,
// the caption, the matching of recipient columns and the Send and Stop rule;
// and the application state's part in the mail jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "VellamoraVersion.h"
#include "foundation/ThreadMessageQueue.h"
#include "platform/CurrentThread.h"
#include "shell/ApplicationState.h"
#include "shell/MainWindowCommands.h"
#include "shell/MainWindowQueue.h"
#include "support/Eventually.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/MailJobThread.h"
#include "transport/MailerTextExchange.h"

namespace vellamora::test {
namespace {

// Counting empties the queue of that number: entries are taken until TakeThreadMessageEntry
// returns a negative value, and their payloads are dropped. A second count right after would give
// 0.
int Pending(std::int32_t number) {
  int count = 0;
  void* payload = nullptr;
  while (TakeThreadMessageEntry(number, &payload) >= 0) ++count;
  return count;
}

TEST(UpdateCheckTrigger, PostsOnceAtTheFirstTickPastTwoMinutes) {
  UpdateCheckTrigger trigger;
  EXPECT_FALSE(trigger.Tick(5000));  // the first tick starts the count
  // The bound is strict: exactly 120000 after the first tick posts nothing, 120001 does.
  EXPECT_FALSE(trigger.Tick(5000 + 120000));
  EXPECT_EQ(Pending(kUpdateCheckMessage), 0);
  EXPECT_TRUE(trigger.Tick(5000 + 120001));
  // Far past the bound the trigger still stays quiet, because it has already posted.
  EXPECT_FALSE(trigger.Tick(5000 + 999999));
  EXPECT_TRUE(trigger.Posted());
  EXPECT_EQ(Pending(kUpdateCheckMessage), 1);
  // Pending has taken the one entry, so nothing is left for the normal reader.
  EXPECT_FALSE(TakeUpdateCheckMessage());
}

TEST(MainWindowQueue, AnswersTheMailerTextRequestWithTheProgramsVersion) {
  EXPECT_FALSE(ServeMailerTextRequest());
  // The request goes to the test's own thread, so one thread plays both sides: it asks, serves the
  // request and takes the reply.
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), kMailerTextRequest, nullptr);
  EXPECT_TRUE(ServeMailerTextRequest());
  const auto reply = TakeMailerTextReply();
  ASSERT_TRUE(reply.has_value());
  // The fourth part of the version is a fixed 0. Digits and dots are ASCII, so widening the text
  // character by character below is exact.
  const std::string version = std::to_string(VELLAMORA_VERSION_MAJOR) + "." + std::to_string(VELLAMORA_VERSION_MINOR) +
                              "." + std::to_string(VELLAMORA_VERSION_PATCH) + ".0";
  EXPECT_EQ(*reply, L"Vellamora " + std::wstring(version.begin(), version.end()));
  EXPECT_FALSE(ServeMailerTextRequest());
}

TEST(MainWindowQueue, TakesEachEntryOnceOldestFirst) {
  EXPECT_FALSE(TakeJobEndedMessage());
  // Two posts of the same number stay two entries and are not merged, so two takes succeed and the
  // third finds nothing.
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), kSendJobEndedMessage, nullptr);
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), kSendJobEndedMessage, nullptr);
  EXPECT_TRUE(TakeJobEndedMessage());
  EXPECT_TRUE(TakeJobEndedMessage());
  EXPECT_FALSE(TakeJobEndedMessage());

  // The table dialog's texts are a copy: they outlive the dialog.
  {
    TableDialogTexts texts;
    texts.rows = {{L"a", L"b"}, {L"c"}};
    PostTableDialogTexts(std::move(texts));
  }
  TableDialogTexts taken;
  ASSERT_TRUE(TakeTableDialogTexts(taken));
  EXPECT_EQ(taken.rows, (std::vector<std::vector<std::wstring>>{{L"a", L"b"}, {L"c"}}));
  // The first take removed the entry, so the same texts are not delivered twice.
  EXPECT_FALSE(TakeTableDialogTexts(taken));
}

TEST(MainWindowQueue, CaptionShowsTheFileNameOfTheProject) {
  // Both slashes and backslashes end a directory name, whatever platform the test runs on.
  EXPECT_EQ(ProjectCaption(L"/home/ann/mail/name.vdx", L"Vellamora 1.4"), L"name.vdx - Vellamora 1.4");
  EXPECT_EQ(ProjectCaption(L"C:\\dir\\name.vdx", L"T"), L"name.vdx - T");
  EXPECT_EQ(ProjectCaption(L"bare.vdx", L"T"), L"bare.vdx - T");
  // A project with no file names none.
  EXPECT_EQ(ProjectCaption(L"", L"Vellamora 1.4"), L"Vellamora 1.4");
}

TEST(MainWindowQueue, RecipientColumnsAreMatchedWithoutCaseALaterMatchWinning) {
  // The two column names come from the settings. Even when they are empty, as in the first case,
  // captions such as "name" and "email" still match.
  struct Case {
    std::vector<std::wstring> captions;
    std::wstring nameColumn, emailColumn;
    std::int32_t name, email;
  } cases[] = {
      {{L"name", L"email"}, L"", L"", 0, 1},
      {{L"Город", L"ИМЯ", L"Почта"}, L"имя", L"почта", 1, 2},
      // "EMail" after the settings' column takes the role from it.
      {{L"Адрес", L"Name", L"EMAIL"}, L"", L"адрес", 1, 2},
      {{L"A", L"B"}, L"", L"", 7, 9},                                          // nothing matches: the indexes stay
      {{std::wstring(199, L'x') + L"y"}, std::wstring(199, L'x'), L"", 0, 9},  // captions read with 199 characters
  };
  for (const auto& c : cases) {
    // No case has a caption at index 7 or 9, so finding these values afterwards proves that the
    // index was left alone.
    std::int32_t name = 7, email = 9;
    MatchRecipientColumns(c.captions, c.nameColumn, c.emailColumn, name, email);
    EXPECT_EQ(name, c.name) << c.captions.size();
    EXPECT_EQ(email, c.email) << c.captions.size();
  }
}

TEST(MainWindowCommands, SendAndStopFollowTheServerOfTheShownTab) {
  // Tab 0 looks only at the first server and tab 1 only at the second. Another tab, such as 2,
  // disables both commands even when a server is set.
  EXPECT_TRUE(SendAndStopEnabled(0, L"smtp.example.test", L""));
  EXPECT_FALSE(SendAndStopEnabled(0, L"", L"pop.example.test"));
  EXPECT_TRUE(SendAndStopEnabled(1, L"", L"pop.example.test"));
  EXPECT_FALSE(SendAndStopEnabled(2, L"smtp.example.test", L""));
}

TEST(MainWindowCommands, TrayTextsAreCutToTheirFields) {
  const std::wstring long300(300, L'я');
  // The same 300 characters are cut to 127, 255 or 63, depending on the field. A text that fits
  // comes back unchanged.
  EXPECT_EQ(FitTrayField(long300, kTrayTipField).size(), 127u);
  EXPECT_EQ(FitTrayField(long300, kTrayBalloonTextField).size(), 255u);
  EXPECT_EQ(FitTrayField(long300, kTrayBalloonTitleField).size(), 63u);
  EXPECT_EQ(FitTrayField(L"short", kTrayBalloonTitleField), L"short");
}

// A job body that works until the test lets it go.
std::atomic<bool> g_release{false};
// Lets a test wait until a body is really running, not merely until the start was accepted. It is
// atomic because the job's thread writes it while the test reads it.
std::atomic<int> g_started{0};
// Either the release flag or a stop request on the job's own project ends the loop. The second way
// out is what proves below that a stop reached the right project.
int HeldJob(MailJob& job) {
  ++g_started;
  while (!g_release.load() && job.project->StopRequested.load() == 0) std::this_thread::yield();
  return 1;
}

class HeldJobs : public ::testing::Test {
 protected:
  // The flags are globals and keep their values from the test before, so they are reset before a
  // body can run.
  void SetUp() override {
    g_release = false;
    g_started = 0;
    InstallMailJobBodies({&HeldJob, &HeldJob});
  }
  void TearDown() override {
    // The order matters: a body still held would make Wait hang, and the bodies may be replaced
    // only when no job runs them.
    g_release = true;
    state.mailJobs.Wait();
    InstallMailJobBodies({});
  }
  // Members are destroyed in reverse order, so the home outlasts the state. TearDown has waited by
  // then, so no job still uses the window or the project.
  TestHome home;
  ApplicationState state;
  RecordingWindowPort window;
};

TEST_F(HeldJobs, ASecondJobIsRefusedWhileOneRuns) {
  state.project = std::make_unique<CProject>();
  ASSERT_TRUE(state.StartMailJob(MailJob::kSendMode, {L"Name", L"EMail"}, window));
  // Without this wait the second start could be tried before the first body had begun.
  ASSERT_TRUE(Eventually([] { return g_started.load() == 1; }));
  EXPECT_FALSE(state.StartMailJob(MailJob::kReceiveMode, {}, window));
  const MailJob* job = state.mailJobs.CurrentJob();
  ASSERT_NE(job, nullptr);
  // The refused start passed an empty list, so these names show that it left the running job's
  // data untouched.
  EXPECT_EQ(job->columnNames, (std::vector<std::wstring>{L"Name", L"EMail"}));
  // The job borrows the connection and the project by pointer; the state must keep both alive
  // while it runs.
  EXPECT_EQ(job->pop3, &state.pop3Connection);
  EXPECT_EQ(job->project, state.project.get());
  g_release = true;
  state.mailJobs.Wait();
  // The release flag is still set, so this job's body returns at once.
  EXPECT_TRUE(state.StartMailJob(MailJob::kReceiveMode, {}, window));
}

TEST_F(HeldJobs, AReplacedProjectLivesUntilItsJobEndsAndStopReachesIt) {
  state.project = std::make_unique<CProject>();
  CProject* first = state.project.get();
  ASSERT_TRUE(state.StartMailJob(MailJob::kSendMode, {}, window));
  ASSERT_TRUE(Eventually([] { return g_started.load() == 1; }));
  state.ReplaceOpenProject(std::make_unique<CProject>());
  // The old project is still alive, so the new one cannot have been given the same address.
  EXPECT_NE(state.project.get(), first);
  // Stop reaches the project the job works on, which is still alive.
  state.RequestMailJobStop();
  // The project now open is marked as well as the one the job works on.
  EXPECT_EQ(state.project->StopRequested.load(), 1);
  // The release flag is never set here, so Wait returns only because the stop request reached the
  // replaced project.
  state.mailJobs.Wait();
  EXPECT_EQ(state.mailJobs.CurrentJob()->project->StopRequested.load(), 1);
  // Comes last, since the line above still reads the replaced project through the job.
  state.ReleaseRetiredProjects();
}

}  // namespace
}  // namespace vellamora::test
