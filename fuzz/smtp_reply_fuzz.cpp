// The SMTP client's reply reading: the input is everything a server says in
// one session (greeting, EHLO keywords, login challenges, replies to the
// envelope and the data), sent over loopback while the client connects, logs
// in and sends one message.
#include <string>

#include "FuzzHome.h"
#include "LoopbackPeer.h"
#include "transport/CSmtp.h"
#include "transport/ECSmtp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  fuzz::Home();
  static fuzz::LoopbackPeer peer;
  const std::string_view bytes = fuzz::Bytes(data, size);
  const std::string reply(bytes);
  IsKeywordSupported(reply.c_str(), "AUTH");
  EnhancedStatusOfReply(reply);

  peer.Answer(bytes);
  {
    CSmtp smtp;
    smtp.SetSenderMail("sender@example.org");
    smtp.SetSubject(std::string("Hello"));
    smtp.AddRecipient("reader@example.org", "Reader");
    smtp.SetMessageBody("One line.\r\n.second\r\n");
    try {
      smtp.Connect("127.0.0.1", peer.Port(), CSmtp::kPlain, 1, "user", "secret");
      smtp.Send();
      smtp.Disconnect();
    } catch (const ECSmtp&) {
      // Refused or broken off: the reply was read and judged.
    }
  }
  peer.Join();
  return 0;
}
