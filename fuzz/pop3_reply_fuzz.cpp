// The POP3 client's reply reading: the input is everything a server says in
// one session, sent over loopback while the client logs in, asks for the
// count, sizes and ids, and retrieves, reads the header of and deletes the
// first message.
#include <string>

#include "FuzzHome.h"
#include "LoopbackPeer.h"
#include "transport/CPop3Connection.h"
#include "transport/CPop3Mail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  fuzz::Home();
  static fuzz::LoopbackPeer peer;
  const std::string_view bytes = fuzz::Bytes(data, size);
  CPop3Connection::SkipLine(bytes);

  peer.Answer(bytes);
  {
    CPop3Connection pop3;
    pop3.SetReplyTimeout(5000);
    if (pop3.ConnectAndLogin(L"127.0.0.1", L"user", L"secret", peer.Port(), CPop3Connection::kPlain)) {
      int count = 0, total = 0;
      pop3.GetStat(count, total);
      pop3.ListSizes();
      pop3.ListUids();
      std::uint32_t messageSize = 0;
      std::wstring id;
      pop3.GetMessageSize(1, messageSize);
      pop3.GetMessageUid(1, id);
      std::string idBytes;
      pop3.GetMessageUidBytes(1, idBytes);
      CPop3Mail header;
      if (pop3.RetrieveHeader(1, header)) header.GetSubject();
      CPop3Mail mail;
      if (pop3.RetrieveMessage(1, mail)) mail.GetBody();
      pop3.DeleteMessage(1);
      pop3.Quit();
    }
  }
  peer.Join();
  return 0;
}
