/*
 * Keeps the shared variables in a list that is searched from the front by name under the mutex.
 * Readers receive copies, so nothing they hold points into the table once the lock is released.
 * The changing operations move the version on while they still hold the lock.
 */
#include "formula/FormulaVariableTable.h"

FormulaValuePtr FormulaVariableTable::Find(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& variable : variables_)
    if (variable->name == name) return FormulaValue::CopyConstruct(*variable);
  return nullptr;
}

void FormulaVariableTable::Add(const std::string& name, const FormulaValue& value) {
  // Copied before locking, to keep the allocation out of the locked section. Names are not
  // compared here, so a name can occur twice; Find then returns the earlier one.
  FormulaValuePtr variable = FormulaValue::CopyConstruct(value);
  variable->name = name;
  std::lock_guard<std::mutex> lock(mutex_);
  variables_.push_back(std::move(variable));
  Changed();
}

FormulaVariableTable::NumberLookup FormulaVariableTable::FindNumber(const std::string& name, double* number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& variable : variables_) {
    if (variable->name != name) continue;
    // A text leaves *number untouched.
    if (!variable->IsNumber()) return kNotANumber;
    *number = variable->number;
    return kNumber;
  }
  return kMissing;
}

// The caller must hold mutex_. The loop goes on after a match because a name may occur more than
// once.
void FormulaVariableTable::SetByNameLocked(const std::string& name, const FormulaValue& value) {
  Changed();
  for (auto& variable : variables_) {
    if (variable->name != name) continue;
    variable->kind = value.kind;
    if (value.IsNumber()) variable->number = value.number;
    if (value.IsText()) variable->text = value.text;
  }
}

void FormulaVariableTable::SetByName(const std::string& name, const FormulaValue& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetByNameLocked(name, value);
}

void FormulaVariableTable::Store(const std::string& name, const FormulaValue& value) {
  FormulaValuePtr fresh = FormulaValue::CopyConstruct(value);
  fresh->name = name;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& variable : variables_) {
    if (variable->name == name) {
      // Calling SetByName here would lock the same non-recursive mutex twice.
      SetByNameLocked(name, value);
      return;
    }
  }
  variables_.push_back(std::move(fresh));
  Changed();
}

void FormulaVariableTable::Clear() {
  std::vector<FormulaValuePtr> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The old values move into a local list that outlives the lock, so they are destroyed after it
    // is released.
    old.swap(variables_);
    Changed();
  }
}

size_t FormulaVariableTable::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return variables_.size();
}

FormulaVariableTable& GetFormulaVariableTable() {
  static FormulaVariableTable table;
  return table;
}
