/*
 * Pins down how a formula value, which is either a number or a text, converts, compares and
 * combines, working on the value class directly with no formula compiled. Small helpers build
 * number and text operands, and most results are checked through their text form, so the number
 * formatting tested first underlies the later expectations. The operator tests pass two operands
 * and an operator code to Combine. The last tests cover changes made in place and the conversion
 * to 32-bit integers that the remainder cases also depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formula/FormulaOperatorCode.h"
#include "formula/FormulaValue.h"
#include "formula/FoundationBridge.h"

namespace {

FormulaValue Num(double n) {
  FormulaValue v;
  v.SetNumber(n);
  return v;
}

FormulaValue Txt(const std::wstring& t) {
  FormulaValue v;
  v.SetText(t);
  return v;
}

std::wstring TextOf(const FormulaValue& v) { return v.ToText(); }

}  // namespace

// Up to 40 significant digits are written and trailing zeros dropped, so 0.1 shows the double's
// exact expansion cut at 40 digits. Exponent form, with at least three exponent digits, is already
// used for 0.0625 and again at 1e40, whose 41 digits no longer fit; 1e39 is still written out.
// Infinity and NaN have an empty text.
TEST(FormulaNumberText, FortySignificantDigits) {
  struct Case {
    double number;
    const wchar_t* text;
  };
  const Case cases[] = {
      {5, L"5"},
      {-2.5, L"-2.5"},
      {0.25, L"0.25"},
      {0.1, L"0.1000000000000000055511151231257827021182"},
      {0.1 + 0.2, L"0.3000000000000000444089209850062616169453"},
      {1.0 / 3, L"0.3333333333333333148296162562473909929395"},
      {1234.5678, L"1234.567800000000033833202905952930450439"},
      {0.0625, L"6.25e-002"},
      {0.05, L"5.000000000000000277555756156289135105908e-002"},
      {9007199254740992.0, L"9007199254740992"},
      {1e22, L"10000000000000000000000"},
      {1e40, L"1.000000000000000030378602842700366689075e+040"},
      {0, L"0"},
      {-0.0, L"-0"},
      {3, L"3"},
      {1e39, L"999999999999999939709166371603178586112"},
      {5e-324, L"4.940656458412465441765687928682213723651e-324"},
      {std::numeric_limits<double>::max(), L"1.797693134862315708145274237317043567981e+308"},
      {std::numeric_limits<double>::infinity(), L""},
      {std::nan(""), L""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(Num(c.number)), c.text) << c.number;
}

// 17 significant digits identify a double, so 40 must read back to the same bits; 0.05 and 1e40
// take the trip through exponent form.
TEST(FormulaNumberText, ReadsBackExactly) {
  for (double n : {0.1, 1.0 / 3, 1234.5678, 0.05, 1e40, -7.25e-300}) {
    EXPECT_EQ(Txt(TextOf(Num(n))).ToNumber(), n) << n;
  }
}

// The longest leading number counts and the rest is ignored; a text that starts with none gives 0.
TEST(FormulaValue, TextToNumber) {
  struct Case {
    const wchar_t* text;
    double number;
  };
  const Case cases[] = {{L"12abc", 12},   {L"abc", 0},   {L" 7", 7}, {L"1e3", 1000},
                        {L"-2.5x", -2.5}, {L"0x10", 16}, {L"", 0}};
  for (const auto& c : cases) EXPECT_EQ(Txt(c.text).ToNumber(), c.number) << c.text;
  EXPECT_TRUE(std::isinf(Txt(L"inf").ToNumber()));
}

TEST(FormulaValue, NewValueIsTheNumberZero) {
  FormulaValue v;
  EXPECT_TRUE(v.IsNumber());
  EXPECT_EQ(v.ToText(), L"0");
  EXPECT_EQ(v.ToNumber(), 0);
}

// The right operand is converted to the kind of the left one. 5 against "5.0" compares 5 with 5,
// while "5.0" against 5 compares the texts "5.0" and "5", so swapping operands can change the
// answer.
TEST(FormulaValue, EqualityKeepsOperandOrder) {
  EXPECT_TRUE(Num(5).IsEqual(Txt(L"5.0")));
  EXPECT_FALSE(Txt(L"5.0").IsEqual(Num(5)));
  EXPECT_TRUE(Txt(L"5").IsEqual(Num(5)));
  EXPECT_TRUE(Num(5).IsEqual(Txt(L"5")));
  EXPECT_FALSE(Num(std::nan("")).IsEqual(Num(std::nan(""))));
  EXPECT_TRUE(Txt(L"a").IsNotEqual(Txt(L"A")));
}

// Infinity and NaN convert to an empty text, so comparing texts alone would find them equal to "".
TEST(FormulaValue, TextAgainstInfiniteNumberIsUnequalWithoutFailing) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(Txt(L"").IsEqual(Num(inf)));
  EXPECT_FALSE(Txt(L"").IsEqual(Num(std::nan(""))));
  EXPECT_TRUE(Txt(L"").IsNotEqual(Num(inf)));
}

// Texts are ordered by length, not content: "10" exceeds "9" with two characters against one, and
// "b" <= "a" holds because the lengths match.
TEST(FormulaValue, OrderByKindAndTextLength) {
  EXPECT_TRUE(Txt(L"10").IsGreater(Txt(L"9")));
  EXPECT_FALSE(Txt(L"5").IsGreater(Txt(L"3")));
  EXPECT_FALSE(Num(5).IsLess(Txt(L"9")));
  EXPECT_TRUE(Txt(L"ab").IsLess(Txt(L"xyz")));
  EXPECT_FALSE(Txt(L"b").IsLess(Txt(L"a")));
  EXPECT_TRUE(Txt(L"b").IsLessOrEqual(Txt(L"a")));
  EXPECT_FALSE(Num(std::nan("")).IsLessOrEqual(Num(1)));
}

TEST(FormulaValue, TwoOperandOperations) {
  struct Case {
    std::int32_t code;
    FormulaValue left, right;
    const wchar_t* text;
    // Separates an empty text from a number that prints as nothing: 1 / 0 and "a" % "b" both show
    // "", but only the second is a text.
    bool isText;
  };
  // Subtraction cuts out the first occurrence, so "abcabc" - "bc" leaves "a" + "abc"; with no
  // occurrence the result is empty. Adding mixed kinds returns the left operand unchanged. The bar
  // and ampersand are not C's bitwise operators, which would give 7 and 0 for 2 and 5. Remainder
  // first converts both sides to 32-bit integers, so 7.9 % 2 is 7 % 2.
  const Case cases[] = {
      {kOpSubtract, Txt(L"abcabc"), Txt(L"bc"), L"aabc", true},
      {kOpSubtract, Txt(L"abc"), Txt(L"x"), L"", true},
      {kOpSubtract, Txt(L"abc"), Txt(L""), L"abc", true},
      {kOpMultiply, Txt(L"ab"), Num(3), L"ababab", true},
      {kOpMultiply, Num(3), Txt(L"ab"), L"0", false},
      {kOpMultiply, Txt(L"ab"), Num(2.9), L"abab", true},
      {kOpMultiply, Txt(L"ab"), Num(-1), L"", true},
      {kOpMultiply, Txt(L"a"), Txt(L"b"), L"0", false},
      {kOpDivide, Num(1), Num(0), L"", false},
      {kOpAdd, Txt(L"12"), Txt(L"3"), L"123", true},
      {kOpAdd, Num(12), Txt(L"3"), L"12", false},
      {kOpAdd, Txt(L"3"), Num(12), L"3", true},
      {kOpBar, Num(2), Num(5), L"4", false},
      {kOpBar, Num(5), Num(5), L"0", false},
      {kOpBar, Txt(L"a"), Txt(L"b"), L"ab", true},
      {kOpAmpersand, Num(2), Num(5), L"7", false},
      {kOpLogicalAnd, Num(1), Num(0), L"0", false},
      {kOpLogicalAnd, Num(2), Num(3), L"1", false},
      {kOpLogicalOr, Num(0), Num(0), L"0", false},
      {kOpLogicalOr, Txt(L"a"), Txt(L"b"), L"0", false},
      {kOpRemainder, Num(7.9), Num(2), L"1", false},
      {kOpRemainder, Num(-7), Num(3), L"-1", false},
      {kOpRemainder, Num(5), Num(0), L"", false},                // NaN, no trap
      {kOpRemainder, Num(5), Num(0.5), L"", false},              // divisor converts to 0
      {kOpRemainder, Num(-2147483648.0), Num(-1), L"0", false},  // no overflow trap
      {kOpRemainder, Num(1e300), Num(7), L"-2", false},          // out of range: -2147483648 % 7
      {kOpRemainder, Txt(L"a"), Txt(L"b"), L"", true},
      {kOpPower, Num(-8), Num(1.0 / 3), L"", false},
      {kOpPower, Num(2), Num(10), L"1024", false},
  };
  for (const auto& c : cases) {
    const FormulaValue result = FormulaValue::Combine(c.code, c.left, c.right);
    EXPECT_EQ(result.ToText(), c.text) << FormulaOperatorText(c.code) << " " << c.left.ToNumber();
    EXPECT_EQ(result.IsText(), c.isText) << FormulaOperatorText(c.code);
  }
}

// The second case asks for only three million characters, so the limit is a fixed bound well below
// what memory could hold.
TEST(FormulaValue, HugeTextRepetitionFailsInsteadOfExhaustingMemory) {
  EXPECT_ANY_THROW(FormulaValue::Combine(kOpMultiply, Txt(L"ab"), Num(2e9)));
  EXPECT_ANY_THROW(FormulaValue::Combine(kOpMultiply, Txt(L"abc"), Num(1e6)));
}

// Incrementing a text leaves it alone, and negating zero must keep the sign, which 0 - x would
// lose.
TEST(FormulaValue, CompoundAndIncrement) {
  FormulaValue x = Num(3);
  x.ApplyCompound(kOpAddAssign, Num(2));
  EXPECT_EQ(x.ToText(), L"5");
  FormulaValue t = Txt(L"a");
  t.Increment();
  EXPECT_EQ(t.ToText(), L"a");
  FormulaValue n = Num(0);
  n.Negate();
  EXPECT_EQ(n.ToText(), L"-0");
}

// After the number 2 is assigned, the old text "a" is still stored, so the kind must be checked
// before the text member is read directly.
TEST(FormulaValue, AssignKeepsOwnNameUnlessSourceHasOne) {
  FormulaValue target = Num(1);
  target.name = "x";
  target.Assign(Txt(L"a"));
  EXPECT_EQ(target.name, "x");
  EXPECT_EQ(target.ToText(), L"a");
  FormulaValue named = Num(2);
  named.name = "y";
  target.Assign(named);
  EXPECT_EQ(target.name, "y");
  // The other member stays as it was.
  EXPECT_EQ(target.text, L"a");
}

// A plain C++ cast is undefined for NaN and out-of-range numbers, hence the fixed INT32_MIN. The
// range applies after truncation: 2147483647.9 still fits.
TEST(FormulaValue, IntegerConversionOfOutOfRangeNumbers) {
  EXPECT_EQ(FormulaToInt32(-3.7), -3);
  EXPECT_EQ(FormulaToInt32(3e9), INT32_MIN);
  EXPECT_EQ(FormulaToInt32(std::nan("")), INT32_MIN);
  EXPECT_EQ(FormulaToInt32(-std::numeric_limits<double>::infinity()), INT32_MIN);
  EXPECT_EQ(FormulaToInt32(2147483647.9), 2147483647);
  EXPECT_EQ(FormulaToInt32(-2147483648.9), INT32_MIN);
}
