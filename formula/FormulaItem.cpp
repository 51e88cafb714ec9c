/*
 * Implements a single operand or operator of a compiled formula, together with the table that
 * gives operator codes their text and priority. An item's kind decides which of its fields count,
 * and copying, printing and evaluating all branch on it. CopyFrom and ToText follow nested
 * expressions and index lists down the tree. OperandValue gets the value in the way the kind asks
 * for and applies the sign last.
 */
#include "formula/FormulaItem.h"

#include <cstring>

#include "formula/FormulaEvaluator.h"
#include "formula/FormulaExpression.h"
#include "formula/FormulaOperatorCode.h"
#include "formula/FoundationBridge.h"

namespace {

struct OperatorInfo {
  const char* text;
  std::uint8_t priority;
};

// Indexed by code. "+" and "-" share a priority, and so do "*" and "/", as
// in ordinary arithmetic. "%" binds below "+" and "-": stored formulas count
// on a % b + c being a % (b + c).
constexpr OperatorInfo kOperators[] = {
    // clang-format off
    {"", 0},    {"=", 2},   {",", 1},   {"==", 9},  {"<", 10},  {">", 10},
    {"<=", 10}, {">=", 10}, {"!", 14},  {"!=", 9},  {"+", 16},  {"-", 16},
    {"*", 20},  {"/", 20},  {"%", 13},  {"^", 24},  {"", 0},    {"'", 0},
    {"$", 0},   {"++", 22}, {"--", 22}, {"+=", 2},  {"-=", 2},  {"*=", 2},
    {"/=", 2},  {"^=", 2},  {"&", 8},   {"|", 6},   {"&&", 5},  {"||", 4},
    // clang-format on
};
constexpr std::int32_t kOperatorCount = sizeof kOperators / sizeof kOperators[0];

// The result is a number even for a text operand, since the value passes through ToNumber.
FormulaValuePtr NegatedNumber(const FormulaValue& value) {
  FormulaValuePtr result(new FormulaValue);
  result->SetNumber(-value.ToNumber());
  return result;
}

}  // namespace

const char* FormulaOperatorText(std::int32_t code) {
  if (code <= 0 || code >= kOperatorCount) return "";
  return kOperators[code].text;
}

std::int32_t FormulaOperatorCodeOfText(const char* token) {
  // An empty token must be turned away here, because the entry for code 16 has an empty text and
  // would match it.
  if (!token || !*token) return 0;
  for (std::int32_t code = 1; code < kOperatorCount; ++code)
    if (std::strcmp(kOperators[code].text, token) == 0) return code;
  return 0;
}

// Operands have code 0 and so get priority 0, as do operators such as "$" whose entry holds 0.
std::uint8_t OperatorPriority(const FormulaItem& item) {
  const std::int32_t code = item.OperatorCode();
  if (code <= 0 || code >= kOperatorCount) return 0;
  return kOperators[code].priority;
}

// Grouped from the right, 2 ^ 3 ^ 2 is 2 ^ 9 = 512, not 8 ^ 2 = 64. The range test covers the
// compound assignments, codes 21 to 25.
bool GroupsFromRight(std::int32_t code) {
  return code == kOpPower || code == kOpAssign || (code >= kOpAddAssign && code <= kOpPowerAssign);
}

// Appends without clearing, so the target must start empty to become an equal list. Source and
// target must be different vectors, as the loop grows one while walking the other.
void CopyItemList(const std::vector<FormulaItemPtr>& source, std::vector<FormulaItemPtr>& target) {
  target.reserve(target.size() + source.size());
  for (const auto& item : source) {
    FormulaItemPtr copy(new FormulaItem);
    copy->CopyFrom(*item);
    target.push_back(std::move(copy));
  }
}

// Both are defined here because the header only forward-declares FormulaExpression, and unique_ptr
// needs the complete type to delete it.
FormulaItem::FormulaItem() = default;
FormulaItem::~FormulaItem() = default;

// Copies just the fields that the kind uses and resets no others, so a target used before could
// keep leftovers of its former kind.
void FormulaItem::CopyFrom(const FormulaItem& source) {
  kind = source.kind;
  text = source.text;
  if (kind == kItemValue) {
    value.reset(new FormulaValue);
    if (source.value) value->Assign(*source.value);
  }
  if ((kind == kItemCall || kind == kItemGroup) && source.subExpression) {
    subExpression.reset(new FormulaExpression);
    subExpression->CopyFrom(*source.subExpression);
    if (kind == kItemCall) functionId = source.functionId;
  }
  if (kind == kItemOperator) operatorCodes = source.operatorCodes;
  if (kind == kItemIndexedName) {
    hasIndexList = true;
    CopyItemList(source.indexList, indexList);
  }
  negated = source.negated;
}

std::int32_t FormulaItem::OperatorCode() const {
  if (kind != kItemOperator || operatorCodes.empty()) return 0;
  return operatorCodes.front();
}

// Groups are written without their brackets and the negated flag is not shown: (a+b)*c comes out
// as a+b*c. The text therefore cannot be parsed back into the same formula.
std::string FormulaItem::ToText() const {
  std::string result;
  switch (kind) {
    case kItemValue:
      if (!value) return "<empty>";
      return vellamora::formula_bridge::WideToAnsi(value->ToText());
    case kItemName: return text.empty() ? "<empty>" : text;
    case kItemCall:
      result = text + "(";
      if (subExpression) {
        for (size_t i = 0; i < subExpression->items.size(); ++i) {
          if (i) result += ", ";
          result += subExpression->items[i]->ToText();
        }
      }
      return result + ")";
    case kItemGroup:
      if (subExpression)
        for (const auto& item : subExpression->items) result += item->ToText();
      return result;
    case kItemOperator: return FormulaOperatorText(OperatorCode());
    case kItemIndexedName:
      result = text + "[";
      for (const auto& item : indexList) result += item->ToText();
      return result + "]";
  }
  return result;
}

FormulaValuePtr FormulaItem::OperandValue(EquationItem& equation) const {
  FormulaValuePtr result;
  switch (kind) {
    case kItemValue:
      if (value) result = FormulaValue::CopyConstruct(*value);
      break;
    case kItemName: result = LookupFormulaName(equation, text); break;
    case kItemCall: result = CallBuiltinFunction(equation, *this); break;
    case kItemGroup:
      if (subExpression) result = EvaluateExpression(equation, *subExpression);
      break;
    default:
      // The language has no arrays: an indexed name has no value.
      break;
  }
  // The sign belongs to the operand, so it takes effect before an operator sees the value. Number
  // tokens are negated by the parser and leave this flag false.
  if (negated && result) return NegatedNumber(*result);
  return result;
}
