// An allocator that gives every block cache lines of its own, for the scratch that threads write while others read.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

// A thread's small scratch vectors would otherwise share cache lines with whatever the allocator placed beside them,
// data that other threads read or write at the same moment: each write then takes the line from the other cores.
// Measured on a robust search on eight threads, that doubled the scoring's work in some runs and not in others, as
// the heap happened to lie.
template<typename T>
struct cacheLineAllocator
{
    static constexpr std::size_t line = 64;   // bytes, on every x86-64 and most ARM cores

    using value_type = T;

    cacheLineAllocator() = default;
    template<typename U>
    cacheLineAllocator(const cacheLineAllocator<U> &)
    {
    }

    T *allocate(std::size_t n)
    {
        return static_cast<T *>(::operator new((n * sizeof(T) + line - 1) / line * line, std::align_val_t(line)));
    }
    void deallocate(T *p, std::size_t) { ::operator delete(p, std::align_val_t(line)); }

    template<typename U>
    bool operator==(const cacheLineAllocator<U> &) const
    {
        return true;
    }
    template<typename U>
    bool operator!=(const cacheLineAllocator<U> &) const
    {
        return false;
    }
};

// A vector whose elements share no cache line with any other allocation.
template<typename T>
using cacheLineVector = std::vector<T, cacheLineAllocator<T>>;
