#pragma once
// Where the project layer's failures go when the function that met them
// answers only 1 or 0: a value handed to the reporter the window layer
// installs, which tells the user (project/ui/ProjectFailureBox.h). The
// project code shows nothing itself; with no reporter installed the failure
// goes no further.
#include "project/ProjectError.h"

namespace vellamora {

class ProjectFailureReporter {
 public:
  virtual ~ProjectFailureReporter() = default;
  // Called on the thread that met the failure.
  virtual void Report(const ProjectError& failure) = 0;
};

// Not owned; null removes the reporter.
void InstallProjectFailureReporter(ProjectFailureReporter* reporter);
ProjectFailureReporter* GetProjectFailureReporter();
// Hands the failure to the installed reporter, if any.
void ReportProjectFailure(const ProjectError& failure);

}  // namespace vellamora
