/*
 * Decides from the bytes alone how a text is encoded and turns it into wide text. A UTF-16 or
 * UTF-32 byte-order mark is looked for first, then a UTF-8 mark or well-formed UTF-8 beyond ASCII;
 * the rest goes through AnsiToWideText. ReadUserTextFile reads the file and applies the zero-byte
 * test before that choice. CodePageOrMarkedUtf8 picks between finished bytes and UTF-8 behind a
 * mark.
 */
#include "foundation/UserTextFiles.h"

#include <algorithm>
#include <memory>

#include "foundation/AnsiText.h"
#include "foundation/FailureReports.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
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
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      c = (c << 6) | (next & 0x3F);
    }
    // Indexed by sequence length: the least value that needs so many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused as overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::int32_t UserTextCodePage(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return kUtf8CodePage;
  // Pure ASCII is valid UTF-8 too, yet gives 0. C3 A9 gives the UTF-8 code page; a lone E9 gives
  // 0, as its two following bytes are missing.
  const bool plainAscii =
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !plainAscii && IsValidUtf8(bytes) ? kUtf8CodePage : 0;
}

std::string_view WithoutUtf8Mark(std::string_view bytes) {
  return bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark ? bytes.substr(kUtf8Mark.size()) : bytes;
}

namespace {

struct UnicodeMark {
  std::int32_t codePage = 0;  // 0: no mark
  std::size_t length = 0;
};

// The code page a UTF-16 or UTF-32 byte-order mark names, and the mark's
// length. UTF-32's little-endian mark begins as UTF-16's does, so it is looked
// for first: a UTF-16 text that would begin with U+0000 is no text anyway.
UnicodeMark UnicodeMarkOf(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes in the comparison; a plain literal would end at the first
  // one.
  if (bytes.substr(0, 4) == "\xFF\xFE\0\0"sv) return {12000, 4};
  if (bytes.substr(0, 4) == "\0\0\xFE\xFF"sv) return {12001, 4};
  if (bytes.substr(0, 2) == "\xFF\xFE"sv) return {1200, 2};
  if (bytes.substr(0, 2) == "\xFE\xFF"sv) return {1201, 2};
  return {};
}

// The text after the mark; a unit cut off at the end reads as U+FFFD.
std::wstring MarkedTextToWide(std::string_view bytes, const UnicodeMark& mark) {
  std::wstring text;
  CodePageToWide(bytes.substr(mark.length), mark.codePage, text);
  return text;
}

}  // namespace

std::optional<std::string> UnicodeTextAsUtf8(std::string_view bytes) {
  const UnicodeMark mark = UnicodeMarkOf(bytes);
  if (mark.codePage == 0) return std::nullopt;
  return std::string(kUtf8Mark) + WideToUtf8(MarkedTextToWide(bytes, mark));
}

bool StartsWithByteOrderMark(std::string_view bytes) {
  return bytes.starts_with(kUtf8Mark) || UnicodeMarkOf(bytes).codePage != 0;
}

// Ordinary UTF-16 text holds zero bytes ("A" is 41 00 in little-endian order), so a UTF-16 or
// UTF-32 mark excuses them; a UTF-8 mark does not.
bool RefusedAsUserText(std::string_view bytes) {
  return bytes.find('\0') != std::string_view::npos && UnicodeMarkOf(bytes).codePage == 0;
}

std::wstring NotUserTextMessage(const std::wstring& path) { return GetProgramText(ProgramText::kNotUserText, {path}); }

void ReportNotUserText(const std::wstring& path) {
  ReportFailure(FileFailure{FileFailure::Kind::kNotReadOrWritten, NotUserTextMessage(path)});
}

std::wstring UserTextToWide(std::string_view bytes) {
  if (const UnicodeMark mark = UnicodeMarkOf(bytes); mark.codePage != 0) return MarkedTextToWide(bytes, mark);
  if (UserTextCodePage(bytes) == kUtf8CodePage) return Utf8ToWide(WithoutUtf8Mark(bytes));
  return AnsiToWideText(bytes);
}

std::optional<std::wstring> ReadUserTextFile(const std::wstring& path) {
  std::uint32_t size = 0;
  std::unique_ptr<char[]> bytes(ReadWholeFileW(path.c_str(), &size));
  if (!bytes) return std::nullopt;
  // The length comes from size, not from a terminating zero, so zero bytes inside the file reach
  // the test below.
  const std::string_view text(bytes.get(), size);
  if (RefusedAsUserText(text)) {
    ReportNotUserText(path);
    return std::nullopt;
  }
  return UserTextToWide(text);
}

std::string CodePageOrMarkedUtf8(std::optional<std::string> bytes,
                                 const std::function<void(std::string&)>& appendUtf8) {
  // Bytes that happen to begin with the UTF-8 mark would be read back as UTF-8, so they are
  // replaced just as absent ones are. appendUtf8 must append, because the string already holds the
  // mark.
  if (bytes && bytes->compare(0, kUtf8Mark.size(), kUtf8Mark) != 0) return std::move(*bytes);
  std::string marked(kUtf8Mark);
  appendUtf8(marked);
  return marked;
}

}  // namespace vellamora
