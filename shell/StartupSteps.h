#pragma once
// The start-up steps that belong to the program's other subsystems, behind
// one seam so the application's own order can be followed and tested.
//
// NeighbourStartupSteps runs the real ones: the formula step builds the
// function table and makes the one script runtime, which compiles and runs
// the project's main script.
#include <string>

namespace vellamora {

class StartupSteps {
 public:
  virtual ~StartupSteps() = default;
  // Allocation kinds (default 4, kind 0 for the interface thread), the thread
  // list and the lock manager with three slots.
  virtual void StartRuntime() = 0;
  // The open project, empty, held by the application state.
  virtual void CreateEmptyProject() = 0;
  // The formula evaluator's function table and the one script runtime object.
  virtual void BuildFormulaFunctions() = 0;
  // The diagnostic log: the folder option (empty: the default folder) and the switch.
  virtual void SetUpDiagnosticLog(const std::wstring& folderOption, bool on) = 0;
  // One line of the diagnostic log; written only while logging is on.
  virtual void WriteLogLine(const std::string& text) = 0;
};

class NeighbourStartupSteps : public StartupSteps {
 public:
  void StartRuntime() override;
  void CreateEmptyProject() override;
  void BuildFormulaFunctions() override;
  void SetUpDiagnosticLog(const std::wstring& folderOption, bool on) override;
  void WriteLogLine(const std::string& text) override;
};

}  // namespace vellamora
