#pragma once
// The index check shared by the rule lists: an index outside the list is a
// caller error and throws std::invalid_argument.
#include <cstddef>
#include <cstdint>

std::size_t CheckedRuleIndex(std::int32_t index, std::size_t count);
