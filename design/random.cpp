// The linear congruential generator behind vuvizRand, one state per thread.
#include "design/random.h"

#include <cstdint>

namespace {
// The state is kept to 32 bits: the result reads bits 16 to 30 only, which no wider type would change,
// so every platform yields the same sequence.
thread_local std::uint32_t state = 1;
}

// Sample generator of the ISO C standard (C11 7.22.2.2): next = next * 1103515245 + 12345, result bits 16 to 30.
int vuvizRand()
{
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7fffu);
}

void vuvizSrand(unsigned seed)
{
    state = static_cast<std::uint32_t>(seed);
}
