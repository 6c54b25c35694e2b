#pragma once

#include <cstddef>

// Counts the heap allocations (malloc, calloc, realloc, and thereby operator
// new) that the calling thread makes between Start and Stop. Linking this
// file replaces the allocator's entry points of the whole test program.
namespace AllocationCounter {
void Start();
std::size_t Stop();
} // namespace AllocationCounter
