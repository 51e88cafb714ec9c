/*
 * Decodes the encoded words of header text, such as =?utf-8?Q?a=20b?=, into wide text.
 * DecodeEncodedWords scans for each "=?", has ReadEncodedWord take the word apart, and joins the
 * results with the plain text between them. A word's content first becomes bytes, by Base64 or by
 * the quoted-printable decoder here, and then wide text by the word's charset. Input that cannot
 * be decoded is copied as it stands.
 */
#include "message/HeaderCodecs.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/CodePages.h"
#include "message/MimeCharsetTable.h"

namespace {

struct EncodedWord {
  std::size_t end = 0;                 // one past its "?=", or the text's end
  std::optional<std::wstring> decoded;  // none: the word stays as it stands
};

bool IsHeaderBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::string DecodeWordBytes(wchar_t encoding, std::wstring_view encoded) {
  if (encoding == L'B' || encoding == L'b') {
    // The buffer is sized from the encoded length before decoding, then cut to the count the
    // decoder returns.
    std::string bytes(static_cast<std::size_t>(Base64DecodedSize(static_cast<std::int32_t>(encoded.size()))), '\0');
    bytes.resize(static_cast<std::size_t>(
        DecodeBase64(encoded, static_cast<std::int32_t>(encoded.size()), bytes.data())));
    return bytes;
  }
  std::wstring spaced(encoded);
  // In Q encoding an underscore stands for a space. Replacing it before the escapes are decoded
  // keeps a real underscore, written =5F, intact.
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
  // The bounds test covers both the encoding letter at charsetEnd + 1 and the "?" after it.
  if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != L'?') return std::nullopt;
  const wchar_t encoding = text[charsetEnd + 1];

  const std::size_t textStart = charsetEnd + 3;
  // Searching from textStart matters: in =?utf-8?Q?=41?= the "?" before the text and the "=" of
  // the first escape would otherwise pass for the closing mark.
  const std::size_t close = text.find(L"?=", textStart);
  const std::wstring_view encoded =
      text.substr(textStart, close == std::wstring_view::npos ? std::wstring_view::npos : close - textStart);
  EncodedWord word;
  word.end = close == std::wstring_view::npos ? text.size() : close + 2;
  const bool knownEncoding = encoding == L'B' || encoding == L'b' || encoding == L'Q' || encoding == L'q';
  // An unknown encoding letter or charset leaves decoded empty, while end still lets the caller
  // step over the whole word.
  if (knownEncoding) word.decoded = CharsetTextToWide(DecodeWordBytes(encoding, encoded), charset);
  return word;
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An "=" without two hex digits after it is copied literally. For =3D the result is 3 * 16 + 13 =
// 61, an "=" that is not read again as the start of an escape.
std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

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
      // Only the "=?" is consumed, so a real word starting later in the same text is still found.
      result += gap;
      result += L"=?";
      position = open + 2;
      afterDecodedWord = false;
      continue;
    }
    // Blanks between two decoded words only separate them and are dropped, so =?utf-8?Q?a?=
    // =?utf-8?Q?b?= gives "ab". Beside plain text or a word left undecoded, the gap is kept.
    const bool joinsPreviousWord =
        afterDecodedWord && word->decoded && std::all_of(gap.begin(), gap.end(), IsHeaderBlank);
    if (!joinsPreviousWord) result += gap;
    result += word->decoded ? std::wstring_view(*word->decoded) : text.substr(open, word->end - open);
    afterDecodedWord = word->decoded.has_value();
    position = word->end;
  }
  return result;
}
