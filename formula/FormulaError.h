#pragma once
// A failure inside an evaluation that the user must hear about: a step limit
// reached, a function that is not available. The evaluator catches it,
// reports its text through the notifier and goes on with no value.
#include <stdexcept>
#include <string>

class FormulaError : public std::runtime_error {
 public:
  explicit FormulaError(std::wstring message) : std::runtime_error("formula error"), message_(std::move(message)) {}
  const std::wstring& Message() const { return message_; }

 private:
  std::wstring message_;
};
