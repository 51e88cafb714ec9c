#pragma once
// The texts of the language files' section "mailjob": what the send and
// receive jobs tell beyond the texts of the main window's section, and the
// filling of the marks ("%1", "%2") in the jobs' texts.
#include <string>

namespace vellamora {

inline constexpr wchar_t kMailJobTextSection[] = L"mailjob";
// "%1": the most characters the filled text of a row may hold.
inline constexpr int kFilledTextTooLongText = 0;
inline constexpr int kReceiveLostCaptionText = 1;
// "%1" messages received of "%2".
inline constexpr int kReceiveLostText = 2;

// The text with every occurrence of what replaced by with.
inline std::wstring ReplaceEvery(std::wstring text, const std::wstring& what, const std::wstring& with) {
  for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace vellamora
