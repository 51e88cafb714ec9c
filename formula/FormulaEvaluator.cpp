#include "formula/FormulaEvaluator.h"

#include <new>

#include "formula/EquationItem.h"
#include "formula/FormulaError.h"
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaOperatorCode.h"
#include "formula/FormulaParser.h"
#include "formula/FormulaVariableTable.h"
#include "formula/FoundationBridge.h"
#include "platform/Utf8.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

bool IsConstantName(const std::string& name) { return name == "pi" || name == "e"; }

FormulaValuePtr NumberResult(double number) {
  FormulaValuePtr value(new FormulaValue);
  value->SetNumber(number);
  return value;
}

FormulaValuePtr Flag(bool condition) { return NumberResult(condition ? 1 : 0); }

FormulaValuePtr Copy(const FormulaValue& value) { return FormulaValue::CopyConstruct(value); }

// One place of the working list: an item of the compiled formula, or the
// value an operator left there. The compiled tree itself is never changed.
struct Slot {
  const FormulaItem* item = nullptr;
  FormulaValuePtr value;

  bool IsOperator() const { return !value && item->kind == kItemOperator; }
  bool IsName() const { return !value && item->kind == kItemName; }
  std::int32_t Code() const { return value ? 0 : item->OperatorCode(); }
  const FormulaItem* SourceItem() const { return value ? nullptr : item; }

  FormulaValuePtr Evaluate(EquationItem& equation) const {
    if (value) return Copy(*value);
    // A literal item without a value evaluates as the default value.
    if (item->kind == kItemValue && !item->value) return NumberResult(0);
    return item->OperandValue(equation);
  }
};

// The operator to apply next: the highest priority; among equal ones the
// leftmost, but the rightmost for the power and the assignments.
int ChooseOperator(const std::vector<Slot>& slots) {
  int chosen = -1;
  std::uint8_t best = 0;
  for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
    vellamora::formula_bridge::CpuFriendlyWait(1, 0);
    if (!slots[i].IsOperator()) continue;
    const std::uint8_t priority = OperatorPriority(*slots[i].item);
    if (chosen < 0 || priority > best || (priority == best && GroupsFromRight(slots[i].Code()))) {
      chosen = i;
      best = priority;
    }
  }
  return chosen;
}

bool IsIncrementOrDecrement(std::int32_t code) { return code == kOpIncrement || code == kOpDecrement; }

void ReportUnexpected(const std::exception& error) {
  if (auto* formulaError = dynamic_cast<const FormulaError*>(&error))
    ReportFormulaFailure(formulaError->Message());
  else
    ReportFormulaFailure(L"The formula could not be evaluated: " +
                         vellamora::Utf8ToWide(error.what()));
}

}  // namespace

FormulaValuePtr EvaluateExpression(EquationItem& equation, const FormulaExpression& expression) {
  std::vector<Slot> slots;
  slots.reserve(expression.items.size());
  for (const auto& item : expression.items) slots.push_back(Slot{item.get(), nullptr});

  if (slots.size() == 1 && !slots[0].IsOperator()) return slots[0].Evaluate(equation);

  if (slots.size() == 2) {
    const std::int32_t second = slots[1].Code();
    if (slots[0].IsName() && IsIncrementOrDecrement(second)) {
      FormulaValuePtr left = slots[0].Evaluate(equation);
      FormulaValuePtr result = ApplyBinaryOperator(equation, left.get(), nullptr, second);
      EvaluateAssignment(equation, slots[0].item, nullptr, second, *result, left.get(), nullptr);
      return result;
    }
    const std::int32_t first = slots[0].Code();
    if (IsIncrementOrDecrement(first) || first == kOpNot) {
      FormulaValuePtr right = slots[1].Evaluate(equation);
      FormulaValuePtr result = ApplyBinaryOperator(equation, nullptr, right.get(), first);
      EvaluateAssignment(equation, nullptr, slots[1].SourceItem(), first, *result, nullptr,
                         right.get());
      return result;
    }
  }

  while (slots.size() > 1) {
    const int at = ChooseOperator(slots);
    if (at < 0) break;
    const std::int32_t code = slots[at].Code();
    const bool hasLeft = at > 0 && !slots[at - 1].IsOperator();
    const bool hasRight = at + 1 < static_cast<int>(slots.size()) && !slots[at + 1].IsOperator();
    FormulaValuePtr left = hasLeft ? slots[at - 1].Evaluate(equation) : nullptr;
    FormulaValuePtr right = hasRight ? slots[at + 1].Evaluate(equation) : nullptr;
    if (!IsIncrementOrDecrement(code)) {
      if (!right) return nullptr;
      if (!left && code != kOpAssign) return nullptr;
    }
    FormulaValuePtr result = ApplyBinaryOperator(equation, left.get(), right.get(), code);
    EvaluateAssignment(equation, hasLeft ? slots[at - 1].SourceItem() : nullptr,
                       hasRight ? slots[at + 1].SourceItem() : nullptr, code, *result, left.get(),
                       right.get());
    if (!hasLeft || !hasRight) return nullptr;
    slots[at - 1].value = std::move(result);
    slots.erase(slots.begin() + at, slots.begin() + at + 2);
  }
  if (slots.size() == 1 && slots[0].value) return Copy(*slots[0].value);
  return NumberResult(0);
}

FormulaValuePtr ApplyBinaryOperator(EquationItem& equation, const FormulaValue* left,
                                    const FormulaValue* right, std::int32_t code) {
  switch (code) {
    case kOpIncrement:
    case kOpDecrement: {
      const FormulaValue* present = (left && !right) ? left : (!left && right) ? right : nullptr;
      FormulaValuePtr result = present ? Copy(*present) : NumberResult(0);
      if (code == kOpIncrement)
        result->Increment();
      else
        result->Decrement();
      return result;
    }
    case kOpNot: return Flag(right && right->LogicalNot());
    default: break;
  }
  if (!right) return NumberResult(0);
  if (code == kOpAssign) return Copy(*right);
  if (!left) return NumberResult(0);
  switch (code) {
    case kOpEqual: return Flag(left->IsEqual(*right));
    case kOpNotEqual: return Flag(left->IsNotEqual(*right));
    case kOpLess: return Flag(left->IsLess(*right));
    case kOpGreater: return Flag(left->IsGreater(*right));
    case kOpLessOrEqual: return Flag(left->IsLessOrEqual(*right));
    case kOpGreaterOrEqual: return Flag(left->IsGreaterOrEqual(*right));
    case kOpAdd:
    case kOpSubtract:
    case kOpMultiply:
    case kOpDivide:
    case kOpRemainder:
    case kOpPower:
    case kOpAmpersand:
    case kOpBar:
    case kOpLogicalAnd:
    case kOpLogicalOr: return Copy(FormulaValue::Combine(code, *left, *right));
    case kOpAddAssign:
    case kOpSubtractAssign:
    case kOpMultiplyAssign:
    case kOpDivideAssign:
    case kOpPowerAssign: {
      FormulaValuePtr result = Copy(*left);
      result->ApplyCompound(code, *right);
      return result;
    }
    default: return NumberResult(0);
  }
}

void EvaluateAssignment(EquationItem& equation, const FormulaItem* leftItem,
                        const FormulaItem* rightItem, std::int32_t code,
                        const FormulaValue& result, const FormulaValue* left,
                        const FormulaValue* right) {
  const FormulaItem* target = nullptr;
  if (code == kOpAssign || (code >= kOpAddAssign && code <= kOpPowerAssign)) {
    target = leftItem;
  } else if (IsIncrementOrDecrement(code)) {
    if (leftItem && !rightItem)
      target = leftItem;
    else if (!leftItem && rightItem)
      target = rightItem;
  }
  // Only a plain name takes a value: the language has no arrays.
  if (target && target->kind == kItemName) SetFormulaVariable(equation, target->text, result);
}

FormulaValuePtr CallBuiltinFunction(EquationItem& equation, const FormulaItem& call) {
  if (call.subExpression && call.subExpression->HasUnresolvedName(equation, 0)) return nullptr;
  EquationItem*& current = FormulaFunctionLibrary::Current();
  EquationItem* previous = current;
  current = &equation;
  FormulaValuePtr result;
  try {
    static const std::vector<FormulaItemPtr> kNoArguments;
    result = GetFormulaFunctionLibrary().ExecuteBuiltinFunction(
        call.subExpression ? call.subExpression->items : kNoArguments, call.functionId);
  } catch (const std::bad_alloc&) {
    current = previous;
    throw;
  } catch (const std::exception& error) {
    ReportUnexpected(error);
    result.reset();
  }
  current = previous;
  return result;
}

FormulaValuePtr EvaluateArgument(EquationItem& equation, const FormulaItem* argument) {
  if (!argument) throw std::bad_alloc();
  return argument->OperandValue(equation);
}

FormulaValuePtr LookupFormulaName(EquationItem& equation, const std::string& name) {
  if (FormulaValuePtr variable = GetFormulaVariableTable().Find(name)) return variable;
  if (name == "pi") return NumberResult(kPi);
  if (name == "e") return NumberResult(kE);
  return nullptr;
}

void SetFormulaVariable(EquationItem& equation, const std::string& name, const FormulaValue& value) {
  if (name.empty()) throw std::bad_alloc();
  // The constants cannot be assigned, and no variable may take their names.
  if (IsConstantName(name)) return;
  GetFormulaVariableTable().Store(name, value);
}

bool CheckArgumentCount(EquationItem& equation, const std::string& functionName, int count) {
  if (!IsBuiltinFunctionName(functionName)) return false;
  for (const BuiltinFunctionEntry& entry : FormulaFunctionLibrary::BuiltinFunctionTable()) {
    if (entry.name != functionName) continue;
    for (std::int32_t declared : entry.counts)
      if (declared == -1 || declared == count) return true;
    return false;
  }
  return false;
}
