#include "AllocationCounter.h"

#include <cstdlib>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
}

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
} // namespace

extern "C" void *malloc(std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc(size);
}

extern "C" void *calloc(std::size_t count, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *pointer, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc(pointer, size);
}

void AllocationCounter::Start()
{
    allocations = 0;
    counting = true;
}

std::size_t AllocationCounter::Stop()
{
    counting = false;
    return allocations;
}
