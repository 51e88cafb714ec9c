#pragma once
// The named variables shared by every formula of the program: the project
// script and the fields of every recipient see and change the same ones.
// Two threads may evaluate at once, so every operation takes the table's lock.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formula/FormulaValue.h"

class FormulaVariableTable {
 public:
  // A copy of the first variable with that name, or none.
  FormulaValuePtr Find(const std::string& name) const;
  // Appends a variable holding a copy of value, named name.
  void Add(const std::string& name, const FormulaValue& value);
  // Every variable with that name takes the value's kind and member.
  void SetByName(const std::string& name, const FormulaValue& value);
  // SetByName when the name exists, Add otherwise, as one step.
  void Store(const std::string& name, const FormulaValue& value);
  void Clear();
  size_t Count() const;

 private:
  void SetByNameLocked(const std::string& name, const FormulaValue& value);

  mutable std::mutex mutex_;
  std::vector<FormulaValuePtr> variables_;
};

// The one table of the program, kept with the script runtime.
FormulaVariableTable& GetFormulaVariableTable();
