#include "message/HeaderWords.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/CodePages.h"
#include "message/MimeCharsetTable.h"
#include "message/MimeQuotedPrintableCodec.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

namespace {

struct EncodedWord {
  std::size_t end = 0;                  // one past its "?=", or the text's end
  std::optional<std::wstring> decoded;  // none: the word stays as it stands
};

bool IsHeaderBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::string DecodeWordBytes(wchar_t encoding, std::wstring_view encoded) {
  if (encoding == L'B' || encoding == L'b') {
    std::string bytes(static_cast<std::size_t>(Base64DecodedSize(static_cast<std::int32_t>(encoded.size()))), '\0');
    bytes.resize(
        static_cast<std::size_t>(DecodeBase64(encoded, static_cast<std::int32_t>(encoded.size()), bytes.data())));
    return bytes;
  }
  std::wstring spaced(encoded);
  std::replace(spaced.begin(), spaced.end(), L'_', L' ');
  std::unique_ptr<char[]> narrow(WideToMultiByteAlloc(spaced.c_str(), 0, 0));
  return narrow ? DecodeQuotedPrintable(narrow.get()) : std::string();
}

// The word that starts with the "=?" at open; none when what follows is not
// a charset, one encoding letter and a "?".
std::optional<EncodedWord> ReadEncodedWord(std::wstring_view text, std::size_t open) {
  const std::size_t charsetStart = open + 2;
  const std::size_t charsetEnd = text.find(L'?', charsetStart);
  if (charsetEnd == std::wstring_view::npos || charsetEnd == charsetStart) return std::nullopt;
  const std::wstring_view charset = text.substr(charsetStart, charsetEnd - charsetStart);
  if (std::any_of(charset.begin(), charset.end(), IsHeaderBlank)) return std::nullopt;
  if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != L'?') return std::nullopt;
  const wchar_t encoding = text[charsetEnd + 1];

  const std::size_t textStart = charsetEnd + 3;
  const std::size_t close = text.find(L"?=", textStart);
  const std::wstring_view encoded =
      text.substr(textStart, close == std::wstring_view::npos ? std::wstring_view::npos : close - textStart);
  EncodedWord word;
  word.end = close == std::wstring_view::npos ? text.size() : close + 2;
  const bool knownEncoding = encoding == L'B' || encoding == L'b' || encoding == L'Q' || encoding == L'q';
  if (knownEncoding) word.decoded = CharsetTextToWide(DecodeWordBytes(encoding, encoded), charset);
  return word;
}

}  // namespace

std::wstring DecodeEncodedWords(std::wstring_view text) {
  if (text.find(L"=?") == std::wstring_view::npos) return std::wstring(text);
  std::wstring result;
  result.reserve(text.size());
  std::size_t position = 0;
  bool afterDecodedWord = false;
  while (position < text.size()) {
    const std::size_t open = text.find(L"=?", position);
    const std::wstring_view gap = text.substr(position, open == std::wstring_view::npos ? open : open - position);
    if (open == std::wstring_view::npos) {
      result += gap;
      break;
    }
    const std::optional<EncodedWord> word = ReadEncodedWord(text, open);
    if (!word) {
      result += gap;
      result += L"=?";
      position = open + 2;
      afterDecodedWord = false;
      continue;
    }
    const bool joinsPreviousWord =
        afterDecodedWord && word->decoded && std::all_of(gap.begin(), gap.end(), IsHeaderBlank);
    if (!joinsPreviousWord) result += gap;
    result += word->decoded ? std::wstring_view(*word->decoded) : text.substr(open, word->end - open);
    afterDecodedWord = word->decoded.has_value();
    position = word->end;
  }
  return result;
}

namespace vellamora::mail_text {

namespace {

bool IsPrintableAscii(std::wstring_view text) {
  for (wchar_t c : text) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

std::string Narrow(std::wstring_view asciiText) { return std::string(asciiText.begin(), asciiText.end()); }

// Whether the text goes out as it stands: printable ASCII that does not look
// like an encoded word (such a text is encoded too, so that it arrives as written).
bool StaysAsWritten(std::wstring_view text) {
  return IsPrintableAscii(text) && text.find(L"=?") == std::wstring_view::npos;
}

bool ConvertsWhole(std::wstring_view text, std::int32_t codePage, std::string& bytes) {
  std::wstring back;
  return codePage != 0 && WideToCodePage(text, codePage, bytes) && CodePageToWide(bytes, codePage, back) &&
         back == text;
}

// Encoded words of the text in one charset. Each word is converted on its
// own from whole characters, so a multibyte or shifting charset never has a
// character cut in two or a shift left open at the end of a word.
std::string EncodedWords(std::wstring_view text, const std::string& charset) {
  const std::int32_t codePage = CharsetToCodePage(charset.c_str());
  const size_t overhead = charset.size() + 7;  // "=?" charset "?B?" "?="
  const size_t maxBytes = std::max<size_t>(overhead < 75 ? (75 - overhead) / 4 * 3 : 3, 3);
  std::string result;
  size_t start = 0;
  std::string bytes;
  while (start < text.size()) {
    size_t count = text.size() - start;
    for (;;) {
      WideToCodePage(text.substr(start, count), codePage, bytes);
      if (bytes.size() <= maxBytes || count == 1) break;
      // Shrink in proportion first; a step of one when that changes nothing.
      const size_t guess = count * maxBytes / bytes.size();
      count = guess < count && guess > 0 ? guess : count - 1;
    }
    if (!result.empty()) result += "\r\n ";
    result += "=?" + charset + "?B?" + Base64EncodeBytes(bytes.data(), bytes.size()) + "?=";
    start += count;
  }
  return result;
}

std::string QuotedString(std::wstring_view text) {
  std::string result = "\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') result += '\\';
    result += static_cast<char>(c);
  }
  result += '"';
  return result;
}

}  // namespace

std::string HeaderCharsetFor(std::wstring_view text, std::string_view preferred) {
  const std::string name(preferred);
  std::string bytes;
  if (ConvertsWhole(text, CharsetToCodePage(name.c_str()), bytes)) return name;
  return "utf-8";
}

std::string EncodeUnstructured(std::wstring_view text, std::string_view preferred) {
  if (StaysAsWritten(text)) return Narrow(text);
  return EncodedWords(text, HeaderCharsetFor(text, preferred));
}

std::string EncodeDisplayName(std::wstring_view name, std::string_view preferred) {
  if (StaysAsWritten(name)) return QuotedString(name);
  return EncodedWords(name, HeaderCharsetFor(name, preferred));
}

std::string EncodeParameterValue(std::wstring_view value, std::string_view preferred) {
  if (StaysAsWritten(value)) return QuotedString(value);
  // Mail readers take encoded words inside a quoted parameter; kept on one
  // line, since a fold inside quotes is not unfolded by every reader.
  std::string words = EncodedWords(value, HeaderCharsetFor(value, preferred));
  std::string joined;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words.compare(i, 3, "\r\n ") == 0) {
      joined += ' ';
      i += 2;
    } else {
      joined += words[i];
    }
  }
  return "\"" + joined + "\"";
}

}  // namespace vellamora::mail_text
