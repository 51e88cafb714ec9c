/*
 * Runs one job at a time on a worker thread, with an atomic flag telling whether it is still busy.
 */
#include "transport/MailJobRunner.h"

#include <system_error>

#include "transport/MailJobThread.h"

namespace vellamora {

MailJobRunner::~MailJobRunner() { Wait(); }

bool MailJobRunner::Start(std::unique_ptr<MailJob> job, int (*entry)(MailJob*)) {
  if (!job || running_.load()) return false;
  Wait();  // the last worker has finished its job; let its thread end
  job_ = std::move(job);
  // Set before the thread exists: a quick job could otherwise clear the flag first and leave it
  // stuck at true.
  running_.store(true);
  try {
    worker_ = std::thread([this, record = job_.get(), entry] {
      (entry ? entry : MailJobThreadProc)(record);
      running_.store(false);
    });
  } catch (const std::system_error&) {
    running_.store(false);
    job_.reset();
    return false;
  }
  return true;
}

void MailJobRunner::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace vellamora
