/*
 * Declares the evaluation steps that the items, expressions and function library call back into.
 * FormulaItem::OperandValue passes a group to EvaluateExpression, a name to LookupFormulaName and
 * a call to CallBuiltinFunction, while FormulaArguments::Next passes one argument at a time to
 * EvaluateArgument.
 */
#pragma once
// Evaluation of compiled formulas: operators by priority, assignments,
// names and calls of the built-in functions.
#include <cstdint>
#include <string>

#include "formula/FormulaExpression.h"
#include "formula/FormulaItem.h"
#include "formula/FormulaValue.h"

class EquationItem;

FormulaValuePtr EvaluateExpression(EquationItem& equation, const FormulaExpression& expression);
FormulaValuePtr ApplyBinaryOperator(EquationItem& equation, const FormulaValue* left, const FormulaValue* right,
                                    std::int32_t operatorCode);
void EvaluateAssignment(EquationItem& equation, const FormulaItem* leftItem, const FormulaItem* rightItem,
                        std::int32_t operatorCode, const FormulaValue& result, const FormulaValue* left,
                        const FormulaValue* right);
FormulaValuePtr CallBuiltinFunction(EquationItem& equation, const FormulaItem& call);
FormulaValuePtr EvaluateArgument(EquationItem& equation, const FormulaItem* argument);
// A null result means the name is unresolved; FormulaExpression::HasUnresolvedName relies on that.
FormulaValuePtr LookupFormulaName(EquationItem& equation, const std::string& name);
void SetFormulaVariable(EquationItem& equation, const std::string& name, const FormulaValue& value);
bool CheckArgumentCount(EquationItem& equation, const std::string& functionName, int count);
