/*
 * Evaluates a formula tree directly, with a value object for each step. EvaluateExpression lists
 * the items as slots, applies the operators in a precomputed order and leaves each result in the
 * left operand's slot. ApplyBinaryOperator computes without storing; EvaluateAssignment then
 * writes the result to the variable table if the operator assigns. A null value means that
 * something was missing, and it ends the expression it occurs in. Built-in functions learn which
 * equation they serve through FormulaFunctionLibrary::Current, which CallBuiltinFunction sets and
 * restores.
 */
#include "formula/FormulaEvaluator.h"

#include <algorithm>
#include <array>
#include <new>

#include "formula/EquationItem.h"
#include "formula/FormulaError.h"
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaOperatorCode.h"
#include "formula/FormulaParser.h"
#include "formula/FormulaStepBudget.h"
#include "formula/FormulaVariableTable.h"
#include "platform/Utf8.h"

namespace {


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
  // Once value is set it takes precedence over item: the slot no longer counts as a name or
  // operator, and SourceItem gives null, so an intermediate result cannot be assigned to.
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

// The order in which the operators of a list are applied: the highest
// priority first; among equal ones the leftmost, but the rightmost for the
// power and the assignments. Applying an operator never changes the priority
// or the order of the others, so the whole order is known before the first.
std::vector<int> OperatorOrder(const std::vector<FormulaItemPtr>& items) {
  // Sorted by counting: the key is 255 - priority, so the highest comes first.
  std::array<int, 257> start{};
  // Counts go one place above their key, so that the running sum turns start[key] into the first
  // place of that key. This needs priorities from 0 to 255. With priorities 10, 12, 10 at items 1,
  // 3, 5 the keys are 245, 243, 245 and the order becomes 3, 1, 5.
  for (const auto& item : items)
    if (item->kind == kItemOperator) ++start[256 - OperatorPriority(*item)];
  for (int key = 1; key <= 256; ++key) start[key] += start[key - 1];
  std::vector<int> order(start[256]);
  for (int i = 0; i < static_cast<int>(items.size()); ++i)
    if (items[i]->kind == kItemOperator) order[start[255 - OperatorPriority(*items[i])]++] = i;
  // Within one priority: the right-grouping operators from the right, then
  // the others from the left, as a scan that keeps the last right-grouping
  // candidate would take them.
  auto first = order.begin();
  // Placing the operators has moved start[key] to the end of its group, so it serves as the upper
  // bound here. For a = b = c the group 1, 3 is reversed to 3, 1: b is stored first, then a.
  for (int key = 0; key < 256; ++key) {
    const auto last = order.begin() + start[key];
    const auto split =
        std::stable_partition(first, last, [&](int at) { return GroupsFromRight(items[at]->OperatorCode()); });
    std::reverse(first, split);
    first = last;
  }
  return order;
}

bool IsIncrementOrDecrement(std::int32_t code) { return code == kOpIncrement || code == kOpDecrement; }

// A FormulaError carries its real message apart from what(), hence the cast before the general
// wording.
void ReportUnexpected(const std::exception& error) {
  if (auto* formulaError = dynamic_cast<const FormulaError*>(&error))
    ReportFormulaFailure(formulaError->Message());
  else
    ReportFormulaFailure(L"The formula could not be evaluated: " + vellamora::Utf8ToWide(error.what()));
}

}  // namespace

FormulaValuePtr EvaluateExpression(EquationItem& equation, const FormulaExpression& expression) {
  FormulaEvaluationScope scope;
  std::vector<Slot> slots;
  slots.reserve(expression.items.size());
  for (const auto& item : expression.items) slots.push_back(Slot{item.get(), nullptr});

  // A single operand needs no operator; its value, or null for a missing one, goes back as it is.
  if (slots.size() == 1 && !slots[0].IsOperator()) return slots[0].Evaluate(equation);

  if (slots.size() == 2) {
    const std::int32_t second = slots[1].Code();
    // The postfix form stores and returns the same changed value. A name without a value counts
    // from 0, because ApplyBinaryOperator starts there when both operands are null.
    if (slots[0].IsName() && IsIncrementOrDecrement(second)) {
      FormulaValuePtr left = slots[0].Evaluate(equation);
      FormulaValuePtr result = ApplyBinaryOperator(equation, left.get(), nullptr, second);
      EvaluateAssignment(equation, slots[0].item, nullptr, second, *result, left.get(), nullptr);
      return result;
    }
    const std::int32_t first = slots[0].Code();
    // The prefix forms go through the same two calls with the operand on the right. For kOpNot
    // EvaluateAssignment finds no target and stores nothing.
    if (IsIncrementOrDecrement(first) || first == kOpNot) {
      FormulaValuePtr right = slots[1].Evaluate(equation);
      FormulaValuePtr result = ApplyBinaryOperator(equation, nullptr, right.get(), first);
      EvaluateAssignment(equation, nullptr, slots[1].SourceItem(), first, *result, nullptr, right.get());
      return result;
    }
  }

  // The list is linked through prev and next so that merging an operator
  // with its operands costs the same wherever it stands.
  const int count = static_cast<int>(slots.size());
  std::vector<int> prev(count), next(count);
  for (int i = 0; i < count; ++i) {
    prev[i] = i - 1;
    next[i] = i + 1 < count ? i + 1 : -1;
  }
  int remaining = count;
  for (const int at : OperatorOrder(expression.items)) {
    if (remaining <= 1) break;
    // Charged before the operands are evaluated, so the budget can stop a long evaluation before
    // more work is done.
    ChargeFormulaSteps();
    const std::int32_t code = slots[at].Code();
    const int l = prev[at];
    const int r = next[at];
    const bool hasLeft = l >= 0 && !slots[l].IsOperator();
    const bool hasRight = r >= 0 && !slots[r].IsOperator();
    // Operands are evaluated when their operator's turn comes, left before right, so they see
    // variables stored by operators applied earlier. Both sides of a logical and/or are evaluated
    // as well; there is no short cut.
    FormulaValuePtr left = hasLeft ? slots[l].Evaluate(equation) : nullptr;
    FormulaValuePtr right = hasRight ? slots[r].Evaluate(equation) : nullptr;
    if (!IsIncrementOrDecrement(code)) {
      if (!right) return nullptr;
      // An assignment may lack a left value, since a = 3 can create a. Other operators, a += 1
      // included, give no value when a is not set.
      if (!left && code != kOpAssign) return nullptr;
    }
    FormulaValuePtr result = ApplyBinaryOperator(equation, left.get(), right.get(), code);
    EvaluateAssignment(equation, hasLeft ? slots[l].SourceItem() : nullptr, hasRight ? slots[r].SourceItem() : nullptr,
                       code, *result, left.get(), right.get());
    // The merge below puts the result into the left slot and unlinks the right one, so it needs
    // both.
    if (!hasLeft || !hasRight) return nullptr;
    slots[l].value = std::move(result);
    // The operator and its right operand leave the list.
    const int after = next[r];
    next[l] = after;
    if (after >= 0) prev[after] = l;
    remaining -= 2;
  }
  // Merges keep the left slot, so a complete evaluation ends in slot 0. An empty list, or operands
  // without an operator between them, gives 0.
  if (remaining == 1 && slots[0].value) return Copy(*slots[0].value);
  return NumberResult(0);
}

FormulaValuePtr ApplyBinaryOperator(EquationItem& equation, const FormulaValue* left, const FormulaValue* right,
                                    std::int32_t code) {
  switch (code) {
    case kOpIncrement:
    case kOpDecrement: {
      // Exactly one operand is expected; with both or none the count starts from 0.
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
  // Stands before the check for a left value, because a variable assigned for the first time has
  // none yet.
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
      // Works on a copy of the left value; the variable itself changes only when
      // EvaluateAssignment stores the result.
      FormulaValuePtr result = Copy(*left);
      result->ApplyCompound(code, *right);
      return result;
    }
    default: return NumberResult(0);
  }
}

void EvaluateAssignment(EquationItem& equation, const FormulaItem* leftItem, const FormulaItem* rightItem,
                        std::int32_t code, const FormulaValue& result, const FormulaValue* left,
                        const FormulaValue* right) {
  const FormulaItem* target = nullptr;
  // Each code from kOpAddAssign to kOpPowerAssign counts as a compound assignment here, so an
  // operator that stores nothing must not be numbered between them.
  if (code == kOpAssign || (code >= kOpAddAssign && code <= kOpPowerAssign)) {
    target = leftItem;
  } else if (IsIncrementOrDecrement(code)) {
    // An increment with items on both sides has no clear target and stores nothing.
    if (leftItem && !rightItem)
      target = leftItem;
    else if (!leftItem && rightItem)
      target = rightItem;
  }
  // Only a plain name takes a value: the language has no arrays.
  if (target && target->kind == kItemName) SetFormulaVariable(equation, target->text, result);
}

FormulaValuePtr CallBuiltinFunction(EquationItem& equation, const FormulaItem& call) {
  // Arguments with an unresolved name end the call before the function runs, so it causes no side
  // effects.
  if (call.subExpression && call.subExpression->HasUnresolvedName(equation, 0)) return nullptr;
  EquationItem*& current = FormulaFunctionLibrary::Current();
  // Calls can nest through their arguments, so the outer call's equation is kept and put back on
  // every way out, exceptions included.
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
  } catch (const FormulaStepLimitError&) {
    // Passed on so that the whole evaluation stops; reported here like other failures, it would
    // end just this call and let the formula run on.
    current = previous;
    throw;
  } catch (const std::exception& error) {
    // Any other failure costs only this call its value: it is reported here and the caller
    // receives null.
    ReportUnexpected(error);
    result.reset();
  }
  current = previous;
  return result;
}

FormulaValuePtr EvaluateArgument(EquationItem& equation, const FormulaItem* argument) {
  // A missing argument is raised as std::bad_alloc, which CallBuiltinFunction and
  // EvaluateFormulaInto both let through to their caller.
  if (!argument) throw std::bad_alloc();
  return argument->OperandValue(equation);
}

// Null means an unknown name, which differs from a variable holding 0.
// CompiledFormula::ReadVariables must keep the same order of table first and constants second, or
// the two evaluators would disagree.
FormulaValuePtr LookupFormulaName(EquationItem& equation, const std::string& name) {
  if (FormulaValuePtr variable = GetFormulaVariableTable().Find(name)) return variable;
  if (name == "pi") return NumberResult(kFormulaPi);
  if (name == "e") return NumberResult(kFormulaE);
  return nullptr;
}

void SetFormulaVariable(EquationItem& equation, const std::string& name, const FormulaValue& value) {
  if (name.empty()) throw std::bad_alloc();
  // The constants cannot be assigned, and no variable may take their names.
  if (IsConstantName(name)) return;
  GetFormulaVariableTable().Store(name, value);
}

// The first table entry with the name decides. Its counts list the accepted numbers of arguments,
// and -1 among them accepts any number: with 1 and 2 listed, two arguments pass and three do not.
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
