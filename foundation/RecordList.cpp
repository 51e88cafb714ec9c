/*
 * Each record has its own heap allocation, so references from Add stay valid while the vector
 * grows.
 */
#include "foundation/RecordList.h"

ThreadRecord& RecordList::Add() {
  records_.push_back(std::make_unique<ThreadRecord>());
  return *records_.back();
}

ThreadRecord* RecordList::At(std::size_t index) { return index < records_.size() ? records_[index].get() : nullptr; }

const ThreadRecord* RecordList::At(std::size_t index) const {
  return index < records_.size() ? records_[index].get() : nullptr;
}
