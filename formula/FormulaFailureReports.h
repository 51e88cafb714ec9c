#pragma once
// Where a formula's failure goes when it is not only collected by a job: a
// value handed to the reporter the window layer installs, which tells the
// user (formula/ui/FormulaFailureBox.h). The formula code shows nothing
// itself; with no reporter installed the failure goes no further.
#include <string>

namespace vellamora {

class FormulaFailureReporter {
 public:
  virtual ~FormulaFailureReporter() = default;
  // The failure's text as the user reads it. Called on the thread that
  // evaluated the formula.
  virtual void Report(const std::wstring& text) = 0;
};

// Not owned; null removes the reporter.
void InstallFormulaFailureReporter(FormulaFailureReporter* reporter);
FormulaFailureReporter* GetFormulaFailureReporter();

}  // namespace vellamora
