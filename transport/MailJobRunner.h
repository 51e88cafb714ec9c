#pragma once
// The worker thread of the mail jobs and the record of the job started last.
// One job runs at a time: the jobs share the open project, the options and
// the one POP3 connection, so a start while a job still runs is refused. The
// record of a finished job is released when the next job starts, or when the
// runner goes; the runner waits for a running job before it goes.
#include <atomic>
#include <memory>
#include <thread>

#include "transport/MailJob.h"

namespace vellamora {

class MailJobRunner {
 public:
  MailJobRunner() = default;
  ~MailJobRunner();
  MailJobRunner(const MailJobRunner&) = delete;
  MailJobRunner& operator=(const MailJobRunner&) = delete;

  // Starts a worker thread on MailJobThreadProc with the record, which the
  // runner keeps. False, and the record dropped, while the last job still runs
  // or when no thread can be made.
  // The entry runs instead of MailJobThreadProc when given (a job of a layer above).
  bool Start(std::unique_ptr<MailJob> job, int (*entry)(MailJob*) = nullptr);
  bool IsRunning() const { return running_.load(); }
  // Returns when the last job's thread has ended (at once when none runs).
  void Wait();
  // The record of the job started last; null before the first.
  MailJob* CurrentJob() const { return job_.get(); }

 private:
  std::unique_ptr<MailJob> job_;
  std::thread worker_;
  std::atomic<bool> running_{false};
};

}  // namespace vellamora
