/*
 * Runs a project's script from a cleared set of variables, with the formula rates bound to that
 * project while it runs.
 */
#include "rules/ProjectMainScript.h"

#include "formula/CCurrencyRates.h"
#include "foundation/AnsiText.h"
#include "message/TemplateFields.h"
#include "project/CProject.h"
#include "rules/ScriptLibrary.h"

void RunProjectMainScript(CProject& project, const std::wstring& scriptText) {
  ScriptLibrary& library = GetScriptLibrary();
  // Comes before the empty test, so an empty script also drops earlier variables.
  library.Variables().Clear();
  if (scriptText.empty()) return;
  const std::string text = vellamora::WideToAnsiText(scriptText);
  CompileScript(library, text.c_str(), scriptText.size());
  CCurrencyRates::FormulaScope ratesScope(ProjectFormulaRates(&project));
  RunScript(library, &project.StopRequested);
}
