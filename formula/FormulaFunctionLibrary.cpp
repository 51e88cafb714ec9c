/*
 * Keeps one row per built-in function and runs a call by the function's id. The rows feed two
 * lists built once: the callable names, which the parser checks before it accepts a call, and the
 * entries, where a name is looked up for its id. ExecuteBuiltinFunction finds the row of an id,
 * checks the argument count and hands a FormulaArguments reader to the text or the numeric
 * functions. The reader evaluates an argument only when asked, in the formula that Current() holds
 * for the thread, so Current() must be set before arguments are read.
 */
#include "formula/FormulaFunctionLibrary.h"

#include <mutex>
#include <new>

#include "foundation/CXLockManager.h"
#include "foundation/MemoryManager.h"
#include "foundation/TextBuffers.h"
#include "formula/FormulaError.h"
#include "formula/FormulaEvaluator.h"
#include "formula/FoundationBridge.h"
#include "formula/NumericFunctions.h"
#include "formula/FormulaStepBudget.h"
#include "formula/TextFunctions.h"
#include "formula/FormulaItem.h"
#include "formula/FormulaExpression.h"

namespace {

struct TableRow {
  // Points at a string literal, so the pointers copied into the name list stay valid for the whole
  // run.
  const char* name;
  std::int32_t id;
  // Goes into the entry's counts; ExecuteBuiltinFunction does not read it and checks runTimeCount
  // instead.
  std::vector<std::int32_t> declared;
  int runTimeCount;  // -1 any, -2 two or three
  bool numeric;      // false: one of the text, type, time and rate functions
};

constexpr int kAny = -1;
constexpr int kTwoOrThree = -2;

const std::vector<TableRow>& Rows() {
  static const std::vector<TableRow> rows = {
      // clang-format off
      {"log", 1, {2}, 2, true},           {"ln", 2, {1}, 1, true},
      {"lg", 3, {1}, 1, true},            {"exp", 4, {1}, 1, true},
      {"min", 5, {2}, 2, true},           {"max", 6, {2}, 2, true},
      {"mid", 7, {-1}, kAny, true},       {"mod", 8, {2}, 2, true},
      {"factorial", 9, {1}, 1, true},     {"factorialdbl", 10, {1}, 1, true},
      {"factorialmulti", 11, {2}, 2, true}, {"factorialsuper", 12, {1}, 1, true},
      {"factorialmultiply", 13, {2}, 2, true}, {"tetration", 14, {2}, 2, true},
      {"rad", 15, {2}, 2, true},          {"sin", 16, {1}, 1, true},
      {"cos", 17, {1}, 1, true},          {"tan", 18, {1}, 1, true},
      {"cotan", 19, {1}, 1, true},        {"sec", 20, {1}, 1, true},
      {"cosec", 21, {1}, 1, true},        {"arcsin", 22, {1}, 1, true},
      {"arccos", 23, {1}, 1, true},       {"arctan", 24, {1}, 1, true},
      {"arccotan", 25, {1}, 1, true},     {"arcsec", 26, {1}, 1, true},
      {"arccosec", 27, {1}, 1, true},     {"sinh", 28, {1}, 1, true},
      {"cosh", 29, {1}, 1, true},         {"tanh", 30, {1}, 1, true},
      {"cotanh", 31, {1}, 1, true},       {"sech", 32, {1}, 1, true},
      {"cosech", 33, {1}, 1, true},       {"arcsinh", 34, {1}, 1, true},
      {"arccosh", 35, {1}, 1, true},      {"arctanh", 36, {1}, 1, true},
      {"arccotanh", 37, {1}, 1, true},    {"arcsech", 38, {1}, 1, true},
      {"arccosech", 39, {1}, 1, true},    {"round", 40, {2}, 1, true},
      {"summall", 41, {-1}, kAny, true},  {"multiall", 42, {-1}, kAny, true},
      {"gettimems", 43, {0}, 0, false},   {"tonumber", 44, {1}, 1, false},
      {"tostring", 46, {1}, 1, false},    {"isint", 47, {1}, 1, false},
      {"isfloat", 48, {1}, 1, false},     {"isstring", 49, {1}, 1, false},
      {"trim", 51, {1}, 1, false},        {"ltrim", 52, {1}, 1, false},
      {"rtrim", 53, {1}, 1, false},       {"asc", 54, {1}, 1, false},
      {"strcmp", 55, {2}, 2, false},      {"strlen", 56, {1}, 1, false},
      {"strpos", 57, {3}, 3, false},      {"strrev", 58, {1}, 1, false},
      {"strtok", 59, {2}, 2, false},      {"strtolower", 60, {1}, 1, false},
      {"strtoupper", 61, {1}, 1, false},  {"substr", 62, {3}, 3, false},
      {"sleep", 63, {1}, 1, false},       {"onlyint", 64, {1}, 1, true},
      {"color", 65, {3}, 3, true},        {"rand", 66, {0}, 0, true},
      {"pow", 67, {2}, 2, true},          {"sizeof", 68, {1}, 1, true},
      {"summation", 69, {1}, 1, true},    {"multiplying", 70, {1}, 1, true},
      {"abs", 71, {1}, 1, true},          {"equal", 72, {2, 3}, kAny, false},
      {"isset", 73, {1}, 1, false},       {"isarray", 74, {1}, 1, false},
      {"isnumber", 75, {1}, 1, false},    {"getcurs", 76, {2}, kTwoOrThree, false},
      // clang-format on
  };
  return rows;
}

struct Tables {
  std::vector<const char*> names;
  std::vector<BuiltinFunctionEntry> entries;
};

// The first call fills both lists; call_once makes other threads wait until they are complete.
// Callers receive references into them, so the lists must not change afterwards.
Tables& BuildTables() {
  static Tables tables;
  static std::once_flag once;
  std::call_once(once, [] {
    XLockGuard guard(5);
    for (const TableRow& row : Rows()) {
      // Keeps "equal" out of the callable names, while its entry still maps the name to 72.
      if (row.id != 72) tables.names.push_back(row.name);
      tables.entries.push_back({row.name, row.declared, row.id});
    }
  });
  return tables;
}

// Searches instead of indexing because ids are not positions: 45 and 50 are unused, so "tostring"
// has id 46 but is the 45th row. Id 0, the answer for an unknown name, finds no row.
const TableRow* RowOfId(int id) {
  for (const TableRow& row : Rows())
    if (row.id == id) return &row;
  return nullptr;
}

// The negative codes must be settled before the last line, where a cast to size_t would turn -2
// into a huge count that no call matches.
bool PassesRunTimeCount(const TableRow& row, size_t count) {
  if (row.runTimeCount == kAny) return true;
  if (row.runTimeCount == kTwoOrThree) return count == 2 || count == 3;
  return count == static_cast<size_t>(row.runTimeCount);
}

}  // namespace

void InitBuiltinFunctions() { BuildTables(); }

const std::vector<const char*>& FormulaFunctionLibrary::BuiltinFunctionNames() { return BuildTables().names; }

const std::vector<BuiltinFunctionEntry>& FormulaFunctionLibrary::BuiltinFunctionTable() {
  return BuildTables().entries;
}

int FormulaFunctionLibrary::BuiltinFunctionId(const char* name) {
  if (!IsValidPointer(&name)) throw std::bad_alloc();
  return BuiltinFunctionId(std::string(name));
}

int FormulaFunctionLibrary::BuiltinFunctionId(const std::string& name) {
  if (!IsIdentifierTextOf(name)) return 0;
  // The comparison is exact, including case: "sin" gives 16, "Sin" gives 0.
  for (const BuiltinFunctionEntry& entry : BuiltinFunctionTable())
    if (entry.name == name) return entry.id;
  return 0;
}

// Returns a reference so that the caller can set the slot as well as read it. It starts out null
// on each thread.
EquationItem*& FormulaFunctionLibrary::Current() {
  thread_local EquationItem* current = nullptr;
  return current;
}

FormulaValuePtr FormulaFunctionLibrary::ExecuteBuiltinFunction(const std::vector<FormulaItemPtr>& arguments, int id) {
  const TableRow* row = RowOfId(id);
  // No function has the id, or "equal", which has no operation.
  if (!row || id == 72) return nullptr;
  // Checked before the reader exists, so a call with a wrong count yields no value and evaluates
  // none of its arguments.
  if (!PassesRunTimeCount(*row, arguments.size())) return nullptr;
  // Lives until the result is built, and so spans the evaluation of the arguments too.
  FormulaEvaluationScope scope;
  FormulaArguments reader(arguments);
  if (!row->numeric) return ExecuteTextFunction(id, reader);
  return ExecuteNumericFunction(id, reader);
}

FormulaFunctionLibrary& GetFormulaFunctionLibrary() {
  static FormulaFunctionLibrary library;
  return library;
}

// Null means either that no argument is left or that this one has no value; Count() tells the two
// apart. The index moves on in both of the latter outcomes, so an argument is not evaluated twice.
FormulaValuePtr FormulaArguments::Next() {
  if (next_ >= arguments_.size()) return nullptr;
  EquationItem* current = FormulaFunctionLibrary::Current();
  if (!current) throw std::bad_alloc();
  return EvaluateArgument(*current, arguments_[next_++].get());
}
