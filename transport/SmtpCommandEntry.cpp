/*
 * Holds the constant exchange table and the length of a waited second. The table never changes,
 * while the second's length is shared by all threads and read afresh at each WaitMilliseconds
 * call.
 */
#include "transport/SmtpCommandEntry.h"

#include <atomic>

namespace {

// The rows stand in the order of SmtpCommandId, so a row's index equals its commandId; a new
// command needs its row at the same place and a larger kSmtpCommandCount.
constexpr SmtpCommandEntry kTable[kSmtpCommandCount] = {
    {kSmtpGreeting, 0, 300, 220, 402},         {kSmtpEhlo, 300, 300, 250, 301},
    {kSmtpAuthPlain, 300, 300, 235, 302},      {kSmtpAuthLogin, 300, 300, 334, 303},
    {kSmtpAuthCramMd5, 300, 300, 334, 304},    {kSmtpAuthDigestMd5, 300, 300, 334, 305},
    {kSmtpDigestResponse, 300, 300, 334, 306}, {kSmtpLoginUser, 300, 300, 334, 407},
    {kSmtpLoginLastStep, 300, 300, 235, 406},  {kSmtpMailFrom, 300, 300, 250, 300},
    {kSmtpRcptTo, 300, 300, 250, 309},         {kSmtpData, 300, 120, 354, 307},
    {kSmtpDataBlock, 180, 0, 0, 415},          {kSmtpDataEnd, 180, 600, 250, 310},
    {kSmtpQuit, 300, 300, 221, 308},           {kSmtpStartTls, 300, 300, 220, 413},
    {kSmtpRset, 300, 300, 250, 422},
};

std::atomic<long long> secondLength{1000};

}  // namespace

const SmtpCommandEntry* SmtpCommandTable() { return kTable; }

bool CarriesCredentials(const SmtpCommandEntry& entry) {
  return entry.commandId == kSmtpAuthPlain || entry.commandId == kSmtpDigestResponse ||
         entry.commandId == kSmtpLoginUser || entry.commandId == kSmtpLoginLastStep;
}

namespace vellamora {
void SetWaitSecondForTests(std::chrono::milliseconds length) { secondLength = length.count(); }
// Multiplied as long long: 300 seconds give 300000, or 3000 once a test sets the second to 10 ms.
long long WaitMilliseconds(long long seconds) { return seconds * secondLength.load(); }
}  // namespace vellamora
