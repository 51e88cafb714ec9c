#pragma once
// Pieces of an outgoing message's text: header lines that are safe to put on
// the wire (folding, no line breaks inside a value), the Date value
// (RFC 5322), the body's charset and whether it can go as 7bit. The codecs
// themselves live in message/: HeaderWords.h (encoded words),
// MimeQuotedPrintableCodec.h and foundation/Base64.h.
#include <chrono>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora::mail_text {

// The MIME charset name of the ANSI code page (the settings value "ACP"),
// in which the program hands narrow texts to the client; "windows-1251"
// when the setting names no code page the charset table knows.
std::string AnsiCharsetName();

bool IsPlainAscii(std::string_view text);
// The text without its CR and LF characters (they would end a command or header line).
std::string WithoutLineBreaks(std::string_view text);
std::wstring WithoutLineBreaks(std::wstring_view text);
// The text without control characters, for a name that stands inside a header line.
std::string WithoutControlCharacters(std::string_view text);

// Conversions of the narrow texts the client is handed (ANSI code page).
std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

// A message body as it goes out: its bytes and the charset they are in.
struct BodyText {
  std::string charset;
  std::string bytes;
};
// An HTML body in the charset, the labels of the page's meta tags made that
// charset. Each character the charset cannot hold is written as a numeric
// character reference ("&#8364;"), which every reader shows as the
// character; a charset this system has no converter for, or one that lacks a
// character of a style or script element, where a reference would show as
// written, gives UTF-8.
BodyText HtmlBody(std::wstring_view html, std::string_view charset);
// A plain-text body in the charset, or in UTF-8 when the charset cannot hold
// every character of it (or has no converter here).
BodyText PlainBody(std::wstring_view text, std::string_view charset);

// Folds a header line longer than 78 characters at its blanks, never
// splitting a word; the line ends with CR LF.
std::string FoldHeaderLine(std::string_view line);

// "Tue, 04 Mar 2025 13:05:09 +0300" in local time.
std::string DateHeaderValue(std::chrono::system_clock::time_point when);

// Lines longer than this many octets are not allowed in a message (RFC 5322).
constexpr size_t kMaxLineOctets = 998;

// Whether the body lines can go as 7bit: ASCII without control characters
// other than tab, no line above 998 octets, and nothing that looks like a
// MIME boundary of ours ("=_").
bool FitsSevenBit(std::span<const std::string> lines);
inline bool FitsSevenBit(std::initializer_list<std::string> lines) {
  return FitsSevenBit(std::span<const std::string>(lines.begin(), lines.size()));
}

// The file name after the last "/" or "\" of a path.
std::wstring BaseName(std::wstring_view path);
// An identifier for a header from any text: bytes outside printable ASCII,
// blanks, "%", "<" and ">" become "%" and two hexadecimal digits.
std::string PercentEncodedId(std::string_view text);
// Whether a name is a path of the local file system rather than a name
// relative to a message's folder.
bool IsAbsoluteLocalPath(std::wstring_view name);

}  // namespace vellamora::mail_text
