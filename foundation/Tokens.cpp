/*
 * Text results are built in new buffers, except that UnquoteText can return its argument. One
 * template splits narrow and wide texts: it copies a token and moves the caller's position, and
 * TextVector::Split repeats this until it gets null, keeping each pointer. Testing a quoted text
 * and decoding one are separate scanners. Nothing is remembered between calls, so the position
 * alone links one token to the next.
 */
#include "foundation/Tokens.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/CXLockManager.h"
#include "foundation/MemoryManager.h"
#include "foundation/TextBuffers.h"

namespace {

// A delimiter at the very end leaves no empty last token, because the position then equals the
// length: with "," as delimiter "a," gives "a" and then null, while "a,,b" gives "a", an empty
// token and "b".
template <typename Char>
Char* NextTokenOf(const Char* text, const Char* delimiter, std::int32_t* position, bool wholeDelimiter) {
  const std::basic_string_view<Char> whole(text);
  const std::basic_string_view<Char> separator(delimiter);
  const std::size_t length = whole.size();
  const std::size_t start = *position > 0 ? static_cast<std::size_t>(*position) : 0;
  if (start >= length) return nullptr;

  std::size_t tokenEnd = length;
  std::size_t next = length;
  if (!separator.empty() && wholeDelimiter) {
    // Without a match this becomes the length, so the token is the rest of the text; the position
    // is cut back to the length below.
    tokenEnd = std::min(whole.find(separator, start), length);
    next = tokenEnd + separator.size();
  } else if (!separator.empty()) {
    // A longer tail wins even when a shorter one occurs earlier. With "\r\n" as delimiter "a\nb"
    // is cut at the "\n"; "a\r\nb" is cut at the "\r", and since the position moves by one only,
    // an empty token before the "\n" comes next.
    for (std::size_t skip = 0; skip < separator.size(); ++skip) {
      const std::size_t found = whole.find(separator.substr(skip), start);
      if (found != whole.npos) {
        tokenEnd = found;
        break;
      }
    }
    next = tokenEnd + 1;
  }

  Char* token = vellamora::NewTextBufferOf<Char>(tokenEnd - start);
  std::copy(text + start, text + tokenEnd, token);
  *position = static_cast<std::int32_t>(std::min(next, length));
  return token;
}

// The two strings run in parallel: a character of the first, after a backslash, decodes to the one
// at the same index in the second.
constexpr char kEscapes[] = "\"?\\nrt";
constexpr char kDecoded[] = "\"?\\\n\r\t";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Lower-case digits too: percent escapes and hand-edited values use them.
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

char* NextToken(const char* text, const char* delimiter, std::int32_t* position, bool wholeDelimiter) {
  return NextTokenOf(text, delimiter, position, wholeDelimiter);
}

wchar_t* NextTokenW(const wchar_t* text, const wchar_t* delimiter, std::int32_t* position, bool wholeDelimiter) {
  return NextTokenOf(text, delimiter, position, wholeDelimiter);
}

void TextVector::Split(const char* text, const char* delimiter, bool wholeDelimiter) {
  std::int32_t position = 0;
  while (char* token = NextToken(text, delimiter, &position, wholeDelimiter)) push_back(token);
}

char* TextVector::Join(const char* separator) const {
  std::string joined;
  for (std::size_t i = 0; i < size(); ++i) {
    if (i > 0) joined += separator;
    if ((*this)[i]) joined += (*this)[i];
  }
  return DuplicateText(joined.c_str(), static_cast<std::int32_t>(joined.size()));
}

char* TextVector::JoinWithSeparator(const char* separator, bool trailing) const {
  std::string joined;
  for (std::size_t i = 0; i < size(); ++i) {
    if ((*this)[i]) joined += (*this)[i];
    if (i + 1 < size() || trailing) joined += separator;
  }
  return DuplicateText(joined.c_str(), static_cast<std::int32_t>(joined.size()));
}

static bool QuotedText(const char* text) {
  bool sawQuotedPart = false;
  std::size_t i = 0;
  while (text[i]) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (text[i] != '"') return false;
    ++i;
    while (text[i] != '"') {
      if (text[i] == '\0') return false;
      if (text[i] == '\\') {
        ++i;
        while (IsDigit(text[i])) ++i;
        // Leaves before the step below could pass the terminating zero.
        if (text[i] == '\0') return false;
      }
      ++i;
    }
    ++i;
    sawQuotedPart = true;
  }
  return sawQuotedPart;
}

bool IsQuotedText(const char* text) {
  RequireValidPointer(text);
  return QuotedText(text);
}

// Reads up to the terminating zero, which a std::string always has.
bool IsQuotedTextOf(const std::string& text) { return QuotedText(text.c_str()); }

const char* UnquoteText(const char* text) {
  const char* open = std::strpbrk(text, "\"'");
  if (open == nullptr) return text;
  const char quote = *open;
  // Zeroed, so the result ends wherever writing stops. No escape writes more characters than it
  // reads, so the text's length is enough.
  char* result = new char[std::strlen(text) + 2]();
  std::size_t written = 0;
  for (const char* p = open + 1; *p && *p != quote;) {
    if (*p != '\\') {
      result[written++] = *p++;
      continue;
    }
    const char escaped = p[1];
    const char* simple = std::strchr(kEscapes, escaped);
    // strchr also finds the terminating zero, so a backslash at the end needs its own test, or p
    // would step past the end.
    if (escaped != '\0' && simple != nullptr) {
      result[written++] = kDecoded[simple - kEscapes];
      p += 2;
      continue;
    }
    // A backslash before anything else: its digits are copied, or after a
    // backslash already written they give the character of that code.
    const char* digits = p + 1;
    // Digits 65 are copied as "65", but after a written backslash they give "A", and that
    // backslash stays. Codes wrap at 256, so 321 gives "A" too.
    const char* afterDigits = digits;
    unsigned code = 0;
    while (IsDigit(*afterDigits)) code = (code * 10 + (*afterDigits++ - '0')) % 256;
    if (written > 0 && result[written - 1] == '\\')
      result[written++] = static_cast<char>(code);
    else
      for (const char* d = digits; d < afterDigits; ++d) result[written++] = *d;
    p = afterDigits;
  }
  return result;
}

char HexDigit(int value) { return "0123456789ABCDEF"[value & 0x0F]; }

char* BytesToHex(const unsigned char* bytes, std::int32_t length) {
  std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (length <= 0)
    while (bytes[n]) ++n;
  char* hex = AllocText(static_cast<std::int32_t>(2 * n));
  for (std::size_t i = 0; i < n; ++i) {
    hex[2 * i] = HexDigit(bytes[i] >> 4);
    hex[2 * i + 1] = HexDigit(bytes[i]);
  }
  return hex;
}

unsigned char HexPairToByte(char high, char low) {
  int highValue = HexValue(high);
  if (highValue < 0) highValue = 0;
  int lowValue = HexValue(low);
  if (lowValue < 0) lowValue = highValue;
  return static_cast<unsigned char>(highValue * 16 + lowValue);
}

unsigned char* HexToBytes(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t length = std::strlen(text);
  unsigned char* bytes;
  {
    XLockGuard guard(5);
    bytes = new unsigned char[length + 2]();
  }
  // "7A5" gives 0x7A and 0x55. The number of bytes is not handed back; it follows from the text's
  // length, halved and rounded up.
  for (std::size_t i = 0; i < length; i += 2) bytes[i / 2] = HexPairToByte(text[i], text[i + 1]);
  return bytes;
}

char* SplitExponentText(const char* text, char** exponent) {
  RequireValidPointer(text);
  const std::size_t length = std::strlen(text);
  const char* marker = std::strpbrk(text, "Ee");
  const std::size_t mantissaLength = marker ? static_cast<std::size_t>(marker - text) : length;
  char* mantissa = vellamora::NewTextBuffer(mantissaLength);
  std::memcpy(mantissa, text, mantissaLength);
  if (marker == nullptr) return mantissa;
  std::string rest;
  for (const char* p = marker + 1; *p; ++p)
    if (*p != 'E' && *p != 'e') rest += *p;
  // "1.5E+10" gives "1.5" and "+10"; "2e5E3" gives "2" and "53". For "1.5" and "1.5E" *exponent
  // keeps what it held, so a caller that reads it must set it first.
  if (!rest.empty()) *exponent = DuplicateText(rest.c_str(), static_cast<std::int32_t>(rest.size()));
  return mantissa;
}
