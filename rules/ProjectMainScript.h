#pragma once
// The project's main script, run once by the send job before its first
// message: the script runtime's variables are cleared, the script (when it is
// not empty) is compiled and run, and the variables it sets stay readable by
// the formulas of the template fields for the rest of the job.
#include <string>

class CProject;

// The project's Stop ends a script that runs for ever; getcurs in the script
// works on the project's rates.
void RunProjectMainScript(CProject& project, const std::wstring& scriptText);
