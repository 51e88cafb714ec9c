/*
 * Runs one mail job to its end on the calling thread. The body is looked up when the job starts,
 * from two process-wide pointers that InstallMailJobBodies sets, and it runs under a guard that
 * switches the thread's allocation mode. Exceptions end here as log lines, so the caller can't
 * tell a failed job from a finished one.
 */
#include "transport/MailJobThread.h"

#include <atomic>
#include <exception>
#include <string>

#include "foundation/ErrorLogFile.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"
#include "transport/SendMailJob.h"

namespace {

using JobBody = int (*)(MailJob&);

std::atomic<JobBody> installedSend{nullptr};
std::atomic<JobBody> installedReceive{nullptr};

JobBody BodyForMode(std::int32_t mode) {
  if (mode == MailJob::kSendMode) {
    // Loaded once, so the pointer tested is the one returned even if another thread installs
    // bodies meanwhile.
    const JobBody body = installedSend.load();
    return body ? body : &SendMailJob;
  }
  if (mode == MailJob::kReceiveMode) {
    const JobBody body = installedReceive.load();
    return body ? body : &ReceiveMailJob;
  }
  return nullptr;
}

// Keeps the kind pushed for exactly the job's run, also when the body throws.
class JobAllocationKind {
 public:
  JobAllocationKind()
      : threadId_(vellamora::CurrentThreadId()),
        pushed_(PushThreadAllocationMode(ProcessAllocationModes(), threadId_, kProcessHeapKind, nullptr)) {}
  ~JobAllocationKind() {
    // Popping without a successful push could remove a mode that someone else set.
    if (pushed_) PopThreadAllocationMode(ProcessAllocationModes(), threadId_);
  }
  JobAllocationKind(const JobAllocationKind&) = delete;
  JobAllocationKind& operator=(const JobAllocationKind&) = delete;

 private:
  std::uint32_t threadId_;
  bool pushed_;
};

}  // namespace

int MailJobThreadProc(MailJob* job) {
  if (!job) return 1;
  try {
    // Declared inside the try, so unwinding restores the earlier mode before a handler writes its
    // log line.
    JobAllocationKind kind;
    if (const JobBody body = BodyForMode(job->mode)) body(*job);
  } catch (const std::exception& error) {
    // The thread is no place to let an error end the program: note it and end the job.
    WriteLogLine(std::string("Mail job ended by an error: ") + error.what());
  } catch (...) {
    WriteLogLine(std::string_view("Mail job ended by an unknown error"));
  }
  return 1;
}

namespace vellamora {

// Jobs already running keep their body; a default MailJobBodies brings back the standard ones.
void InstallMailJobBodies(const MailJobBodies& bodies) {
  installedSend.store(bodies.send);
  installedReceive.store(bodies.receive);
}

}  // namespace vellamora
