/*
 * Takes raw message text apart without copying more than it must. Splitting off the header block
 * comes first; FindHeaderField then reads single fields from it, ReadParameterizedValue breaks a
 * field into head and parameters, and the boundary found there drives SplitMultipartBody.
 * DecodeTransferEncoding turns a part's body into its bytes. The functions share no state, but
 * several return views into the text they were given, so that text must outlive the result.
 */
#include "message/MimeText.h"

#include <algorithm>

#include "foundation/Base64.h"
#include "foundation/TextBuffers.h"
#include "message/MimeQuotedPrintableCodec.h"

namespace vellamora {
namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Calls f with every line of the text, without its LF or CR LF; a last piece
// without a line end is a line too.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  // A text that ends in a line feed yields no extra empty line: "a\r\n\r\nb\r\n" gives "a", "" and
  // "b". An empty text gives no call at all.
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t lineFeed = text.find('\n', position);
    const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
    std::string_view line = text.substr(position, end - position);
    // Only a CR directly before the line feed is part of the line end. A CR at the end of an
    // unfinished last line stays in the line.
    if (lineFeed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    position = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
  }
}

// A name holding a blank counts only when it is listed. This keeps a folded line such as " see:
// below" a continuation although it has a colon, since its text before the colon starts with a
// blank.
bool StartsField(std::string_view name, std::span<const std::string_view> knownNames) {
  if (std::none_of(name.begin(), name.end(), IsBlankOrTab)) return true;
  return std::any_of(knownNames.begin(), knownNames.end(),
                     [&](std::string_view known) { return EqualIgnoringAsciiCase(known, name); });
}

}  // namespace

std::string_view TrimBlanksAndTabs(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
}

HeaderAndBody SplitHeaderAndBodyText(std::string_view text, bool skipLeadingEmptyLines) {
  HeaderAndBody result;
  bool inBody = false;
  ForEachLine(text, [&](std::string_view line) {
    std::string& target = inBody ? result.body : result.headerBlock;
    // The separating empty line goes to neither side, and from here on the lines are appended to
    // the body.
    if (!inBody && line.empty()) {
      inBody = true;
      return;
    }
    // The body is still empty only until its first kept line, so empty lines further down are
    // preserved.
    if (inBody && skipLeadingEmptyLines && line.empty() && result.body.empty()) return;
    target.append(line).append("\r\n");
  });
  // This needs the separating empty line to have been seen; a text of headers alone keeps an empty
  // body even with the flag set.
  if (inBody && skipLeadingEmptyLines && result.body.empty()) result.body = "\r\n";
  return result;
}

std::optional<std::string> FindHeaderField(std::string_view headerBlock, std::string_view name,
                                           std::span<const std::string_view> knownNames, bool keepFolds) {
  std::optional<std::string> value;  // set while the wanted field is being read
  // ForEachLine cannot be stopped early, so this flag makes the remaining lines pass without
  // effect once the field is complete.
  bool done = false;
  ForEachLine(headerBlock, [&](std::string_view line) {
    if (done) return;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && StartsField(line.substr(0, colon), knownNames)) {
      // The next field ends the wanted one, so a second field of the same name is never joined to
      // the first. With "Subject: a", " b" and "To: c", the value of Subject is "a b", or "a", CR
      // LF, " b" with keepFolds.
      if (value) {
        done = true;
        return;
      }
      if (EqualIgnoringAsciiCase(line.substr(0, colon), name)) {
        std::string_view rest = line.substr(colon + 1);
        while (!rest.empty() && IsBlankOrTab(rest.front())) rest.remove_prefix(1);
        value.emplace(rest);
      }
      return;
    }
    // A continuation of some other field, or a stray line before the first field, is ignored while
    // the wanted field has not begun.
    if (!value) return;
    if (keepFolds) value->append("\r\n");
    value->append(line);
  });
  return value;
}

std::string RemoveLineBreaks(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value)
    if (c != '\r' && c != '\n') result += c;
  return result;
}

std::optional<std::string> ParameterizedValue::Find(std::string_view name) const {
  // Searched from the back, so that of two parameters with the same name the later one wins.
  for (auto it = parameters.rbegin(); it != parameters.rend(); ++it)
    if (EqualIgnoringAsciiCase(it->name, name)) return it->value;
  return std::nullopt;
}

std::optional<std::string> ParameterizedValue::MultipartBoundary() const {
  if (!EqualIgnoringAsciiCase(MajorMediaType(head), "multipart")) return std::nullopt;
  std::optional<std::string> boundary = Find("boundary");
  if (!boundary || boundary->empty()) return std::nullopt;
  return boundary;
}

ParameterizedValue ReadParameterizedValue(std::string_view fieldValue) {
  ParameterizedValue result;
  const std::string unfolded = RemoveLineBreaks(fieldValue);
  // The view points into the unfolded copy, which therefore has to stay alive for the whole
  // function; the results are copied out as strings.
  const std::string_view value = unfolded;
  const std::size_t firstSemicolon = value.find(';');
  result.head = value.substr(0, firstSemicolon);
  if (firstSemicolon == std::string_view::npos) return result;

  std::size_t i = firstSemicolon + 1;
  const auto skipToNextParameter = [&] {
    const std::size_t semicolon = value.find(';', i);
    i = semicolon == std::string_view::npos ? value.size() : semicolon + 1;
  };
  while (i < value.size()) {
    const std::size_t end = value.find_first_of(";=", i);
    // The search stops at whichever comes first, ";" or "=". In "text/plain; flowed; charset=x"
    // the piece "flowed" meets its ";" first and is passed over, and charset is read next.
    if (end == std::string_view::npos || value[end] == ';') {  // no "=": not a parameter
      skipToNextParameter();
      continue;
    }
    MimeParameter parameter;
    parameter.name = TrimBlanksAndTabs(value.substr(i, end - i));
    i = end + 1;
    while (i < value.size() && IsBlankOrTab(value[i])) ++i;
    if (i < value.size() && value[i] == '"') {
      const std::size_t closingQuote = value.find('"', i + 1);
      // Without a closing quote the value takes everything that is left, and the loop ends after
      // it.
      const std::size_t valueEnd = closingQuote == std::string_view::npos ? value.size() : closingQuote;
      parameter.value = value.substr(i + 1, valueEnd - i - 1);
      i = valueEnd;
    } else {
      // A blank ends an unquoted value, and skipToNextParameter drops the rest up to the ";":
      // name=my file.txt gives "my".
      const std::size_t valueEnd = std::min(value.find_first_of(" \t;", i), value.size());
      parameter.value = value.substr(i, valueEnd - i);
      i = valueEnd;
    }
    // Run before the name is tested, so a nameless "=x" is dropped while the scan still moves on.
    skipToNextParameter();
    if (!parameter.name.empty()) result.parameters.push_back(std::move(parameter));
  }
  return result;
}

std::string_view MajorMediaType(std::string_view contentType) {
  return TrimBlanksAndTabs(contentType.substr(0, contentType.find('/')));
}

std::string_view MinorMediaType(std::string_view contentType) {
  const std::size_t slash = contentType.find('/');
  if (slash == std::string_view::npos) return {};
  // When there is no ";" the length comes out far larger than the text, and substr cuts it to what
  // is there.
  return TrimBlanksAndTabs(contentType.substr(slash + 1, contentType.find(';', slash) - slash - 1));
}

bool IsAttachedFile(const std::optional<std::string>& contentDisposition,
                    const std::optional<std::string>& contentType) {
  // A name of blanks and tabs alone does not make the part a file.
  const auto named = [](const std::optional<std::string>& name) { return name && !TrimBlanksAndTabs(*name).empty(); };
  if (contentDisposition) {
    const ParameterizedValue disposition = ReadParameterizedValue(*contentDisposition);
    if (EqualIgnoringAsciiCase(TrimBlanksAndTabs(disposition.head), "attachment")) return true;
    if (named(disposition.Find("filename"))) return true;
  }
  return contentType && named(ReadParameterizedValue(*contentType).Find("name"));
}

// The parts are views into body, in the order they stand there. With boundary "b", the body
// "x\n--b\nhi\n--b--\n" gives the single part "hi\n": "x" is preamble, and the line end before the
// closing delimiter stays in the part.
std::vector<std::string_view> SplitMultipartBody(std::string_view body, std::string_view boundary) {
  std::vector<std::string_view> parts;
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + std::string(boundary);
  std::size_t partStart = std::string_view::npos;  // npos while in the preamble
  const auto closePart = [&](std::size_t end) {
    // Does nothing for the first delimiter, where no part is open yet, or for two delimiter lines
    // in a row.
    if (partStart != std::string_view::npos && end > partStart)
      parts.push_back(body.substr(partStart, end - partStart));
  };
  std::size_t position = 0;
  while (position < body.size()) {
    const std::size_t lineFeed = body.find('\n', position);
    const std::size_t next = lineFeed == std::string_view::npos ? body.size() : lineFeed + 1;
    std::string_view line = body.substr(position, next - position);
    if (line.starts_with(delimiter)) {
      std::string_view rest = line.substr(delimiter.size());
      const bool closing = rest.starts_with("--");
      if (closing) rest.remove_prefix(2);
      // The rest of the line must be blank, or a boundary "ab" would also match the line "--abc"
      // of a nested multipart with a longer boundary.
      if (std::all_of(rest.begin(), rest.end(), [](char c) { return IsBlankOrTab(c) || c == '\r' || c == '\n'; })) {
        closePart(position);
        if (closing) return parts;
        partStart = next;
      }
    }
    position = next;
  }
  closePart(body.size());
  return parts;
}

std::string DecodeTransferEncoding(std::string_view body, std::string_view encoding,
                                   const MimeQuotedPrintableCodec& codec) {
  encoding = TrimBlanksAndTabs(encoding);
  if (EqualIgnoringAsciiCase(encoding, "base64")) {
    // Base64 is ASCII; any other byte is outside the alphabet either way.
    std::wstring wide(body.size(), L'\0');
    // Going through unsigned char keeps bytes from 0x80 up as 0x80 to 0xFF; a signed char would be
    // sign-extended to other values.
    std::transform(body.begin(), body.end(), wide.begin(),
                   [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
    std::string bytes(static_cast<std::size_t>(Base64DecodedSize(static_cast<std::int32_t>(wide.size()))), '\0');
    // The buffer is first made as large as the decoded size computed from the input length, then
    // cut to the count of bytes DecodeBase64 reports.
    bytes.resize(static_cast<std::size_t>(DecodeBase64(wide, static_cast<std::int32_t>(wide.size()), bytes.data())));
    return bytes;
  }
  if (EqualIgnoringAsciiCase(encoding, "quoted-printable")) return codec.Decode(body);
  return std::string(body);
}

}  // namespace vellamora
