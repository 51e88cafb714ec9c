#pragma once
// The project's main script, run once by the send job before its first
// message: the script runtime's variables are cleared, the script (when it is
// not empty) is compiled and run, and the variables it sets stay readable by
// the formulas of the template fields for the rest of the job.
#include <string>

// SEAM: the script language is not here yet; until it is, this runs nothing
// and leaves the variables as they are.
void RunProjectMainScript(const std::wstring& scriptText);
