#include "message/CMailMessage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "foundation/TextBuffers.h"
#include "message/MimeCharsetTable.h"
#include "message/MimeText.h"

using vellamora::EqualIgnoringAsciiCase;

namespace {

// Header fields known by name; "Content-Type" and "X-Priority" stand twice.
constexpr std::array<std::string_view, 125> kMessageFieldNames = {
    // clang-format off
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
    // clang-format on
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

namespace {

// Where the body of a part to show lies in the raw text, and how to decode it.
struct TextPartPlace {
  enum class Body { Empty, LineEnd, Range };
  bool html = false;
  Body body = Body::Empty;
  std::size_t bodyStart = 0;
  std::size_t bodyEnd = 0;
  std::optional<std::string> charset;
  std::string transferEncoding;
};

// Reads a raw message line by line, once, and keeps of its parts only what the
// choice of the part to show needs: each part's header while it is read, and
// the place of the text parts' bodies. Multiparts are followed as the tree of
// CMailMessage and CMimePart splits them: a delimiter line belongs to the
// outermost open multipart it matches, and it ends every part nested inside.
class MailTextScanner {
 public:
  // Every line of the text in order, with its line end, and where it starts.
  void Line(std::string_view line, std::size_t offset) {
    std::string_view bare = line;
    if (!bare.empty() && bare.back() == '\n') {
      bare.remove_suffix(1);
      if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    }
    if (!inBody_) {
      if (bare.empty()) {
        inBody_ = true;
        bodyStart_ = offset + line.size();
        ReadMessageHeader();
      } else {
        header_.append(line);
      }
      return;
    }
    if (levels_.empty()) return;
    if (line.starts_with("--")) {
      for (std::size_t k = 0; k < levels_.size(); ++k) {
        bool closing = false;
        if (levels_[k].state != Level::State::Done && IsDelimiter(line, levels_[k].delimiter, closing)) {
          Delimiter(k, offset, closing);
          return;
        }
      }
    }
    Level& level = levels_.back();
    if (level.state != Level::State::InPart) return;
    OpenPart& part = level.part;
    switch (part.phase) {
      case OpenPart::Phase::Header:
        if (!bare.empty()) {
          part.header.append(line);
          return;
        }
        ReadPartHeader(part);
        part.phase = OpenPart::Phase::LeadingEmpty;
        if (part.boundary && level.nesting < CMimePart::kMaxNesting) {
          std::string boundary = *part.boundary;
          const int nesting = level.nesting + 1;
          levels_.emplace_back(std::move(boundary), nesting);  // level and part move with the vector
        }
        return;
      case OpenPart::Phase::LeadingEmpty:
        if (bare.empty()) return;
        part.bodyStart = offset;
        part.phase = OpenPart::Phase::Body;
        return;
      case OpenPart::Phase::Body: return;
    }
  }

  // The end of the text: every open part ends there.
  void Finish(std::size_t end) {
    if (!inBody_) {
      ReadMessageHeader();
      bodyStart_ = end;
    }
    bodyEnd_ = end;
    while (!levels_.empty()) CloseInnermostLevel(end);
  }

  const std::string& Header() const { return header_; }
  const std::optional<std::string>& Charset() const { return charset_; }
  bool Multipart() const { return multipart_; }
  // A message that is not multipart and whose type is text/html.
  bool HtmlBody() const { return htmlBody_; }
  // The whole body of a message that is not multipart.
  std::size_t BodyStart() const { return bodyStart_; }
  std::size_t BodyEnd() const { return bodyEnd_; }
  // The part to show of a multipart message, or none.
  const std::optional<TextPartPlace>& Choice() const { return choice_; }

 private:
  struct OpenPart {
    enum class Phase { Header, LeadingEmpty, Body };
    Phase phase = Phase::Header;
    std::string header;
    std::size_t bodyStart = 0;
    std::optional<std::string> contentType;
    std::optional<std::string> charset;
    std::optional<std::string> transferEncoding;
    std::optional<std::string> boundary;
    bool attachedFile = false;
    std::optional<TextPartPlace> choice;  // a multipart part's, from its own parts
  };
  struct Level {
    enum class State { Preamble, InPart, Done };
    Level(std::string boundary, int partNesting) : delimiter("--" + std::move(boundary)), nesting(partNesting) {}
    std::string delimiter;
    int nesting = 0;  // of its parts
    State state = State::Preamble;
    OpenPart part;
    std::optional<TextPartPlace> html;
    std::optional<TextPartPlace> plain;
  };

  static bool IsDelimiter(std::string_view line, std::string_view delimiter, bool& closing) {
    if (!line.starts_with(delimiter)) return false;
    std::string_view rest = line.substr(delimiter.size());
    closing = rest.starts_with("--");
    if (closing) rest.remove_prefix(2);
    return std::all_of(rest.begin(), rest.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  }

  void ReadMessageHeader() {
    const auto contentType = vellamora::FindHeaderField(header_, "Content-Type", kMessageFieldNames, true);
    if (!contentType) return;
    const vellamora::ParameterizedValue value = vellamora::ReadParameterizedValue(*contentType);
    charset_ = value.Find("charset");
    htmlBody_ = EqualIgnoringAsciiCase(vellamora::MajorMediaType(value.head), "text") &&
                EqualIgnoringAsciiCase(vellamora::MinorMediaType(value.head), "html");
    const auto boundary = value.MultipartBoundary();
    if (!boundary) return;
    multipart_ = true;
    levels_.emplace_back(*boundary, 1);
  }

  static void ReadPartHeader(OpenPart& part) {
    const auto field = [&](std::string_view name) {
      return vellamora::FindHeaderField(part.header, name, CMimePart::FieldNames(), false);
    };
    const auto contentType = field("Content-Type");
    part.attachedFile = vellamora::IsAttachedFile(field("Content-Disposition"), contentType);
    if (contentType) {
      const vellamora::ParameterizedValue value = vellamora::ReadParameterizedValue(*contentType);
      part.contentType = std::string(vellamora::TrimBlanksAndTabs(value.head));
      if (EqualIgnoringAsciiCase(vellamora::MajorMediaType(*part.contentType), "text"))
        part.charset = value.Find("charset");
      part.boundary = value.MultipartBoundary();
    }
    if (const auto encoding = field("Content-Transfer-Encoding"))
      part.transferEncoding = std::string(vellamora::TrimBlanksAndTabs(*encoding));
    std::string().swap(part.header);
  }

  // The part of the level ends before the offset; a text part, or what a
  // multipart part chose among its own, becomes the level's last HTML or
  // plain text.
  static void ClosePart(Level& level, std::size_t end) {
    if (level.state != Level::State::InPart) return;
    OpenPart& part = level.part;
    if (part.phase == OpenPart::Phase::Header) ReadPartHeader(part);
    std::optional<TextPartPlace> candidate;
    if (part.boundary) {
      candidate = std::move(part.choice);
    } else if (part.contentType && !part.attachedFile &&
               EqualIgnoringAsciiCase(vellamora::MajorMediaType(*part.contentType), "text")) {
      const std::string_view subtype = vellamora::MinorMediaType(*part.contentType);
      const bool html = EqualIgnoringAsciiCase(subtype, "html");
      if (html || EqualIgnoringAsciiCase(subtype, "plain")) {
        candidate.emplace();
        candidate->html = html;
        if (part.phase == OpenPart::Phase::LeadingEmpty) candidate->body = TextPartPlace::Body::LineEnd;
        if (part.phase == OpenPart::Phase::Body) {
          candidate->body = TextPartPlace::Body::Range;
          candidate->bodyStart = part.bodyStart;
          candidate->bodyEnd = end;
        }
        candidate->charset = std::move(part.charset);
        candidate->transferEncoding = part.transferEncoding.value_or("");
      }
    }
    level.part = OpenPart{};
    if (!candidate) return;
    if (candidate->html)
      level.html = std::move(candidate);
    else
      level.plain = std::move(candidate);
  }

  void CloseInnermostLevel(std::size_t end) {
    Level& level = levels_.back();
    ClosePart(level, end);
    std::optional<TextPartPlace> choice = level.html ? std::move(level.html) : std::move(level.plain);
    levels_.pop_back();
    if (levels_.empty())
      choice_ = std::move(choice);
    else
      levels_.back().part.choice = std::move(choice);
  }

  // A delimiter line of the k-th open multipart: it ends the parts nested
  // in that multipart's part, and that part.
  void Delimiter(std::size_t k, std::size_t offset, bool closing) {
    while (levels_.size() > k + 1) CloseInnermostLevel(offset);
    Level& level = levels_[k];
    ClosePart(level, offset);
    level.state = closing ? Level::State::Done : Level::State::InPart;
  }

  std::string header_;
  bool inBody_ = false;
  std::size_t bodyStart_ = 0;
  std::size_t bodyEnd_ = 0;
  bool multipart_ = false;
  bool htmlBody_ = false;
  std::optional<std::string> charset_;
  std::vector<Level> levels_;
  std::optional<TextPartPlace> choice_;
};

}  // namespace

namespace {

// Calls f with every line of the text, its line end included, and where it starts.
template <typename F>
void ForEachLineOf(std::string_view text, F f) {
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t lineFeed = text.find('\n', position);
    const std::size_t next = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    f(text.substr(position, next - position), position);
    position = next;
  }
}

// The file's lines as ForEachLineOf gives a text's, read in pieces of a fixed
// size: a line is held whole only while it is longer than a piece. False when
// the file cannot be read; size is then how far it was read.
template <typename F>
bool ForEachFileLine(int descriptor, F f, std::size_t& size) {
  constexpr std::size_t kPiece = 64 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  std::string carried;  // the start of a line that runs past a piece
  size = 0;
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer.get(), kPiece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    std::string_view piece(buffer.get(), static_cast<std::size_t>(got));
    while (!piece.empty()) {
      const std::size_t lineFeed = piece.find('\n');
      if (lineFeed == std::string_view::npos) {
        carried.append(piece);
        break;
      }
      if (carried.empty()) {
        f(piece.substr(0, lineFeed + 1), size);
        size += lineFeed + 1;
      } else {
        carried.append(piece.substr(0, lineFeed + 1));
        f(std::string_view(carried), size);
        size += carried.size();
        carried.clear();
      }
      piece.remove_prefix(lineFeed + 1);
    }
  }
  if (!carried.empty()) {
    f(std::string_view(carried), size);
    size += carried.size();
  }
  return true;
}

// The bytes of the file from start to end, or as many of them as it still holds.
std::string ReadFileRange(int descriptor, std::size_t start, std::size_t end) {
  std::string bytes(end - start, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(start + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// The text's lines, each ending in CR LF whatever it ended in; a last line
// without a line end gets one.
std::string WithCrLfLineEnds(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  ForEachLineOf(text, [&](std::string_view line, std::size_t) {
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    result.append(line).append("\r\n");
  });
  return result;
}

// The text to show, once the scanner has seen the whole message; readRange
// gives the raw bytes between two offsets.
template <typename ReadRange>
std::optional<std::wstring> ScannedMailText(const MailTextScanner& scanner, ReadRange readRange,
                                            std::wstring_view sendCharset, bool* html) {
  const MimeQuotedPrintableCodec quotedPrintable;
  if (html) *html = scanner.Multipart() ? scanner.Choice() && scanner.Choice()->html : scanner.HtmlBody();
  if (!scanner.Multipart()) {
    const std::string body = WithCrLfLineEnds(readRange(scanner.BodyStart(), scanner.BodyEnd()));
    const std::string bytes = vellamora::DecodeTransferEncoding(
        body,
        vellamora::FindHeaderField(scanner.Header(), "Content-Transfer-Encoding", kMessageFieldNames, true)
            .value_or(""),
        quotedPrintable);
    if (scanner.Charset()) return CharsetTextToWide(bytes, std::string_view(*scanner.Charset()));
    std::string name;
    for (wchar_t c : sendCharset) name += c < 0x80 ? static_cast<char>(c) : '?';
    return CharsetTextToWide(bytes, std::string_view(name.empty() ? std::string(kDefaultCharset) : name));
  }
  const std::optional<TextPartPlace>& place = scanner.Choice();
  if (!place) return std::nullopt;
  std::string body;
  if (place->body == TextPartPlace::Body::LineEnd) body = "\r\n";
  if (place->body == TextPartPlace::Body::Range) body = WithCrLfLineEnds(readRange(place->bodyStart, place->bodyEnd));
  const std::string bytes = vellamora::DecodeTransferEncoding(body, place->transferEncoding, quotedPrintable);
  if (!place->charset) return CodePageBytesToWide(bytes, 0);
  return CharsetTextToWide(bytes, std::string_view(*place->charset));
}

}  // namespace

std::optional<std::wstring> ReadMailText(std::string_view rawMessage, std::wstring_view sendCharset) {
  MailTextScanner scanner;
  ForEachLineOf(rawMessage, [&](std::string_view line, std::size_t offset) { scanner.Line(line, offset); });
  scanner.Finish(rawMessage.size());
  return ScannedMailText(
      scanner, [&](std::size_t start, std::size_t end) { return rawMessage.substr(start, end - start); }, sendCharset,
      nullptr);
}

bool ReadMailTextFile(const std::filesystem::path& path, std::optional<std::wstring>& text,
                      std::wstring_view sendCharset, bool* html) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  MailTextScanner scanner;
  std::size_t size = 0;
  const bool read = ForEachFileLine(
      descriptor, [&](std::string_view line, std::size_t offset) { scanner.Line(line, offset); }, size);
  if (read) {
    scanner.Finish(size);
    text = ScannedMailText(
        scanner, [&](std::size_t start, std::size_t end) { return ReadFileRange(descriptor, start, end); }, sendCharset,
        html);
  }
  ::close(descriptor);
  return read;
}
