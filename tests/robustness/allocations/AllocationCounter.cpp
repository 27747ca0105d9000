// Replacements for the global allocation functions of this test program. The
// C functions forward to the C library's own entry points (__libc_malloc and
// friends), which stay reachable when malloc itself is interposed; operator
// new and delete forward to those too, so every path ends in one allocator.
//
// This cannot coexist with a sanitizer's own interposed allocator, which is
// why the program is labelled no-sanitizer.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>
#include <new>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
}

namespace
{
    // Plain thread-locals with constant initialisers: reading them takes no
    // allocation and no lock, even from inside malloc.
    thread_local bool armed = false;
    thread_local AllocationCounter::Counts counts;

    inline void noteAllocation (std::size_t size) noexcept
    {
        if (armed)
        {
            if (counts.total() == 0)
                counts.firstSize = size;
            ++counts.allocations;
        }
    }

    inline void noteDeallocation (void* p) noexcept
    {
        if (armed && p != nullptr)
            ++counts.deallocations;
    }

    inline void noteReallocation (std::size_t size) noexcept
    {
        if (armed)
        {
            if (counts.total() == 0)
                counts.firstSize = size;
            ++counts.reallocations;
        }
    }

    inline bool validAlignment (std::size_t alignment) noexcept
    {
        return alignment >= sizeof (void*) && (alignment & (alignment - 1)) == 0;
    }

    void* allocateOrNull (std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_malloc (size > 0 ? size : 1);
    }

    void* alignedAllocateOrNull (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteAllocation (size);
        const auto a = (std::size_t) alignment < sizeof (void*) ? sizeof (void*) : (std::size_t) alignment;
        return __libc_memalign (a, size > 0 ? size : 1);
    }

    void* newOrThrow (std::size_t size)
    {
        if (void* p = allocateOrNull (size))
            return p;
        throw std::bad_alloc();
    }

    void* alignedNewOrThrow (std::size_t size, std::align_val_t alignment)
    {
        if (void* p = alignedAllocateOrNull (size, alignment))
            return p;
        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        noteDeallocation (p);
        __libc_free (p);
    }
}

void AllocationCounter::arm() noexcept
{
    counts = {};
    armed = true;
}

AllocationCounter::Counts AllocationCounter::disarm() noexcept
{
    armed = false;
    return counts;
}

//==============================================================================
extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteReallocation (size);
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        noteDeallocation (p);
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (! validAlignment (alignment))
            return EINVAL;

        noteAllocation (size);
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void* valloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_pvalloc (size);
    }
}

//==============================================================================
void* operator new (std::size_t size) { return newOrThrow (size); }
void* operator new[] (std::size_t size) { return newOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return alignedNewOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return alignedNewOrThrow (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAllocateOrNull (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAllocateOrNull (size, a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
