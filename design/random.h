// The program's own pseudo-random generator: 15-bit results, state per thread, the same sequence on every platform.
#pragma once

#include <cstdint>

// Largest value of vuvizRand().
constexpr int vuvizRandMax = 32767;

// One sequence of the generator as a value, so that work split over threads can draw each share's numbers from the
// place in the sequence where a single thread would have drawn them.
class randomSequence
{
public:
    explicit constexpr randomSequence(std::uint32_t seed) : state(seed) {}

    // Next value 0 … vuvizRandMax.
    int next();
    // A uniform number in [0, 1], both ends included: next() / vuvizRandMax.
    double uniform() { return next() / double(vuvizRandMax); }
    // The sequence `count` numbers further on, reached in O(log count) steps.
    randomSequence skipped(std::uint64_t count) const;

private:
    std::uint32_t state;
};

// The calling thread's sequence. A thread that never seeded starts as if seeded with 1.
randomSequence &threadRandomSequence();

// Next value 0 … vuvizRandMax of the calling thread's sequence.
inline int vuvizRand()
{
    return threadRandomSequence().next();
}

// A uniform number in [0, 1], both ends included: the next vuvizRand() / vuvizRandMax.
inline double vuvizUniform()
{
    return threadRandomSequence().uniform();
}

// Restarts the calling thread's sequence; other threads are not affected.
void vuvizSrand(unsigned seed);
