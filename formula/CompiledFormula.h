#pragma once
// A formula of numbers, number variables, arithmetic and the pure numeric
// functions, compiled further into instructions on plain doubles. It gives
// exactly what the general evaluator gives for such a formula, without a
// value object per step; anything else stays with the general evaluator.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/LockedAllocation.h"

class FormulaExpression;
class FormulaVariableTable;

class CompiledFormula : public LockedAllocation {
 public:
  // None when the expression holds anything this form cannot run alike:
  // texts, assignments, functions with state or loops, a missing operand.
  static std::unique_ptr<CompiledFormula> Build(const FormulaExpression& expression);

  // False, having done nothing, when a variable it reads is missing or holds
  // a text: the general evaluator then gives the answer.
  bool Run(double* result);
  // The operators it applies, the steps it takes from the budget.
  long Steps() const { return steps_; }

 private:
  struct Instruction {
    std::uint8_t op;
    std::int32_t code;    // operator code or function id
    std::int32_t target;  // register written
    std::int32_t a;       // register read, or first place in arguments_
    std::int32_t b;       // register read, or argument count
  };
  class Builder;

  bool ReadVariables();

  std::vector<Instruction> code_;
  std::vector<std::int32_t> arguments_;  // registers of call arguments
  const FormulaVariableTable* variables_ = nullptr;
  std::vector<std::string> names_;                            // distinct variables read
  std::vector<std::vector<std::int32_t>> variableRegisters_;  // registers of each
  std::uint64_t variablesVersion_ = 0;                        // the table's version they were read at
  std::vector<double> registers_;
  std::vector<double> callArguments_;
  std::int32_t result_ = 0;
  long steps_ = 0;
};
