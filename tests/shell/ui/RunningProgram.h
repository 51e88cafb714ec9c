#pragma once
// The program started in this test's process, in one interface language,
// with a home of the test's own; its main window goes when the test ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../ShellTestSupport.h"
#include "UiTestMain.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"

namespace vellamora::test {

class RunningProgramTest : public ::testing::Test {
 public:
  static CCorvantApp& App() { return *static_cast<CCorvantApp*>(wxTheApp); }

 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh)";
  }
  void TearDown() override { Close(); }

  // Starts the program with the language file as the interface language.
  void Start(const std::wstring& languageFile) {
    Close();
    // The old home goes first: it takes its services with it.
    home_.reset();
    home_ = std::make_unique<TestHome>();
    InstallUserLanguages(languageFile, L"russian.xml");
    NeighbourStartupSteps steps;
    ASSERT_TRUE(App().StartProgram(steps));
    window_ = App().MainWindow();
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(App().project, nullptr);
    ASSERT_TRUE(PumpUntil([this] { return window_->IsShownOnScreen() && !wxTheApp->HasPendingEvents(); }));
  }
  void Close() {
    if (!window_) return;
    CCorvantDlg* window = window_;
    window_ = nullptr;
    window->Destroy();
    EXPECT_TRUE(PumpUntil([window] { return !wxTheApp->IsScheduledForDestruction(window); }));
  }

  TestHome& Home() { return *home_; }
  CCorvantDlg* Window() const { return window_; }

 private:
  std::unique_ptr<TestHome> home_;
  CCorvantDlg* window_ = nullptr;
};

}  // namespace vellamora::test
