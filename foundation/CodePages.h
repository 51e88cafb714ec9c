#pragma once
// Wide text and code pages. Code page numbers are the Windows ones; 0 means
// the ANSI code page, read once per run from the settings store (see
// GetAnsiCodePage).
//
// Buffer contract: the allocating conversions return new[] buffers that the
// caller frees with delete[]; narrow results carry two spare zero bytes after
// the text, wide ones two spare zero characters. A conversion this system
// cannot make (a code page without a converter) leaves the buffer zeroed, so
// the caller gets an empty text. Characters a code page lacks become "?",
// invalid bytes U+FFFD. A narrow text can hold more bytes than its wide text
// has characters (UTF-8, the East Asian pages): size buffers from the result.
#include <cstdint>
#include <span>

// The text of the first count characters (0: the whole text) in the code page,
// in a buffer of max(bytes needed, count) + 2 zeroed bytes. Null for a null
// or empty text.
char* WideToMultiByteAlloc(const wchar_t* text, std::int32_t count, std::int32_t codePage);
// The first count bytes (0: the whole text) as wide text, in a buffer of
// count + 2 zeroed characters. Null for a null text; an empty text gives an
// empty wide text.
wchar_t* MultiByteToWideAlloc(const char* text, std::int32_t count, std::int32_t codePage);

// Converts the whole text in the ANSI code page into *buffer, with room for as
// many bytes as the text has characters, and writes a zero at that index: the
// caller's buffer holds at least length + 1 bytes. In a multi-byte ANSI page
// the text is cut at a whole character where the room ends. Both pointers are
// tested; std::bad_alloc when either fails.
bool WideToAnsiInPlace(const wchar_t* text, char** buffer);
// The reverse: as many characters as the text has bytes, then a zero.
bool AnsiToWideInPlace(const char* text, wchar_t** buffer);

// The code page of a MIME charset name, compared without ASCII letter case;
// 0 (the ANSI code page) for a name not in the table, an empty or a null name.
std::int32_t CharsetToCodePage(const char* name);
// The reverse: the first name the charset table gives the code page (the
// preferred one, e.g. "windows-1251" rather than "cp1251"); null for 0 and
// for a code page the table lacks.
const char* CodePageToCharset(std::int32_t codePage);

struct CharsetName {
  const char* name;
  std::int32_t codePage;
};
// The charset table CharsetToCodePage searches.
std::span<const CharsetName> CharsetTable();

// The value "ACP" under HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Control\Nls\CodePage":
// the leading decimal digits of its text (0 when there are none); 1251 when
// the value is missing or not a text.
std::int32_t GetAnsiCodePage();
// The code page, with 0 becoming the ANSI page as read from the settings once per run.
std::int32_t ResolveCodePage(std::int32_t codePage);

// Takes the first count characters (0: all) as bytes of the target charset and
// converts those bytes from the source charset into the target one, e.g.
// UTF-8 bytes read as windows-1251 characters come back as the text they
// encode. Bytes invalid in the source, or characters the target lacks, become
// "?" and the rest is kept. Afterwards the source name is in upper case and the
// target name in lower case. When iconv has no converter for the pair, the
// result is a copy of the text unchanged.
wchar_t* RecodeText(const wchar_t* text, wchar_t* sourceName, wchar_t* targetName, std::int32_t count);
