#pragma once
// One MIME part of a received message: its header lines, its body, the values
// read from its headers and, for a multipart part, its children.
//
// Texts are bytes in the message's own encoding (the name and the file name in
// the ANSI code page); an absent value is none, not an empty text. A part owns
// its texts and its children.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "message/MimeQuotedPrintableCodec.h"

class CMimePart {
 public:
  using PartList = std::vector<std::unique_ptr<CMimePart>>;

  // Multiparts nested deeper than this are kept whole, unsplit: a hostile
  // message cannot make the reader recurse without end.
  static constexpr int kMaxNesting = 48;

  CMimePart();

  // The header fields a part's header is known to hold.
  static std::span<const std::string_view> FieldNames();

  // Fills the header block and the body from the text of one part.
  void SplitHeaderAndBody(std::string_view segment);
  // Reads the values of the headers; a multipart part also makes its children.
  void ParseMimePartHeaders();
  // Splits the body at the boundary into child parts.
  void SplitMultipart();
  std::optional<std::string> GetMimeHeaderValue(std::string_view name) const;
  // The body decoded by its transfer encoding and converted by its charset
  // (the ANSI code page without one); none for a charset that is not known.
  std::optional<std::wstring> DecodeMimeBody() const;
  // The descendant to show as this multipart part's text, or none.
  const CMimePart* FindTextPart() const;

  // The parts of a multipart body, each split and read.
  static PartList MakeParts(std::string_view body, std::string_view boundary, int nesting);
  // Among the parts (multiparts asked for their own), the last HTML text
  // part, else the last plain one; none when there is neither. Attached
  // files are passed over: a letter's .txt attachment is not its text.
  static const CMimePart* ChooseTextPart(const PartList& parts);

  const std::string& HeaderBlock() const { return headerBlock_; }
  const std::string& Body() const { return body_; }
  const std::optional<std::string>& ContentType() const { return contentType_; }
  const std::optional<std::string>& Charset() const { return charset_; }
  const std::optional<std::string>& Name() const { return name_; }
  const std::optional<std::string>& Disposition() const { return disposition_; }
  const std::optional<std::string>& FileName() const { return fileName_; }
  const std::optional<std::string>& TransferEncoding() const { return transferEncoding_; }
  const std::optional<std::string>& ContentId() const { return contentId_; }
  const std::optional<std::string>& MimeVersion() const { return mimeVersion_; }
  const std::optional<std::string>& Boundary() const { return boundary_; }
  const PartList& Children() const { return children_; }
  // A file attached to the message (see IsAttachedFile in MimeText.h): never
  // chosen as the text to show.
  bool AttachedFile() const { return attachedFile_; }

 private:
  explicit CMimePart(int nesting);

  std::string headerBlock_;
  std::string body_;
  MimeQuotedPrintableCodec quotedPrintable_;
  std::optional<std::string> contentType_;
  std::optional<std::string> charset_;
  std::optional<std::string> name_;
  std::optional<std::string> disposition_;
  std::optional<std::string> fileName_;
  std::optional<std::string> transferEncoding_;
  std::optional<std::string> contentId_;
  std::optional<std::string> mimeVersion_;
  std::optional<std::string> boundary_;
  PartList children_;
  bool attachedFile_ = false;
  int nesting_ = 0;
};
