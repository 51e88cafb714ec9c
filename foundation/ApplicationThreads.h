#pragma once
// What the application object keeps for the threads of the run: the id of
// the interface thread (the thread that makes the object) and the
// inter-thread queue with its guard. The application owns one and installs
// it; until then a process-wide one with no interface thread stands in.
#include <cstdint>
#include <vector>

#include "foundation/ResourceGuard.h"
#include "foundation/ThreadMessageQueue.h"

namespace vellamora {

class ApplicationThreads {
 public:
  // The calling thread becomes the interface thread.
  ApplicationThreads();
  explicit ApplicationThreads(std::uint32_t interfaceThreadId);
  ApplicationThreads(const ApplicationThreads&) = delete;
  ApplicationThreads& operator=(const ApplicationThreads&) = delete;

  std::uint32_t InterfaceThreadId() const { return interfaceThreadId_; }

  // The entries, oldest first; touch them only while holding the guard.
  std::vector<ThrMessage>& Queue() { return queue_; }

  // The queue's guard.
  ResourceGuard guard;

 private:
  std::uint32_t interfaceThreadId_;
  std::vector<ThrMessage> queue_;
};

void InstallApplicationThreads(ApplicationThreads* threads);
ApplicationThreads& GetApplicationThreads();

// The first steps of the application's start-up for the runtime, on the
// interface thread: every thread that pushed nothing allocates with kind 4,
// the interface thread with kind 0; then the thread list and the lock
// manager (3 slots) are made and installed for the rest of the run.
void StartFoundationRuntime();
// The process-wide thread list and the lock manager, initialised for three
// thread slots and installed for the rest of the run; part of the start-up.
void CreateServiceObjects();

}  // namespace vellamora
