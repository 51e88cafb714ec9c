#pragma once
// One list level of a compiled formula: items in source order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/FormulaItem.h"
#include "formula/LockedAllocation.h"

class FormulaExpression : public LockedAllocation {
 public:
  FormulaExpression() = default;
  ~FormulaExpression();
  FormulaExpression(const FormulaExpression&) = delete;
  FormulaExpression& operator=(const FormulaExpression&) = delete;

  // Deep copy; the copy always has a list, empty when the source has none.
  void CopyFrom(const FormulaExpression& source);
  std::string ToText() const;
  bool HasUnresolvedName(EquationItem& equation, std::int32_t afterCode) const;
  bool ContainsOperator(std::int32_t operatorCode) const;

  bool hasItems = false;  // the list exists
  std::vector<FormulaItemPtr> items;
  std::string functionName;  // only on the argument expression of a call
};
