#pragma once
#include <cstdint>

// The number of threads of the process; 0 when it cannot be seen.
std::int32_t CountProcessThreads(std::uint32_t processId);
