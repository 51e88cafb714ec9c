#include "foundation/UserTextFiles.h"

#include <algorithm>
#include <memory>

#include "foundation/AnsiText.h"
#include "foundation/Files.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

namespace vellamora {

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::int32_t UserTextCodePage(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return kUtf8CodePage;
  const bool plainAscii =
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !plainAscii && IsValidUtf8(bytes) ? kUtf8CodePage : 0;
}

std::string_view WithoutUtf8Mark(std::string_view bytes) {
  return bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark ? bytes.substr(kUtf8Mark.size()) : bytes;
}

namespace {

constexpr std::int32_t kUtf16LittleEndian = 1200;
constexpr std::int32_t kUtf16BigEndian = 1201;

// The code page a UTF-16 byte-order mark names; 0 without one.
std::int32_t Utf16MarkCodePage(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") return kUtf16LittleEndian;
  if (bytes.substr(0, 2) == "\xFE\xFF") return kUtf16BigEndian;
  return 0;
}

// The text after a UTF-16 mark; a unit cut off at the end reads as U+FFFD.
std::wstring Utf16ToWide(std::string_view bytes, std::int32_t codePage) {
  std::wstring text;
  CodePageToWide(bytes.substr(2), codePage, text);
  return text;
}

}  // namespace

std::optional<std::string> Utf16TextAsUtf8(std::string_view bytes) {
  const std::int32_t codePage = Utf16MarkCodePage(bytes);
  if (codePage == 0) return std::nullopt;
  return std::string(kUtf8Mark) + WideToUtf8(Utf16ToWide(bytes, codePage));
}

std::wstring UserTextToWide(std::string_view bytes) {
  if (const std::int32_t codePage = Utf16MarkCodePage(bytes)) return Utf16ToWide(bytes, codePage);
  if (UserTextCodePage(bytes) == kUtf8CodePage) return Utf8ToWide(WithoutUtf8Mark(bytes));
  return AnsiToWideText(bytes);
}

std::optional<std::wstring> ReadUserTextFile(const std::wstring& path) {
  std::uint32_t size = 0;
  std::unique_ptr<char[]> bytes(ReadWholeFileW(path.c_str(), &size));
  if (!bytes) return std::nullopt;
  return UserTextToWide(std::string_view(bytes.get(), size));
}

std::string CodePageOrMarkedUtf8(std::optional<std::string> bytes,
                                 const std::function<void(std::string&)>& appendUtf8) {
  if (bytes && bytes->compare(0, kUtf8Mark.size(), kUtf8Mark) != 0) return std::move(*bytes);
  std::string marked(kUtf8Mark);
  appendUtf8(marked);
  return marked;
}

}  // namespace vellamora
