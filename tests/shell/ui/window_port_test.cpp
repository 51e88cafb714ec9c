// The mail jobs' reach into the main window: a worker's calls land in the
// window's controls on the interface thread, in order; the Save command runs
// there while the worker waits; a closing window never leaves a worker waiting.
#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/thread.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "support/shell/ShellTestSupport.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UiTestMain.h"
#include "foundation/ThreadMessageQueue.h"
#include "platform/Utf8.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/MainWindowPort.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// A number the window's timer does not serve, so the entry waits for the test.
constexpr std::int32_t kTestQueueNumber = 9001;

// Serves every event queued so far, the ones they queue in turn included.
bool ServeQueuedEvents() {
  return PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
}

std::wstring RowCell(wxListCtrl* list, long row, int column) { return list->GetItemText(row, column).ToStdWstring(); }

class WindowPortTest : public RunningProgramTest {
 protected:
  void SetUp() override {
    RunningProgramTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartHere(L"english.xml"));
    App().receivedMailPaths.clear();
    projectFile_ = home_->Root() / "mailing.vdx";
    App().project->ProjectPath = Utf8ToWide(projectFile_.string());
    App().project->Saved = 0;
    ASSERT_TRUE(ServeQueuedEvents());
  }
  std::filesystem::path projectFile_;
};

}  // namespace

TEST_F(WindowPortTest, AWorkersCallsLandInTheWindowInTheirOrder) {
  const std::vector<std::wstring> lines = {L"Connected", L"Отправлено: anna@example.org", L"Done"};
  // Rows as a job inserts them: at the front, at the end, and past the end.
  struct Row {
    std::int32_t position;
    std::vector<std::wstring> cells;
    std::wstring path;
  };
  const std::vector<Row> rows = {
      {0, {L"a@x.org", L"me@x.org", L"First", L"Mon", L"", L"1"}, L"/r/a.eml"},
      {0, {L"b@x.org", L"me@x.org", L"Второе", L"Tue", L"s@x.org", L"2"}, L"/r/b.eml"},
      {2, {L"c@x.org", L"me@x.org", L"Third", L"Wed", L"", L"3"}, L"/r/c.eml"},
      {99, {L"d@x.org"}, L"/r/d.eml"},
  };
  int payload = 7;
  std::atomic<int> savedSeenByWorker{-1};
  std::atomic<bool> done{false};
  WindowPort& port = window_->Port();
  std::thread worker([&] {
    port.SetProgressState(JobProgressState::kNormal);
    for (const auto& line : lines) port.AddReportLine(line);
    port.SetProgress(2, 5);
    for (const auto& row : rows) port.InsertReceivedMailRow(row.position, row.cells, row.path);
    port.RunSaveCommand();
    savedSeenByWorker = App().project->Saved;
    port.PostQueueMessage(kTestQueueNumber, &payload);
    done = true;
  });
  const bool finished = PumpUntil([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(ServeQueuedEvents());

  wxListBox* report = window_->ReportList();
  ASSERT_NE(report, nullptr);
  ASSERT_EQ(report->GetCount(), lines.size());
  for (unsigned i = 0; i < lines.size(); ++i) EXPECT_EQ(report->GetString(i).ToStdWstring(), lines[i]);
  EXPECT_EQ(report->GetSelection(), 2);

  EXPECT_EQ(window_->ProgressBar()->GetRange(), 5);
  EXPECT_EQ(window_->ProgressBar()->GetValue(), 2);
  EXPECT_EQ(window_->MainPort().ProgressState(), JobProgressState::kNormal);

  wxListCtrl* received = window_->ReceivedList();
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->GetColumnCount(), 6);
  const std::vector<std::wstring> order = {L"b@x.org", L"a@x.org", L"c@x.org", L"d@x.org"};
  ASSERT_EQ(received->GetItemCount(), 4);
  ASSERT_EQ(App().receivedMailPaths.size(), 4u);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(RowCell(received, row, 0), order[row]);
    // Row k and path k name the same message.
    EXPECT_EQ(App().receivedMailPaths[row], L"/r/" + order[row].substr(0, 1) + L".eml");
  }
  EXPECT_EQ(RowCell(received, 0, 2), L"Второе");
  EXPECT_EQ(RowCell(received, 0, 5), L"2");

  // The worker read the saved flag after the save had run.
  EXPECT_EQ(savedSeenByWorker, 1);
  EXPECT_TRUE(std::filesystem::exists(projectFile_));
  EXPECT_EQ(window_->GetTitle(), "mailing.vdx - " + wxString(window_->WindowTitle()));

  void* taken = nullptr;
  EXPECT_GE(TakeThreadMessageEntry(kTestQueueNumber, &taken), 0);
  EXPECT_EQ(taken, &payload);

  // On the interface thread the calls apply at once.
  App().project->Saved = 0;
  port.RunSaveCommand();
  EXPECT_EQ(App().project->Saved, 1);
  port.SetProgressState(JobProgressState::kNone);
  EXPECT_EQ(window_->ProgressBar()->GetValue(), 0);
  EXPECT_EQ(home_->Notifications().Count(), 0u);
}

TEST_F(WindowPortTest, AReceivingTabListHasItsSixCaptions) {
  wxListCtrl* received = window_->ReceivedList();
  ASSERT_NE(received, nullptr);
  const char* captions[] = {"From", "To", "Subject", "Date", "Sender", "Size, KB"};
  ASSERT_EQ(received->GetColumnCount(), 6);
  for (int column = 0; column < 6; ++column) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    received->GetColumn(column, item);
    EXPECT_EQ(item.GetText(), captions[column]);
  }
}

// A worker waiting for the Save command goes on, unsaved, when the window
// closes, and when the port is detached while the interface thread serves
// no events at all (as when it waits for the job to end).
TEST_F(WindowPortTest, AClosingWindowLeavesNoWorkerWaitingForItsSave) {
  for (const bool closeTheWindow : {false, true}) {
    SCOPED_TRACE(closeTheWindow ? "window closes" : "port detached");
    auto ownPort = closeTheWindow ? nullptr : std::make_unique<MainWindowPort>(*window_);
    WindowPort& port = closeTheWindow ? window_->Port() : *ownPort;
    EXPECT_FALSE(wxTheApp->HasPendingEvents());
    std::atomic<bool> done{false};
    std::thread worker([&] {
      port.RunSaveCommand();
      done = true;
    });
    // The save has been handed to the interface thread, which has not run it.
    EXPECT_TRUE(WaitWithoutServingEvents([] { return wxTheApp->HasPendingEvents(); }));
    bool finished;
    if (closeTheWindow) {
      window_->Destroy();
      window_ = nullptr;
      finished = PumpUntil([&] { return done.load(); });
    } else {
      ownPort.reset();
      finished = WaitWithoutServingEvents([&] { return done.load(); });
    }
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(ServeQueuedEvents());
    EXPECT_EQ(App().project->Saved, 0);
    EXPECT_FALSE(std::filesystem::exists(projectFile_));
  }
}

// A job's save that fails tells the user why and leaves the project unsaved.
TEST_F(WindowPortTest, ASaveThatFailsShowsItsErrorAndLeavesTheProjectUnsaved) {
  App().project->ProjectPath = Utf8ToWide((home_->Root() / "no such folder" / "mailing.vdx").string());
  std::atomic<bool> done{false};
  std::thread worker([&] {
    window_->Port().RunSaveCommand();
    done = true;
  });
  const bool finished = PumpUntil([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(App().project->Saved, 0);
  ASSERT_EQ(home_->Notifications().Count(), 1u);
  const auto messages = home_->Notifications().Messages();
  const auto& box = messages[0];
  EXPECT_EQ(box.caption, L"Cannot save the project");
  EXPECT_EQ(box.text.rfind(L"The project could not be saved.\r\n", 0), 0u) << WideToUtf8(box.text);
  EXPECT_GT(box.text.size(), std::wstring(L"The project could not be saved.\r\n").size());
  EXPECT_EQ(window_->GetTitle(), wxString(window_->WindowTitle()));
}
