#pragma once
// The built-in functions: the table of names, ids and declared argument
// counts, and the dispatcher that runs one call.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/FormulaItem.h"
#include "formula/FormulaValue.h"

class EquationItem;

struct BuiltinFunctionEntry {
  std::string name;
  std::vector<std::int32_t> counts;  // -1: any number of arguments
  std::int32_t id = 0;
};

// Builds the name list and the table; later calls do nothing.
void InitBuiltinFunctions();

class FormulaFunctionLibrary {
 public:
  // The 73 callable names, in table order ("equal" is not callable).
  static const std::vector<const char*>& BuiltinFunctionNames();
  // The 74 entries in table order.
  static const std::vector<BuiltinFunctionEntry>& BuiltinFunctionTable();
  // The id of a built-in function name, 0 for any other text. A null name
  // throws std::bad_alloc.
  static int BuiltinFunctionId(const char* name);
  static int BuiltinFunctionId(const std::string& name);
  // Runs one call on its unevaluated argument groups; none for no value.
  FormulaValuePtr ExecuteBuiltinFunction(const std::vector<FormulaItemPtr>& arguments, int id);

  // The formula whose call runs on this thread; each thread has its own so
  // that two threads can evaluate at once.
  static EquationItem*& Current();
};

FormulaFunctionLibrary& GetFormulaFunctionLibrary();

// Evaluates the arguments of one call left to right, each once, in the
// context of the current formula.
class FormulaArguments {
 public:
  explicit FormulaArguments(const std::vector<FormulaItemPtr>& arguments) : arguments_(arguments) {}
  size_t Count() const { return arguments_.size(); }
  // The next argument's value; none when it yields no value.
  FormulaValuePtr Next();

 private:
  const std::vector<FormulaItemPtr>& arguments_;
  size_t next_ = 0;
};

// The numbers a formula names "pi" and "e".
inline constexpr double kFormulaPi = 3.141592653589793;
inline constexpr double kFormulaE = 2.718281828459045;
