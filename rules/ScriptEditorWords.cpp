/*
 * Joins the formula library's built-in function names with semicolons and widens the result for
 * the editor.
 */
#include "rules/ScriptEditorWords.h"

#include "foundation/AnsiText.h"
#include "formula/FormulaFunctionLibrary.h"

namespace vellamora {

namespace {
std::wstring JoinNames(bool separatorAfterLast) {
  std::string joined;
  const auto& names = FormulaFunctionLibrary::BuiltinFunctionNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    joined += names[i];
    // For names a and b, true gives "a;b;" and false gives "a;b".
    if (separatorAfterLast || i + 1 < names.size()) joined += ';';
  }
  return AnsiToWideText(joined);
}
}  // namespace

std::wstring BuiltinFunctionWordText() { return JoinNames(true); }

std::wstring BuiltinFunctionKeywords() { return JoinNames(false); }

}  // namespace vellamora
