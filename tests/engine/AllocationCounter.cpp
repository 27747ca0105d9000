// Counts every allocation through the global operator new of this test
// program, so a test can show that a stretch of code allocates nothing.

#include "EngineTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    std::atomic<std::size_t> allocations { 0 };

    void* allocate (std::size_t size)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        if (void* p = std::malloc (size > 0 ? size : 1))
            return p;
        throw std::bad_alloc();
    }
}

std::size_t enginetest::allocationCount()
{
    return allocations.load (std::memory_order_relaxed);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
