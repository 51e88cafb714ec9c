#pragma once
// One operand or operator of a compiled formula.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/FormulaValue.h"
#include "formula/LockedAllocation.h"

class EquationItem;
class FormulaExpression;

enum FormulaItemKind : std::int32_t {
  kItemValue = 1,
  kItemName = 2,
  kItemCall = 3,
  kItemOperator = 4,
  kItemGroup = 5,
  kItemIndexedName = 7,
};

class FormulaItem : public LockedAllocation {
 public:
  FormulaItem();
  ~FormulaItem();
  FormulaItem(const FormulaItem&) = delete;
  FormulaItem& operator=(const FormulaItem&) = delete;

  // Deep copy of source into this freshly made item.
  void CopyFrom(const FormulaItem& source);
  std::int32_t OperatorCode() const;
  // Source-like text: "<empty>" for a value or name item without one.
  std::string ToText() const;
  // The value of this operand in the formula being evaluated, or none.
  FormulaValuePtr OperandValue(EquationItem& equation) const;

  std::int32_t kind = kItemValue;
  FormulaValuePtr value;
  std::string text;
  std::vector<std::int32_t> operatorCodes;
  std::unique_ptr<FormulaExpression> subExpression;
  std::int32_t functionId = 0;
  std::vector<std::unique_ptr<FormulaItem>> indexList;
  bool hasIndexList = false;
  bool negated = false;
};

using FormulaItemPtr = std::unique_ptr<FormulaItem>;

std::uint8_t OperatorPriority(const FormulaItem& item);
// True when equal priorities of this operator group from the right:
// the power and the assignments.
bool GroupsFromRight(std::int32_t operatorCode);
