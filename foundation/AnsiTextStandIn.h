#pragma once
// STAND-IN, to be replaced: conversions between wide text and the ANSI code
// page, fixed to windows-1251, used until the text layer's
// MultiByteToWideAlloc / WideToMultiByteAlloc (code page 0) are available.
// Callers: CXRegistry, CWebGrab::SetProxyHost.
#include <string>

namespace vellamora::ansi_stand_in {

// Bytes without a character in the code page become '?'.
std::wstring AnsiToWide(const char* text);
// Characters the code page lacks become '?', as the system's own conversion does.
std::string WideToAnsi(const std::wstring& text);

}  // namespace vellamora::ansi_stand_in
