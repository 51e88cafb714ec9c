#pragma once
// The conditions of one rule, in evaluation order. The list holds pointers
// only: removing an entry, emptying the list or destroying it never destroys
// a condition.
#include <cstdint>
#include <vector>

class CompoundRule;

class CompoundRuleList {
 public:
  CompoundRuleList() = default;
  ~CompoundRuleList() = default;
  CompoundRuleList(const CompoundRuleList&) = delete;
  CompoundRuleList& operator=(const CompoundRuleList&) = delete;

  void Add(CompoundRule* condition);
  // Indexes outside 0 .. count-1 throw std::invalid_argument.
  void RemoveAt(std::int32_t index);
  void RemoveAll();
  CompoundRule* GetAt(std::int32_t index) const;
  void SetAt(std::int32_t index, CompoundRule* condition);
  std::int32_t GetCount() const;

 private:
  std::vector<CompoundRule*> conditions_;
};
