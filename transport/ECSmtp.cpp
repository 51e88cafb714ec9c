/*
 * Turns an error code, a detail and a system error number into the text that what() returns, and
 * picks the enhanced status out of a server's reply line. One table supplies both the fixed texts
 * and the list of codes. The finished text is stored in text_, so whatever changes a part that
 * ErrorText reads must build it again.
 */
#include "transport/ECSmtp.h"

#include <utility>
#include <vector>

#include "platform/SocketWait.h"

namespace {

struct CodeText {
  int code;
  const char* text;
};

// The order of the rows counts, since CodesWithText hands the codes out in it and the language
// files' texts follow the same order. A code must appear once: TextOfCode stops at the first
// match, while CodesWithText would list both.
constexpr CodeText kCodeTexts[] = {
    {100, "Unable to initialise winsock2"},
    {101, "Wrong version of the winsock2"},
    {102, "Function send() failed"},
    {103, "Function recv() failed"},
    {104, "Function connect failed"},
    {105, "Unable to determine remote server"},
    {106, "Invalid winsock2 socket"},
    {107, "Function hostname() failed"},
    {108, "Function ioctlsocket() failed"},
    {109, "Connection to the server failed"},
    {110, "Improper IPv4 address"},
    {200, "Undefined message header"},
    {201, "Undefined mail sender"},
    {202, "Undefined message subject"},
    {203, "Undefined at least one reciepent"},
    {204, "Undefined user login"},
    {205, "Undefined user password"},
    {206, "Invalid user login or password"},
    {207, "Server returned a bad digest MD5 response"},
    {208, "Unable to determine server name for digest MD5 response"},
    {209, "Undefined recipent mail"},
    {300, "Server returned error after sending MAIL FROM"},
    {301, "Server returned error after sending EHLO"},
    {302, "Server returned error after sending AUTH PLAIN"},
    {303, "Server returned error after sending AUTH LOGIN"},
    {304, "Server returned error after sending AUTH CRAM-MD5"},
    {305, "Server returned error after sending AUTH DIGEST-MD5"},
    {306, "Server returned error after sending MD5 DIGEST"},
    {307, "Server returned error after sending DATA"},
    {308, "Server returned error after sending QUIT"},
    {309, "Server returned error after sending RCPT TO"},
    {310, "Error in message body"},
    {400, "Server has closed the connection"},
    {401, "Server is not ready"},
    {402, "Server not responding"},
    {403, "The server did not accept the connection in time"},
    {404, "Attachment file does not exist"},
    {405, "Message is too big"},
    {406, "Bad login or password"},
    {407, "Undefined xyz SMTP response"},
    {408, "Lack of memory"},
    {409, "time() error"},
    {410, "RecvBuf is empty"},
    {411, "SendBuf is empty"},
    {412, "Specified line number is out of message size"},
    {413, "Server returned error after sending STARTTLS"},
    {414, "SSL problem"},
    {415, "Failed to send data block"},
    {416, "The STARTTLS command is not supported by the server"},
    {417, "AUTH LOGIN is not supported by the server"},
    {418, "Your server quota has expired"},
    {419, "Unsuccessful transaction or lack of SMTP service"},
    {420, "I do not know what happened, probably the horses fell from the sky"},
    {421, "The server refused the message or a recipient"},
    {422, "RSET not supported"},
};

}  // namespace

// The base class gets the fixed text alone; the full text can be built only in the body, once the
// members that ErrorText reads are set.
ECSmtp::ECSmtp(int errorCode, std::string detail, int systemError)
    : std::runtime_error(TextOfCode(errorCode)),
      detail_(std::move(detail)),
      systemError_(systemError),
      errorCode_(errorCode) {
  text_ = ErrorText();
}

// A pointer taken from what() earlier may no longer be valid after this, because the stored text
// is replaced.
void ECSmtp::SetSystemError(int number) {
  systemError_ = number;
  text_ = ErrorText();
}

// text_ stays as it is, since ErrorText uses neither of these values.
void ECSmtp::SetServerReply(int replyCode, std::string enhancedStatus) {
  replyCode_ = replyCode;
  enhancedStatus_ = std::move(enhancedStatus);
}

// For "550 5.1.1 No such user" the scan starts at index 4, stops at the blank at index 9 and
// returns "5.1.1".
std::string EnhancedStatusOfReply(const std::string& replyLine) {
  if (replyLine.size() < 5 || (replyLine[3] != ' ' && replyLine[3] != '-')) return {};
  std::size_t at = 4;
  // Moves past at most maxDigits digits and tells whether there was at least one.
  const auto number = [&](std::size_t maxDigits) {
    const std::size_t start = at;
    while (at < replyLine.size() && at - start < maxDigits && replyLine[at] >= '0' && replyLine[at] <= '9') ++at;
    return at > start;
  };
  // Index 4 exists because lines shorter than five characters were turned away above.
  const char statusClass = replyLine[at];
  if (statusClass != '2' && statusClass != '4' && statusClass != '5') return {};
  ++at;
  for (int part = 0; part < 2; ++part) {
    if (at >= replyLine.size() || replyLine[at] != '.') return {};
    ++at;
    if (!number(3)) return {};
  }
  // The status must end here: in "550 5.1.1234" the third digit limit stops the scan before "4",
  // so the result is empty.
  if (at < replyLine.size() && replyLine[at] != ' ' && replyLine[at] != '\r' && replyLine[at] != '\n') return {};
  return replyLine.substr(4, at - 4);
}

// The list is built on the first call and shared by later ones, so the reference stays valid.
const std::vector<int>& ECSmtp::CodesWithText() {
  static const std::vector<int> codes = [] {
    std::vector<int> all;
    for (const auto& entry : kCodeTexts) all.push_back(entry.code);
    return all;
  }();
  return codes;
}

const char* ECSmtp::TextOfCode(int errorCode) {
  for (const auto& entry : kCodeTexts) {
    if (entry.code == errorCode) return entry.text;
  }
  return "Unknown error; error: ";
}

// The CR LF after the fixed text is there even when the detail is empty.
std::string ECSmtp::ErrorText() const {
  std::string text = TextOfCode(errorCode_);
  text += "\r\n";
  text += detail_;
  // Zero stands for no system error and adds no line.
  if (systemError_ != 0) {
    text += "\r\nSystem error: ";
    text += vellamora::SystemErrorText(systemError_);
  }
  return text;
}
