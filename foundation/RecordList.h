#pragma once
// A plain list of thread records that owns them: the records go with the list.
#include <cstddef>
#include <memory>
#include <vector>

#include "foundation/CXThreadList.h"

class RecordList {
 public:
  RecordList() = default;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  RecordList(RecordList&&) = default;
  RecordList& operator=(RecordList&&) = default;

  // Adds a fresh record (active, every other field zero) and returns it.
  ThreadRecord& Add();
  std::size_t Count() const { return records_.size(); }
  // The record at an index; null past the end.
  ThreadRecord* At(std::size_t index);
  const ThreadRecord* At(std::size_t index) const;
  void Clear() { records_.clear(); }

 private:
  std::vector<std::unique_ptr<ThreadRecord>> records_;
};
