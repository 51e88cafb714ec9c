#include "rules/ProjectMainScript.h"

void RunProjectMainScript(const std::wstring&) {}
