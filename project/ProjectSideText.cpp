/*
 * Turns side-file text into bytes and back; the two functions must agree on the mark, which alone
 * tells the reader the encoding.
 */
#include "project/ProjectSideText.h"

#include <optional>

#include "formula/FoundationBridge.h"
#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"

namespace vellamora {
std::string SideTextBytes(const std::wstring& text) {
  std::string ansi = formula_bridge::WideToAnsi(text);
  // Converting back reveals characters the code page could not hold, because the result then
  // differs from the original.
  const bool whole = formula_bridge::AnsiToWide(ansi) == text;
  return CodePageOrMarkedUtf8(whole ? std::optional(std::move(ansi)) : std::nullopt,
                              [&text](std::string& bytes) { bytes += WideToUtf8(text); });
}

std::wstring SideTextFromBytes(std::string_view bytes) {
  if (const std::string_view text = WithoutUtf8Mark(bytes); text.size() != bytes.size()) return Utf8ToWide(text);
  return formula_bridge::AnsiToWide(bytes);
}

}  // namespace vellamora
