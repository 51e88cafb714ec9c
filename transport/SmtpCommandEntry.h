#pragma once
// The fixed table of SMTP exchanges: for each command how long sending may
// take, how long to wait for the reply, the reply code expected and the error
// raised when another code comes.
#include <chrono>
#include <cstdint>

struct SmtpCommandEntry {
  std::int32_t commandId;
  std::int32_t sendTimeoutSeconds;
  std::int32_t receiveTimeoutSeconds;
  std::int32_t expectedReply;
  std::int32_t errorCode;
};

// Ids of the table's entries, in table order.
enum SmtpCommandId : std::int32_t {
  kSmtpGreeting = 0,
  kSmtpEhlo = 1,
  kSmtpAuthPlain = 2,
  kSmtpAuthLogin = 3,
  kSmtpAuthCramMd5 = 4,
  kSmtpAuthDigestMd5 = 5,
  kSmtpDigestResponse = 6,
  kSmtpLoginUser = 7,
  kSmtpLoginLastStep = 8,
  kSmtpMailFrom = 9,
  kSmtpRcptTo = 10,
  kSmtpData = 11,
  kSmtpDataBlock = 12,
  kSmtpDataEnd = 13,
  kSmtpQuit = 14,
  kSmtpStartTls = 15,
  kSmtpRset = 16,
};

constexpr int kSmtpCommandCount = 17;
const SmtpCommandEntry* SmtpCommandTable();

// Whether the entry's command carries credentials or values made from them:
// such commands are never traced nor quoted in an error.
bool CarriesCredentials(const SmtpCommandEntry& entry);

namespace vellamora {
// Every wait of the mail clients counts whole seconds; tests that need a
// server to stay silent past a time limit shorten the second (never in the program).
void SetWaitSecondForTests(std::chrono::milliseconds length);
long long WaitMilliseconds(long long seconds);
}  // namespace vellamora
