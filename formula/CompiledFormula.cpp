/*
 * Turns a formula tree of numbers, variables and pure numeric functions into a flat list of
 * instructions on numbered registers, and runs that list. Build lets its Builder walk the tree
 * once, handing out registers and emitting the instructions of inner values before those that use
 * them; a construct it cannot handle ends the build with null. Run refreshes the variable
 * registers when the table's version has moved, charges the steps and executes the list in order.
 * Run writes to registers and an argument buffer held in the object, so two threads must not run
 * the same object at once.
 */
#include "formula/CompiledFormula.h"

#include <algorithm>
#include <cmath>

#include "formula/FormulaExpression.h"
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaOperatorCode.h"
#include "formula/FormulaStepBudget.h"
#include "formula/FormulaVariableTable.h"
#include "formula/NumericFunctions.h"

namespace {

// Numbers and variables are no instructions: constants sit in their
// registers from the start, variables are copied into theirs when the
// variable table has changed. Only the work of the formula is left to run.
enum Op : std::uint8_t { kNegate, kAdd, kSubtract, kMultiply, kDivide, kBinary, kCall };

// The four basic operations get an op of their own, computed directly in Run's switch; the others
// share kBinary and are told apart by the operator code stored beside it.
Op OpOfOperator(std::int32_t code) {
  switch (code) {
    case kOpAdd: return kAdd;
    case kOpSubtract: return kSubtract;
    case kOpMultiply: return kMultiply;
    case kOpDivide: return kDivide;
    default: return kBinary;
  }
}


// Decides what Expression accepts: an operator not listed here, such as an assignment or an
// increment, ends the build and leaves the formula to the general evaluator. A new entry also
// needs a right result from Binary.
bool IsNumberOperator(std::int32_t code) {
  switch (code) {
    case kOpEqual:
    case kOpNotEqual:
    case kOpLess:
    case kOpGreater:
    case kOpLessOrEqual:
    case kOpGreaterOrEqual:
    case kOpAdd:
    case kOpSubtract:
    case kOpMultiply:
    case kOpDivide:
    case kOpRemainder:
    case kOpPower:
    case kOpAmpersand:
    case kOpBar:
    case kOpLogicalAnd:
    case kOpLogicalOr: return true;
    default: return false;
  }
}

// Comparisons yield 1 or 0; with a NaN on either side the equal test gives 0 and the not-equal
// test 1. Codes without a case, such as power or remainder, go to FormulaValue::CombineNumbers.
double Binary(std::int32_t code, double a, double b) {
  switch (code) {
    case kOpAdd: return a + b;
    case kOpSubtract: return a - b;
    case kOpMultiply: return a * b;
    case kOpDivide: return a / b;
    case kOpEqual: return a == b ? 1 : 0;
    case kOpNotEqual: return a == b ? 0 : 1;
    case kOpLess: return a < b ? 1 : 0;
    case kOpGreater: return a > b ? 1 : 0;
    case kOpLessOrEqual: return a <= b ? 1 : 0;
    case kOpGreaterOrEqual: return a >= b ? 1 : 0;
    default: return FormulaValue::CombineNumbers(code, a, b);
  }
}

// The same order of operators as the general evaluator: highest priority
// first, equal ones from the left but from the right for right-grouping ones.
std::vector<int> OrderOfOperators(const std::vector<FormulaItemPtr>& items) {
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(items.size()); ++i)
    if (items[i]->kind == kItemOperator) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    const auto px = OperatorPriority(*items[x]);
    const auto py = OperatorPriority(*items[y]);
    if (px != py) return px > py;
    const bool rx = GroupsFromRight(items[x]->OperatorCode());
    const bool ry = GroupsFromRight(items[y]->OperatorCode());
    if (rx != ry) return rx;
    return rx ? x > y : x < y;
  });
  return order;
}

}  // namespace

// Writes straight into the formula under construction. After a -1 that formula may hold half of
// its instructions, so Build must drop it.
class CompiledFormula::Builder {
 public:
  explicit Builder(CompiledFormula& formula) : f_(formula) {}

  // The register holding the expression's value, or -1 when it cannot be
  // compiled. needOperator: the value must come from an operator, as a bare
  // operand's value would carry its variable's name.
  int Expression(const FormulaExpression& expression, bool needOperator) {
    const auto& items = expression.items;
    const int count = static_cast<int>(items.size());
    // With two items no operator can have an operand on both sides, which the loop below requires.
    if (count == 0 || count == 2) return -1;
    if (count == 1) return needOperator ? -1 : Operand(*items[0]);
    // reg holds the register of each operand and -1 for an operator. prev and next link the items
    // still in the list, so a merge touches neighbours only.
    std::vector<int> reg(count, -1), prev(count), next(count);
    for (int i = 0; i < count; ++i) {
      prev[i] = i - 1;
      next[i] = i + 1 < count ? i + 1 : -1;
      if (items[i]->kind != kItemOperator && (reg[i] = Operand(*items[i])) < 0) return -1;
    }
    int remaining = count;
    // For a - b - c the order is 1, 3. The first round computes a - b, puts its register at place
    // 0 and links 0 to 3; the second reads places 0 and 4, and remaining goes 5, 3, 1.
    for (const int at : OrderOfOperators(items)) {
      if (remaining <= 1) break;
      const std::int32_t code = items[at]->OperatorCode();
      const int l = prev[at], r = next[at];
      if (l < 0 || r < 0 || reg[l] < 0 || reg[r] < 0 || !IsNumberOperator(code)) return -1;
      const int target = NewRegister();
      f_.code_.push_back({OpOfOperator(code), code, target, reg[l], reg[r]});
      // Counts operators but not negations or calls, because the general evaluator charges its
      // steps per operator too.
      ++f_.steps_;
      reg[l] = target;
      const int after = next[r];
      next[l] = after;
      if (after >= 0) prev[after] = l;
      remaining -= 2;
    }
    // Each merge keeps the left place, so the final value stands at place 0. Operands left over
    // without an operator between them keep remaining above 1 and give -1.
    return remaining == 1 ? reg[0] : -1;
  }

 private:
  // Registers are named by index because the vector grows during the build. Each instruction
  // writes to a fresh one, so constants and variables keep their values from one Run to the next.
  int NewRegister() {
    f_.registers_.push_back(0);
    return static_cast<int>(f_.registers_.size()) - 1;
  }

  int Negated(const FormulaItem& item, int reg) {
    if (!item.negated || reg < 0) return reg;
    const int target = NewRegister();
    f_.code_.push_back({kNegate, 0, target, reg, 0});
    return target;
  }

  int Operand(const FormulaItem& item) {
    switch (item.kind) {
      case kItemValue: {
        if (!item.value || !item.value->IsNumber()) return -1;
        const int target = NewRegister();
        // The sign of a constant is applied here once and costs no instruction later.
        f_.registers_[target] = item.negated ? -item.value->number : item.value->number;
        return target;
      }
      case kItemName: {
        if (item.text.empty()) return -1;
        auto it = std::find(f_.names_.begin(), f_.names_.end(), item.text);
        const auto index = static_cast<std::size_t>(it - f_.names_.begin());
        if (it == f_.names_.end()) {
          f_.names_.push_back(item.text);
          f_.variableRegisters_.emplace_back();
        }
        // Each occurrence of a name gets its own register: x * x makes one entry in names_ and two
        // registers, which ReadVariables fills together.
        const int target = NewRegister();
        f_.variableRegisters_[index].push_back(target);
        return Negated(item, target);
      }
      case kItemGroup:
        if (!item.subExpression) return -1;
        // A bare operand is accepted inside brackets, since the operator demanded at the top level
        // makes a new value from it.
        return Negated(item, Expression(*item.subExpression, false));
      case kItemCall: {
        static const std::vector<FormulaItemPtr> kNone;
        const auto& args = item.subExpression ? item.subExpression->items : kNone;
        if (!IsPureNumberFunction(item.functionId, args.size())) return -1;
        std::vector<std::int32_t> regs;
        for (const auto& arg : args) {
          const int reg = Operand(*arg);
          if (reg < 0) return -1;
          regs.push_back(reg);
        }
        // Appended after all arguments are compiled, so that each call's registers lie side by
        // side: for f(g(x), y) the call of g takes place 0 and f takes places 1 and 2.
        const int first = static_cast<int>(f_.arguments_.size());
        f_.arguments_.insert(f_.arguments_.end(), regs.begin(), regs.end());
        const int target = NewRegister();
        f_.code_.push_back({kCall, item.functionId, target, first, static_cast<std::int32_t>(regs.size())});
        return Negated(item, target);
      }
      default: return -1;
    }
  }

  CompiledFormula& f_;
};

std::unique_ptr<CompiledFormula> CompiledFormula::Build(const FormulaExpression& expression) {
  std::unique_ptr<CompiledFormula> formula(new CompiledFormula);
  Builder builder(*formula);
  const int result = builder.Expression(expression, true);
  if (result < 0) return nullptr;
  formula->result_ = result;
  formula->variables_ = &GetFormulaVariableTable();
  // All calls share one buffer as wide as the longest argument list; Run fills and uses it within
  // a single instruction, so calls do not disturb each other.
  std::size_t widest = 0;
  for (const Instruction& instruction : formula->code_)
    if (instruction.op == kCall) widest = std::max<std::size_t>(widest, instruction.b);
  formula->callArguments_.resize(widest);
  return formula;
}

// A variable is looked up first, the constants after it, as name lookup does.
bool CompiledFormula::ReadVariables() {
  const FormulaVariableTable& table = GetFormulaVariableTable();
  // Taken before the values are read: should the table change meanwhile, the older version is the
  // one stored and the next Run reads again.
  const std::uint64_t version = table.Version();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    double number = 0;
    switch (table.FindNumber(names_[i], &number)) {
      case FormulaVariableTable::kNumber: break;
      case FormulaVariableTable::kNotANumber: return false;
      case FormulaVariableTable::kMissing:
        if (names_[i] == "pi")
          number = kFormulaPi;
        else if (names_[i] == "e")
          number = kFormulaE;
        else
          return false;
        break;
    }
    for (const std::int32_t reg : variableRegisters_[i]) registers_[reg] = number;
  }
  // Stored only after every name gave a number, so a failed reading does not pass for a current
  // one.
  variablesVersion_ = version;
  return true;
}

bool CompiledFormula::Run(double* result) {
  if (variables_->Version() != variablesVersion_ && !ReadVariables()) return false;
  // Charged after the variables are known to be usable; a Run that returns false has taken nothing
  // from the budget before the general evaluator starts.
  ChargeFormulaSteps(steps_);
  double* reg = registers_.data();
  for (const Instruction& in : code_) {
    switch (in.op) {
      case kNegate: reg[in.target] = -reg[in.a]; break;
      case kAdd: reg[in.target] = reg[in.a] + reg[in.b]; break;
      case kSubtract: reg[in.target] = reg[in.a] - reg[in.b]; break;
      case kMultiply: reg[in.target] = reg[in.a] * reg[in.b]; break;
      case kDivide: reg[in.target] = reg[in.a] / reg[in.b]; break;
      case kBinary: reg[in.target] = Binary(in.code, reg[in.a], reg[in.b]); break;
      case kCall:
        for (std::int32_t i = 0; i < in.b; ++i) callArguments_[i] = reg[arguments_[in.a + i]];
        reg[in.target] = ApplyPureNumberFunction(in.code, callArguments_.data(), in.b);
        break;
    }
  }
  *result = reg[result_];
  return true;
}
