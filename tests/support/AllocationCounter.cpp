// Replacements for the global allocation functions of the program that links
// this file. The C functions forward to the C library's own entry points
// (__libc_malloc and friends), which stay reachable when malloc itself is
// interposed; operator new and delete forward to those too, so every path ends
// in one allocator.
//
// A sanitizer interposes its own allocator, which the C functions cannot stand
// in front of: built with one, only operator new and delete are replaced, and
// they forward to the sanitizer's malloc and free.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 // GCC announces the address and thread sanitizers through predefined macros, while Clang answers
 // through __has_feature. That query sits in a nested #if because a preprocessor without it could
 // not parse the expression.
 #define ORVANDEL_SANITIZER_ALLOCATOR 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define ORVANDEL_SANITIZER_ALLOCATOR 1
 #endif
#endif

#ifndef ORVANDEL_SANITIZER_ALLOCATOR
extern "C"
{
    // The C library's public headers do not declare these entry points, so they are declared by
    // hand. The signatures must match the library's, as C linkage would not reveal a mismatch.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
}
#endif

namespace
{
    // Plain thread-locals with constant initialisers: reading them takes no
    // allocation and no lock, even from inside malloc.
    thread_local bool armed = false;
    // The tallies outlive disarm() and are cleared only by the next arm() on the same thread.
    thread_local AllocationCounter::Counts counts;

    // Called before the allocation is attempted, so a request that then fails is counted too. The
    // total is tested before the increment, since it is zero only for the first counted event.
    inline void noteAllocation (std::size_t size) noexcept
    {
        if (armed)
        {
            if (counts.total() == 0)
                counts.firstSize = size;
            ++counts.allocations;
        }
    }

    // Freeing null does nothing, so it is not counted as heap activity.
    inline void noteDeallocation (void* p) noexcept
    {
        if (armed && p != nullptr)
            ++counts.deallocations;
    }

    // A realloc is one event whatever it does inside: growing from null or moving a block adds
    // nothing to the other two tallies.
    inline void noteReallocation (std::size_t size) noexcept
    {
        if (armed)
        {
            if (counts.total() == 0)
                counts.firstSize = size;
            ++counts.reallocations;
        }
    }

    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and fails. Zero would pass that test but is already refused by the lower bound.
    inline bool validAlignment (std::size_t alignment) noexcept
    {
        return alignment >= sizeof (void*) && (alignment & (alignment - 1)) == 0;
    }

   #ifdef ORVANDEL_SANITIZER_ALLOCATOR
    void* heapAllocate (std::size_t size) noexcept          { return std::malloc (size); }
    void heapFree (void* p) noexcept                        { std::free (p); }

    // posix_memalign reports failure through its return code, which is turned into null here so
    // that both builds signal failure alike.
    void* heapAllocateAligned (std::size_t alignment, std::size_t size) noexcept
    {
        void* p = nullptr;
        return posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
    }
   #else
    // These go straight to the C library. Calling malloc or free instead would enter the counting
    // versions below, and each new or delete would be counted twice.
    void* heapAllocate (std::size_t size) noexcept          { return __libc_malloc (size); }
    void heapFree (void* p) noexcept                        { __libc_free (p); }
    void* heapAllocateAligned (std::size_t alignment, std::size_t size) noexcept { return __libc_memalign (alignment, size); }
   #endif

    void* allocateOrNull (std::size_t size) noexcept
    {
        noteAllocation (size);
        // operator new must return a non-null pointer even for zero bytes, so one byte is
        // requested. The tally above still records the size the caller asked for.
        return heapAllocate (size > 0 ? size : 1);
    }

    void* alignedAllocateOrNull (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteAllocation (size);
        // Alignments below a pointer's size are raised to it, which posix_memalign requires: with
        // 8-byte pointers, a request for 4 becomes 8.
        const auto a = (std::size_t) alignment < sizeof (void*) ? sizeof (void*) : (std::size_t) alignment;
        return heapAllocateAligned (a, size > 0 ? size : 1);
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

    // Serves plain and aligned blocks alike, because both come from one allocator whose free
    // accepts either.
    void release (void* p) noexcept
    {
        noteDeallocation (p);
        heapFree (p);
    }
}

bool AllocationCounter::countsCAllocations() noexcept
{
   #ifdef ORVANDEL_SANITIZER_ALLOCATOR
    return false;
   #else
    return true;
   #endif
}

// Arming does not nest: a second arm() on the same thread discards what the first collected, and
// the next disarm() ends counting for both.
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
#ifndef ORVANDEL_SANITIZER_ALLOCATOR
extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        // The product only feeds the recorded size. The allocator receives both factors and does
        // its own overflow check.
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

    // Errors come back as the return value, and *result is written only on success. A refused
    // alignment returns before counting, whereas running out of memory is still counted as an
    // allocation.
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
        // Records the size asked for, although pvalloc rounds the block up to whole pages.
        noteAllocation (size);
        return __libc_pvalloc (size);
    }
}
#endif

//==============================================================================
void* operator new (std::size_t size) { return newOrThrow (size); }
void* operator new[] (std::size_t size) { return newOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return alignedNewOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return alignedNewOrThrow (size, a); }

// The nothrow forms hand the null on to the caller instead of throwing std::bad_alloc.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAllocateOrNull (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAllocateOrNull (size, a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
// The size and alignment passed to the following forms are ignored, since the allocator finds the
// block's extent from the pointer.
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
// A nothrow delete is what the language calls when a constructor throws inside a matching nothrow
// new expression.
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
