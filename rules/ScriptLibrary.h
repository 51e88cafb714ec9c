#pragma once
// The script language's one runtime object: the compiled project script and
// the variables every formula of the program shares. Made at start-up, kept
// until the program ends; the send job compiles and runs the script in it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formula/FormulaVariableTable.h"
#include "formula/LockedAllocation.h"
#include "rules/ScriptItem.h"

class ScriptLibrary : public LockedAllocation {
 public:
  ScriptLibrary() = default;
  ScriptLibrary(const ScriptLibrary&) = delete;
  ScriptLibrary& operator=(const ScriptLibrary&) = delete;

  // The table the formula evaluator's name lookup finds variables in.
  FormulaVariableTable& Variables() { return GetFormulaVariableTable(); }

  ScriptStatementList statements;
};

// The one object of the program; made on first use.
ScriptLibrary& GetScriptLibrary();

// 1 when the text compiled, 0 when not; either way the library's previous
// statements are gone, and after a failure it holds none. length is not
// read: the text ends at its NUL. A null text throws std::bad_alloc.
int CompileScript(ScriptLibrary& library, const char* text, std::size_t length);

// Runs the statements once: 1 when the run ended normally, 0 when it was
// stopped (stopFlag nonzero, checked before every statement) or an else had
// no if right before it.
int RunScript(ScriptLibrary& library, const std::atomic<std::int32_t>* stopFlag = nullptr);

// The condition reader of the keyword statements: copies line from position
// into output up to the first terminator outside a parenthesised group (when
// keepGroups) and leaves position on it; a backslash and decimal digits
// become the one character of that code. False when the line ended first.
bool ExtractScriptExpression(std::string_view line, std::size_t& position, std::string& output,
                             std::string_view terminators, bool keepGroups);
