/*
 * Converts, searches, cuts and compares texts, and does small number work on digits and bytes.
 * Many results are first built in a std::string or std::wstring, whose length may still change,
 * and then copied once into a buffer the caller frees; other functions return a std::wstring, a
 * pointer into the argument or a plain value. The functions share no state. The digit helpers work
 * on the caller's digits in place, and the token copier at the end carries its progress in the
 * caller's target buffer and two positions, so successive calls must get the same variables.
 */
#include "foundation/TextConversions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string_view>

#include "foundation/CodePages.h"
#include "foundation/DateTimeText.h"
#include "foundation/MemoryManager.h"
#include "foundation/TextBuffers.h"
#include "foundation/Tokens.h"
#include "foundation/UserTextFiles.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

using vellamora::NewTextBuffer;
using vellamora::CopyToTextBuffer;

namespace {

// Calls keep with a pointer to the character, not its value. The pointer test comes first, and a
// failure gives null before anything is read.
template <typename Keep>
char* CopyKeeping(const char* text, Keep keep) {
  if (!IsValidPointer(&text)) return nullptr;
  std::string kept;
  for (const char* c = text; *c; ++c)
    if (keep(c)) kept += *c;
  // Sized like the original text, as callers may write the result back over it.
  return CopyToTextBuffer(std::string_view(kept), std::strlen(text));
}

// Goes on behind the inserted text, so a replacement that contains the pattern is not replaced
// again. The pattern must not be empty: an empty one is found at every position and the loop would
// not end.
void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::wstring::npos; at += to.size())
    text.replace(at, from.size(), to);
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The point itself is kept: "3.14159" with count 2 has its point at 1 and is cut to 1 + 1 + 2 = 4
// characters, "3.14", while count 0 gives "3.". Digits are cut, not rounded, and a negative count
// leaves the text whole.
template <typename Char>
Char* TruncateDecimals(const Char* text, std::int32_t count) {
  if (!text) return nullptr;
  std::basic_string_view<Char> view(text);
  const std::size_t point = view.find(Char('.'));
  if (point != view.npos && count >= 0 && point + 1 + static_cast<std::size_t>(count) < view.size())
    view = view.substr(0, point + 1 + static_cast<std::size_t>(count));
  return CopyToTextBuffer(view);
}

}  // namespace

std::int64_t MultiTextLength(const char* text, std::int64_t size) {
  if (!text) return 0;
  std::int64_t length = 0;
  // Zeros are passed over rather than ending the count: "ab", a zero, "cd" and a zero with size 6
  // give 4.
  for (std::int64_t i = 0; i < size; ++i)
    if (text[i] != '\0') ++length;
  return length;
}

wchar_t* UnescapeText(const wchar_t* text) {
  if (!text) return nullptr;
  std::wstring result(text);
  ReplaceAll(result, L"\\t", L"\t");
  ReplaceAll(result, L"\\n", L"\n");
  ReplaceAll(result, L"\\r", L"\r");
  std::replace(result.begin(), result.end(), L'|', L'\0');
  // The view carries the length, so the zeros just put in are copied like other characters; a copy
  // up to the first zero would lose the texts behind it. The spare zeros of the buffer then close
  // the last text and the whole run.
  return CopyToTextBuffer(std::wstring_view(result));
}

std::wstring EscapeText(const wchar_t* text) {
  std::wstring result;
  // Null gives an empty string here, not null.
  if (!text) return result;
  for (const wchar_t* c = text; *c; ++c) {
    switch (*c) {
      case L'\t': result += L"\\t"; break;
      case L'\n': result += L"\\n"; break;
      case L'\r': result += L"\\r"; break;
      default: result += *c;
    }
  }
  return result;
}

std::wstring EscapeHtmlText(std::wstring_view text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  // One pass over the source, so the ampersand of a reference just written is not escaped again,
  // as could happen when replacing one character after another in the whole text.
  for (wchar_t c : text) {
    switch (c) {
      case L'&': escaped += L"&amp;"; break;
      case L'<': escaped += L"&lt;"; break;
      case L'>': escaped += L"&gt;"; break;
      case L'"': escaped += L"&quot;"; break;
      case L'\'': escaped += L"&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

char* KeepNameCharacters(const char* text) {
  if (!text) text = "";
  // The ranges are spelled out, so the locale has no say and bytes from 0x80 up are dropped.
  return CopyKeeping(text, [](const char* c) {
    return (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || *c == '_' || *c == '-';
  });
}

char* RemoveLineBreaks(const char* text) {
  if (!IsValidPointer(&text)) return nullptr;
  std::string kept;
  for (const char* c = text; *c; ++c) {
    // c[1] is at worst the terminating zero, so looking ahead stays inside the text. The extra
    // step passes the CR and the loop's own step the LF; CR, CR, LF therefore keeps its first CR.
    if (c[0] == '\r' && c[1] == '\n') {
      ++c;
      continue;
    }
    kept += *c;
  }
  return CopyToTextBuffer(std::string_view(kept), std::strlen(text));
}

char* RemoveWhiteSpace(const char* text) {
  return CopyKeeping(text, [](const char* c) { return *c != ' ' && *c != '\t' && *c != '\r' && *c != '\n'; });
}

// Escaped bytes gather in run and become characters when the run ends, because one character may
// need several bytes: "%C3%A9" gives C3 A9, the UTF-8 form of the single character U+00E9.
std::wstring DecodePercentEscapes(std::wstring text) {
  const auto digit = [](wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  std::wstring decoded;
  decoded.reserve(text.size());
  std::string run;  // the bytes of escapes standing one after another
  const auto endRun = [&] {
    if (run.empty()) return;
    std::wstring wide;
    // The run is judged as a whole: one sequence that is not UTF-8 sends all its bytes through the
    // ANSI code page.
    if (vellamora::IsValidUtf8(run))
      wide = vellamora::Utf8ToWide(run);
    else
      vellamora::CodePageToWide(run, GetAnsiCodePage(), wide);
    decoded += wide;
    run.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A -1 in either digit marks an ordinary character, such as a "%" too near the end to have two
    // characters behind it. Decoded output is not scanned again: "%2541" becomes "%41".
    const int high = text[i] == L'%' && i + 2 < text.size() ? digit(text[i + 1]) : -1;
    const int low = high >= 0 ? digit(text[i + 2]) : -1;
    if (low < 0) {
      endRun();
      decoded += text[i];
      continue;
    }
    run += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // A text that ends in an escape still has bytes waiting in run.
  endRun();
  return decoded;
}

char* PackSeptets(const char* bytes, std::int32_t count) {
  if (count < 0) count = 0;
  char* packed = NewTextBuffer(static_cast<std::size_t>(count));
  // Null bytes give the zeroed buffer, not null.
  if (!bytes) return packed;
  std::size_t bit = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    // bit counts output bits: bit / 8 picks the byte and 0x80 >> (bit % 8) the place in it, from
    // the top. The byte 0x41 has bits 0 and 6 set, which land on 0x80 and 0x02, so a lone "A"
    // gives 0x82.
    for (int j = 0; j < 7; ++j, ++bit) {
      if (bytes[i] & (1 << j)) packed[bit / 8] = static_cast<char>(packed[bit / 8] | (0x80 >> (bit % 8)));
    }
  }
  return packed;
}

bool IsHexText(const char* text) {
  if (!text) return false;
  // The cast matters where char is signed: bytes from 0x80 up would be negative, and isxdigit is
  // undefined for such values.
  for (; *text; ++text)
    if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
  return true;
}

// The result points into text, so it lives no longer than the text and must not be freed.
// "Photo.JPG" with ".jpg" gives the tail at index 5.
const char* FindSuffixNoCase(const char* text, const char* suffix) {
  if (!text || !suffix) return nullptr;
  const std::size_t length = std::strlen(text), suffixLength = std::strlen(suffix);
  if (suffixLength > length) return nullptr;
  const char* tail = text + (length - suffixLength);
  return vellamora::EqualIgnoringAsciiCase(tail, suffix) ? tail : nullptr;
}

std::int32_t FindTextW(const wchar_t* text, const wchar_t* pattern, bool ignoreCase, std::int32_t start) {
  if (!text || !pattern || start < 0) return -1;
  const std::size_t n = std::wcslen(text), m = std::wcslen(pattern);
  auto same = [ignoreCase](wchar_t a, wchar_t b) { return ignoreCase ? std::towlower(a) == std::towlower(b) : a == b; };
  // i + m <= n keeps the comparison inside the text. i < n makes a start at or past the end give
  // -1 even for an empty pattern, which is otherwise found at start.
  for (std::size_t i = static_cast<std::size_t>(start); i < n && i + m <= n; ++i) {
    if (std::equal(pattern, pattern + m, text + i, same)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Each round finds the next "=", reads the name backwards from it and the value forwards, then
// goes on behind the value. In a="x=y" b=2 the first round takes a and x=y and ends behind the
// closing quote, at 7, so the next "=" found is the one at 9, after b.
char* GetParameterValue(const char* text, const char* name, bool ignoreCase, char** foundName) {
  if (!text) return nullptr;
  const std::string_view all(text);
  std::size_t scan = 0;
  while (true) {
    const std::size_t equals = all.find('=', scan);
    if (equals == std::string_view::npos) return nullptr;
    std::size_t nameEnd = equals;
    while (nameEnd > scan && IsBlankOrTab(all[nameEnd - 1])) --nameEnd;
    // Stopping at scan keeps the walk back from entering the value of the pair before.
    std::size_t nameStart = nameEnd;
    while (nameStart > scan && !IsBlankOrTab(all[nameStart - 1])) --nameStart;
    const std::string_view pairName = all.substr(nameStart, nameEnd - nameStart);

    std::size_t valueStart = equals + 1;
    while (valueStart < all.size() && IsBlankOrTab(all[valueStart])) ++valueStart;
    std::size_t valueEnd, next;
    if (valueStart < all.size() && all[valueStart] == '"') {
      ++valueStart;
      // For an unclosed quote find returns npos, which min turns into the end of the text.
      valueEnd = std::min(all.find('"', valueStart), all.size());
      next = std::min(valueEnd + 1, all.size());
    } else {
      valueEnd = valueStart;
      while (valueEnd < all.size() && !IsBlankOrTab(all[valueEnd])) ++valueEnd;
      next = valueEnd;
    }

    const bool wanted = !name || (ignoreCase ? vellamora::EqualIgnoringAsciiCase(pairName, name) : pairName == name);
    if (wanted) {
      // Written on a match only; the caller then owns this copy as well as the returned value.
      if (foundName) *foundName = CopyToTextBuffer(pairName);
      return CopyToTextBuffer(all.substr(valueStart, valueEnd - valueStart));
    }
    scan = next;
  }
}

bool CompareVersionText(const char* first, const char* second, int operatorCode) {
  auto parts = [](const char* text) {
    std::vector<int> values(8, 0);
    std::string_view rest(text ? text : "");
    for (std::size_t i = 0; i < values.size() && !rest.empty(); ++i) {
      const std::size_t point = rest.find('.');
      values[i] = std::atoi(std::string(rest.substr(0, point)).c_str());
      rest = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
    }
    return values;
  };
  const auto a = parts(first), b = parts(second);
  for (std::size_t i = 0; i < 4; ++i) {
    // The first part that differs decides; those behind it have no say.
    if (a[i] == b[i]) continue;
    switch (operatorCode) {
      case -3: return true;
      case -2:
      case -1: return a[i] < b[i];
      case 1:
      case 2: return a[i] > b[i];
      default: return false;
    }
  }
  return operatorCode == -2 || operatorCode == 0 || operatorCode == 1;
}

std::int32_t ColumnLettersToNumber(const char* text, std::int32_t length) {
  if (!text) return 0;
  // A length past the end of the text stops at the terminating zero, which is not a letter.
  const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : std::strlen(text);
  std::int32_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = AsciiLower(text[i]);
    if (c < 'a' || c > 'z') break;
    // "BA" gives 1 * 26 + 0 = 26.
    value = value * 26 + (c - 'a');
  }
  return value;
}

char* EncodeBase62Groups(const char* bytes, std::int32_t count) {
  if (!bytes) return nullptr;
  // Without a count the length ends at the first zero byte, so binary data that may hold zeros
  // needs its count.
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : std::strlen(bytes);
  std::string text;
  for (std::size_t i = 0; i + 3 <= n; i += 3) {
    // Read as unsigned, since a negative char would set the high bits of the value. The bytes 1,
    // 2, 0 give 1 + 2 * 256 = 513.
    const auto* group = reinterpret_cast<const unsigned char*>(bytes + i);
    const std::int32_t value = group[0] | (group[1] << 8) | (group[2] << 16);
    if (value == 0) continue;
    std::unique_ptr<char[]> digits(EncodeBase62(value));
    text += digits.get();
  }
  return CopyToTextBuffer(std::string_view(text));
}

// Bits above the low byte do not count: 0x100 is false, 0x101 true.
bool LowByteAsFlag(int value) { return (value & 0xFF) != 0; }

// Rounds towards plus infinity, so at one decimal 1.25 becomes 1.3 and -1.25 becomes -1.2.
double RoundUpToDecimals(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // A value already at the step can still move once by the binary error of
  // the scaling; a few rounds settle it.
  for (int round = 0; round < 16; ++round) {
    const double next = std::ceil(value * scale) / scale;
    if (next == value) break;
    value = next;
  }
  return value;
}

char* TruncateDecimalsText(const char* text, std::int32_t count) { return TruncateDecimals(text, count); }
wchar_t* TruncateDecimalsTextW(const wchar_t* text, std::int32_t count) { return TruncateDecimals(text, count); }

double DigitVectorLog(std::vector<int>& digits) {
  double result = 0;
  if (!digits.empty()) {
    // The digits 1, 0, 1 give base 2 and the number 5, so the result is ln 5 / ln 2, about 2.32.
    const int base = *std::max_element(digits.begin(), digits.end()) + 1;
    // Zeros only give base 1, whose logarithm, the divisor below, would be 0.
    if (base > 1) {
      double number = 0;
      for (int digit : digits) number = number * base + digit;
      result = number > 0 ? std::log(number) / std::log(static_cast<double>(base)) : 0;
    }
  }
  digits.clear();
  return result;
}

// The cast drops the fraction: 10 and 2 give 3.32 and so 3. a must be above 0 and b neither
// negative nor 1, as the quotient is otherwise infinite or NaN and has no int value.
int IntegerLogRatio(int a, int b) {
  return static_cast<int>(std::log(static_cast<double>(a)) / std::log(static_cast<double>(b)));
}

// With radix 60 in the last two places, 1, 0, 0 becomes 0, 59, 59. The first radix is not read, as
// nothing stands before that digit to borrow from. Digits must be in range before the call, since
// one addition per place has to settle a borrow.
bool DecrementMixedRadix(int* digits, const int* radices, int count) {
  if (!digits || !radices || count <= 0) return false;
  --digits[count - 1];
  for (int i = count - 1; i > 0 && digits[i] < 0; --i) {
    digits[i] += radices[i];
    --digits[i - 1];
  }
  return digits[0] >= 0;
}

unsigned char* IntToLittleEndianBytes(std::int32_t value, std::int32_t* count) {
  // Taken as unsigned, a negative value has its top byte set and needs four bytes; 0x1234 needs
  // two, 0x34 then 0x12.
  auto bits = static_cast<std::uint32_t>(value);
  std::int32_t n = 1;
  while (n < 4 && (bits >> (8 * n)) != 0) ++n;
  auto* bytes = reinterpret_cast<unsigned char*>(NewTextBuffer(static_cast<std::size_t>(n)));
  for (std::int32_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  if (count) *count = n;
  return bytes;
}

// The block must come from the C heap, not from new[]. As with realloc, a null block allocates,
// and a failed enlargement gives null while the old block stays valid.
void* ReallocateBlock(void* block, int, std::size_t size) { return std::realloc(block, size); }

namespace {

// The end of the double-quoted run that opens at `open`: after its closing
// quote, or the end of the text.
std::size_t QuotedRunEnd(std::string_view text, std::size_t open) {
  const std::size_t close = text.find('"', open + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

// The end of the group that opens at `open`, after its closing parenthesis;
// npos when it never closes.
std::size_t GroupEnd(std::string_view text, std::size_t open) {
  int depth = 0;
  std::size_t i = open;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      i = QuotedRunEnd(text, i);
      continue;
    }
    if (c == '(') ++depth;
    // The count falls on closing parentheses only, and the one that brings it back to 0 matches
    // the opening one: "(a(b)c)d" gives 7.
    if (c == ')' && --depth == 0) return i + 1;
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

// With stops ",", trim and bracket, "f(a,b) ,c" read from 0 gives "f(a,b)": the comma at 3 lies in
// the group, the one at 7 ends the token, and the source position becomes 8. A second call appends
// "c", and a third returns false at the end of the source.
bool CopyBracketedToken(const char* source, char** target, std::int32_t* sourcePos, std::int32_t* targetPos,
                        const char* stops, bool trim, bool bracket, bool keep) {
  if (!source || !target || !sourcePos || !targetPos) return false;
  const std::string_view text(source);
  if (*sourcePos < 0 || static_cast<std::size_t>(*sourcePos) >= text.size()) return false;
  // A null target can hold no written text, and the copy further down would read from it.
  if (*targetPos < 0 || (*target == nullptr && *targetPos != 0)) return false;
  const std::string_view stopSet = stops ? std::string_view(stops) : std::string_view();

  std::string token;
  std::size_t i = static_cast<std::size_t>(*sourcePos);
  char stop = '\0';
  while (i < text.size()) {
    const char c = text[i];
    std::size_t end = i + 1;
    // Quotes and, with bracket, opening parentheses are handled before the stop set, so stop
    // characters inside such runs do not end the token.
    if (c == '"') {
      end = QuotedRunEnd(text, i);
    } else if (bracket && c == '(') {
      end = GroupEnd(text, i);
      if (end == std::string_view::npos) {
        vellamora::DeleteTextBuffer(*target);
        *target = nullptr;
        *targetPos = 0;
        return false;
      }
    } else if (stopSet.find(c) != std::string_view::npos) {
      stop = c;
      ++i;
      break;
    }
    token.append(text.substr(i, end - i));
    i = end;
  }
  if (trim) {
    // Trims the new token alone, not what the target already held. Blanks inside closed quotes
    // stay, as the quote stands behind them.
    const std::size_t kept = token.find_last_not_of(" \t");
    token.erase(kept == std::string::npos ? 0 : kept + 1);
  }
  // Added after the trimming, so a blank or tab that is itself the stop survives.
  if (stop != '\0' && keep) token += stop;

  const auto written = static_cast<std::size_t>(*targetPos);
  char* grown = NewTextBuffer(written + token.size());
  // The old text is taken up to *targetPos, not to its terminating zero, and must be copied before
  // its buffer is freed below.
  if (written > 0) std::memcpy(grown, *target, written);
  std::memcpy(grown + written, token.data(), token.size());
  vellamora::DeleteTextBuffer(*target);
  *target = grown;
  *targetPos = static_cast<std::int32_t>(written + token.size());
  *sourcePos = static_cast<std::int32_t>(i);
  return true;
}
