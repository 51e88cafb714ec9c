#pragma once
// The box that tells the user a part of the project was not written: the
// failure's words under the file error caption of the interface language,
// with an OK button and the error icon. It needs no toolkit of its own (the
// Notifier shows the box), so the headless tests' home installs it as the
// program does.
#include "foundation/Notifier.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"
#include "project/ProjectFailureReports.h"

namespace vellamora {

class ProjectFailureBox final : public ProjectFailureReporter {
 public:
  void Report(const ProjectError& failure) override {
    GetNotifier().ShowMessage(failure.message, FileErrorCaption(), kBoxOk | kIconError);
  }
};

}  // namespace vellamora
