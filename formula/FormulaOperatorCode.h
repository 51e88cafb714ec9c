/*
 * Numbers the operators of compiled formulas and declares the conversions between code and text.
 * The values are positions in kOperators in FormulaItem.cpp, which holds each code's text and
 * priority, so a code added or moved here needs the same change there. Code 0 stands for no
 * operator.
 */
#pragma once
#include <cstdint>

enum FormulaOperatorCode : std::int32_t {
  kOpAssign = 1,           // =
  kOpComma = 2,            // ,
  kOpEqual = 3,            // ==
  kOpLess = 4,             // <
  kOpGreater = 5,          // >
  kOpLessOrEqual = 6,      // <=
  kOpGreaterOrEqual = 7,   // >=
  kOpNot = 8,              // !
  kOpNotEqual = 9,         // !=
  kOpAdd = 10,             // +
  kOpSubtract = 11,        // -
  kOpMultiply = 12,        // *
  kOpDivide = 13,          // /
  kOpRemainder = 14,       // %
  kOpPower = 15,           // ^
  kOpNone = 16,            // never produced
  kOpQuote = 17,           // '
  kOpDollar = 18,          // $
  kOpIncrement = 19,       // ++
  kOpDecrement = 20,       // --
  // Codes 21 to 25 must stay together, because GroupsFromRight tests them as one range.
  kOpAddAssign = 21,       // +=
  kOpSubtractAssign = 22,  // -=
  kOpMultiplyAssign = 23,  // *=
  kOpDivideAssign = 24,    // /=
  kOpPowerAssign = 25,     // ^=
  kOpAmpersand = 26,       // &
  kOpBar = 27,             // |
  kOpLogicalAnd = 28,      // &&
  kOpLogicalOr = 29,       // ||
};

// The operator's text, empty for a code without one.
const char* FormulaOperatorText(std::int32_t code);
// The code whose text equals the token, 0 for none.
std::int32_t FormulaOperatorCodeOfText(const char* token);
