#pragma once

#include <cstddef>

// Counts the heap calls made by the calling thread while it is armed: every
// form of the global operator new and delete, and the C allocation functions
// (malloc, calloc, realloc, free and the aligned ones), which a program linking
// AllocationCounter.cpp defines itself in front of the C library's. Other
// threads are not counted, so a message thread may allocate freely while an
// audio thread is watched.
//
// A sanitizer brings its own allocator in place of the C library's; built
// with one, the program counts operator new and delete only.
namespace AllocationCounter
{
    // Whether the C allocation functions are counted too (false in a build
    // with a sanitizer).
    bool countsCAllocations() noexcept;

    struct Counts
    {
        long allocations = 0;   // new, new[], malloc, calloc, aligned allocations
        long deallocations = 0; // delete, delete[], free of a non-null pointer
        long reallocations = 0; // realloc
        std::size_t firstSize = 0; // size asked for by the first allocation seen

        long total() const noexcept { return allocations + deallocations + reallocations; }
    };

    void arm() noexcept;
    Counts disarm() noexcept;

    // Arms for the lifetime of the scope and adds what it saw to `into`.
    struct Scope
    {
        explicit Scope (Counts& into) noexcept : target (into) { arm(); }
        ~Scope()
        {
            const auto seen = disarm();
            if (target.total() == 0)
                target.firstSize = seen.firstSize;
            target.allocations += seen.allocations;
            target.deallocations += seen.deallocations;
            target.reallocations += seen.reallocations;
        }

        Counts& target;
    };
}
