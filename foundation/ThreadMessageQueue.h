#pragma once
// Small numbered notices between the interface thread and the workers. A
// poster appends an entry; a taker removes the oldest entry with the number
// it waits for. The queue lives in the application's ApplicationThreads and
// is guarded by a ResourceGuard: one slot for the interface thread, one for
// every other thread.
#include <cstdint>

struct ThrMessage {
  // The value the poster passed: vellamora::CurrentThreadPseudoHandle() for
  // entries any thread may take by number.
  void* thread = nullptr;
  std::int32_t number = 0;
  // Neither copied nor released by the queue.
  void* payload = nullptr;
};

// Appends an entry. 1.
int PostThreadMessageEntry(void* thread, std::int32_t number, void* payload);
// Removes the oldest entry posted with the pseudo-handle and this number,
// hands out its payload and returns the index it had; -1 (payload untouched)
// when there is none.
int TakeThreadMessageEntry(std::int32_t number, void** payload);
// Removes the oldest entry with this thread value and number: -1 when the
// queue is empty, else 1 (whether or not one matched).
int RemoveThreadMessageEntry(void* thread, std::int32_t number);
// Removes the entry at an index: 1, or -1 when the queue is empty or the index is past its end.
int RemoveThreadMessageAt(std::int32_t index);

// The application's ResourceGuard (ResourceGuard.h). The queue uses resource 1.
// Waits (with CpuFriendlyWait) while another thread holds the resource. 1.
int AcquireResourceGuard(std::uint32_t threadId, std::uint32_t resource, std::uint32_t busy);
// The busy value of a slot that holds the resource for another thread; 0 when none.
std::uint32_t ResourceGuardBusy(std::uint32_t threadId, std::uint32_t resource);
// 1 when a slot held by that thread for that resource was found and freed, else 0.
int ReleaseResourceGuard(std::uint32_t threadId, std::uint32_t resource);
// Frees a slot whatever holds it. 1.
int ClearResourceGuardSlot(std::int32_t slot);
