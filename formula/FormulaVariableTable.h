#pragma once
// The named variables shared by every formula of the program: the project
// script and the fields of every recipient see and change the same ones.
// Two threads may evaluate at once, so every operation takes the table's lock.
#include <atomic>
#include <cstdint>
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

  // Changes with every change of any variable, so a reader can keep what it
  // read until then.
  std::uint64_t Version() const { return version_.load(std::memory_order_acquire); }
  // The number of the first variable with that name: kMissing when there is
  // none, kNotANumber when it holds a text.
  enum NumberLookup { kMissing, kNumber, kNotANumber };
  NumberLookup FindNumber(const std::string& name, double* number) const;

 private:
  void SetByNameLocked(const std::string& name, const FormulaValue& value);

  void Changed() { version_.fetch_add(1, std::memory_order_acq_rel); }

  mutable std::mutex mutex_;
  std::atomic<std::uint64_t> version_{1};
  std::vector<FormulaValuePtr> variables_;
};

// The one table of the program, kept with the script runtime.
FormulaVariableTable& GetFormulaVariableTable();
