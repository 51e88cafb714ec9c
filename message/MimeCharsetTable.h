#pragma once
// MIME charset names and the Windows code pages that read them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class MimeCharsetTable {
 public:
  // The code page of a charset name, compared without ASCII letter case (the
  // MIME names plus the spellings "utf8" and "cp1251" the helper library also
  // knows); none for a name that is not in the table.
  static std::optional<std::int32_t> Find(std::string_view name);
};

// The bytes read in the code page (0: the ANSI code page). All the bytes count,
// zero bytes too, so UTF-16 and UTF-32 text converts. A page this system has no
// converter for gives an empty text.
std::wstring CodePageBytesToWide(std::string_view bytes, std::int32_t codePage);

// The reverse, for byte code pages (not UTF-16 or UTF-32): the text's bytes
// in the code page, empty when this system has no converter for it.
std::string WideToCodePageBytes(const std::wstring& text, std::int32_t codePage);

// The bytes read in the named charset; none when the name is not in the table.
std::optional<std::wstring> CharsetTextToWide(std::string_view bytes, std::wstring_view charset);
std::optional<std::wstring> CharsetTextToWide(std::string_view bytes, std::string_view charset);
