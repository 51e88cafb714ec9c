/*
 * Looks up the code page of a charset name and converts between bytes in a code page and wide
 * text. The two CharsetTextToWide overloads end in the same lookup and then in
 * CodePageBytesToWide; the wide one first narrows the name.
 */
#include "message/MimeCharsetTable.h"

#include <memory>

#include "foundation/CodePages.h"
#include "foundation/TextBuffers.h"
#include "platform/CodePageConversion.h"

std::optional<std::int32_t> MimeCharsetTable::Find(std::string_view name) {
  for (const CharsetName& entry : CharsetTable())
    if (vellamora::EqualIgnoringAsciiCase(entry.name, name)) return entry.codePage;
  return std::nullopt;
}

std::wstring CodePageBytesToWide(std::string_view bytes, std::int32_t codePage) {
  if (bytes.empty()) return {};
  if (codePage == 0) {
    // The ANSI page is a single-byte page here: a zero byte ends the text anyway.
    std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0));
    return wide ? std::wstring(wide.get()) : std::wstring();
  }
  std::wstring wide;
  vellamora::CodePageToWide(bytes, codePage, wide);
  return wide;
}

std::string WideToCodePageBytes(const std::wstring& text, std::int32_t codePage) {
  if (text.empty()) return {};
  // The helper hands back an allocated array or null; the unique_ptr frees it once the string has
  // copied it.
  std::unique_ptr<char[]> bytes(WideToMultiByteAlloc(text.c_str(), 0, codePage));
  return bytes ? std::string(bytes.get()) : std::string();
}

std::optional<std::wstring> CharsetTextToWide(std::string_view bytes, std::string_view charset) {
  const std::optional<std::int32_t> codePage = MimeCharsetTable::Find(charset);
  // An unknown name gives none, which a caller can tell from a known charset whose text came out
  // empty.
  if (!codePage) return std::nullopt;
  return CodePageBytesToWide(bytes, *codePage);
}

std::optional<std::wstring> CharsetTextToWide(std::string_view bytes, std::wstring_view charset) {
  // Charset names are ASCII; anything else cannot match an entry.
  std::string narrow;
  narrow.reserve(charset.size());
  for (wchar_t c : charset) {
    // Tested before the cast, which could cut a wide character down to an ASCII letter: U+0175
    // would become "u" and might match a table entry.
    if (c >= 0x80) return std::nullopt;
    narrow += static_cast<char>(c);
  }
  return CharsetTextToWide(bytes, narrow);
}
