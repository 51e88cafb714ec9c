#pragma once
// Reading the raw text of a message or of one of its parts: lines, header
// fields, parameters, multipart bodies and transfer encodings. Raw texts are
// bytes in the message's own encoding; line ends may be CR LF or LF alone.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class MimeQuotedPrintableCodec;

namespace vellamora {

// The text without blanks and tabs at both ends.
std::string_view TrimBlanksAndTabs(std::string_view text);

// A header block and the body after it, each line ending in CR LF. The header
// block is every line before the first empty line; a last line without a line
// end counts as a line. With skipLeadingEmptyLines, empty lines right after
// the first one are skipped and an empty body becomes one CR LF.
struct HeaderAndBody {
  std::string headerBlock;
  std::string body;
};
HeaderAndBody SplitHeaderAndBodyText(std::string_view text, bool skipLeadingEmptyLines);

// The value of the first field of that name (ASCII case ignored) in a header
// block of CR LF lines, or none. A line with a colon starts a field when the
// text before the colon is a known name or holds no blank or tab; any other
// line continues the field. Blanks and tabs after the colon are not part of
// the value. A continuation line is appended whole, after a CR LF when
// keepFolds is set.
std::optional<std::string> FindHeaderField(std::string_view headerBlock, std::string_view name,
                                           std::span<const std::string_view> knownNames, bool keepFolds);

// The value without its CR and LF characters (a folded field on one line).
std::string RemoveLineBreaks(std::string_view value);

// A Content-Type or Content-Disposition value, its line breaks removed: the
// text before the first ";" and the name=value parameters after it. A quoted value runs to the next
// double quote (";" inside it included), any other to the next blank, tab or
// ";". Text that is not a parameter is passed over.
struct MimeParameter {
  std::string name;
  std::string value;
};
struct ParameterizedValue {
  std::string head;
  std::vector<MimeParameter> parameters;
  // The value of the last parameter of that name (ASCII case ignored).
  std::optional<std::string> Find(std::string_view name) const;
  // The boundary when the head is a multipart type; none for other types or
  // an empty boundary.
  std::optional<std::string> MultipartBoundary() const;
};
ParameterizedValue ReadParameterizedValue(std::string_view fieldValue);

// "text" and "plain" of "text/plain", blanks and tabs removed; the subtype is
// empty when there is no "/".
std::string_view MajorMediaType(std::string_view contentType);
std::string_view MinorMediaType(std::string_view contentType);

// Whether a part with these field values (Content-Disposition and
// Content-Type, as found, folds and all) is a file attached to the message
// rather than its text: its disposition is "attachment", or it names a file
// (a filename parameter of the disposition or a name parameter of the type).
bool IsAttachedFile(const std::optional<std::string>& contentDisposition,
                    const std::optional<std::string>& contentType);

// The parts of a multipart body: the text between delimiter lines ("--" and
// the boundary at the start of a line, then only blanks or tabs, or "--" for
// the closing one). The preamble before the first delimiter and the epilogue
// after the closing one belong to no part; without a closing delimiter the
// last part runs to the end of the body. A part's text holds the line end
// before the next delimiter; empty parts are left out.
std::vector<std::string_view> SplitMultipartBody(std::string_view body, std::string_view boundary);

// The body decoded by its Content-Transfer-Encoding (base64 or
// quoted-printable, letter case ignored); any other encoding, or none, gives
// the body as it stands.
std::string DecodeTransferEncoding(std::string_view body, std::string_view encoding,
                                   const MimeQuotedPrintableCodec& codec);

}  // namespace vellamora
