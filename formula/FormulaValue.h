#pragma once
// The one value type of the formula language: a number or a text, with the
// name under which the variable table keeps it.
#include <cstdint>
#include <memory>
#include <string>

#include "formula/LockedAllocation.h"

enum FormulaValueKind : std::int32_t { kFormulaNumber = 0, kFormulaText = 1 };

class FormulaValue : public LockedAllocation {
 public:
  FormulaValue() = default;

  static std::unique_ptr<FormulaValue> CopyConstruct(const FormulaValue& source);
  FormulaValue& Assign(const FormulaValue& source);

  void SetNumber(double value);
  void SetText(const char* ansiText);  // converted from the ANSI code page
  void SetText(std::wstring value);

  double ToNumber() const;
  std::wstring ToText() const;
  void FillNumberFromText();
  void FillTextFromNumber();
  void Negate();

  bool IsEqual(const FormulaValue& other) const;
  bool IsNotEqual(const FormulaValue& other) const;
  bool IsLess(const FormulaValue& other) const;
  bool IsGreater(const FormulaValue& other) const;
  bool IsLessOrEqual(const FormulaValue& other) const;
  bool IsGreaterOrEqual(const FormulaValue& other) const;
  bool LogicalNot() const;

  // The two-operand operations behind "+", "-", "*", "/", "%", "^", "&",
  // "|", "&&" and "||", by operator code; the result is a new value.
  static FormulaValue Combine(std::int32_t operatorCode, const FormulaValue& left, const FormulaValue& right);
  // The same with a plain number on the right: a number value gives the
  // result for two numbers, a text value comes back unchanged.
  static FormulaValue Combine(std::int32_t operatorCode, const FormulaValue& left, double right);
  // The same for two plain numbers.
  static double CombineNumbers(std::int32_t operatorCode, double left, double right);
  // "<", ">", "<=", ">=" against a number: numeric for a number value, false for a text.
  bool CompareWithNumber(std::int32_t operatorCode, double right) const;

  // "+=", "-=", "*=", "/=", "^=": the left value takes the result.
  void ApplyCompound(std::int32_t operatorCode, const FormulaValue& right);
  void Increment();
  void Decrement();

  bool IsNumber() const { return kind == kFormulaNumber; }
  bool IsText() const { return kind == kFormulaText; }

  std::string name;  // empty: no name
  std::int32_t kind = kFormulaNumber;
  double number = 0;
  std::wstring text;
};

using FormulaValuePtr = std::unique_ptr<FormulaValue>;

// The integer conversion of the language: toward zero into 32 bits; out of
// range and NaN give -2147483648.
std::int32_t FormulaToInt32(double value);

// A value holding that number.
FormulaValue NumberValue(double number);
