#pragma once
// Text files the user brings from elsewhere: recipient tables and address
// lists, message files, scripts, files named by a field. On this system they
// are mostly UTF-8, while the program's own side files are ANSI. Such a file
// is read as UTF-8 when it starts with the UTF-8 byte-order mark, or when its
// bytes are valid UTF-8 and not plain ASCII; as UTF-16 or UTF-32 when it
// starts with the byte-order mark of one (a spreadsheet's "Unicode text" is
// saved in UTF-16 so); any other file in the ANSI code page, as before. A file
// that holds a NUL byte and starts with neither mark (UTF-16 or UTF-32 saved
// without its mark, or no text at all) is refused, not read as text cut at
// every NUL. Files the program writes keep their own formats.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellamora {

inline constexpr std::int32_t kUtf8CodePage = 65001;
// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Whether every byte sequence is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The code page the file's bytes are read in: kUtf8CodePage or 0 (ANSI).
// UTF-16 and UTF-32 text is not byte text: it goes through UnicodeTextAsUtf8 first.
std::int32_t UserTextCodePage(std::string_view bytes);

// A text with a UTF-16 or UTF-32 byte-order mark (little- or big-endian) as
// UTF-8 after the UTF-8 mark, which the readers of byte text take; nothing for
// any other bytes.
std::optional<std::string> UnicodeTextAsUtf8(std::string_view bytes);

// Whether the bytes begin with the byte-order mark of UTF-8, UTF-16 or UTF-32,
// which says their encoding before anything in them does.
bool StartsWithByteOrderMark(std::string_view bytes);

// Whether the bytes are refused as a user's text file: they hold a NUL byte
// and start with no UTF-16 or UTF-32 byte-order mark. Their reader tells the
// user so with NotUserTextMessage and reads nothing.
bool RefusedAsUserText(std::string_view bytes);
// What refuses the file at the path, in the interface language.
std::wstring NotUserTextMessage(const std::wstring& path);
// Tells it as the file layer tells a file it cannot read (FailureReports.h).
void ReportNotUserText(const std::wstring& path);

// The bytes without a leading UTF-8 byte-order mark.
std::string_view WithoutUtf8Mark(std::string_view bytes);

// The file's bytes as text, read as above, without the mark.
std::wstring UserTextToWide(std::string_view bytes);

// The file read whole as user text; nothing when it cannot be read (the file
// layer has shown its box then, as for any whole-file read) or is refused as
// text (a file failure box says why).
std::optional<std::wstring> ReadUserTextFile(const std::wstring& path);

// The bytes of a text in a file the program keeps for itself, whose reader
// takes a file that begins with the UTF-8 byte-order mark as UTF-8 and any
// other in a code page of its own (a project's plain message, main script and
// recipient table; an HTML message in its page's charset): `bytes`, the text
// in that code page, when the page holds every character (nothing when it
// lacks one); else the mark, then the text in UTF-8, which `appendUtf8` adds.
// Bytes that begin as the mark does ("п»ї" in windows-1251) would be read as
// UTF-8: such a text goes in UTF-8 too.
std::string CodePageOrMarkedUtf8(std::optional<std::string> bytes, const std::function<void(std::string&)>& appendUtf8);

}  // namespace vellamora
