/*
 * Answers one built-in function call by its id. ExecuteTextFunction draws the arguments in order,
 * answers isset and getcurs, which accept missing values, gives up with null if a value is
 * missing, and then switches on the id. Functions that count, search or cut turn the text into
 * UTF-16 units, work on those and turn the result back, so positions do not depend on the width of
 * wchar_t. Trimming and letter case work on the wide characters directly. Between calls, strtok's
 * place in its text is kept per thread.
 */
#include "formula/TextFunctions.h"

#include <locale.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>

#include "formula/CCurrencyRates.h"
#include "formula/FormulaError.h"
#include "formula/FoundationBridge.h"
#include "foundation/DateTimeText.h"
#include "foundation/Services.h"

namespace {

// Lengths, positions and codes count UTF-16 units, whatever the width of wchar_t.
std::u16string Units(const std::wstring& text) {
  std::u16string units;
  units.reserve(text.size());
  for (wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF && code <= 0x10FFFF) {
      // A character above 0xFFFF becomes two units, so strlen counts it as 2. U+1F600: 0x1F600 -
      // 0x10000 = 0xF600, whose upper bits give 0xD83D and whose low ten bits give 0xDE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  return units;
}

std::wstring FromUnits(const std::u16string& units) {
  std::wstring text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    // Joins a high half only with a low half right after it, and then skips that low half. A lone
    // half, such as substr leaves when it cuts through a pair, passes as a character of its own.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      text.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
      ++i;
    } else {
      text.push_back(static_cast<wchar_t>(c));
    }
  }
  return text;
}

FormulaValuePtr Number(double number) {
  FormulaValuePtr value(new FormulaValue);
  value->SetNumber(number);
  return value;
}

FormulaValuePtr Text(std::wstring text) {
  FormulaValuePtr value(new FormulaValue);
  value->SetText(std::move(text));
  return value;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsBlankOrLineEnd(wchar_t c) { return IsBlank(c) || c == L'\r' || c == L'\n'; }

std::wstring TrimLeft(const std::wstring& text, bool (*strip)(wchar_t)) {
  size_t first = 0;
  while (first < text.size() && strip(text[first])) ++first;
  // For a text of nothing but stripped characters first equals the size, which substr accepts and
  // answers with an empty text.
  return text.substr(first);
}

std::wstring TrimRight(const std::wstring& text, bool (*strip)(wchar_t)) {
  size_t end = text.size();
  while (end > 0 && strip(text[end - 1])) --end;
  return text.substr(0, end);
}

// Latin and Cyrillic letters change case; every other character stays.
wchar_t ToLower(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c + 32;
  // The Cyrillic capitals lie in two blocks with different distances to their small letters:
  // 0x0410 goes to 0x0430, but 0x0401 goes to 0x0451. ToUpper must mirror both ranges.
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  return c;
}

wchar_t ToUpper(wchar_t c) {
  if (c >= L'a' && c <= L'z') return c - 32;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  return c;
}

locale_t CLocale() {
  // Made once and kept for the life of the process. With the "C" locale the decimal sign is a dot,
  // whatever locale the process has set.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// A value is an integer when it is a number equal to its integer conversion,
// or a text that reads wholly as such a number.
bool IsInteger(const FormulaValue& value) {
  double number = value.number;
  if (value.IsText()) {
    const std::wstring trimmed = TrimRight(TrimLeft(value.text, IsBlank), IsBlank);
    if (trimmed.empty()) return false;
    wchar_t* end = nullptr;
    number = wcstod_l(trimmed.c_str(), &end, CLocale());
    // The number must use up the whole trimmed text: " 12 " passes this test, while "12 kg" stops
    // at the inner blank and is refused.
    if (end != trimmed.c_str() + trimmed.size()) return false;
  }
  return number == static_cast<double>(FormulaToInt32(number));
}

int Compare(const std::u16string& a, const std::u16string& b) {
  // compare promises only a sign, so the result is folded to -1, 0 or 1. The order is that of the
  // unit values, not of a language: "Z" comes before "a".
  const int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

double Position(const std::u16string& text, const std::u16string& part, std::int32_t start) {
  // A start equal to the length is allowed: an empty part is found there, so "abc", "" and 3 give
  // 3. A start beyond it gives -1.
  if (start < 0 || static_cast<size_t>(start) > text.size()) return -1;
  const size_t at = text.find(part, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<double>(at);
}

std::u16string Cut(const std::u16string& text, std::int32_t start, std::int32_t count) {
  // Added in 64 bits, as the sum of two 32-bit values may not fit in 32. The test also keeps the
  // 32-bit sum below from overflowing.
  if (static_cast<std::int64_t>(start) + count > INT_MAX)
    throw FormulaError(L"The function substr takes a start and a count whose sum is too large.");
  // A negative start moves to 0 without shortening the count: "abcdef" with -2 and 3 gives "abc",
  // not "a".
  start = std::max(start, 0);
  count = std::max(count, 0);
  const auto length = static_cast<std::int64_t>(text.size());
  if (start > length) return {};
  // Shortens a count that runs past the end: "abcdef" with 4 and 10 gives count 2 and "ef".
  if (start + count > length) count = static_cast<std::int32_t>(length - start);
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

// strtok walks one text: a non-empty text starts over on it, an empty text
// goes on with the text given last. Each thread has its own.
struct Tokenizer {
  std::u16string text;
  size_t position = 0;
};

// Leading delimiters are skipped, so no empty token comes between two of them; an empty result
// means that the text is used up. With "a,,b" and ",", the first call gives "a" and leaves the
// position at 2; the next, with an empty text, skips the second comma and gives "b". The
// delimiters may differ from call to call.
std::u16string NextToken(const std::u16string& text, const std::u16string& delimiters) {
  thread_local Tokenizer tokenizer;
  // Keeps a copy, since later calls go on with this text after the caller's own is gone.
  if (!text.empty()) tokenizer = {text, 0};
  const std::u16string& t = tokenizer.text;
  size_t& at = tokenizer.position;
  // Without delimiters the whole rest is one token, and the next call with an empty text finds
  // nothing left.
  if (delimiters.empty()) {
    std::u16string rest = at < t.size() ? t.substr(at) : std::u16string();
    at = t.size();
    return rest;
  }
  while (at < t.size() && delimiters.find(t[at]) != std::u16string::npos) ++at;
  if (at >= t.size()) return {};
  const size_t end = t.find_first_of(delimiters, at);
  std::u16string token = t.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
  at = end == std::u16string::npos ? t.size() : end + 1;
  return token;
}

std::string CodeOf(const FormulaValue* value) {
  // A missing value or a number gives an empty code; numbers are not turned into text here.
  if (!value || !value->IsText()) return {};
  return vellamora::formula_bridge::WideToAnsi(value->text);
}

}  // namespace

FormulaValuePtr ExecuteTextFunction(int id, FormulaArguments& arguments) {
  std::vector<FormulaValuePtr> values;
  // isset and getcurs look at arguments that yield no value; the others need them all.
  for (size_t i = 0; i < arguments.Count(); ++i) values.push_back(arguments.Next());
  const bool complete = std::all_of(values.begin(), values.end(), [](const auto& v) { return v != nullptr; });
  if (id == 73) return Number(values[0] ? 1 : 0);  // isset
  if (id == 76) {                                  // getcurs
    // Both currency codes are required; the third argument may be absent or without a value, and
    // the date then stays 0.
    if (!values[0] || !values[1]) return nullptr;
    std::time_t date = 0;
    if (values.size() == 3 && values[2]) {
      const std::string text = vellamora::formula_bridge::WideToAnsi(values[2]->ToText());
      const TimeB64 parsed = ParseDateTimeText(text.c_str(), 0);
      date = parsed.time > 0 ? static_cast<std::time_t>(parsed.time) : 0;
    }
    CCurrencyRates* rates = CCurrencyRates::OfFormulas();
    if (!rates) return Number(0);
    return Number(rates->ConvertRate(CodeOf(values[0].get()), CodeOf(values[1].get()), date));
  }
  if (!complete) return nullptr;
  // The cases below use these pointers without a test, so the caller must pass as many arguments
  // as the function takes: two for strcmp and strtok, three for strpos and substr.
  const FormulaValue* a = values.empty() ? nullptr : values[0].get();
  const FormulaValue* b = values.size() > 1 ? values[1].get() : nullptr;
  const FormulaValue* c = values.size() > 2 ? values[2].get() : nullptr;
  switch (id) {
    case 43:  // gettimems: an unsigned 32-bit count that wraps
      // The count goes back to 0 after 4294967295, about every 49.7 days, so a difference of two
      // readings can be negative.
      return Number(static_cast<double>(vellamora::GetClock().SteadyMilliseconds() & 0xFFFFFFFFu));
    case 44: {  // tonumber
      FormulaValuePtr result(new FormulaValue);
      result->SetNumber(a->ToNumber());
      return result;
    }
    case 46: return Text(a->ToText());                                         // tostring
    case 47: return Number(IsInteger(*a) ? 1 : 0);                             // isint
    case 48:                                                                   // isfloat
    // isfloat shares this answer: it tells the kind of the value, not whether it has a fraction,
    // so a number 3 gives 1 too.
    case 75: return Number(a->IsNumber() ? 1 : 0);                             // isnumber
    case 49: return Number(a->IsText() ? 1 : 0);                               // isstring
    case 74: return Number(0);                                                 // isarray
    // Strips only spaces and tabs, whereas ltrim and rtrim below also strip line ends.
    case 51: return Text(TrimRight(TrimLeft(a->ToText(), IsBlank), IsBlank));  // trim
    case 52: return Text(TrimLeft(a->ToText(), IsBlankOrLineEnd));             // ltrim
    case 53: return Text(TrimRight(a->ToText(), IsBlankOrLineEnd));            // rtrim
    case 54: {                                                                 // asc
      const std::u16string units = Units(a->ToText());
      // The first unit, not the whole character: U+1F600 gives 55357, its high half.
      return Number(units.empty() ? 0 : units[0]);
    }
    case 55: return Number(Compare(Units(a->ToText()), Units(b->ToText())));  // strcmp
    case 56: return Number(static_cast<double>(Units(a->ToText()).size()));   // strlen
    case 57:                                                                  // strpos
      return Number(Position(Units(a->ToText()), Units(b->ToText()), FormulaToInt32(c->ToNumber())));
    case 58: {  // strrev
      std::u16string units = Units(a->ToText());
      std::reverse(units.begin(), units.end());
      return Text(FromUnits(units));
    }
    case 59: return Text(FromUnits(NextToken(Units(a->ToText()), Units(b->ToText()))));  // strtok
    case 60:
    case 61: {  // strtolower, strtoupper
      std::wstring text = a->ToText();
      // Each letter maps to exactly one other, so the length stays the same and the change can be
      // made in place.
      for (wchar_t& ch : text) ch = id == 60 ? ToLower(ch) : ToUpper(ch);
      return Text(std::move(text));
    }
    case 62:  // substr
      return Text(FromUnits(Cut(Units(a->ToText()), FormulaToInt32(b->ToNumber()), FormulaToInt32(c->ToNumber()))));
    case 63: {  // sleep: bounded, and no pause for a negative count
      const double milliseconds = a->ToNumber();
      // NaN fails this test too. The limit is applied before the cast, so a huge count becomes
      // 60000 instead of a value the cast cannot hold.
      if (milliseconds >= 1)
        vellamora::GetClock().SleepMilliseconds(
            static_cast<std::uint32_t>(std::min<double>(milliseconds, kMaxSleepMilliseconds)));
      return nullptr;
    }
    default: return nullptr;
  }
}
