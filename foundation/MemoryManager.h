#pragma once
// The pointer test of the helper library and the allocation entry points.
#include <cstdint>

// False for null, the debug fill patterns, values up to 0x12F and addresses
// that cannot be read.
bool IsValidPointer(const void* pointer);

// Throws std::bad_alloc when the pointer fails IsValidPointer: the helper
// library's answer to a bad argument.
void RequireValidPointer(const void* pointer);
