#pragma once
// A running program whose file and folder dialogs answer through the test's
// own stand-in, installed for the test and taken away after it.
#include "support/ui/RunningProgram.h"
#include "foundation/FileDialogs.h"

namespace vellamora::test {

template <typename Dialogs>
class RunningProgramWithFileDialogs : public RunningProgramTest {
 protected:
  void SetUp() override {
    RunningProgramTest::SetUp();
    if (IsSkipped()) return;
    InstallFileDialogs(&files_);
  }
  void TearDown() override {
    RunningProgramTest::TearDown();
    InstallFileDialogs(nullptr);
  }

  Dialogs files_;
};

}  // namespace vellamora::test
