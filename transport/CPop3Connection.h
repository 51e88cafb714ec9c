#pragma once
// The POP3 client (RFC 1939): logs in plain, after an STLS upgrade (RFC 2595)
// or with TLS from the first byte, reads the message count and sizes, and
// retrieves and deletes messages. Every operation returns 1 for success and
// 0 for failure, with the reason in the client's last error (LastError, an
// errno value): ETIMEDOUT when a reply stayed silent too
// long, EPROTONOSUPPORT when the server answered with anything but "+OK",
// EINVAL when the server name did not resolve, EMSGSIZE when a status line
// does not end within 64 KiB or a list or message does not end within the
// longest reply, or the system's own code.
// Nothing throws.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "transport/CPop3Mail.h"
#include "transport/CPop3TlsSocket.h"

class CPop3Connection {
 public:
  static constexpr int kPlain = CPop3TlsSocket::kPlain;
  static constexpr int kUpgrade = CPop3TlsSocket::kUpgrade;
  static constexpr int kTlsFromStart = CPop3TlsSocket::kTlsFromStart;
  // The longest user name or password (in the ANSI code page) that keeps a
  // command line within the 255 octets servers must accept.
  static constexpr std::size_t kMaxCredentialBytes = 248;
  static constexpr int kDefaultReplyTimeoutMilliseconds = 30000;
  // A list or message that goes on past this has no end worth waiting for.
  static constexpr std::size_t kLongestReply = 1u << 30;
  // A smaller bound for every connection, so that tests need not send a
  // gigabyte; 0 goes back to kLongestReply.
  static void SetLongestReplyForTests(std::size_t bytes);

  CPop3Connection();
  virtual ~CPop3Connection();
  CPop3Connection(const CPop3Connection&) = delete;
  CPop3Connection& operator=(const CPop3Connection&) = delete;

  // Security mode 0 plain, 1 upgraded by STLS, 2 TLS from the first byte.
  // When the server refuses the upgrade nothing of the login is sent.
  int ConnectAndLogin(const std::wstring& server, const std::wstring& user, const std::wstring& password, int port,
                      int securityMode);
  // QUIT (the server removes the deleted messages now) and close; 0 when
  // there was no connection.
  int Quit();
  // Closes a session that can no longer be spoken to, without a command:
  // the server deletes nothing without QUIT.
  void Drop();
  int GetStat(int& count, int& totalSize);
  int ListSizes();
  int ListUids();
  // Message numbers count from 1. A retrieved message is the text the server
  // served, its last line break included: only the status line, the doubled
  // dots and the end mark are taken off.
  int GetMessageSize(int number, std::uint32_t& size);
  int GetMessageUid(int number, std::wstring& id);
  // The id as the server wrote it, byte for byte (a text in the ANSI code
  // page may not tell two ids apart); false when none was listed for the
  // number, or the number was listed twice.
  bool GetMessageUidBytes(int number, std::string& id);
  // The message's size as the mail record gives it is the listed size; for
  // a message the list did not size, the bytes that came.
  int RetrieveMessage(int number, CPop3Mail& mail);
  // The header lines alone (TOP n 0); the record's size is still the listed size.
  int RetrieveHeader(int number, CPop3Mail& mail);
  int DeleteMessage(int number);
  int ResetSession();
  int SendNoop();
  int StartTls();
  // The position just after the first line feed of a reply, or its end.
  static std::size_t SkipLine(std::string_view reply);

  bool IsConnected() const { return connected_ != 0; }
  int MessageCount() const { return messageCount_; }
  // The text of the last reply that failed: cut off by the time-out, broken
  // off, or not beginning with "+OK".
  const std::wstring& LastReply() const { return lastReply_; }
  // How long a reply may stay silent.
  int ReplyTimeout() const { return timeoutMilliseconds_; }
  void SetReplyTimeout(int milliseconds) { timeoutMilliseconds_ = milliseconds; }
  CPop3TlsSocket& Socket() { return socket_; }
  // Why the last operation failed (see above); kept by the socket, which
  // every operation goes through.
  int LastError() const { return socket_.LastError(); }

 protected:
  virtual int ReadStatReply(int& count, int& totalSize);
  virtual int ReadCommandReply();
  virtual int ReadListReply(int messageCount);
  virtual int ReadUidlReply(int messageCount);
  // messageSize: as listed, or kSizeNotListed.
  virtual int ReadMessageReply(CPop3Mail& mail, int messageSize);
  static constexpr int kSizeNotListed = -1;
  // Reads into reply until it ends with the terminator, starting with room
  // for bufferSize bytes and growing by growthStep; the terminator is cut
  // off. A first line that is not "+OK" ends the reply at once.
  virtual int ReadReply(std::string& reply, std::size_t bufferSize, std::string_view terminator,
                        std::size_t growthStep);

 private:
  int Command(const std::string& text);
  int SendCommand(const std::string& text);
  int RetrieveText(const char* verb, int number, CPop3Mail& mail);
  // LIST and UIDL: a STAT first, once per connection, for the count.
  int ListAfterStat(const char* command, int (CPop3Connection::*readReply)(int));
  int ReadListing(int messageCount, std::string& reply);
  int Fail(const std::string& replySoFar, int error);

  CPop3TlsSocket socket_;
  int messageCount_ = 0;
  int sizesRead_ = 0;
  int statDone_ = 0;
  int idsRead_ = 0;
  // By message number; a message the server did not list has none. Only the
  // listed lines take room, whatever count the server claims.
  std::map<std::size_t, std::uint32_t> sizes_;
  std::map<std::size_t, std::wstring> ids_;
  std::map<std::size_t, std::string> idBytes_;
  int connected_ = 0;
  std::wstring lastReply_;
  int timeoutMilliseconds_ = kDefaultReplyTimeoutMilliseconds;
};
