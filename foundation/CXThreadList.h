#pragma once
// The process-wide list of thread records. Start-up makes it, empty, just
// before the lock manager, which keeps a pointer to it.
#include <cstdint>
#include <string>
#include <vector>

struct ThreadRecord {
  std::int32_t id = 0;  // 1 to 99999 once given
  std::uint32_t threadId = 0;
  bool inUse = false;
  bool active = true;
  std::uint32_t load = 0;  // work the thread carries, summed by its pool
};

class CXThreadList {
 public:
  CXThreadList() = default;
  CXThreadList(const CXThreadList&) = delete;
  CXThreadList& operator=(const CXThreadList&) = delete;

  // Index of the first record not in use / the first active record; -1 when none.
  std::int32_t FindFreeRecord() const;
  std::int32_t FindActiveRecord() const;
  // A random id from 1 to 99999 that no record carries; 0 when all are taken.
  std::int32_t NewRecordId() const;

  // The list does not own the records.
  std::vector<ThreadRecord*> records;
  std::wstring name;
};

// The first record whose thread id matches; null when none.
ThreadRecord* FindRecordById(const std::vector<ThreadRecord*>& records, std::uint32_t threadId);
