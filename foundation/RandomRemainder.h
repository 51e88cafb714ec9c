#pragma once
// A pseudo-random remainder: for b = 1, a; otherwise, from a generator seeded
// with a, tries a - RandomRemainder(random mod b, b - 1) until a try gives a
// value not above 0, and returns that value.
#include <cstdint>
#include <optional>

// Nothing when b is below 1 (there is nothing to take a remainder by), or when
// no try gives a value not above 0 within a fixed amount of work: for most
// a of b or more no try ever would. Deterministic for the same a and b.
std::optional<std::int64_t> RandomRemainder(std::int64_t a, std::int64_t b);
