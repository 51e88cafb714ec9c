/*
 * Carries out arithmetic, comparison and conversion on values that hold a number or a text.
 * Combine chooses by the two kinds: two numbers go to CombineNumberPair, two texts to
 * CombineTexts, and mixed pairs follow rules of their own. The ordering tests all go through
 * Order, and ApplyCompound stores the result of a plain Combine in the left value. The kind alone
 * tells which member counts; the other may still hold older content.
 */
#include "formula/FormulaValue.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cwchar>

#include "formula/FormulaError.h"
#include "formula/FormulaOperatorCode.h"
#include "formula/FoundationBridge.h"

namespace {

// A text repeated by "*" or joined grows no longer than this, so that a
// formula (a variable doubled again and again) cannot exhaust memory.
constexpr size_t kMaxRepeatedText = 1 << 20;

// Made once and kept for the life of the process. With the C locale the decimal sign is "."
// whatever locale the program has set.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Reads the number at the start of the text: "12abc" gives 12, a text that starts with no number
// gives 0.
double NumberOfText(const std::wstring& text) { return wcstod_l(text.c_str(), nullptr, CLocale()); }

FormulaValue TextValue(std::wstring text) {
  FormulaValue value;
  value.SetText(std::move(text));
  return value;
}

// The remainder of the integer conversions, sign of the dividend. A zero
// divisor gives NaN as "/" gives an infinity; INT_MIN % -1 is 0.
double IntegerRemainder(double a, double b) {
  // Both operands lose their fraction first: 7.9 and 3.2 become 7 and 3 and give 1, while -7 and 3
  // give -1.
  const std::int32_t dividend = FormulaToInt32(a);
  const std::int32_t divisor = FormulaToInt32(b);
  if (divisor == 0) return std::nan("");
  if (divisor == -1) return 0;
  return dividend % divisor;
}

double CombineNumberPair(std::int32_t code, double a, double b) {
  switch (code) {
    case kOpAdd:
    case kOpAmpersand: return a + b;
    case kOpSubtract: return a - b;
    case kOpMultiply: return a * b;
    case kOpDivide: return a / b;
    case kOpRemainder: return IntegerRemainder(a, b);
    case kOpPower: return std::pow(a, b);
    case kOpLogicalAnd: return (a != 0 && b != 0) ? 1 : 0;
    case kOpLogicalOr: return (a != 0 || b != 0) ? 1 : 0;
    // Unequal operands give twice the smaller one: 5 and 3 give 8 - 2 = 6. Equal operands and NaN
    // end at 0.
    case kOpBar:
      if (a > b) return (a + b) - (a - b);
      if (a < b) return (a + b) - (b - a);
      return 0;
  }
  return 0;
}

FormulaValue CombineTexts(std::int32_t code, const std::wstring& s, const std::wstring& t) {
  switch (code) {
    case kOpAdd:
    case kOpAmpersand:
    case kOpBar:
      // Tested before joining, so the oversized text is never built.
      if (s.size() + t.size() > kMaxRepeatedText)
        throw FormulaError(L"A joined text would be longer than " + std::to_wstring(kMaxRepeatedText) +
                           L" characters.");
      return TextValue(s + t);
    // Cuts the first occurrence of t out of s: "abcabc" minus "bc" is "aabc". A t that does not
    // occur gives the empty text, an empty t leaves s as it is.
    case kOpSubtract: {
      if (t.empty()) return TextValue(s);
      const size_t at = s.find(t);
      if (at == std::wstring::npos) return TextValue(L"");
      return TextValue(s.substr(0, at) + s.substr(at + t.size()));
    }
    case kOpMultiply:
    case kOpLogicalAnd:
    case kOpLogicalOr: return NumberValue(0);
    default: return TextValue(L"");  // "/", "%", "^"
  }
}

std::wstring RepeatText(const std::wstring& text, double times) {
  // The count is cut to an integer, so "ab" times 2.9 is "abab". Zero, negative, NaN and
  // out-of-range counts all give the empty text, the last two because they convert to INT_MIN.
  const std::int32_t count = FormulaToInt32(times);
  if (count <= 0 || text.empty()) return L"";
  if (text.size() * static_cast<size_t>(count) > kMaxRepeatedText)
    throw FormulaError(L"A text repeated by \"*\" would be longer than " + std::to_wstring(kMaxRepeatedText) +
                       L" characters.");
  std::wstring result;
  result.reserve(text.size() * count);
  for (std::int32_t i = 0; i < count; ++i) result += text;
  return result;
}

bool OrderNumbers(std::int32_t code, double a, double b) {
  switch (code) {
    case kOpLess: return a < b;
    case kOpGreater: return a > b;
    case kOpLessOrEqual: return a <= b;
    case kOpGreaterOrEqual: return a >= b;
  }
  return false;
}

// Texts are ordered by their length, not by their characters.
bool Order(std::int32_t code, const FormulaValue& left, const FormulaValue& right) {
  // A number and a text have no order: all four comparisons are false for them.
  if (left.kind != right.kind) return false;
  if (left.IsNumber()) return OrderNumbers(code, left.number, right.number);
  if (left.IsText())
    return OrderNumbers(code, static_cast<double>(left.text.size()), static_cast<double>(right.text.size()));
  return false;
}

}  // namespace

std::int32_t FormulaToInt32(double value) {
  // Both bounds are open because the cast drops the fraction: -2147483648.9 still fits. The test
  // is negated so that NaN, which fails every comparison, takes the INT_MIN branch instead of
  // reaching a cast with undefined behaviour.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

std::unique_ptr<FormulaValue> FormulaValue::CopyConstruct(const FormulaValue& source) {
  return std::unique_ptr<FormulaValue>(new FormulaValue(source));
}

FormulaValue& FormulaValue::Assign(const FormulaValue& source) {
  if (this == &source) return *this;
  // A source without a name, such as a computed result, leaves the target's name alone, so a
  // variable keeps its name when it takes a new value.
  if (!source.name.empty()) name = source.name;
  kind = source.kind;
  // Only the member that belongs to the source's kind is copied.
  if (source.IsNumber()) number = source.number;
  if (source.IsText()) text = source.text;
  return *this;
}

void FormulaValue::SetNumber(double value) {
  kind = kFormulaNumber;
  number = value;
}

void FormulaValue::SetText(const char* ansiText) {
  SetText(vellamora::formula_bridge::AnsiToWide(ansiText ? ansiText : ""));
}

void FormulaValue::SetText(std::wstring value) {
  kind = kFormulaText;
  text = std::move(value);
}

double FormulaValue::ToNumber() const {
  if (IsNumber()) return number;
  if (IsText()) return NumberOfText(text);
  return 0;
}

std::wstring FormulaValue::ToText() const {
  if (IsText()) return text;
  if (IsNumber()) return vellamora::formula_bridge::FormulaNumberText(number);
  return L"";
}

void FormulaValue::FillNumberFromText() {
  // The kind stays text; just the number member is brought up to date.
  if (IsText()) number = ToNumber();
}

void FormulaValue::FillTextFromNumber() {
  if (IsNumber()) text = ToText();
}

void FormulaValue::Negate() {
  if (IsNumber()) number = -number;
}

// The left operand decides how a mixed pair is compared. The number 1 equals the text "1.0"
// because the text is read as a number, but the text "1.0" does not equal the number 1, whose text
// is "1".
bool FormulaValue::IsEqual(const FormulaValue& other) const {
  if (IsNumber() && other.IsNumber()) return number == other.number;
  if (IsNumber() && other.IsText()) return other.ToNumber() == number;
  if (IsText() && other.IsText()) return text == other.text;
  // A text never equals an infinite or NaN number (they have no text).
  if (IsText() && other.IsNumber()) return std::isfinite(other.number) && text == other.ToText();
  return false;
}

bool FormulaValue::IsNotEqual(const FormulaValue& other) const {
  // The kind is a plain integer; with a value other than the two known ones, a pair is neither
  // equal nor unequal.
  const bool known = (IsNumber() || IsText()) && (other.IsNumber() || other.IsText());
  return known && !IsEqual(other);
}

bool FormulaValue::IsLess(const FormulaValue& other) const { return Order(kOpLess, *this, other); }
bool FormulaValue::IsGreater(const FormulaValue& other) const { return Order(kOpGreater, *this, other); }
bool FormulaValue::IsLessOrEqual(const FormulaValue& other) const { return Order(kOpLessOrEqual, *this, other); }
bool FormulaValue::IsGreaterOrEqual(const FormulaValue& other) const { return Order(kOpGreaterOrEqual, *this, other); }

bool FormulaValue::LogicalNot() const {
  if (IsNumber()) return number == 0;
  if (IsText()) return text.empty();
  return false;
}

double FormulaValue::CombineNumbers(std::int32_t code, double left, double right) {
  return CombineNumberPair(code, left, right);
}

FormulaValue FormulaValue::Combine(std::int32_t code, const FormulaValue& left, const FormulaValue& right) {
  if (left.IsNumber() && right.IsNumber()) return NumberValue(CombineNumberPair(code, left.number, right.number));
  if (left.IsText() && right.IsText()) return CombineTexts(code, left.text, right.text);
  // Text times number repeats the text, number times text is 0. For every other operator a mixed
  // pair gives back the left value.
  if (code == kOpMultiply) {
    if (left.IsText() && right.IsNumber()) return TextValue(RepeatText(left.text, right.number));
    return NumberValue(0);
  }
  return left;
}

FormulaValue FormulaValue::Combine(std::int32_t code, const FormulaValue& left, double right) {
  if (left.IsNumber()) return NumberValue(CombineNumberPair(code, left.number, right));
  return left;
}

bool FormulaValue::CompareWithNumber(std::int32_t code, double right) const {
  return IsNumber() && OrderNumbers(code, number, right);
}

void FormulaValue::ApplyCompound(std::int32_t code, const FormulaValue& right) {
  std::int32_t plain = 0;
  switch (code) {
    case kOpAddAssign: plain = kOpAdd; break;
    case kOpSubtractAssign: plain = kOpSubtract; break;
    case kOpMultiplyAssign: plain = kOpMultiply; break;
    case kOpDivideAssign: plain = kOpDivide; break;
    case kOpPowerAssign: plain = kOpPower; break;
    default: return;
  }
  // Combine builds a separate value first, so right may be this same object, as in x += x.
  Assign(Combine(plain, *this, right));
}

void FormulaValue::Increment() {
  if (IsNumber()) number += 1;
}

void FormulaValue::Decrement() {
  if (IsNumber()) number -= 1;
}

FormulaValue NumberValue(double number) {
  FormulaValue value;
  value.SetNumber(number);
  return value;
}
