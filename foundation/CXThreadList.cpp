/*
 * Searches the thread records from the front, stepping over null entries, and draws random ids
 * that no record carries. Nothing here locks the list, so it must not change during a call.
 */
#include "foundation/CXThreadList.h"

#include <chrono>
#include <random>

std::int32_t CXThreadList::FindFreeRecord() const {
  for (std::size_t index = 0; index < records.size(); ++index)
    if (records[index] && !records[index]->inUse) return static_cast<std::int32_t>(index);
  return -1;
}

std::int32_t CXThreadList::FindActiveRecord() const {
  for (std::size_t index = 0; index < records.size(); ++index)
    if (records[index] && records[index]->active) return static_cast<std::int32_t>(index);
  return -1;
}

std::int32_t CXThreadList::NewRecordId() const {
  constexpr std::int32_t kIdLimit = 100000;
  // With 99999 entries, null ones included, the draw below might never end. Under that size at
  // least one id is free.
  if (records.size() >= static_cast<std::size_t>(kIdLimit - 1)) return 0;
  std::mt19937 generator(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<std::int32_t> draw(1, kIdLimit - 1);
  for (;;) {
    const std::int32_t id = draw(generator);
    bool taken = false;
    for (const ThreadRecord* record : records)
      if (record && record->id == id) taken = true;
    // The id is not reserved: until the caller puts it in a listed record, another call can return
    // it.
    if (!taken) return id;
  }
}

ThreadRecord* FindRecordById(const std::vector<ThreadRecord*>& records, std::uint32_t threadId) {
  for (ThreadRecord* record : records)
    if (record && record->threadId == threadId) return record;
  return nullptr;
}
