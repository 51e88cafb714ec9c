#pragma once
// Real mail servers for one test (tests/peers/mail-servers.sh): Postfix with
// STARTTLS, TLS from the first byte and SASL through Dovecot, which also
// serves POP3 over the same Maildir. Started by the constructor, which waits
// (with a bound) until every port answers, and stopped by the destructor;
// under ctest taken from the run's pool instead, with an empty mailbox and
// empty logs, and given back (support/peers/ServerPool.h).
// And scripted SMTP and POP3 servers (tests/peers/fake_*_server.py) for
// replies no real server gives on demand.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/peers/ServerPool.h"

namespace vellamora::test {

class MailServers {
 public:
  // Makes folder/servers the servers' root; opens folder so that the
  // daemons' own users can pass through it. Throws std::runtime_error with
  // the servers' logs when they do not start.
  explicit MailServers(const std::filesystem::path& folder);
  ~MailServers();
  MailServers(const MailServers&) = delete;
  MailServers& operator=(const MailServers&) = delete;

  // A value the start script printed (SMTP_PORT, SMTPS_PORT_CRAM_MD5, CA_FILE, ...).
  const std::string& Value(const std::string& key) const;
  int Port(const std::string& key) const;
  std::filesystem::path Maildir() const { return Value("MAILDIR"); }
  std::string User() const { return Value("MAIL_USER"); }
  std::string Password() const { return Value("MAIL_PASSWORD"); }
  std::filesystem::path PostfixLog() const;
  // Waits (with a bound) until the Maildir holds count delivered messages;
  // their paths, oldest first. The bound is reached only when mail is
  // missing: on two processors shared with the rest of a test run, Postfix's
  // delivery of a queued message has taken over 40 s.
  std::vector<std::filesystem::path> WaitForMessages(size_t count, int milliseconds = 120000) const;
  // The messages delivered so far, looked at once.
  size_t DeliveredCount() const;
  // Where the mail is, for a failure's message: the messages the server holds
  // in its queue (and why a deferred one waits), and the server's log.
  std::string Account() const;

 private:
  PeerServers servers_;
};

// GNU mailutils' pop3d for one test (tests/peers/mbox-pop3-server.sh),
// serving one mailbox kept in an mbox file, which it rewrites at the end of
// a session with headers of its own (the messages' sizes grow, their ids
// stay). Started and stopped, or taken from the run's pool with an empty
// mailbox, as MailServers are.
class MboxPop3Server {
 public:
  explicit MboxPop3Server(const std::filesystem::path& folder);

  int Port() const { return std::stoi(servers_.Value("POP3_MBOX_PORT")); }
  std::string User() const { return servers_.Value("MAIL_USER"); }
  std::string Password() const { return servers_.Value("MAIL_PASSWORD"); }
  std::filesystem::path Mbox() const { return servers_.Value("MBOX"); }
  // Appends the messages (lines ending in CRLF or LF) to the mailbox as a
  // delivery agent would: each after a "From " line, its lines ending in LF,
  // a line of its own that begins with "From " quoted, and a blank line after it.
  void Deliver(const std::vector<std::string>& messages) const;
  // The messages of the mailbox as it is now, each as its lines stand in
  // the file, ending in LF; the quoting of "From " lines is left as it is.
  std::vector<std::string> Messages() const;

 private:
  PeerServers servers_;
};

// A scripted server of tests/peers (a JSON script, a transcript of what the
// client sent), on a free port of its own; stopped by the destructor.
class ScriptedServer {
 public:
  ScriptedServer(const char* peerScript, const std::filesystem::path& folder, const std::string& scriptJson,
                 const std::string& tlsMode, const std::filesystem::path& certificate,
                 const std::filesystem::path& key);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return port_; }
  // Every line the client sent so far, with "<connect>" and "<close>" marks.
  std::vector<std::string> Transcript() const;
  // The same, one indented line each, for a failure's message.
  std::string TranscriptText() const;
  // Lets the replies the script holds on this gate go ("hold" in the script).
  void OpenGate(const std::string& name) const;

 private:
  std::filesystem::path transcript_;
  pid_t pid_ = -1;
  int port_ = 0;
};

class FakeSmtpServer : public ScriptedServer {
 public:
  // scriptJson as described in fake_smtp_server.py; tlsMode "", "wrapper" or "starttls".
  FakeSmtpServer(const std::filesystem::path& folder, const std::string& scriptJson, const std::string& tlsMode = "",
                 const std::filesystem::path& certificate = {}, const std::filesystem::path& key = {})
      : ScriptedServer("fake_smtp_server.py", folder, scriptJson, tlsMode, certificate, key) {}
};

class FakePop3Server : public ScriptedServer {
 public:
  // scriptJson as described in fake_pop3_server.py; tlsMode "", "wrapper" or "stls".
  FakePop3Server(const std::filesystem::path& folder, const std::string& scriptJson, const std::string& tlsMode = "",
                 const std::filesystem::path& certificate = {}, const std::filesystem::path& key = {})
      : ScriptedServer("fake_pop3_server.py", folder, scriptJson, tlsMode, certificate, key) {}
};

struct MessageCheck {
  bool ok = false;
  std::string report;
};
// Runs tests/peers/check_mail_message.py on a delivered message file.
MessageCheck CheckMailMessage(const std::filesystem::path& message, const std::filesystem::path& expectedJson);

// A JSON string literal of UTF-8 text, for expectation files.
std::string JsonString(const std::string& utf8);
// A JSON array of those texts, each a JSON string literal (the fake POP3 server's messages).
std::string MessagesJson(const std::vector<std::string>& messages);

}  // namespace vellamora::test
