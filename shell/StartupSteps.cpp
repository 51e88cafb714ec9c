#include "shell/StartupSteps.h"

#include <memory>
#include <mutex>

#include "foundation/ApplicationThreads.h"
#include "foundation/ErrorLogFile.h"
#include "formula/FormulaFunctionLibrary.h"
#include "rules/ScriptLibrary.h"
#include "shell/ApplicationState.h"

namespace vellamora {

void NeighbourStartupSteps::StartRuntime() {
  // The lock manager and the thread list live for the whole process; a second
  // start in the same process (tests) keeps the first ones.
  static std::once_flag started;
  std::call_once(started, [] { StartFoundationRuntime(); });
}

void NeighbourStartupSteps::CreateEmptyProject() {
  // Start-up has installed the application state before this step.
  GetApplicationState().project = std::make_unique<CProject>();
}

void NeighbourStartupSteps::BuildFormulaFunctions() {
  InitBuiltinFunctions();
  GetScriptLibrary();
}

void NeighbourStartupSteps::SetUpDiagnosticLog(const std::wstring& folderOption, bool on) {
  SetUpErrorLog(folderOption, on);
}

void NeighbourStartupSteps::WriteLogLine(const std::string& text) { ::WriteLogLine(std::string_view(text)); }

}  // namespace vellamora
