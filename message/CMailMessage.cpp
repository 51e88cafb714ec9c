#include "message/CMailMessage.h"

#include <array>

#include "message/MimeCharsetTable.h"
#include "message/MimeText.h"

namespace {

// Header fields known by name; "Content-Type" and "X-Priority" stand twice.
constexpr std::array<std::string_view, 125> kMessageFieldNames = {
    "Date", "From", "Sender", "Reply-To", "To", "Cc", "Bcc", "Message-ID", "In-Reply-To", "References",
    "Resent-Reply-To", "Resent-From", "Resent-Sender", "Resent-Date", "Resent-To", "Resent-cc", "Resent-bcc",
    "Resent-Message-ID", "Keywords", "Subject", "Comments", "Return-Path", "Encrypted", "Content-Type",
    "Encoding", "List-Help", "List-Subscribe", "List-Unsubscribe", "List-Post", "List-Owner", "List-Archive",
    "List-Id", "List-Software", "List-Digest", "Autoforwarded", "Autosubmited", "Content-Identifier",
    "X400-Content-Identifier", "Conversion", "Conversion-With-Loss", "Delivery-Date",
    "Discarded-X400-IPMS-Extensions", "Discarded-X400-MTS-Extensions", "DL-Expansion-History",
    "Deferred-Delivery", "Expiry-Date", "Expires", "Importance", "Incomplete-Copy", "Language",
    "Content-Language", "Latest-Delivery-Time", "Message-Type", "Obsoletes", "Supersedes",
    "Original-Encoded-Information-Types", "Originator-Return-Address", "Priority", "Reply-By",
    "Requested-Delivery-Method", "Sensitivity", "X400-Content-Type", "X400-MTS-Identifier",
    "X400-Originator", "X400-Received", "X400-Recipients", "X400-Conversion-Date",
    "X400-Subject-Submision-Identifier", "X400-Original-Encoded-Information-Types",
    "X400-Originator-and-DL-Expansion-History", "X400-Reporting-DL-Name", "X400-Content-Correlator",
    "X400-Recipient-Info", "X400-Subject-Intermediate-Trace-Information", "X400-Redirect-Recipient",
    "X400-Mapped-Redirect-Recipient", "X400-Converted-EITs", "X400-Delivery-Time", "X400-Type-of-MTS-User",
    "X400-Last-Trace", "X400-Supplementary-Info", "X400-Redirection-History",
    "X400-Physical-Forwarding-Address", "X400-Originally-Specified-Recipient-Number",
    "X400-Discarded-DR-Extensions", "MIME-Version", "Content-Type", "Content-Transfer-Encoding",
    "Content-Disposition", "Received-SPF", "X-Mru-BL", "X-Mru-PTR", "X-Mru-NR", "X-Mru-OF", "X-Mru-RC",
    "X-Spam", "X-Mras", "X-Mru-Authenticated-Sender", "Authentication-Results", "X-Mru-Trust-IP",
    "DKIM-Signature", "X-Mailer", "X-AntiAbuse", "X-Source", "X-Source-Args", "X-Source-Dir",
    "X-PHP-Originating-Script", "X-DKIM", "Precedence", "X-Priority", "Errors-To", "X-Errors-To",
    "X-Return-Path-Hint", "X-Report-Abuse", "X-Mailru-Msgtype", "X-Postman-Name", "x-accounttype",
    "DomainKey-Signature", "X-Complaints-To", "X-campaignid", "X-Cdigest", "X-Priority", "X-Sendgrid-EID",
    "X-Google-DKIM-Signature", "Received",
};

// Mail without a charset has always been read as Cyrillic Windows text.
constexpr char kDefaultCharset[] = "windows-1251";

}  // namespace

CMailMessage::CMailMessage() = default;

void CMailMessage::SplitHeaderAndBody(std::string_view rawMessage) {
  vellamora::HeaderAndBody split = vellamora::SplitHeaderAndBodyText(rawMessage, false);
  headerBlock_ = std::move(split.headerBlock);
  body_ = std::move(split.body);
}

std::optional<std::string> CMailMessage::GetMimeHeaderValue(std::string_view name) const {
  return vellamora::FindHeaderField(headerBlock_, name, kMessageFieldNames, true);
}

void CMailMessage::ParseMimeParts() {
  const auto contentType = GetMimeHeaderValue("Content-Type");
  if (!contentType) return;
  const vellamora::ParameterizedValue value = vellamora::ReadParameterizedValue(*contentType);
  charset_ = value.Find("charset");
  boundary_ = value.MultipartBoundary();
  if (boundary_) parts_ = CMimePart::MakeParts(body_, *boundary_, 1);
}

std::optional<std::wstring> CMailMessage::DecodeMimeBody(std::wstring_view sendCharset) {
  const std::string bytes = vellamora::DecodeTransferEncoding(
      body_, GetMimeHeaderValue("Content-Transfer-Encoding").value_or(""), quotedPrintable_);
  if (!charset_) {
    std::string name;
    for (wchar_t c : sendCharset) name += c < 0x80 ? static_cast<char>(c) : '?';
    charset_ = name.empty() ? kDefaultCharset : name;
  }
  return CharsetTextToWide(bytes, std::string_view(*charset_));
}

const CMimePart* CMailMessage::FindTextPart() const {
  if (!boundary_) return nullptr;  // only a multipart type has one
  return CMimePart::ChooseTextPart(parts_);
}

std::optional<std::wstring> ReadMailText(std::string_view rawMessage, std::wstring_view sendCharset) {
  CMailMessage message;
  message.SplitHeaderAndBody(rawMessage);
  message.ParseMimeParts();
  if (!message.Boundary()) return message.DecodeMimeBody(sendCharset);
  const CMimePart* part = message.FindTextPart();
  if (part == nullptr) return std::nullopt;
  return part->DecodeMimeBody();
}
