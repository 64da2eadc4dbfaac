// The program's own pseudo-random generator: 15-bit results, state per thread, the same sequence on every platform.
#pragma once

// Largest value of vuvizRand(); a uniform number in [0, 1] is vuvizRand() / double(vuvizRandMax).
constexpr int vuvizRandMax = 32767;

// Next value 0 … vuvizRandMax of the calling thread's sequence. A thread that never seeded starts as if seeded with 1.
int vuvizRand();

// Restarts the calling thread's sequence; other threads are not affected.
void vuvizSrand(unsigned seed);
