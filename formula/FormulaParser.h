#pragma once
// Turns the token list into the compiled tree. Items stay in source order;
// priorities are applied when the formula is evaluated.
#include <memory>
#include <string>
#include <vector>

#include "formula/FormulaItem.h"
#include "formula/FoundationBridge.h"

class EquationItem;

enum BracketGroupType { kRoundBrackets = 0, kSquareBrackets = 1, kBraces = 2 };

// Parses tokens first..last (both included) into a new group item, or
// returns none after storing the error code in the equation.
FormulaItemPtr ParseFormulaTokens(EquationItem& equation, const vellamora::formula_bridge::TextVector& tokens,
                                  int first, int last);
// Parses the bracket group opening at position; on success position is the
// matching closing bracket and elements holds one group item per element.
// lastAllowed bounds the walk (0: the end of the list).
bool ParseBracketGroup(EquationItem& equation, const char* open, const char* close,
                       const vellamora::formula_bridge::TextVector& tokens, BracketGroupType type, int& position,
                       int lastAllowed, std::vector<FormulaItemPtr>& elements);
// Parses tokens first..last straight into items (the top level of a formula).
bool ParseFormulaRange(EquationItem& equation, const vellamora::formula_bridge::TextVector& tokens, int first, int last,
                       std::vector<FormulaItemPtr>& items);
bool IsBuiltinFunctionName(const std::string& name);
