// The program's own pseudo-random generator: 15-bit results, state per thread, the same sequence on every platform.
#pragma once

// Largest value of vuvizRand().
constexpr int vuvizRandMax = 32767;

// Next value 0 … vuvizRandMax of the calling thread's sequence. A thread that never seeded starts as if seeded with 1.
int vuvizRand();

// A uniform number in [0, 1], both ends included: the next vuvizRand() / vuvizRandMax.
inline double vuvizUniform()
{
    return vuvizRand() / double(vuvizRandMax);
}

// Restarts the calling thread's sequence; other threads are not affected.
void vuvizSrand(unsigned seed);
