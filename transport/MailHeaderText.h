#pragma once
// Pieces of an outgoing message's text: header values that are safe to put
// on the wire (RFC 2047 encoded words, quoting, folding), the Date value
// (RFC 5322) and the body's transfer encoding (7bit or quoted-printable).
#include <chrono>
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

// An unstructured header value (a subject): as it is when it is printable
// ASCII, otherwise encoded words in the charset, each at most 75 characters,
// joined by CR LF and a blank.
std::string EncodeUnstructured(std::string_view text, std::string_view charset);
// A display name before an address: a quoted string when ASCII, otherwise encoded words.
std::string EncodeDisplayName(std::string_view name, std::string_view charset);
// A MIME parameter value (a file name), quoted; encoded words when not ASCII.
std::string EncodeParameterValue(std::string_view value, std::string_view charset);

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
bool FitsSevenBit(const std::vector<std::string>& lines);
// The body lines as quoted-printable lines (RFC 2045), each at most 76 characters.
std::vector<std::string> QuotedPrintableLines(const std::vector<std::string>& lines);

// The file name after the last "/" or "\" of a path.
std::string BaseName(std::string_view path);
// A path handed over in the ANSI code page, as the file system knows it
// (UTF-8, with "/" for every "\\").
std::string LocalPathOfAnsi(std::string_view path);
// An identifier for a header from any text: bytes outside printable ASCII,
// blanks, "%", "<" and ">" become "%" and two hexadecimal digits.
std::string PercentEncodedId(std::string_view text);
// Whether a name is a path of the local file system rather than a name
// relative to a message's folder.
bool IsAbsoluteLocalPath(std::string_view name);

}  // namespace vellamora::mail_text
