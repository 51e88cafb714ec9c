#pragma once
// The entry of a mail job's worker thread: the thread allocates from the
// process heap (kind 1) while the job runs, the job body is chosen by the
// record's mode (0 send, 1 receive, anything else nothing), and nothing the
// body throws leaves the thread.
#include <cstdint>

class MailJob;

// Runs the job on the calling thread and returns 1, whatever the job gave.
int MailJobThreadProc(MailJob* job);

namespace vellamora {

// The bodies the entry runs by mode. Null members stand for SendMailJob and
// ReceiveMailJob; tests install their own to watch the entry.
struct MailJobBodies {
  int (*send)(MailJob&) = nullptr;
  int (*receive)(MailJob&) = nullptr;
};
void InstallMailJobBodies(const MailJobBodies& bodies);

}  // namespace vellamora
