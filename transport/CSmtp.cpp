#include "transport/CSmtp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <span>

#include "foundation/Base64.h"
#include "foundation/Services.h"
#include "message/CMailMessage.h"
#include "message/HeaderWords.h"
#include "message/MimeQuotedPrintableCodec.h"
#include "platform/DebugOutput.h"
#include "platform/Digest.h"
#include "platform/Utf8.h"
#include "transport/MailHeaderText.h"

using vellamora::StreamFault;
using vellamora::WaitMilliseconds;
namespace mail_text = vellamora::mail_text;

namespace {

constexpr std::size_t kBufferSize = 10240;
constexpr std::size_t kMaxReceive = kBufferSize - 1;
// A reply longer than this is no SMTP reply; reading stops rather than
// growing without end.
constexpr std::size_t kMaxReplyText = 1 << 20;
constexpr int kConnectWaitSeconds = 60;
constexpr int kHandshakeWaitSeconds = 60;
constexpr int kProbeWaitSeconds = 2;
constexpr std::uint32_t kMaxAttachmentKiB = 5120;
constexpr std::size_t kDataBlockBytes = 64 * 1024;
// The end mark goes out with the last block of the data.
constexpr std::size_t kEndMarkBytes = 3;
constexpr std::size_t kAttachmentPieceBytes = 54;
// How much of an attached file is read at a time: whole pieces.
constexpr std::size_t kAttachmentRunBytes = kAttachmentPieceBytes * 256;

constexpr char kOuterBoundary[] = "_--------=_737843487348372387";
constexpr char kInnerBoundary[] = "_------------=_64743746578348465474384748438";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The directives of a DIGEST-MD5 challenge (RFC 2831): name=value or
// name="quoted value", separated by commas. A quote left open raises 207.
std::map<std::string, std::string> ParseDigestChallenge(std::string_view challenge) {
  std::map<std::string, std::string> directives;
  std::size_t pos = 0;
  while (pos < challenge.size()) {
    while (pos < challenge.size() && (challenge[pos] == ',' || challenge[pos] == ' ' || challenge[pos] == '\t')) ++pos;
    std::size_t equals = challenge.find('=', pos);
    if (equals == std::string_view::npos) break;
    std::string name;
    for (char c : challenge.substr(pos, equals - pos)) {
      if (c != ' ' && c != '\t') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    pos = equals + 1;
    std::string value;
    if (pos < challenge.size() && challenge[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < challenge.size()) {
        char c = challenge[pos++];
        if (c == '\\' && pos < challenge.size()) {
          value += challenge[pos++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value += c;
        }
      }
      if (!closed) throw ECSmtp(207, "the challenge has a quote that is not closed");
    } else {
      std::size_t comma = challenge.find(',', pos);
      value =
          std::string(challenge.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      pos = comma == std::string_view::npos ? challenge.size() : comma;
    }
    directives.emplace(std::move(name), std::move(value));  // the first of a name counts
  }
  return directives;
}

bool IsLoginStep(const SmtpCommandEntry& entry) {
  switch (entry.commandId) {
    case kSmtpAuthPlain:
    case kSmtpAuthLogin:
    case kSmtpAuthCramMd5:
    case kSmtpAuthDigestMd5:
    case kSmtpDigestResponse:
    case kSmtpLoginUser:
    case kSmtpLoginLastStep: return true;
    default: return false;
  }
}

// A reply of one or more lines as one line: its line ends become blanks, the last one goes.
std::string OneLine(std::string_view reply) {
  while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) reply.remove_suffix(1);
  std::string line;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (reply[i] == '\r' && i + 1 < reply.size() && reply[i + 1] == '\n') {
      line += ' ';
      ++i;
    } else {
      line += reply[i];
    }
  }
  return line;
}

// The codes the client gives the replies 452, 550, 552, 554 and 502.
bool IsMappedReply(int errorCode) { return errorCode >= 418 && errorCode <= 421; }

}  // namespace

CSmtp::CSmtp() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) throw ECSmtp(107, {}, errno);
  localHostName_ = name;
  try {
    receiveBuffer_.reserve(kBufferSize);
    // The two buffers the data blocks go through, made once for the client's
    // life: no message, whatever its size, grows and gives back the heap.
    sendBuffer_.reserve(kDataBlockBytes + kEndMarkBytes);
    pendingData_.reserve(kDataBlockBytes + kEndMarkBytes);
    attachmentLines_.reserve(kAttachmentRunBytes * 2);
  } catch (const std::bad_alloc&) {
    throw ECSmtp(408);
  }
}

CSmtp::~CSmtp() {
  CloseAttachments();
  if (connected_) {
    try {
      Disconnect();
    } catch (...) {
      // A failed QUIT at the end changes nothing for the caller.
    }
  }
  stream_.Close();
}

const SmtpCommandEntry& CSmtp::FindCommandEntry(int commandId) {
  const SmtpCommandEntry* table = SmtpCommandTable();
  for (int i = 0; i < kSmtpCommandCount; ++i) {
    if (table[i].commandId == commandId) return table[i];
  }
  return table[0];
}

void CSmtp::RaiseSystemError(int errorCode) {
  lastSystemError_ = errno;
  throw ECSmtp(errorCode, {}, lastSystemError_);
}

void CSmtp::RaiseStreamFailure(int failedCallCode) {
  const vellamora::StreamFailure& failure = stream_.Failure();
  if (failure.systemError != 0) lastSystemError_ = failure.systemError;
  switch (failure.fault) {
    case StreamFault::TimedOut: throw ECSmtp(402);
    case StreamFault::WaitFailed: throw ECSmtp(109, {}, failure.systemError);
    case StreamFault::Tls: throw ECSmtp(414, failure.detail, failure.systemError);
    case StreamFault::NotOpen: throw ECSmtp(failedCallCode, "not connected");
    default: throw ECSmtp(failedCallCode, {}, failure.systemError);
  }
}

// ---------------------------------------------------------------------------
// Connection

bool CSmtp::Connect(const char* serverName, std::uint16_t port, int securityMode, std::uint8_t authenticate,
                    const char* login, const char* password) {
  serverName_ = serverName ? serverName : "";
  port_ = port;
  authenticate_ = authenticate;
  lastSystemError_ = 0;
  receiveBuffer_.clear();
  try {
    OpenSocket();
    if (securityMode != kKeepSecurity) securityMode_ = securityMode;
    if (securityMode_ == kStartTls || securityMode_ == kTlsFromStart) InitTlsContext();
    if (securityMode_ == kTlsFromStart) TlsHandshake();
    ReadReply(FindCommandEntry(kSmtpGreeting));
    SayHello();
    if (securityMode_ == kStartTls) StartTls();
    if (authenticate_ && IsKeywordSupported(receiveBuffer_.c_str(), "AUTH")) LogIn(login, password);
  } catch (const ECSmtp&) {
    // A server that refuses with 530 wants no QUIT either.
    if (StartsWith(receiveBuffer_, "530")) connected_ = false;
    try {
      Disconnect();
    } catch (const ECSmtp&) {
      // The first failure is the one to report.
    }
    throw;
  }
  return true;
}

void CSmtp::OpenSocket() {
  stream_.Close();
  connected_ = false;
  if (!stream_.Open()) {
    errno = stream_.Failure().systemError;
    RaiseSystemError(106);
  }

  std::uint16_t portNumber = port_;
  if (portNumber == 0) {
    servent result{};
    servent* found = nullptr;
    char scratch[1024];
    if (::getservbyname_r("mail", "tcp", &result, scratch, sizeof scratch, &found) == 0 && found) {
      portNumber = ntohs(static_cast<std::uint16_t>(found->s_port));
    } else {
      portNumber = 25;
    }
  }

  if (stream_.Connect(serverName_, portNumber, WaitMilliseconds(kConnectWaitSeconds))) return;
  const vellamora::StreamFailure failure = stream_.Failure();
  stream_.Close();
  if (failure.fault == StreamFault::NameNotResolved) throw ECSmtp(105, serverName_);
  errno = failure.systemError;
  RaiseSystemError(failure.fault == StreamFault::SetupFailed ? 108
                   : failure.fault == StreamFault::Refused   ? 104
                   : failure.fault == StreamFault::TimedOut  ? 403
                                                             : 109);
}

void CSmtp::Disconnect() {
  try {
    if (connected_) SayQuit();
  } catch (const ECSmtp&) {
    stream_.Close();
    connected_ = false;
    throw;
  }
  stream_.Close();
  connected_ = false;
}

std::uint8_t CSmtp::CheckConnection(std::uint8_t probe) {
  if (!probe) return connected_ ? 1 : 0;
  receiveBuffer_.clear();
  if (!stream_.IsOpen()) return 0;
  // A socket whose peer has closed stays writable until the next write fails.
  if (stream_.PeerHasHungUp()) return 0;
  return stream_.WaitWritable(WaitMilliseconds(kProbeWaitSeconds)) == vellamora::StreamWait::Ready ? 1 : 0;
}

void CSmtp::Command(const SmtpCommandEntry& entry, std::string_view text) {
  // Into the buffer as it stands: it keeps its room for the data blocks.
  sendBuffer_.assign(text);
  SendData(entry);
  ReadReply(entry);
}

void CSmtp::SayHello() {
  Command(FindCommandEntry(kSmtpEhlo), "EHLO " + localHostName_ + "\r\n");
  connected_ = true;
}

void CSmtp::SayQuit() {
  connected_ = false;
  Command(FindCommandEntry(kSmtpQuit), "QUIT\r\n");
}

void CSmtp::SendRset() { Command(FindCommandEntry(kSmtpRset), "RSET\r\n"); }

void CSmtp::StartTls() {
  if (!IsKeywordSupported(receiveBuffer_.c_str(), "STARTTLS")) throw ECSmtp(416);
  Command(FindCommandEntry(kSmtpStartTls), "STARTTLS\r\n");
  TlsHandshake();
  SayHello();
}

// ---------------------------------------------------------------------------
// Logging in

void CSmtp::LogIn(const char* login, const char* password) {
  if (login) login_ = login;
  if (password) password_ = password;
  if (login_.empty()) throw ECSmtp(204);
  if (password_.empty()) throw ECSmtp(205);

  // Without TLS the mechanisms that keep the password off the wire come first.
  static const char* const kOverTls[] = {"LOGIN", "PLAIN", "CRAM-MD5", "DIGEST-MD5"};
  static const char* const kInTheClear[] = {"CRAM-MD5", "DIGEST-MD5", "LOGIN", "PLAIN"};
  const char* const* order = stream_.IsTlsActive() ? kOverTls : kInTheClear;
  for (int i = 0; i < 4; ++i) {
    if (!IsKeywordSupported(receiveBuffer_.c_str(), order[i])) continue;
    std::string_view mechanism = order[i];
    if (mechanism == "LOGIN") LogInLogin();
    if (mechanism == "PLAIN") LogInPlain();
    if (mechanism == "CRAM-MD5") LogInCramMd5();
    if (mechanism == "DIGEST-MD5") LogInDigestMd5();
    return;
  }
  throw ECSmtp(417);
}

void CSmtp::LogInLogin() {
  Command(FindCommandEntry(kSmtpAuthLogin), "AUTH LOGIN\r\n");
  Command(FindCommandEntry(kSmtpLoginUser), Base64EncodeBytes(login_.data(), login_.size()) + "\r\n");
  Command(FindCommandEntry(kSmtpLoginLastStep), Base64EncodeBytes(password_.data(), password_.size()) + "\r\n");
}

void CSmtp::LogInPlain() {
  std::string message = login_;
  message += '\0';
  message += login_;
  message += '\0';
  message += password_;
  Command(FindCommandEntry(kSmtpAuthPlain), "AUTH PLAIN " + Base64EncodeBytes(message.data(), message.size()) + "\r\n");
}

void CSmtp::LogInCramMd5() {
  Command(FindCommandEntry(kSmtpAuthCramMd5), "AUTH CRAM-MD5\r\n");
  std::string challenge =
      Base64DecodeText(std::string_view(receiveBuffer_).substr(std::min<std::size_t>(4, receiveBuffer_.size())));
  // HMAC hashes a key longer than 64 bytes first, as the mechanism asks.
  std::string response = login_ + " " + vellamora::digest::HmacMd5Hex(password_, challenge);
  Command(FindCommandEntry(kSmtpLoginLastStep), Base64EncodeBytes(response.data(), response.size()) + "\r\n");
}

void CSmtp::LogInDigestMd5() {
  namespace digest = vellamora::digest;
  Command(FindCommandEntry(kSmtpAuthDigestMd5), "AUTH DIGEST-MD5\r\n");
  auto challenge = ParseDigestChallenge(
      Base64DecodeText(std::string_view(receiveBuffer_).substr(std::min<std::size_t>(4, receiveBuffer_.size()))));
  auto nonceFound = challenge.find("nonce");
  if (nonceFound == challenge.end()) throw ECSmtp(207, "the challenge has no nonce");
  const std::string& nonce = nonceFound->second;
  std::string realm = challenge.count("realm") ? challenge["realm"] : std::string();
  // A guessable client nonce would let a recorded exchange be replayed.
  const std::string clientNonce = digest::RandomHex(16);
  const std::string nonceCount = "00000001";
  const std::string qop = "auth";
  // The service is named by the host the user gave, as servers expect.
  if (serverName_.empty()) throw ECSmtp(208);
  const std::string digestUri = "smtp/" + serverName_;

  const std::string a0 = digest::Md5(login_ + ":" + realm + ":" + password_);
  const std::string ha1 = digest::Md5Hex(a0 + ":" + nonce + ":" + clientNonce);
  const std::string ha2 = digest::Md5Hex("AUTHENTICATE:" + digestUri);
  const std::string responseValue =
      digest::Md5Hex(ha1 + ":" + nonce + ":" + nonceCount + ":" + clientNonce + ":" + qop + ":" + ha2);

  std::string response = "charset=utf-8,username=\"" + login_ + "\"";
  if (!realm.empty()) response += ",realm=\"" + realm + "\"";
  response += ",nonce=\"" + nonce + "\"";
  response += ",nc=" + nonceCount;
  response += ",cnonce=\"" + clientNonce + "\"";
  response += ",digest-uri=\"" + digestUri + "\"";
  response += ",response=" + responseValue;
  response += ",qop=" + qop;
  Command(FindCommandEntry(kSmtpDigestResponse), Base64EncodeBytes(response.data(), response.size()) + "\r\n");

  // The server proves that it knows the password too.
  auto proof = ParseDigestChallenge(
      Base64DecodeText(std::string_view(receiveBuffer_).substr(std::min<std::size_t>(4, receiveBuffer_.size()))));
  const std::string expected = digest::Md5Hex(ha1 + ":" + nonce + ":" + nonceCount + ":" + clientNonce + ":" + qop +
                                              ":" + digest::Md5Hex(":" + digestUri));
  if (!proof.count("rspauth") || proof["rspauth"] != expected) {
    throw ECSmtp(306, "the server's proof of the password does not match");
  }
  Command(FindCommandEntry(kSmtpLoginLastStep), "\r\n");
}

std::uint8_t IsKeywordSupported(const char* reply, const char* keyword) {
  if (!reply || !keyword) return 0;
  std::string_view text = reply;
  std::string_view word = keyword;
  if (word.empty() || text.size() < word.size()) return 0;
  for (std::size_t pos = 1; pos + word.size() <= text.size(); ++pos) {
    char before = text[pos - 1];
    if (before != '-' && before != ' ' && before != '=') continue;
    if (!EqualsIgnoringCase(text.substr(pos, word.size()), word)) continue;
    std::size_t after = pos + word.size();
    if (after < text.size() && (text[after] == ' ' || text[after] == '=')) return 1;
    if (after + 1 < text.size() && text[after] == '\r' && text[after + 1] == '\n') return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Transfer

void CSmtp::SendData(const SmtpCommandEntry& entry) {
  if (stream_.IsTlsActive()) {
    SendDataTls(entry);
    return;
  }
  if (!stream_.WriteAll(sendBuffer_.data(), sendBuffer_.size(), WaitMilliseconds(entry.sendTimeoutSeconds))) {
    RaiseStreamFailure(102);
  }
  if (!CarriesCredentials(entry)) vellamora::WriteDebugOutput(sendBuffer_);
}

void CSmtp::ReceiveData(const SmtpCommandEntry& entry) {
  if (stream_.IsTlsActive()) {
    ReceiveDataTls(entry);
    return;
  }
  ReceiveFromStream(entry, 103);
}

void CSmtp::ReceiveFromStream(const SmtpCommandEntry& entry, int failedCallCode) {
  receiveBuffer_.resize(kMaxReceive);
  const long long count =
      stream_.ReadSome(receiveBuffer_.data(), kMaxReceive, WaitMilliseconds(entry.receiveTimeoutSeconds));
  if (count < 0) {
    receiveBuffer_.clear();
    RaiseStreamFailure(failedCallCode);
  }
  receiveBuffer_.resize(static_cast<std::size_t>(count));
  if (count == 0) throw ECSmtp(400);
}

void CSmtp::ReadReply(const SmtpCommandEntry& entry) {
  std::string reply;
  std::size_t scan = 0;
  std::size_t lineStart = 0;
  int code = -1;
  while (code < 0) {
    ReceiveData(entry);
    reply += receiveBuffer_;
    if (reply.size() > kMaxReplyText) throw ECSmtp(408, "the server's reply does not end");
    for (;;) {
      std::size_t lineEnd = reply.find("\r\n", scan);
      if (lineEnd == std::string::npos) {
        // A CR at the very end may be followed by its LF in the next piece.
        scan = reply.size() > lineStart ? reply.size() - 1 : lineStart;
        break;
      }
      std::string_view line = std::string_view(reply).substr(lineStart, lineEnd - lineStart);
      scan = lineStart = lineEnd + 2;
      bool digits = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                    std::isdigit(static_cast<unsigned char>(line[1])) &&
                    std::isdigit(static_cast<unsigned char>(line[2]));
      if (digits && (line.size() == 3 || line[3] == ' ')) {
        code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        break;
      }
    }
  }
  receiveBuffer_.assign(reply, 0, kMaxReceive);
  vellamora::WriteDebugOutput(receiveBuffer_);
  if (code == entry.expectedReply) return;

  // The detail carries the reply with its code, whatever the step: the
  // reason a row failed says whether the refusal was for now (4xx) or for good.
  const std::string& rest = reply;
  const auto withReply = [&](ECSmtp error) {
    error.SetServerReply(code, EnhancedStatusOfReply(reply));
    return error;
  };
  // Credentials refused are one failure, whichever step of whichever mechanism hears it.
  if (code == 535 && IsLoginStep(entry)) throw withReply(ECSmtp(406, "Data: " + rest));
  // The client's note on the code, then the server's own words, quoted.
  const std::string quoted = "; the server replied: \"" + OneLine(reply) + "\"";
  switch (code) {
    case 452: throw withReply(ECSmtp(418, "Hdd place over" + quoted));
    case 550:
      throw withReply(ECSmtp(421, "spam message discarded/rejected or Access from ip address blocked" + quoted));
    case 552: throw withReply(ECSmtp(418, "Hdd place over 2" + quoted));
    case 554: throw withReply(ECSmtp(419, "Transaction failed" + quoted));
    case 502: throw withReply(ECSmtp(420, "The server can not execute the command" + quoted));
    default:
      if (CarriesCredentials(entry)) throw withReply(ECSmtp(entry.errorCode, "Data: " + rest));
      throw withReply(ECSmtp(entry.errorCode, "Data: " + sendBuffer_ + rest));
  }
}

// ---------------------------------------------------------------------------
// TLS

void CSmtp::InitTlsContext() {
  if (!stream_.PrepareTls()) throw ECSmtp(414, stream_.Failure().detail);
}

void CSmtp::TlsHandshake() {
  if (!stream_.HasTlsContext()) throw ECSmtp(414, "no TLS context");
  if (stream_.Handshake(WaitMilliseconds(kHandshakeWaitSeconds))) return;
  const vellamora::StreamFailure& failure = stream_.Failure();
  switch (failure.fault) {
    case StreamFault::TimedOut: throw ECSmtp(402, "TLS handshake");
    case StreamFault::WaitFailed: errno = failure.systemError; RaiseSystemError(109);
    default: throw ECSmtp(414, failure.detail);
  }
}

void CSmtp::SendDataTls(const SmtpCommandEntry& entry) {
  if (!stream_.WriteAll(sendBuffer_.data(), sendBuffer_.size(), WaitMilliseconds(entry.sendTimeoutSeconds))) {
    RaiseStreamFailure(414);
  }
  if (!CarriesCredentials(entry)) vellamora::WriteDebugOutput(sendBuffer_);
}

void CSmtp::ReceiveDataTls(const SmtpCommandEntry& entry) { ReceiveFromStream(entry, 414); }

void CSmtp::CleanupTls() {
  // The session ends with a close notice; the socket stays for the caller.
  stream_.EndTls();
}

// ---------------------------------------------------------------------------
// The message

bool FitsAnAddressPath(std::string_view address) {
  if (address.empty()) return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>') return false;
  return true;
}

void CSmtp::SetSenderName(const std::string& name) { senderName_ = mail_text::AnsiToWide(name); }
void CSmtp::SetSubject(const std::string& subject) { subject_ = mail_text::AnsiToWide(subject); }

void CSmtp::AddRecipient(const char* address, const char* name) {
  AddRecipient(address, name ? mail_text::AnsiToWide(name) : std::wstring());
}

void CSmtp::AddRecipient(const char* address, const std::wstring& name) {
  if (!address || !FitsAnAddressPath(address)) throw ECSmtp(209);
  recipients_.push_back({name, address});
}

void CSmtp::AddAttachment(const std::string& name) { attachmentNames_.push_back(mail_text::AnsiToWide(name)); }

void CSmtp::ClearAll() {
  recipients_.clear();
  attachmentNames_.clear();
  messageLines_.clear();
}

void CSmtp::SetCharSet(const std::string& charset) { charset_ = mail_text::WithoutControlCharacters(charset); }

void CSmtp::SetHeaderCharset(const std::string& charset) {
  headerCharset_ = mail_text::WithoutControlCharacters(charset);
}

void CSmtp::SetMessageBody(std::string_view text) {
  messageLines_.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      messageLines_.emplace_back(text.substr(start));
      return;
    }
    messageLines_.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
}

const std::string& CSmtp::GetMessageLine(std::size_t index) const {
  if (index >= messageLines_.size()) throw ECSmtp(412);
  return messageLines_[index];
}

std::string CSmtp::MimeTypeOf(std::string_view fileName) {
  std::size_t dot = fileName.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? fileName : fileName.substr(dot + 1);
  auto is = [&](std::string_view candidate) { return EqualsIgnoringCase(extension, candidate); };
  if (is("GIF")) return "image/gif";
  if (is("JPG") || is("JPEG")) return "image/jpeg";
  if (is("PNG")) return "image/png";
  if (is("TIF") || is("TIFF")) return "image/tiff";
  if (is("webp")) return "image/webp";
  static const char* const kImages[] = {"ARW", "BMP",  "CR2", "CRW", "CUR", "DNG", "EPS",  "GIF", "J2K", "JP2", "JPG",
                                        "JPE", "JPEG", "ICO", "MRW", "NEF", "ORF", "PCX",  "PEF", "PNG", "PPM", "PSD",
                                        "RAF", "RW2",  "SR2", "SRF", "TGA", "TIF", "TIFF", "WMF", "X3F"};
  for (const char* image : kImages) {
    if (is(image)) return "image/" + std::string(extension);
  }
  if (is("BAT") || is("CMD")) return "text/cmd";
  if (is("CSS")) return "text/css";
  if (is("CSV")) return "text/csv";
  if (is("HTM") || is("HTML")) return "text/html";
  if (is("JS")) return "text/javascript";
  if (is("TXT")) return "text/plain";
  if (is("PHP")) return "text/php";
  if (is("XML")) return "text/xml";
  // Anything else is opaque bytes; a multipart type would make readers try to parse it.
  return "application/octet-stream";
}

CSmtp::BodyForm CSmtp::ChooseBodyForm() const {
  BodyForm form;
  form.charset = charset_;
  if (mail_text::FitsSevenBit(messageLines_)) {
    form.transferEncoding = "7bit";
  } else {
    form.transferEncoding = "quoted-printable";
    // Eight-bit text labelled US-ASCII would be garbled: it is in the ANSI code page.
    bool eightBit = false;
    for (const auto& line : messageLines_) eightBit = eightBit || !mail_text::IsPlainAscii(line);
    if (eightBit && (form.charset.empty() || EqualsIgnoringCase(form.charset, "US-ASCII"))) {
      form.charset = mail_text::AnsiCharsetName();
    }
  }
  if (form.charset.empty()) form.charset = "US-ASCII";
  return form;
}

void CSmtp::BuildHeader(std::string& buffer) {
  auto now = vellamora::GetClock().Now();
  if (now <= std::chrono::system_clock::time_point{}) throw ECSmtp(409);
  if (recipients_.empty()) throw ECSmtp(203);
  if (senderMail_.empty()) throw ECSmtp(201);

  const std::string headerCharset = HeaderCharset();
  auto address = [](const std::string& text) { return mail_text::WithoutLineBreaks(text); };
  auto nameOf = [&](const std::wstring& text) {
    return mail_text::EncodeDisplayName(mail_text::WithoutLineBreaks(text), headerCharset);
  };

  buffer.clear();
  buffer += "Date: " + mail_text::DateHeaderValue(now) + "\r\n";
  buffer += "Message-ID: <" + NewMessageId() + ">\r\n";
  std::string from = "From: ";
  if (!senderName_.empty()) from += nameOf(senderName_);
  from += " <" + address(senderMail_) + ">";
  buffer += mail_text::FoldHeaderLine(from);
  if (mailerFlag_ && !mailer_.empty()) {
    // The mailer text is the program's own, handed over once in the ANSI code page.
    buffer += mail_text::FoldHeaderLine(
        "X-Mailer: " + mail_text::EncodeUnstructured(mail_text::AnsiToWide(mail_text::WithoutLineBreaks(mailer_)),
                                                     mail_text::AnsiCharsetName()));
  }
  if (!replyTo_.empty()) buffer += "Reply-To: " + address(replyTo_) + "\r\n";
  if (priority_ == 2) {
    buffer += "X-Priority: 2 (High)\r\n";
  } else if (priority_ == 4) {
    buffer += "X-Priority: 4 (Low)\r\n";
  } else {
    buffer += "X-Priority: 3 (Normal)\r\n";
  }
  std::string to = "To: ";
  for (std::size_t i = 0; i < recipients_.size(); ++i) {
    if (i > 0) to += ", ";
    if (!recipients_[i].name.empty()) to += nameOf(recipients_[i].name) + " ";
    to += "<" + address(recipients_[i].address) + ">";
  }
  buffer += mail_text::FoldHeaderLine(to);
  buffer += mail_text::FoldHeaderLine(
      "Subject: " + (subject_.empty()
                         ? std::string(" ")
                         : mail_text::EncodeUnstructured(mail_text::WithoutLineBreaks(subject_), headerCharset)));
  buffer += "MIME-Version: 1.0\r\n";

  const BodyForm body = ChooseBodyForm();
  const std::string textType = html_ ? "text/html" : "text/plain";
  const std::string textHeaders = "Content-Type: " + textType + "; charset=\"" + body.charset +
                                  "\"\r\nContent-Transfer-Encoding: " + body.transferEncoding + "\r\n";
  if (attachmentNames_.empty()) {
    buffer += textHeaders + "\r\n";
    return;
  }
  // Text first, the attached files beside it in a multipart/mixed; an HTML
  // text sits in its own multipart/alternative, closed before the files.
  buffer += "Content-Type: multipart/mixed; boundary=\"" + std::string(kOuterBoundary) + "\"\r\n\r\n";
  buffer += "--" + std::string(kOuterBoundary) + "\r\n";
  if (html_) {
    innerBoundary_ = kInnerBoundary;
    buffer += "Content-Type: multipart/alternative; boundary=\"" + innerBoundary_ + "\"\r\n\r\n";
    buffer += "--" + innerBoundary_ + "\r\n";
  }
  buffer += "Content-Disposition: inline\r\n" + textHeaders + "\r\n";
}

std::string CSmtp::HeaderCharset() const {
  return headerCharset_.empty() ? mail_text::AnsiCharsetName() : headerCharset_;
}

std::string CSmtp::NewMessageId() const {
  // The sender's domain when the address has a plain one, else this host.
  const std::size_t at = senderMail_.rfind('@');
  std::string domain = at == std::string::npos ? std::string() : senderMail_.substr(at + 1);
  const bool plain = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
  });
  if (!plain) domain = localHostName_.empty() ? "localhost" : localHostName_;
  // Random enough that no two messages of any run ever share it.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(vellamora::GetClock().Now().time_since_epoch()).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%llx", static_cast<unsigned long long>(now));
  return std::string(stamp) + "." + vellamora::digest::RandomHex(12) + "@" + domain;
}

void CSmtp::RaiseMissingAttachment(const std::wstring& shown, int systemError) {
  // The path as the user wrote it, whatever the ANSI code page can hold.
  auto error = ECSmtp(404, mail_text::WideToAnsi(shown), systemError);
  error.SetShownDetail(shown);
  throw error;
}

bool CSmtp::AttachmentsFit() {
  // Every attached file must be readable before the transaction starts: a
  // message must never go without one of its files. Each is opened here
  // once, and read from this opening when the message goes.
  CloseAttachments();
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < attachmentNames_.size(); ++i) {
    const std::string path = i < attachmentPaths_.size() ? attachmentPaths_[i] : std::string();
    const std::wstring shown = path.empty() ? attachmentNames_[i] : vellamora::Utf8ToWide(path);
    const int file = OpenAttachment(path);
    if (file < 0) {
      const int error = errno;
      CloseAttachments();
      RaiseMissingAttachment(shown, error);
    }
    openAttachments_.push_back(file);
    struct stat status {};
    ::fstat(file, &status);
    total += static_cast<std::uint64_t>(status.st_size);
    if (total / 1024 > kMaxAttachmentKiB) {
      CloseAttachments();
      return false;
    }
  }
  return true;
}

int CSmtp::OpenAttachment(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Not blocking on a pipe: only a plain file is an attachment.
  const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return -1;
  struct stat status {};
  if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(file);
    errno = ENOENT;
    return -1;
  }
  return file;
}

void CSmtp::CloseAttachments() {
  for (const int file : openAttachments_) ::close(file);
  openAttachments_.clear();
}

void CSmtp::QueueData(std::string_view text) {
  if (dataCapture_) {
    dataCapture_->append(text);
    return;
  }
  // Block by block: the buffer never grows past its room, however long the piece.
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), kDataBlockBytes - pendingData_.size());
    pendingData_.append(text.data(), piece);
    text.remove_prefix(piece);
    if (pendingData_.size() >= kDataBlockBytes) FlushData();
  }
}

void CSmtp::FlushData() {
  if (pendingData_.empty()) return;
  sendBuffer_.swap(pendingData_);
  pendingData_.clear();
  SendData(FindCommandEntry(kSmtpDataBlock));
}

void CSmtp::SendAttachment(std::size_t index) {
  const std::wstring& name = attachmentNames_[index];
  const std::string path = index < attachmentPaths_.size() ? attachmentPaths_[index] : std::string();
  // The recipient sees the file's own name, never the sender's folders; a
  // name relative to the message's folder stays the Content-Id the HTML refers to.
  const std::string headerCharset = HeaderCharset();
  const std::wstring fileName = mail_text::WithoutLineBreaks(mail_text::BaseName(name));

  const std::string contentId = mail_text::IsAbsoluteLocalPath(name)
                                    ? mail_text::PercentEncodedId(vellamora::WideToUtf8(fileName))
                                    : mail_text::WithoutLineBreaks(InlinePartContentId(name));
  const std::string quotedName = mail_text::EncodeParameterValue(fileName, headerCharset);
  // Opened by the check before the transaction; a message built without
  // sending opens it here.
  int file = index < openAttachments_.size() ? openAttachments_[index] : -1;
  if (file < 0) {
    file = OpenAttachment(path);
    if (file < 0) RaiseMissingAttachment(fileName, errno);
    openAttachments_.resize(std::max(openAttachments_.size(), index + 1), -1);
    openAttachments_[index] = file;
  }

  std::string header = "\r\n--" + std::string(kOuterBoundary) + "\r\n";
  header += "Content-Type: " + MimeTypeOf(path) + "; name=" + quotedName + "\r\n";
  header += "Content-Id: <" + contentId + ">\r\n";
  header += "Content-Transfer-Encoding: base64\r\n";
  header += "Content-Disposition: inline; filename=" + quotedName + "\r\n\r\n";
  QueueData(header);

  // Read in runs of whole lines; each line is the Base64 of one piece.
  char run[kAttachmentRunBytes];
  std::string& lines = attachmentLines_;
  lines.clear();
  for (;;) {
    // A run is filled whole unless the file ends: a short read must not make a short line.
    std::size_t count = 0;
    while (count < sizeof run) {
      const ssize_t got = ::read(file, run + count, sizeof run - count);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) RaiseMissingAttachment(fileName, errno);
      if (got == 0) break;
      count += static_cast<std::size_t>(got);
    }
    for (std::size_t at = 0; at < count; at += kAttachmentPieceBytes) {
      AppendBase64(lines, run + at, std::min(kAttachmentPieceBytes, count - at));
      lines += "\r\n";
    }
    if (lines.size() >= 5120) {
      QueueData(lines);
      lines.clear();
    }
    if (count < sizeof run) break;
  }
  QueueData(lines);
  lines.clear();
}

void CSmtp::QueueMessageData() {
  std::string header;
  BuildHeader(header);
  QueueData(header);
  const BodyForm body = ChooseBodyForm();
  // Lines that go as they are are not copied first.
  const bool quoted = body.transferEncoding == "quoted-printable";
  const std::vector<std::string> quotedLines =
      quoted ? mail_text::QuotedPrintableLines(messageLines_) : std::vector<std::string>();
  const std::span<const std::string> encoded =
      quoted ? std::span<const std::string>(quotedLines) : std::span<const std::string>(messageLines_);
  // Without parts to follow, the line break that ends the text is the one the
  // end of data begins with: a text that ends in a line break gains no empty line.
  const std::size_t lineCount =
      attachmentNames_.empty() && !encoded.empty() && encoded.back().empty() ? encoded.size() - 1 : encoded.size();
  for (std::size_t i = 0; i < lineCount; ++i) {
    const std::string& line = encoded[i];
    // A line that begins with "." gets one more, so it cannot end the data.
    if (!line.empty() && line[0] == '.') QueueData(".");
    QueueData(line);
    QueueData("\r\n");
  }
  if (!attachmentNames_.empty()) {
    if (html_) QueueData("--" + innerBoundary_ + "--\r\n");
    for (std::size_t i = 0; i < attachmentNames_.size(); ++i) {
      SendAttachment(i);
    }
    QueueData("\r\n--" + std::string(kOuterBoundary) + "--\r\n");
  }
}

void CSmtp::BuildMessageData(std::string& out) {
  out.clear();
  struct Capture {
    std::string*& slot;
    ~Capture() { slot = nullptr; }
  } capture{dataCapture_};
  struct ClosesAttachments {
    CSmtp& client;
    ~ClosesAttachments() { client.CloseAttachments(); }
  } closes{*this};
  dataCapture_ = &out;
  QueueMessageData();
}

bool CSmtp::Send() {
  if (!stream_.IsOpen()) {
    if (!Connect(serverName_.c_str(), port_, securityMode_, authenticate_, nullptr, nullptr)) return false;
  }
  if (!AttachmentsFit()) return false;
  // The files opened for this message are closed with it, sent or not.
  struct ClosesAttachments {
    CSmtp& client;
    ~ClosesAttachments() { client.CloseAttachments(); }
  } closes{*this};
  try {
    pendingData_.clear();
    if (!FitsAnAddressPath(senderMail_)) throw ECSmtp(201);
    Command(FindCommandEntry(kSmtpMailFrom), "MAIL FROM: <" + mail_text::WithoutLineBreaks(senderMail_) + ">\r\n");
    if (recipients_.empty()) throw ECSmtp(203);
    for (const auto& recipient : recipients_) {
      const std::string path = "<" + mail_text::WithoutLineBreaks(recipient.address) + ">";
      try {
        Command(FindCommandEntry(kSmtpRcptTo), "RCPT TO: " + path + "\r\n");
      } catch (const ECSmtp& refused) {
        // A cell may hold several addresses: say which one the server refused.
        if (!IsMappedReply(refused.GetErrorCode())) throw;
        ECSmtp named(refused.GetErrorCode(), "Recipient " + path + ": " + refused.GetDetail(),
                     refused.GetSystemError());
        named.SetServerReply(refused.GetReplyCode(), refused.GetEnhancedStatus());
        throw named;
      }
    }
    Command(FindCommandEntry(kSmtpData), "DATA\r\n");
    QueueMessageData();
    // The data always ends with a line break: the end mark needs no line of
    // its own, and it goes out with the last of the data.
    pendingData_ += ".\r\n";
    FlushData();
    // The reply answers the end mark, and a refusal names that as its command.
    sendBuffer_ = ".\r\n";
    ReadReply(FindCommandEntry(kSmtpDataEnd));
  } catch (ECSmtp& error) {
    pendingData_.clear();
    const int systemError = lastSystemError_;
    try {
      Disconnect();
    } catch (const ECSmtp&) {
      // The failure of the transfer is the one to report.
    }
    error.SetSystemError(systemError);
    throw;
  }
  return true;
}
