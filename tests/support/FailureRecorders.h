/*
 * Collects the failures that core code reports, so a test can look at them afterwards. The shared
 * template puts itself in as the installed reporter and holds the list, while the concrete classes
 * just pass what reaches their Report override to Keep. One mutex covers both storing and reading,
 * so reports may come from another thread than the test's.
 */
#pragma once
// Reporters that keep the failures the core hands up instead of showing
// them, each installed for its own life and putting back the one it found.
#include <mutex>
#include <string>
#include <vector>

#include "datasource/DataSourceFailureReports.h"
#include "formula/FormulaFailureReports.h"
#include "project/ProjectFailureReports.h"

namespace vellamora::test {

template <typename Failure, typename Reporter, Reporter* (*Get)(), void (*Install)(Reporter*)>
class FailureRecorder : public Reporter {
 public:
  FailureRecorder() : previous_(Get()) { Install(this); }
  // Recorders of one kind must end in the reverse order of their making, as nested scopes do. Each
  // puts back the pointer it found at its start, so an outer one ending first would uninstall the
  // inner one too early.
  ~FailureRecorder() override { Install(previous_); }
  FailureRecorder(const FailureRecorder&) = delete;
  FailureRecorder& operator=(const FailureRecorder&) = delete;

  // Returns a copy, so later reports do not change what the caller is looking at.
  std::vector<Failure> Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }

 protected:
  void Keep(const Failure& failure) {
    std::lock_guard lock(mutex_);
    failures_.push_back(failure);
  }

 private:
  Reporter* previous_;
  mutable std::mutex mutex_;
  std::vector<Failure> failures_;
};

class RecordedFormulaFailures : public FailureRecorder<std::wstring, FormulaFailureReporter, &GetFormulaFailureReporter,
                                                       &InstallFormulaFailureReporter> {
 public:
  void Report(const std::wstring& text) override { Keep(text); }
};

class RecordedProjectFailures : public FailureRecorder<ProjectError, ProjectFailureReporter, &GetProjectFailureReporter,
                                                       &InstallProjectFailureReporter> {
 public:
  void Report(const ProjectError& failure) override { Keep(failure); }
};

class RecordedDataSourceFailures
    : public FailureRecorder<DataSourceFailure, DataSourceFailureReporter, &GetDataSourceFailureReporter,
                             &InstallDataSourceFailureReporter> {
 public:
  void Report(const DataSourceFailure& failure) override { Keep(failure); }
};

}  // namespace vellamora::test
