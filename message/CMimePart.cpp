/*
 * Turns the text of one MIME part into header values, a body and, for a multipart, a tree of child
 * parts. SplitHeaderAndBody has to run first, because ParseMimePartHeaders reads the stored header
 * block and splits the stored body. MakeParts does both for each segment, and parsing a child that
 * has a boundary leads back into MakeParts one level deeper. Decoding the body and choosing the
 * text to show come later and only read what parsing stored.
 */
#include "message/CMimePart.h"

#include <array>

#include "foundation/CodePages.h"
#include "foundation/TextBuffers.h"
#include "message/HeaderWords.h"
#include "message/MimeCharsetTable.h"
#include "message/MimeText.h"

using vellamora::EqualIgnoringAsciiCase;

namespace {

// Static storage keeps the span returned by FieldNames valid for the whole run.
constexpr std::array<std::string_view, 7> kPartFieldNames = {
    "Content-Type", "Content-Disposition",       "Content-Transfer-Encoding", "Content-ID", "MIME-Version",
    "X-Mailer",     "Content-Transfer-Encoding",
};

std::optional<std::string> Trimmed(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return std::string(vellamora::TrimBlanksAndTabs(*value));
}

// A name or file name with its encoded words decoded, kept in the ANSI code page.
std::optional<std::string> DecodeNameParameter(const std::optional<std::string>& value) {
  // None and empty come back unchanged, so a missing name stays distinct from an empty one.
  if (!value || value->empty()) return value;
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(value->c_str(), 0, 0));
  const std::wstring decoded = DecodeEncodedWords(wide.get());
  std::unique_ptr<char[]> narrow(WideToMultiByteAlloc(decoded.c_str(), 0, 0));
  return std::string(narrow ? narrow.get() : "");
}

}  // namespace

CMimePart::CMimePart() : CMimePart(0) {}

std::span<const std::string_view> CMimePart::FieldNames() { return kPartFieldNames; }

CMimePart::CMimePart(int nesting) : nesting_(nesting) {}

void CMimePart::SplitHeaderAndBody(std::string_view segment) {
  vellamora::HeaderAndBody split = vellamora::SplitHeaderAndBodyText(segment, true);
  headerBlock_ = std::move(split.headerBlock);
  body_ = std::move(split.body);
}

std::optional<std::string> CMimePart::GetMimeHeaderValue(std::string_view name) const {
  return vellamora::FindHeaderField(headerBlock_, name, kPartFieldNames, false);
}

void CMimePart::ParseMimePartHeaders() {
  if (const auto contentType = GetMimeHeaderValue("Content-Type")) {
    const vellamora::ParameterizedValue value = vellamora::ReadParameterizedValue(*contentType);
    contentType_ = std::string(vellamora::TrimBlanksAndTabs(value.head));
    const std::string_view major = vellamora::MajorMediaType(*contentType_);
    // The charset is kept for text types only, so DecodeMimeBody converts a body of any other type
    // by the ANSI code page.
    if (EqualIgnoringAsciiCase(major, "text")) charset_ = value.Find("charset");
    if (EqualIgnoringAsciiCase(major, "image")) name_ = DecodeNameParameter(value.Find("name"));
    boundary_ = value.MultipartBoundary();
  }
  transferEncoding_ = Trimmed(GetMimeHeaderValue("Content-Transfer-Encoding"));
  contentId_ = Trimmed(GetMimeHeaderValue("Content-ID"));
  mimeVersion_ = Trimmed(GetMimeHeaderValue("MIME-Version"));
  const auto disposition = GetMimeHeaderValue("Content-Disposition");
  if (disposition) {
    const vellamora::ParameterizedValue value = vellamora::ReadParameterizedValue(*disposition);
    disposition_ = value.head;
    fileName_ = DecodeNameParameter(value.Find("filename"));
  }
  // Takes the whole field values, parameters included, rather than the shortened disposition_ and
  // contentType_.
  attachedFile_ = vellamora::IsAttachedFile(disposition, GetMimeHeaderValue("Content-Type"));
  // Comes last, as the children are built from the body and the boundary found above.
  if (boundary_) SplitMultipart();
}

void CMimePart::SplitMultipart() {
  // A part made by the public constructor has nesting 0 and its children 1. A part at 48 keeps its
  // boundary but gets no children, so FindTextPart finds nothing in it.
  if (!boundary_ || nesting_ >= kMaxNesting) return;
  children_ = MakeParts(body_, *boundary_, nesting_ + 1);
}

CMimePart::PartList CMimePart::MakeParts(std::string_view body, std::string_view boundary, int nesting) {
  PartList parts;
  for (std::string_view segment : vellamora::SplitMultipartBody(body, boundary)) {
    // The constructor that takes a nesting is private, so std::make_unique could not call it.
    std::unique_ptr<CMimePart> part(new CMimePart(nesting));
    part->SplitHeaderAndBody(segment);
    part->ParseMimePartHeaders();
    parts.push_back(std::move(part));
  }
  return parts;
}

std::optional<std::wstring> CMimePart::DecodeMimeBody() const {
  // The transfer encoding is undone first, because the charset describes the bytes that result
  // from it.
  const std::string bytes = vellamora::DecodeTransferEncoding(body_, transferEncoding_.value_or(""), quotedPrintable_);
  if (!charset_) return CodePageBytesToWide(bytes, 0);
  return CharsetTextToWide(bytes, std::string_view(*charset_));
}

const CMimePart* CMimePart::FindTextPart() const {
  if (!boundary_) return nullptr;  // only a multipart type has one
  return ChooseTextPart(children_);
}

// Works in mutual recursion with FindTextPart, so a nested multipart offers at most one candidate.
// For plain, HTML, plain the result is the HTML part. The pointer refers to a part owned by the
// list or by one of its descendants, and is valid only while that owner lives.
const CMimePart* CMimePart::ChooseTextPart(const PartList& parts) {
  const CMimePart* plain = nullptr;
  const CMimePart* html = nullptr;
  for (const auto& part : parts) {
    const CMimePart* candidate = part->Boundary() ? part->FindTextPart() : part.get();
    if (candidate == nullptr || !candidate->ContentType() || candidate->AttachedFile()) continue;
    const std::string_view type = *candidate->ContentType();
    if (!EqualIgnoringAsciiCase(vellamora::MajorMediaType(type), "text")) continue;
    const std::string_view subtype = vellamora::MinorMediaType(type);
    if (EqualIgnoringAsciiCase(subtype, "plain")) plain = candidate;
    if (EqualIgnoringAsciiCase(subtype, "html")) html = candidate;
  }
  return html ? html : plain;
}
