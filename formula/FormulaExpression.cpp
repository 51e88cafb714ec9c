/*
 * Copies, prints and searches one level of a compiled formula, going down into the argument lists
 * of calls and into bracket groups through their nested expressions.
 */
#include "formula/FormulaExpression.h"

#include "formula/FormulaEvaluator.h"

FormulaExpression::~FormulaExpression() = default;

void FormulaExpression::CopyFrom(const FormulaExpression& source) {
  hasItems = true;
  // The old items go first, so source must be another expression: copying one onto itself would
  // leave it empty.
  items.clear();
  items.reserve(source.items.size());
  for (const auto& item : source.items) {
    FormulaItemPtr copy(new FormulaItem);
    copy->CopyFrom(*item);
    items.push_back(std::move(copy));
  }
  functionName = source.functionName;
}

std::string FormulaExpression::ToText() const {
  std::string result;
  for (const auto& item : items) result += item->ToText();
  return result;
}

bool FormulaExpression::HasUnresolvedName(EquationItem& equation, std::int32_t afterCode) const {
  size_t start = 0;
  if (afterCode != 0) {
    // With afterCode 1, "x = y" checks only y. A level without that operator starts at its end and
    // reports nothing.
    start = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->OperatorCode() == afterCode) {
        start = i + 1;
        break;
      }
    }
  }
  bool found = false;
  for (size_t i = start; i < items.size(); ++i) {
    const FormulaItem& item = *items[i];
    if (item.kind == kItemName) {
      if (!LookupFormulaName(equation, item.text)) found = true;
    } else if ((item.kind == kItemCall || item.kind == kItemGroup) && item.subExpression) {
      if (item.subExpression->HasUnresolvedName(equation, afterCode)) found = true;
    }
  }
  return found;
}

// The code must not be 0, because operands report 0 from OperatorCode() and would match.
bool FormulaExpression::ContainsOperator(std::int32_t operatorCode) const {
  for (const auto& item : items) {
    if (item->OperatorCode() == operatorCode) return true;
    if ((item->kind == kItemCall || item->kind == kItemGroup) && item->subExpression &&
        item->subExpression->ContainsOperator(operatorCode))
      return true;
  }
  return false;
}
