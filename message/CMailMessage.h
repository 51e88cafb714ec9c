#pragma once
// A mail message read from the raw text of a stored received message: header
// fields with folding, the multipart tree, the choice of the part to show and
// its decoded text.
//
// Reading a stored message: SplitHeaderAndBody with the file's bytes, then
// ParseMimeParts; with a boundary, FindTextPart and that part's DecodeMimeBody
// (no part: no text), otherwise DecodeMimeBody. ReadMailText does exactly this.
#include <optional>
#include <string>
#include <string_view>

#include "message/CMimePart.h"
#include "message/MimeQuotedPrintableCodec.h"

class CMailMessage {
 public:
  CMailMessage();

  // Splits the raw text into the header block and the body (lines end in
  // CR LF in both, whatever the file used).
  void SplitHeaderAndBody(std::string_view rawMessage);
  // The value of the first header field of that name (ASCII case ignored), or
  // none. A folded value keeps a CR LF at each fold.
  std::optional<std::string> GetMimeHeaderValue(std::string_view name) const;
  // Reads the charset and, for a multipart message, the boundary from the
  // Content-Type and makes the parts.
  void ParseMimeParts();
  // The whole body decoded by its transfer encoding and converted by its
  // charset; none for a charset that is not known. A message without a
  // charset takes the project's send charset name, or "windows-1251" when
  // that is empty, and keeps it as its charset.
  std::optional<std::wstring> DecodeMimeBody(std::wstring_view sendCharset = {});
  // The part to show as the text of a multipart message, or none.
  const CMimePart* FindTextPart() const;

  const std::string& HeaderBlock() const { return headerBlock_; }
  const std::string& Body() const { return body_; }
  const std::optional<std::string>& Charset() const { return charset_; }
  const std::optional<std::string>& Boundary() const { return boundary_; }
  const CMimePart::PartList& Parts() const { return parts_; }

 private:
  std::string headerBlock_;
  std::string body_;
  MimeQuotedPrintableCodec quotedPrintable_;
  CMimePart::PartList parts_;
  std::optional<std::string> charset_;
  std::optional<std::string> boundary_;
};

// The text to show of a stored message, read in the order above; none when a
// multipart message has no text part or the charset is not known (callers
// show an empty text).
std::optional<std::wstring> ReadMailText(std::string_view rawMessage, std::wstring_view sendCharset = {});
