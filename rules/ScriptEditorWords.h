#pragma once
// The words the script editor colours beside the script language's own: the
// names of the formula language's built-in functions.
#include <string>

namespace vellamora {

// Every built-in function name followed by ";" (the editor's extra-word text);
// empty before the function table is built.
std::wstring BuiltinFunctionWordText();
// The same names joined with ";" between them, for the editor's keyword list.
std::wstring BuiltinFunctionKeywords();

}  // namespace vellamora
