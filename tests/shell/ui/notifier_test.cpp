// A worker's message box is shown on the interface thread and its answer
// goes back to the worker.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/thread.h>

#include <atomic>
#include <thread>

#include "support/ui/UiTestMain.h"
#include "shell/ui/WxNotifier.h"

using namespace vellamora;

namespace {

class AnsweringNotifier : public WxNotifier {
 public:
  std::atomic<bool> shownOnInterfaceThread{false};
  std::atomic<int> shown{0};

 protected:
  int ShowOnInterfaceThread(const std::wstring& text, const std::wstring&, unsigned flags) override {
    shownOnInterfaceThread = wxThread::IsMain();
    ++shown;
    return text == L"Continue?" && (flags & kBoxButtonMask) == kBoxYesNo ? kAnswerNo : kAnswerOk;
  }
};

}  // namespace

TEST(ProgramNotifier, AWorkersBoxIsShownOnTheInterfaceThread) {
  if (!test::HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh)";
  AnsweringNotifier notifier;
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = notifier.ShowMessage(L"Continue?", L"Job", kBoxYesNo | kIconQuestion);
    done = true;
  });
  // The interface thread serves its queue until the worker has its answer
  // (bounded, so a lost box fails the test rather than hanging it).
  const bool answered = test::PumpUntil([&] { return done.load(); });
  worker.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer, kAnswerNo);
  EXPECT_EQ(notifier.shown, 1);
  EXPECT_TRUE(notifier.shownOnInterfaceThread);
}
