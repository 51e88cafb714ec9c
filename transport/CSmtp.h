#pragma once
// The SMTP client (RFC 5321): connects plain, with STARTTLS or with TLS from
// the first byte, logs in (LOGIN, PLAIN, CRAM-MD5, DIGEST-MD5), and sends one
// message at a time with its header, plain or HTML text and attachments.
// Every exchange goes through the fixed command table; every failure raises
// ECSmtp, except that Send reports attachments too large to send by
// returning false before any command.
// Narrow texts are in the ANSI code page; the header texts (names, subject,
// attachment names) can be given as wide text too, and go out in the header
// charset, so that no character outside the ANSI code page is lost.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/LockedAllocator.h"
#include "platform/TlsStream.h"
#include "transport/ECSmtp.h"
#include "transport/SmtpCommandEntry.h"

struct SmtpRecipient {
  std::wstring name;
  std::string address;
};
// Grown and copied under lock kind 5, as the program's containers are.
using SmtpRecipientList = std::vector<SmtpRecipient, LockedAllocator<SmtpRecipient>>;
// The client's text lists (message lines, attachment paths), likewise.
using SmtpTextList = std::vector<std::string, LockedAllocator<std::string>>;
using SmtpWideTextList = std::vector<std::wstring, LockedAllocator<std::wstring>>;

// An address goes between "<" and ">" of MAIL FROM and RCPT TO: one holding
// an angle bracket, a blank or a control character could end the path early
// and add parameters of its own to the command.
bool FitsAnAddressPath(std::string_view address);

class CSmtp {
 public:
  // Security modes as the client numbers them.
  static constexpr int kPlain = 0;
  static constexpr int kStartTls = 1;
  static constexpr int kTlsFromStart = 2;
  static constexpr int kKeepSecurity = 3;

  CSmtp();
  virtual ~CSmtp();
  CSmtp(const CSmtp&) = delete;
  CSmtp& operator=(const CSmtp&) = delete;

  // Connects and logs in; port 0 means the "mail" service's port (25);
  // security mode 3 keeps the current one; a null login or password keeps
  // the stored one. Returns true; every failure raises ECSmtp.
  bool Connect(const char* serverName, std::uint16_t port, int securityMode, std::uint8_t authenticate,
               const char* login, const char* password);
  // QUIT when connected, then closes; a failed QUIT is passed on.
  void Disconnect();
  // Without the probe the connected flag; with it whether the socket becomes
  // writable within 2 seconds. Never raises.
  std::uint8_t CheckConnection(std::uint8_t probe);
  void SendRset();
  int GetSecurityType() const { return securityMode_; }
  void SetSecurityType(int mode) { securityMode_ = mode; }

  // The message.
  void SetSenderName(const std::string& name);
  void SetSenderName(const std::wstring& name) { senderName_ = name; }
  void SetSenderMail(const std::string& address) { senderMail_ = address; }
  void SetReplyTo(const std::string& address) { replyTo_ = address; }
  void SetSubject(const std::string& subject);
  void SetSubject(const std::wstring& subject) { subject_ = subject; }
  // Control characters are dropped: the name goes into the Content-Type line.
  void SetCharSet(const std::string& charset);
  // The charset in which names, subject and attachment names are encoded
  // (UTF-8 for a text it cannot hold); empty, as after construction, for
  // the charset of the ANSI code page. Control characters are dropped.
  void SetHeaderCharset(const std::string& charset);
  void SetXMailer(const std::string& mailer) { mailer_ = mailer; }
  void SetXPriority(std::int32_t priority) { priority_ = priority; }
  void SetHtml(bool html) { html_ = html; }
  void SetMailerFlag(bool on) { mailerFlag_ = on; }
  void AddRecipient(const char* address, const char* name = nullptr);
  void AddRecipient(const char* address, const std::wstring& name);
  void AddAttachment(const std::string& name);
  void AddAttachment(const std::wstring& name) { attachmentNames_.push_back(name); }
  void ClearAttachments() { attachmentNames_.clear(); }
  // Empties recipients, attachment names and message lines; the attachment
  // paths and the text fields stay.
  void ClearAll();
  // The files behind the attachment names, position by position, as the
  // file system names them (UTF-8 here); the caller fills and empties this
  // list itself.
  SmtpTextList& AttachmentPaths() { return attachmentPaths_; }
  void SetMessageBody(std::string_view text);
  void AddMessageLine(const std::string& line) { messageLines_.push_back(line); }
  const std::string& GetMessageLine(std::size_t index) const;
  std::size_t GetMessageLineCount() const { return messageLines_.size(); }
  const SmtpRecipientList& Recipients() const { return recipients_; }

  // Writes the header block (and the opening of a multipart body up to the
  // text) into the buffer.
  void BuildHeader(std::string& buffer);
  static std::string MimeTypeOf(std::string_view fileName);
  // Sends the message (connecting first when there is no connection).
  // False, before any command, when the attached files together exceed
  // 5120 KiB; an attached file that cannot be read raises 404, also before
  // any command, so that no message goes without it.
  bool Send();
  // The bytes Send writes after DATA for the message as it stands (lines
  // beginning with "." doubled, without the closing "."), into out; no
  // connection is needed.
  void BuildMessageData(std::string& out);

  // One exchange with the server.
  static const SmtpCommandEntry& FindCommandEntry(int commandId);
  void ReadReply(const SmtpCommandEntry& entry);
  void SendData(const SmtpCommandEntry& entry);
  void ReceiveData(const SmtpCommandEntry& entry);
  void SayHello();
  void SayQuit();
  void StartTls();
  void InitTlsContext();
  void TlsHandshake();
  void SendDataTls(const SmtpCommandEntry& entry);
  void ReceiveDataTls(const SmtpCommandEntry& entry);
  void CleanupTls();

  // The last reply (or the bytes of the last receive).
  const std::string& ReceiveBuffer() const { return receiveBuffer_; }
  const std::string& LocalHostName() const { return localHostName_; }

 private:
  struct BodyForm {
    std::string charset;
    std::string transferEncoding;
  };

  void OpenSocket();
  void LogIn(const char* login, const char* password);
  void LogInPlain();
  void LogInLogin();
  void LogInCramMd5();
  void LogInDigestMd5();
  void Command(const SmtpCommandEntry& entry, std::string_view text);
  // Reads what has arrived (at most the receive buffer) into the receive buffer.
  void ReceiveFromStream(const SmtpCommandEntry& entry, int failedCallCode);
  [[noreturn]] void RaiseSystemError(int errorCode);
  // Raises the stream's failure: 402 for a wait that ran out, 109 for a
  // wait that failed, 414 for TLS, else failedCallCode.
  [[noreturn]] void RaiseStreamFailure(int failedCallCode);
  BodyForm ChooseBodyForm() const;
  std::string HeaderCharset() const;
  // Opens every attached file (false when together they are too large);
  // raises 404 for one that cannot be read.
  bool AttachmentsFit();
  // A plain file opened for reading, or -1 with errno set.
  static int OpenAttachment(const std::string& path);
  void CloseAttachments();
  [[noreturn]] static void RaiseMissingAttachment(const std::wstring& shown, int systemError);
  void QueueMessageData();
  void QueueData(std::string_view text);
  void FlushData();
  void SendAttachment(std::size_t index);
  // The Message-ID value: unique, on the sender's domain.
  std::string NewMessageId() const;

  std::string sendBuffer_;
  std::string receiveBuffer_;
  std::string localHostName_;
  std::string senderMail_;
  std::wstring senderName_;
  std::wstring subject_;
  std::string charset_ = "US-ASCII";
  std::string mailer_;
  std::string replyTo_;
  std::string login_;
  std::string password_;
  std::string serverName_;
  std::string innerBoundary_;
  std::uint16_t port_ = 0;
  std::uint8_t authenticate_ = 1;
  std::int32_t priority_ = 3;
  vellamora::TlsStream stream_;
  bool connected_ = false;
  SmtpRecipientList recipients_;
  SmtpWideTextList attachmentNames_;
  SmtpTextList messageLines_;
  bool html_ = false;
  bool mailerFlag_ = false;
  SmtpTextList attachmentPaths_;
  int securityMode_ = kPlain;
  std::string headerCharset_;

  // Data blocks wait here until enough has gathered for one write.
  std::string pendingData_;
  // The Base64 lines of an attached file on their way into the data.
  std::string attachmentLines_;
  // The attached files of the message being sent, opened once, by index.
  std::vector<int> openAttachments_;
  // Where the data goes instead of the connection while BuildMessageData runs.
  std::string* dataCapture_ = nullptr;
  // The number of the last system call that failed on this client's connection.
  int lastSystemError_ = 0;
};

// Whether an EHLO reply offers the keyword (as "-KEYWORD", " KEYWORD" or
// "=KEYWORD", followed by a blank, "=" or CR LF), letter case ignored.
std::uint8_t IsKeywordSupported(const char* reply, const char* keyword);
