/*
 * Turns a signed index into one fit for subscripting, or throws; for an empty list every index
 * throws, with the range shown as 0..-1.
 */
#include "project/RuleIndex.h"

#include <stdexcept>
#include <string>

std::size_t CheckedRuleIndex(std::int32_t index, std::size_t count) {
  if (index < 0 || static_cast<std::size_t>(index) >= count)
    throw std::invalid_argument("rule list index " + std::to_string(index) + " outside 0.." +
                                std::to_string(static_cast<long long>(count) - 1));
  return static_cast<std::size_t>(index);
}
