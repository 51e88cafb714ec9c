/*
 * Checks how a mail job's record is filled from a project, how the thread entry picks a body by
 * the record's mode, and how the runner keeps one job at a time on a thread of its own. Recording
 * bodies stand in for sending and receiving: both go through Visit, which notes what it saw in
 * file-wide state and can then block or throw on request. Tests set those switches before the
 * job's thread starts. The fixture resets the state and installs the bodies before each test, then
 * takes the bodies out again.
 */
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"
#include "project/CProject.h"
#include "support/Eventually.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/MailJob.h"
#include "transport/MailJobRunner.h"
#include "transport/MailJobThread.h"

using namespace vellamora;
using vellamora::test::Eventually;
using vellamora::test::RecordingWindowPort;
using vellamora::test::TestHome;

namespace {

// What the job bodies saw: which body ran, on which thread, with which
// allocation kind on top of that thread's stack.
struct BodyVisit {
  std::string body;
  std::uint32_t threadId = 0;
  // Empty when the thread had no allocation entry at the time of the visit.
  std::optional<std::int32_t> kind;
  const MailJob* job = nullptr;
};

// Guards visits only. holdBody and throwInBody have no lock, so a test may change them only while
// no job runs.
std::mutex visitsMutex;
std::vector<BodyVisit> visits;
std::promise<void>* holdBody = nullptr;  // when set, a body waits for it
bool throwInBody = false;

int Visit(const char* body, MailJob& job) {
  BodyVisit visit{body, CurrentThreadId(), std::nullopt, &job};
  // The entry is looked up by the id of the calling thread, so this sees the kind that the job's
  // thread entry set around the body.
  if (auto entry = FindThreadAllocationMode(ProcessAllocationModes(), visit.threadId)) visit.kind = entry->kind;
  {
    // The lock must end before the wait below. A held body that kept it would block Visits(),
    // which a test polls while the body is held.
    std::lock_guard lock(visitsMutex);
    visits.push_back(visit);
  }
  if (job.window) job.window->AddReportLine(std::wstring(body, body + std::char_traits<char>::length(body)));
  // A promise gives out its future only once, so one promise can hold one body. A second body
  // meeting the same promise would get a future_error here, which is why holdBody is cleared
  // before the next job.
  if (holdBody) holdBody->get_future().wait();
  if (throwInBody) throw std::runtime_error("broken job");
  return 1;
}

int RecordSend(MailJob& job) { return Visit("send", job); }
int RecordReceive(MailJob& job) { return Visit("receive", job); }

// Whether the thread of this process is blocked, waiting (as in a join), by its state in /proc.
bool IsWaiting(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The thread's name stands in parentheses and may contain ")" itself, so the last one ends it.
  // The state letter follows after one blank, as in "12 (a) b) S". For a thread that has ended the
  // file can't be read, the line stays empty and the answer is false.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

class MailJobs : public testing::Test {
 protected:
  MailJobs() {
    // The state outlives a test, and holdBody may still point at a promise local to the previous
    // one.
    visits.clear();
    holdBody = nullptr;
    throwInBody = false;
    InstallMailJobBodies({&RecordSend, &RecordReceive});
  }
  ~MailJobs() override { InstallMailJobBodies({}); }

  std::vector<BodyVisit> Visits() {
    std::lock_guard lock(visitsMutex);
    return visits;
  }

  std::unique_ptr<MailJob> Job(std::int32_t mode) {
    // The record keeps the addresses of the fixture's project and window, so it must not outlive
    // the fixture. The null is its options.
    auto job = MakeMailJob(mode, project, nullptr, {L"Name", L"EMail"}, window);
    return job;
  }

  TestHome home;
  CProject project;
  RecordingWindowPort window;
};

}  // namespace

TEST_F(MailJobs, TheStarterFillsTheRecordFromTheProject) {
  // Two different indexes, so that a mix-up of the name and address columns would show.
  project.SettingsRecord->NameColumnIndex = 2;
  project.SettingsRecord->EMailColumnIndex = 4;
  const std::wstring longCaption(50, L'к');
  const auto job = MakeMailJob(MailJob::kReceiveMode, project, nullptr, {L"A", longCaption}, window);
  EXPECT_EQ(job->mode, MailJob::kReceiveMode);
  EXPECT_EQ(job->project, &project);
  EXPECT_EQ(job->options, nullptr);
  EXPECT_EQ(job->window, &window);
  EXPECT_EQ(job->nameColumn, 2);
  EXPECT_EQ(job->emailColumn, 4);
  EXPECT_EQ(job->interfaceThread, CurrentThreadPseudoHandle());
  // Captions stay whole, so a field naming a long caption still finds its column.
  EXPECT_EQ(job->columnNames, (std::vector<std::wstring>{L"A", longCaption}));
  EXPECT_EQ(job->table.GetRowCount(), 0);
  EXPECT_EQ(job->table.GetColumnCount(), 0);
  const MailJob empty;
  EXPECT_TRUE(empty.columnNames.empty());
  EXPECT_EQ(empty.project, nullptr);
}

TEST_F(MailJobs, TheEntryRunsTheBodyOfTheModeWithTheProcessHeap) {
  const struct {
    std::int32_t mode;
    std::optional<std::string> body;
  } cases[] = {{0, "send"}, {1, "receive"}, {2, std::nullopt}, {-1, std::nullopt}};
  // Modes 2 and -1 have no body: nothing runs, and the entry still returns 1.
  for (const auto& c : cases) {
    visits.clear();
    auto job = Job(c.mode);
    int result = 0;
    std::optional<AllocationModeEntry> before;
    std::optional<AllocationModeEntry> after;
    // Allocation entries belong to a thread, so both lookups have to run on the worker, around the
    // call. The join then makes the results readable here without a lock.
    std::thread worker([&] {
      before = FindThreadAllocationMode(ProcessAllocationModes(), CurrentThreadId());
      result = MailJobThreadProc(job.get());
      after = FindThreadAllocationMode(ProcessAllocationModes(), CurrentThreadId());
    });
    worker.join();
    EXPECT_EQ(result, 1) << c.mode;
    EXPECT_FALSE(before.has_value());
    EXPECT_FALSE(after.has_value()) << "mode " << c.mode << " left an allocation kind behind";
    const auto seen = Visits();
    if (!c.body) {
      EXPECT_TRUE(seen.empty()) << c.mode;
      continue;
    }
    ASSERT_EQ(seen.size(), 1u) << c.mode;
    EXPECT_EQ(seen[0].body, *c.body);
    // Kind 1 is there during the body, while the lookups before and after find nothing: the entry
    // adds it and takes it away again.
    EXPECT_EQ(seen[0].kind, 1);
    EXPECT_EQ(seen[0].job, job.get());
  }
  EXPECT_EQ(window.ReportLines(), (std::vector<std::wstring>{L"send", L"receive"}));
  EXPECT_EQ(MailJobThreadProc(nullptr), 1);
}

TEST_F(MailJobs, AnErrorInTheBodyEndsTheJobNotTheThread) {
  throwInBody = true;
  auto job = Job(MailJob::kSendMode);
  int result = 0;
  std::optional<AllocationModeEntry> after;
  // An exception leaving a thread's function would end the whole process through std::terminate,
  // so the entry has to catch it. The allocation kind must be gone on this path too.
  std::thread worker([&] {
    result = MailJobThreadProc(job.get());
    after = FindThreadAllocationMode(ProcessAllocationModes(), CurrentThreadId());
  });
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(after.has_value());
  EXPECT_EQ(Visits().size(), 1u);
}

TEST_F(MailJobs, TheRunnerRunsOneJobAtATimeOnItsOwnThread) {
  MailJobRunner runner;
  EXPECT_EQ(runner.CurrentJob(), nullptr);
  EXPECT_FALSE(runner.IsRunning());
  runner.Wait();  // nothing to wait for

  std::promise<void> release;
  holdBody = &release;
  auto first = Job(MailJob::kSendMode);
  // Taken before the move, which leaves the unique_ptr null.
  MailJob* firstRecord = first.get();
  ASSERT_TRUE(runner.Start(std::move(first)));
  EXPECT_EQ(runner.CurrentJob(), firstRecord);
  EXPECT_TRUE(runner.IsRunning());
  // A second job while the first still runs is refused and the first kept.
  EXPECT_FALSE(runner.Start(Job(MailJob::kReceiveMode)));
  EXPECT_EQ(runner.CurrentJob(), firstRecord);
  release.set_value();
  runner.Wait();
  EXPECT_FALSE(runner.IsRunning());
  holdBody = nullptr;

  ASSERT_TRUE(runner.Start(Job(MailJob::kReceiveMode)));
  runner.Wait();
  // The runner still holds a finished record after Wait(), so the second job is allocated beside
  // the first and can't share its address by chance.
  EXPECT_NE(runner.CurrentJob(), firstRecord);
  EXPECT_EQ(runner.CurrentJob()->mode, MailJob::kReceiveMode);
  const auto seen = Visits();
  // Two visits from three jobs offered: the refused one never ran.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, "send");
  EXPECT_EQ(seen[1].body, "receive");
  EXPECT_NE(seen[0].threadId, CurrentThreadId());
  EXPECT_EQ(seen[0].kind, 1);
  EXPECT_FALSE(runner.Start(nullptr));
}

TEST_F(MailJobs, TheRunnerWaitsForItsJobBeforeItGoes) {
  std::promise<void> release;
  holdBody = &release;
  std::atomic<bool> gone{false};
  std::atomic<pid_t> closerId{0};
  auto runner = std::make_unique<MailJobRunner>();
  ASSERT_TRUE(runner->Start(Job(MailJob::kSendMode)));
  while (Visits().empty()) std::this_thread::yield();
  std::thread closer([&] {
    // Stored before the reset, which blocks, so that the test can look up this thread's state
    // while it waits. 0 means the closer has not started yet.
    closerId = ::gettid();
    runner.reset();
    gone = true;
  });
  // The job is still held: the closer must come to wait inside the runner's
  // end, and the runner must not have gone (bounded, so a runner that goes at
  // once is seen going rather than raced).
  EXPECT_TRUE(Eventually([&] { return gone.load() || (closerId.load() != 0 && IsWaiting(closerId.load())); }));
  // The wait above also ends when the runner has gone, so this check tells the two outcomes apart.
  EXPECT_FALSE(gone.load());
  // The release must come before the join: the closer waits for the body and the body for this
  // promise.
  release.set_value();
  closer.join();
  EXPECT_TRUE(gone.load());
}
