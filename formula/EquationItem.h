#pragma once
// One compiled formula and the two entry points of the formula language:
// CompileFormula turns a text into the tree, EvaluateFormula computes it.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formula/CompiledFormula.h"
#include "formula/FormulaExpression.h"
#include "formula/FormulaValue.h"
#include "formula/LockedAllocation.h"

// Why a compile failed; only nonzero matters to most readers.
enum FormulaErrorCode : std::int32_t {
  kFormulaErrorNone = 0,
  kFormulaErrorNotAFunction = 1,   // a name before "(" is no built-in function
  kFormulaErrorUnclosedGroup = 2,  // brackets do not close or do not balance
  kFormulaErrorEmptyElement = 5,   // a comma with nothing before it
  kFormulaErrorHighBitToken = 10,  // a token of no meaning holds a byte of 0x80 or above
  kFormulaErrorTooDeep = 11,       // brackets nested deeper than the compiler takes
};

class EquationItem : public LockedAllocation {
 public:
  EquationItem() = default;
  virtual ~EquationItem();
  EquationItem(const EquationItem&) = delete;
  EquationItem& operator=(const EquationItem&) = delete;

  int SetError(std::int32_t code);
  // The serialised form: byte 0, the source text, byte 0, the second text.
  virtual std::vector<char> Serialize(std::size_t* length) const;

  std::unique_ptr<FormulaExpression> expression;
  std::string sourceText;
  std::string secondText;
  std::int32_t lineNumber = 0;
  std::int32_t errorCode = 0;
  bool compiled = false;

  // The numbers-only form, made at the second evaluation of the same
  // expression (a formula evaluated once does not need it).
  std::unique_ptr<CompiledFormula> compiledForm;
  const FormulaExpression* compiledFrom = nullptr;
  int evaluationsOfExpression = 0;
};

// 1 when the formula compiled, 0 when not (errorCode tells why). A null text
// throws std::bad_alloc.
int CompileFormula(EquationItem& equation, const char* text);
// Never none: a formula that yields no value, or fails, gives the number 0.
// std::bad_alloc passes on; any other failure is reported first
// (ReportFormulaFailure).
FormulaValuePtr EvaluateFormula(EquationItem& equation);
// The same into a value the caller keeps, so that a loop over many rows
// makes no new value for each.
void EvaluateFormulaInto(EquationItem& equation, FormulaValue& result);

// Reports a failure inside an evaluation to the installed formula failure
// reporter (formula/FormulaFailureReports.h), from the evaluating thread.
void ReportFormulaFailure(const std::wstring& text);

// While one lives on a thread, each failure reported there is handed to the
// reporter once: a text already reported in the scope is kept, not reported again, so a job that
// fills the same failing formula for every row shows one box, not one per
// row. The job takes every failure, repeated ones too, to tell them per row.
class FormulaFailureScope {
 public:
  FormulaFailureScope();
  ~FormulaFailureScope();
  FormulaFailureScope(const FormulaFailureScope&) = delete;
  FormulaFailureScope& operator=(const FormulaFailureScope&) = delete;

  // Every failure reported since the last call, in order.
  std::vector<std::wstring> TakeFailures();

 private:
  friend void ReportFormulaFailure(const std::wstring& text);
  FormulaFailureScope* outer_ = nullptr;
  std::set<std::wstring> shown_;
  std::vector<std::wstring> failures_;
};
