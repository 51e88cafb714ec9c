/*
 * Builds the text pieces of an outgoing message: header lines, the date, body bytes with their
 * charset, and identifiers. HtmlBody and PlainBody try the requested charset first and fall back
 * to UTF-8, so the charset they return, not the one asked for, is the one that matches the bytes.
 * The functions share no state; the narrow conversions depend on the ANSI code page setting at the
 * time of the call.
 */
#include "transport/MailHeaderText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "foundation/CodePages.h"
#include "message/HtmlPageEncoding.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

namespace vellamora::mail_text {

std::string AnsiCharsetName() {
  const char* name = CodePageToCharset(GetAnsiCodePage());
  return name ? name : "windows-1251";
}

std::wstring AnsiToWide(std::string_view text) {
  std::wstring wide;
  // Without a converter for the ANSI page each byte stands for itself.
  if (!CodePageToWide(text, GetAnsiCodePage(), wide)) wide.assign(text.begin(), text.end());
  return wide;
}

std::string WideToAnsi(std::wstring_view text) {
  std::string bytes;
  WideToCodePage(text, GetAnsiCodePage(), bytes);
  return bytes;
}

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

namespace {

// The parameter type cannot be deduced from the argument, so callers name the string type
// themselves.
template <typename Text>
Text LineBreaksRemoved(std::basic_string_view<typename Text::value_type> text) {
  Text result;
  result.reserve(text.size());
  for (auto c : text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

}  // namespace

std::string WithoutLineBreaks(std::string_view text) { return LineBreaksRemoved<std::string>(text); }
std::wstring WithoutLineBreaks(std::wstring_view text) { return LineBreaksRemoved<std::wstring>(text); }

// The cast keeps bytes from 0x80 up: as signed characters they would be negative and be dropped
// with the control characters. Tabs go too.
std::string WithoutControlCharacters(std::string_view text) {
  std::string kept;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) kept += c;
  return kept;
}

// The page is relabelled before its characters are checked, so the positions in the missing list
// refer to the relabelled text and not to the html argument.
BodyText HtmlBody(std::wstring_view html, std::string_view charset) {
  const std::string name(charset);
  const std::int32_t codePage = CharsetToCodePage(name.c_str());
  // The page's own label names the charset the message does.
  const std::wstring page = RelabelHtmlPage(std::wstring(html), Utf8ToWide(name));
  std::vector<std::size_t> missing;
  // The fallback starts again from the original html, because the page built above already carries
  // the label of the charset being given up.
  if (codePage == 0 || !CharactersNotInCodePage(page, codePage, missing) || !CharacterReferencesShowAt(page, missing))
    return {"utf-8", WideToUtf8(RelabelHtmlPage(std::wstring(html), L"utf-8"))};
  std::wstring referenced;
  if (!missing.empty()) {
    referenced.reserve(page.size() + missing.size() * 8);
    std::size_t copied = 0;
    // Copies the stretches between missing characters and puts a reference in place of each; this
    // relies on the positions being in ascending order. For "a€b" with position 1 missing, it
    // appends "a", then "&#8364;", sets copied to 2, and the tail after the loop adds "b".
    for (const std::size_t at : missing) {
      referenced.append(page, copied, at - copied);
      referenced += L"&#" + std::to_wstring(static_cast<std::uint32_t>(page[at])) + L";";
      copied = at + 1;
    }
    referenced.append(page, copied);
  }
  BodyText body{name, {}};
  WideToCodePage(missing.empty() ? page : referenced, codePage, body.bytes);
  return body;
}

// Plain text has no character references, so a single character outside the charset moves the
// whole body to UTF-8.
BodyText PlainBody(std::wstring_view text, std::string_view charset) {
  const std::string name(charset);
  const std::int32_t codePage = CharsetToCodePage(name.c_str());
  std::vector<std::size_t> missing;
  if (codePage == 0 || !CharactersNotInCodePage(text, codePage, missing) || !missing.empty())
    return {"utf-8", WideToUtf8(text)};
  BodyText body{name, {}};
  WideToCodePage(text, codePage, body.bytes);
  return body;
}

// Each word is taken with the blank before it, so a break inserted ahead of the word leaves that
// blank to start the continuation line. The argument must come without its final CR LF: one there
// would add an empty line, which ends a header block.
std::string FoldHeaderLine(std::string_view line) {
  constexpr auto npos = std::string_view::npos;
  std::string result;
  size_t pos = 0;
  for (;;) {
    // Breaks already in the value (between encoded words) are kept.
    size_t breakAt = line.find("\r\n", pos);
    std::string_view segment = line.substr(pos, breakAt == npos ? npos : breakAt - pos);
    std::string current;
    size_t i = 0;
    while (i < segment.size()) {
      // Searching from i + 1 skips the word's own leading blank, so a word has at least one
      // character and the loop always advances.
      size_t next = segment.find(' ', i + 1);
      std::string_view word = segment.substr(i, next == npos ? npos : next - i);
      // The blank before a word becomes the folding white space.
      // Never right after the field name: a value must start on the name's line.
      bool pastName = current.find(' ') != std::string::npos || !result.empty() || pos > 0;
      // With 70 characters collected, a word of 10 including its blank would make 80, so it starts
      // a new line. A word longer than the limit stays whole on its own line.
      if (pastName && word[0] == ' ' && current.size() + word.size() > 78) {
        result += current;
        result += "\r\n";
        current.clear();
      }
      current += word;
      i += word.size();
    }
    result += current;
    result += "\r\n";
    if (breakAt == npos) break;
    pos = breakAt + 2;
  }
  return result;
}

// The day and month names are fixed in English, as the header format demands, instead of following
// the locale. The sign is taken off before the offset is split: 330 minutes gives +0530, and -210
// gives -0330.
std::string DateHeaderValue(std::chrono::system_clock::time_point when) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  long offsetMinutes = local.tm_gmtoff / 60;
  char sign = offsetMinutes < 0 ? '-' : '+';
  if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

// Lines are expected without their line ends, since a CR or LF inside one counts as a control
// character and fails the test. A line of exactly 998 octets still passes.
bool FitsSevenBit(std::span<const std::string> lines) {
  for (const auto& line : lines) {
    if (line.size() > kMaxLineOctets) return false;
    if (line.find("=_") != std::string::npos) return false;
    for (unsigned char c : line) {
      if (c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
  }
  return true;
}

// A path ending in a separator gives an empty name.
std::wstring BaseName(std::wstring_view path) {
  size_t slash = path.find_last_of(L"/\\");
  return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

// Escaping "%" itself keeps different texts apart: "a b" becomes "a%20b", while a literal "a%20b"
// becomes "a%2520b". The double quote is escaped as well.
std::string PercentEncodedId(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || c == '%' || c == '<' || c == '>' || c == '"') {
      id += '%';
      id += kHex[c >> 4];
      id += kHex[c & 15];
    } else {
      id += static_cast<char>(c);
    }
  }
  return id;
}

// A leading slash of either kind or a drive letter with a colon counts, so "C:a.png" is local too,
// while "img/a.png" and "cid:x" are not.
bool IsAbsoluteLocalPath(std::wstring_view name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace vellamora::mail_text
