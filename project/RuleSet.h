#pragma once
// A group of rules serving one output of mail filtering, with that output's
// settings. The set holds rule pointers only: removing a rule, emptying the set
// or destroying it never destroys a rule.
#include <cstdint>
#include <string>
#include <vector>

#include "project/DbConnectionSettings.h"

class CRule;

class RuleSet {
 public:
  RuleSet() = default;
  ~RuleSet() = default;
  RuleSet(const RuleSet&) = delete;
  RuleSet& operator=(const RuleSet&) = delete;

  bool AddRule(CRule* rule);
  // Indexes outside 0 .. count-1 throw std::invalid_argument.
  CRule* GetRule(std::int32_t index) const;
  // The first rule whose name equals the text exactly, with its index; null
  // (the index left as it was) when none does.
  CRule* FindRule(const std::wstring& name, std::int32_t* index) const;
  bool SetRule(std::int32_t index, CRule* rule);
  void RemoveRule(std::int32_t index);
  void RemoveAll();
  std::int32_t GetCount() const;

  // The data source that receives the rows (used for the database rules only).
  DbConnectionSettings connection;
  // Text of the file made for each message, with a field {%#name%} per rule value.
  std::wstring templateText;
  std::int32_t deleteOldFiles = 0;
  // Path of the file made for each message; each "*" stands for the message's number.
  std::wstring outputPathPattern;

 private:
  std::vector<CRule*> rules_;
};
