#include "shell/StartupSteps.h"

#include <mutex>

#include "foundation/ApplicationThreads.h"
#include "foundation/ErrorLogFile.h"
#include "formula/FormulaFunctionLibrary.h"

namespace vellamora {

void NeighbourStartupSteps::StartRuntime() {
  // The lock manager and the thread list live for the whole process; a second
  // start in the same process (tests) keeps the first ones.
  static std::once_flag started;
  std::call_once(started, [] { StartFoundationRuntime(); });
}

void NeighbourStartupSteps::CreateEmptyProject() {
  // Waits for the project model: the application will hold its CProject here.
}

void NeighbourStartupSteps::BuildFormulaFunctions() {
  InitBuiltinFunctions();
  // Waits for the script language: its one ScriptLibrary object is made here.
}

void NeighbourStartupSteps::SetUpDiagnosticLog(const std::wstring& folderOption, bool on) {
  SetUpErrorLog(folderOption, on);
}

void NeighbourStartupSteps::WriteLogLine(const std::string& text) { ::WriteLogLine(std::string_view(text)); }

}  // namespace vellamora
