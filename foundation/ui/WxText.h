#pragma once
// The one conversion of the core's wide text into the toolkit's strings.
#include <wx/string.h>

#include <string>

inline wxString ToWx(const std::wstring& text) { return wxString(text.c_str(), text.size()); }
