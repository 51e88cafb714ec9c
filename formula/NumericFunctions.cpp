/*
 * Computes the built-in numeric functions, chosen by id. ExecuteNumericFunction draws its
 * arguments one after another, accepts numbers and texts, and returns none when a needed argument
 * is missing. For calls with plain numbers there is a second route: IsPureNumberFunction tells
 * whether id and count qualify, and ApplyPureNumberFunction then works on an array of doubles.
 * Both routes share the same helpers and must stay in agreement, so a change to one usually needs
 * the same change in the other. Loops whose length depends on an argument's value draw on the step
 * budget.
 */
#include "formula/NumericFunctions.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>

#include "formula/FormulaError.h"
#include "formula/FormulaOperatorCode.h"
#include "formula/FormulaStepBudget.h"

namespace {

// factorialmultiply recurses once per level of its second argument.
constexpr int kMaxRecursion = 64;

FormulaValuePtr Number(double number) {
  FormulaValuePtr value(new FormulaValue);
  value->SetNumber(number);
  return value;
}

FormulaValuePtr Own(FormulaValue value) { return FormulaValuePtr(new FormulaValue(std::move(value))); }

// A running number that can grow no further: more steps change nothing.
bool Settled(const FormulaValue& value) { return value.IsNumber() && !std::isfinite(value.number); }

double Factorial(std::int32_t m) {
  double product = 1;
  // Any m below 2 gives 1, also the INT_MIN of a failed conversion. 171! is already beyond a
  // double, so a huge m stops there.
  for (std::int32_t i = 2; i <= m && std::isfinite(product); ++i) {
    ChargeFormulaSteps();
    product *= i;
  }
  return product;
}

// p = 1, v = n; p = p * v, v = v - step while v stays a positive number
// (so the double factorial of 2.5 is 2.5 * 0.5).
FormulaValue StepFactorial(const FormulaValue& n, const FormulaValue& step) {
  // The empty product: 0!! is 1.
  if (n.IsNumber() && n.number == 0) return NumberValue(1);
  FormulaValue product = NumberValue(1);
  FormulaValue v = n;
  do {
    ChargeFormulaSteps();
    // With n = 7 and step = 3 this multiplies 7 * 4 * 1 = 28. The body runs once before the test,
    // so a negative n comes back as itself.
    product = FormulaValue::Combine(kOpMultiply, product, v);
    // A step of zero never brings v down; then the loop ends when the product becomes infinite or
    // the step budget runs out.
    v = FormulaValue::Combine(kOpSubtract, v, step);
  } while (v.IsNumber() && v.number > 0 && !Settled(product));
  return product;
}

// n times (i - 1)! for i = 1, 2, ... while the counter is below n before its
// step, as stored formulas have it: 3 gives 3 * 0! * 1! * 2! = 6, 0 gives 0.
FormulaValue SuperFactorial(const FormulaValue& n) {
  if (n.IsText()) return n;
  FormulaValue product = n;
  double factorial = 1;  // (i - 1)!: the integers from 2 up to i - 1
  FormulaValue counter = NumberValue(0);
  while (counter.IsLess(n) && !Settled(product)) {
    ChargeFormulaSteps();
    counter.Increment();
    // The factorial is carried along instead of computed anew. It first grows at counter 3, where
    // it becomes 2!; for n = 4 the factors are 4 * 1 * 1 * 2 * 6 = 48.
    if (counter.number > 2) factorial *= counter.number - 1;
    product = FormulaValue::Combine(kOpMultiply, product, factorial);
  }
  return product;
}

// R = n; for q = 1 .. n - 1: R = R * factorialmultiply(q, k - 1), where the
// second argument 1 means the plain factorial.
double MultiplyFactorial(double n, std::int32_t k, int depth) {
  // Each level of k adds a stack frame, so a large k together with a large n must be stopped
  // before the stack is used up.
  if (depth > kMaxRecursion) throw FormulaError(L"The function factorialmultiply nests too deeply for its arguments.");
  if (k <= 1) return Factorial(FormulaToInt32(n));
  double result = n;
  // For n = 4 and k = 2 this is 4 * 1! * 2! * 3! = 48. With n of 1 or less the loop does not run
  // and n is the result, however large k is.
  for (double q = 1; q < n && std::isfinite(result); ++q) {
    ChargeFormulaSteps();
    result *= MultiplyFactorial(q, k - 1, depth + 1);
  }
  return result;
}

FormulaValue Tetration(const FormulaValue& a, const FormulaValue& n) {
  FormulaValue result = a;
  // Starts at 1 because a alone is the first level. With a = 2 and n = 3 the result goes 2, 4, 16;
  // an n of 1 or less, or a text, leaves a.
  FormulaValue counter = NumberValue(1);
  while (counter.IsLess(n)) {
    ChargeFormulaSteps();
    counter.Increment();
    FormulaValue next = FormulaValue::Combine(kOpPower, a, result);
    // A tower that has reached a fixed point (or an infinity) stays there.
    const bool same =
        next.kind == result.kind &&
        (next.IsNumber() ? (next.number == result.number || std::isnan(next.number)) : next.text == result.text);
    // The comparison with the old result has to come before this move.
    result = std::move(next);
    // NaN never equals itself, so it has its own test above; without it the loop would run on to
    // the full height.
    if (same) break;
  }
  return result;
}

double ArcSecant(double x) {
  // For x = 2 this is asin(sqrt(3) / 2), a third of pi.
  if (x >= 1) return std::asin(std::pow(x * x - 1, 0.5) / x);
  // The asin is negative here, and adding pi brings the result between pi / 2 and pi: -2 gives two
  // thirds of pi. Between -1 and 1 there is no arc secant, and 0 is returned.
  if (x <= -1) return std::asin(std::pow(x * x - 1, 0.5) / x) + kFormulaPi;
  return 0;
}

// Arguments outside a function's domain are not caught: the arc sine of 2 is NaN. Id 26 is not in
// the list because both callers send it to ArcSecant.
double Trigonometric(int id, double x) {
  switch (id) {
    case 16: return std::sin(x);
    case 17: return std::cos(x);
    case 18: return std::tan(x);
    case 19: return 1 / std::tan(x);
    case 20: return 1 / std::cos(x);
    case 21: return 1 / std::sin(x);
    case 22: return std::asin(x);
    case 23: return std::acos(x);
    case 24: return std::atan(x);
    // Going through acos keeps the result between 0 and pi without a jump at x = 0: 1 gives pi / 4
    // and -1 gives three quarters of pi.
    case 25: return std::acos(x / std::pow(x * x + 1, 0.5));
    case 27: return std::asin(1 / x);
    case 28: return std::sinh(x);
    case 29: return std::cosh(x);
    case 30: return std::tanh(x);
    case 31: return 1 / std::tanh(x);
    case 32: return 1 / std::cosh(x);
    case 33: return 1 / std::sinh(x);
    case 34: return std::asinh(x);
    case 35: return std::acosh(x);
    case 36: return std::atanh(x);
    case 37: return std::atanh(1 / x);
    case 38: return std::acosh(1 / x);
    case 39: return std::asinh(1 / x);
  }
  return 0;
}

double Logarithm(double x, double base) {
  // Base 1 is kept out because its logarithm is 0 and would be the divisor. Bases 1 and 0 fall
  // back to the natural logarithm for x from 0 up, and a negative base gives 0.
  if (base != 1 && base > 0) return std::log(x) / std::log(base);
  if (x >= 0 && base >= 0) return std::log(x);
  return 0;
}

// Decimal magnitude of a number.
double SizeOfNumber(double number) {
  const double magnitude = std::fabs(number);
  // The logarithm of 0 is minus infinity, which the conversion below would turn into INT_MIN.
  if (magnitude == 0 || std::isnan(magnitude)) return 0;
  // Cut toward zero: 12345 gives 4 and 0.005 gives -2.
  return FormulaToInt32(std::log10(magnitude));
}

// The length of a text.
double SizeOf(const FormulaValue& v) {
  if (v.IsText()) return static_cast<double>(v.text.size());
  return SizeOfNumber(v.number);
}

double NaturalOrDecimalLog(int id, double x) {
  // Written as a negation so that NaN gives 0 as well.
  if (!(x > 0)) return 0;
  return id == 2 ? std::log(x) : std::log10(x);
}

double ColorOf(double r, double g, double b) {
  // Only the low eight bits count: 300 becomes 44 and -1 becomes 255. Red is the lowest byte, so
  // 1, 2, 3 give 1 + 512 + 196608 = 197121.
  const auto low = [](double v) { return FormulaToInt32(v) & 0xFF; };
  return low(r) + low(g) * 256.0 + low(b) * 65536.0;
}

// The C library generator, its state per thread; the first call of the
// process seeds its own thread with 32767 so every run repeats the numbers.
double NextRandom() {
  static std::atomic<bool> seeded{false};
  thread_local std::uint32_t state = 1;
  bool expected = false;
  // The exchange succeeds for one caller only; threads that come later start from state 1.
  if (seeded.compare_exchange_strong(expected, true)) state = 32767;
  // The unsigned arithmetic wraps at 32 bits by design of the generator. From 32767 the first
  // number is 8737, and results lie between 0 and 32767.
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7FFF;
}

// min and max give the smaller and the larger argument; values that have no
// order between them (a number and a text) give the first.
FormulaValue Smaller(const FormulaValue& a, const FormulaValue& b) {
  // A NaN in b would lose every comparison and vanish. With this test a NaN on either side is the
  // result, as a NaN in a is returned by the line below.
  if (a.IsNumber() && b.IsNumber() && std::isnan(b.number)) return b;
  // Two texts are compared by length, so the smaller of "abc" and "zz" is "zz".
  return b.IsLess(a) ? b : a;
}

FormulaValue Larger(const FormulaValue& a, const FormulaValue& b) {
  if (a.IsNumber() && b.IsNumber() && std::isnan(b.number)) return b;
  return b.IsGreater(a) ? b : a;
}

}  // namespace

FormulaValuePtr ExecuteNumericFunction(int id, FormulaArguments& arguments) {
  // Functions of one or two arguments read them up front, left to right.
  FormulaValuePtr a, b;
  auto readFixed = [&](size_t count) {
    if (count >= 1) a = arguments.Next();
    if (count >= 2) b = arguments.Next();
    // False when a requested argument is missing, so after a true result a, and b if asked for,
    // can be dereferenced.
    return (count < 1 || a) && (count < 2 || b);
  };

  switch (id) {
    case 1:  // log
      if (!readFixed(2)) return nullptr;
      return Number(Logarithm(a->ToNumber(), b->ToNumber()));
    case 2:    // ln
    case 3: {  // lg
      if (!readFixed(1)) return nullptr;
      return Number(NaturalOrDecimalLog(id, a->ToNumber()));
    }
    case 4:  // exp
      if (!readFixed(1)) return nullptr;
      return Number(std::exp(a->ToNumber()));
    case 5:  // min
    case 6:  // max
      if (!readFixed(2)) return nullptr;
      // Returns the chosen value itself, so a text stays a text.
      return Own(id == 5 ? Smaller(*a, *b) : Larger(*a, *b));
    case 7:     // mid
    case 41:    // summall
    case 42: {  // multiall
      // The neutral start is also the result without arguments: 0 for summall, 1 for multiall.
      FormulaValue running = NumberValue(id == 42 ? 1 : 0);
      const size_t count = arguments.Count();
      for (size_t i = 0; i < count; ++i) {
        FormulaValuePtr value = arguments.Next();
        if (!value) return nullptr;
        // A text leaves a sum unchanged, since number plus text gives the left side, but turns a
        // product into 0.
        running = FormulaValue::Combine(id == 42 ? kOpMultiply : kOpAdd, running, *value);
      }
      if (id != 7) return Own(std::move(running));
      // There is no mean of nothing.
      if (count == 0) return nullptr;
      return Own(FormulaValue::Combine(kOpDivide, running, static_cast<double>(count)));
    }
    case 8:  // mod
      if (!readFixed(2)) return nullptr;
      return Own(FormulaValue::Combine(kOpRemainder, *a, *b));
    case 9: {  // factorial
      if (!readFixed(1)) return nullptr;
      return Number(Factorial(FormulaToInt32(a->ToNumber())));
    }
    case 10: {  // factorialdbl
      if (!readFixed(1)) return nullptr;
      return Own(StepFactorial(*a, NumberValue(2)));
    }
    case 11: {  // factorialmulti
      if (!readFixed(2)) return nullptr;
      return Own(StepFactorial(*a, *b));
    }
    case 12: {  // factorialsuper
      if (!readFixed(1)) return nullptr;
      return Own(SuperFactorial(*a));
    }
    case 13: {  // factorialmultiply
      if (!readFixed(2)) return nullptr;
      if (a->IsText()) return Own(*a);
      const std::int32_t k = FormulaToInt32(b->ToNumber());
      // Levels count from 1, the plain factorial; a smaller k gives none.
      if (k < 1) return nullptr;
      return Number(MultiplyFactorial(a->ToNumber(), k, 0));
    }
    case 14: {  // tetration
      if (!readFixed(2)) return nullptr;
      return Own(Tetration(*a, *b));
    }
    case 15: {  // rad
      if (!readFixed(2)) return nullptr;
      // The root is taken as a power: for 16 and 2 the exponent is 1 / 2 and the result 4. If b is
      // a text, the division gives back its left side, 1, and a number a comes back as it is.
      const FormulaValue exponent = FormulaValue::Combine(kOpDivide, NumberValue(1), *b);
      return Own(FormulaValue::Combine(kOpPower, *a, exponent));
    }
    case 26:  // arcsec
      if (!readFixed(1)) return nullptr;
      // A text gives 0 here; it is not read as a number as in the other trigonometric functions.
      return Number(a->IsNumber() ? ArcSecant(a->number) : 0);
    case 40:  // round
      if (!readFixed(1)) return nullptr;
      // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
      return Number(std::round(a->ToNumber()));
    case 64:  // onlyint
      if (!readFixed(1)) return nullptr;
      // The fraction is dropped, not rounded: -2.7 gives -2.
      return Number(FormulaToInt32(a->ToNumber()));
    case 65: {  // color
      FormulaValuePtr r = arguments.Next();
      if (!r) return nullptr;
      FormulaValuePtr g = arguments.Next();
      if (!g) return nullptr;
      FormulaValuePtr bl = arguments.Next();
      if (!bl) return nullptr;
      return Number(ColorOf(r->ToNumber(), g->ToNumber(), bl->ToNumber()));
    }
    case 66: return Number(NextRandom());  // rand
    case 67:                               // pow
      if (!readFixed(2)) return nullptr;
      return Number(std::pow(a->ToNumber(), b->ToNumber()));
    case 68:  // sizeof
      if (!readFixed(1)) return nullptr;
      return Number(SizeOf(*a));
    case 69:  // summation
    case 70:  // multiplying
      arguments.Next();
      return nullptr;
    case 71:  // abs
      if (!readFixed(1)) return nullptr;
      return Number(std::fabs(a->ToNumber()));
    default:
      // Id 26 lies in this range but has its own case above.
      if (id >= 16 && id <= 39) {
        if (!readFixed(1)) return nullptr;
        return Number(Trigonometric(id, a->ToNumber()));
      }
      return nullptr;
  }
}

// The count test matters because ApplyPureNumberFunction reads its array without checking. The
// factorial family, tetration and rand answer false.
bool IsPureNumberFunction(int id, size_t count) {
  switch (id) {
    case 1:
    case 5:
    case 6:
    case 8:
    case 15:
    case 67: return count == 2;
    case 2:
    case 3:
    case 4:
    case 40:
    case 64:
    case 68:
    case 71: return count == 1;
    // An empty call must take the other route, which returns none; here it would divide 0 by 0.
    case 7: return count >= 1;
    case 41:
    case 42: return true;
    case 65: return count == 3;
    default: return id >= 16 && id <= 39 && count == 1;
  }
}

// Call it only after IsPureNumberFunction has accepted the same id and count; x must hold count
// numbers.
double ApplyPureNumberFunction(int id, const double* x, size_t count) {
  switch (id) {
    case 1: return Logarithm(x[0], x[1]);
    case 2:
    case 3: return NaturalOrDecimalLog(id, x[0]);
    case 4: return std::exp(x[0]);
    // Mirrors Smaller: a NaN on either side comes through, and equal numbers give the first.
    case 5: return std::isnan(x[1]) ? x[1] : (x[1] < x[0] ? x[1] : x[0]);
    case 6: return std::isnan(x[1]) ? x[1] : (x[1] > x[0] ? x[1] : x[0]);
    case 7:
    case 41:
    case 42: {
      double running = id == 42 ? 1 : 0;
      // Adds or multiplies from left to right, as ExecuteNumericFunction does, so that both routes
      // round alike.
      for (size_t i = 0; i < count; ++i)
        running = FormulaValue::CombineNumbers(id == 42 ? kOpMultiply : kOpAdd, running, x[i]);
      if (id != 7) return running;
      return FormulaValue::CombineNumbers(kOpDivide, running, static_cast<double>(count));
    }
    case 8: return FormulaValue::CombineNumbers(kOpRemainder, x[0], x[1]);
    case 15: return FormulaValue::CombineNumbers(kOpPower, x[0], FormulaValue::CombineNumbers(kOpDivide, 1, x[1]));
    case 26: return ArcSecant(x[0]);
    case 40: return std::round(x[0]);
    case 64: return FormulaToInt32(x[0]);
    case 65: return ColorOf(x[0], x[1], x[2]);
    case 67: return std::pow(x[0], x[1]);
    case 68: return SizeOfNumber(x[0]);
    case 71: return std::fabs(x[0]);
    // Reached by the ids from 16 to 39 except 26, which was handled above.
    default: return Trigonometric(id, x[0]);
  }
}
