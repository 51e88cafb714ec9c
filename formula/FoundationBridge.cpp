/*
 * Converts between ANSI and wide text, strips quotes and writes numbers as text. Both conversions
 * copy pure ASCII directly and leave the rest to helpers that allocate a buffer, which is released
 * here. FormulaNumberText prints more digits than it needs, rounds them to forty itself and then
 * lays them out in plain or exponent form.
 */
#include "formula/FoundationBridge.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/CodePages.h"
#include "foundation/Tokens.h"

namespace vellamora::formula_bridge {

namespace {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) {
  if (IsAscii(text)) return std::wstring(text.begin(), text.end());
  // A string_view need not end in a zero; the copy does.
  const std::string copy(text);
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(copy.c_str(), static_cast<std::int32_t>(copy.size()), 0));
  return wide ? std::wstring(wide.get()) : std::wstring();
}

std::string WideToAnsi(std::wstring_view text) {
  bool ascii = true;
  for (wchar_t c : text)
    if (c < 0 || c >= 0x80) ascii = false;
  if (ascii) return std::string(text.begin(), text.end());
  const std::wstring copy(text);
  std::unique_ptr<char[]> narrow(WideToMultiByteAlloc(copy.c_str(), static_cast<std::int32_t>(copy.size()), 0));
  return narrow ? std::string(narrow.get()) : std::string();
}

std::string Unquote(const std::string& text) {
  const char* unquoted = UnquoteText(text.c_str());
  std::string result(unquoted);
  // UnquoteText may hand back its own argument, which must not be deleted.
  if (unquoted != text.c_str()) delete[] unquoted;
  return result;
}

std::wstring FormulaNumberText(double number) {
  if (!std::isfinite(number)) return {};
  if (number == 0) return std::signbit(number) ? L"-0" : L"0";
  // Fifty-one digits settle the forty-first exactly unless the tail is a run
  // of nines or zeros that printf's own rounding may have made; then take
  // the whole exact expansion.
  char buffer[1200];
  std::snprintf(buffer, sizeof buffer, "%.50e", std::fabs(number));
  {
    // The text reads d.ddd..., so buffer + 2 is the second digit and 40 places further is the
    // forty-second.
    const char* tail = buffer + 2 + 40;  // digits 42 to 51
    bool allNines = true, allZeros = true;
    for (int i = 0; i < 10; ++i) {
      allNines = allNines && tail[i] == '9';
      allZeros = allZeros && tail[i] == '0';
    }
    // A double has at most 767 significant digits, so 781 show it exactly, and the result fits the
    // buffer.
    if (allNines || allZeros) std::snprintf(buffer, sizeof buffer, "%.780e", std::fabs(number));
  }
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int exponent = std::atoi(p + 1);
  // Round to forty digits by the forty-first alone.
  std::string kept = digits.substr(0, 40);
  // For 0.1 the digits around the cut are ...21181|58..., so the forty digits end in 21182.
  if (digits.size() > 40 && digits[40] >= '5') {
    int i = 39;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) {
      ++kept[i];
    } else {
      // All forty digits were nines and are now zeros: 9.99... becomes 1.00... with the exponent
      // one higher.
      kept = "1" + kept.substr(0, 39);
      ++exponent;
    }
  }
  std::string text = std::signbit(number) ? "-" : "";
  // 0.25 has exponent -1 and stays "0.25"; 0.0625 has exponent -2 and becomes "6.25e-002".
  if (exponent >= -1 && exponent <= 39) {
    if (exponent == -1) {
      text += "0." + kept;
    } else {
      text += kept.substr(0, exponent + 1) + "." + kept.substr(exponent + 1);
    }
    while (text.back() == '0') text.pop_back();
    // The point is present even behind forty whole digits, so the stripping of zeros stops there
    // and 100 keeps its own.
    if (text.back() == '.') text.pop_back();
  } else {
    std::string mantissa = kept.substr(0, 1) + "." + kept.substr(1);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    text += mantissa + exponentText;
  }
  return std::wstring(text.begin(), text.end());
}

}  // namespace vellamora::formula_bridge
