// The linear congruential generator behind vuvizRand, one state per thread, and its jump ahead.
#include "design/random.h"

namespace {

// Sample generator of the ISO C standard (C11 7.22.2.2): next = next * 1103515245 + 12345, result bits 16 to 30.
// The state is kept to 32 bits: the result reads bits 16 to 30 only, which no wider type would change, so every
// platform yields the same sequence.
constexpr std::uint32_t multiplier = 1103515245u;
constexpr std::uint32_t increment = 12345u;

thread_local randomSequence threadSequence(1);

} // namespace

int randomSequence::next()
{
    state = state * multiplier + increment;
    return static_cast<int>((state >> 16) & 0x7fffu);
}

randomSequence randomSequence::skipped(std::uint64_t count) const
{
    // k steps are the affine map x → a·x + c (mod 2³²); squaring doubles k: a·(a·x + c) + c = a²·x + (a + 1)·c.
    std::uint32_t a = multiplier;
    std::uint32_t c = increment;
    randomSequence on = *this;
    for (; count != 0; count >>= 1) {
        if (count & 1u)
            on.state = on.state * a + c;
        c = (a + 1u) * c;
        a = a * a;
    }
    return on;
}

randomSequence &threadRandomSequence()
{
    return threadSequence;
}

void vuvizSrand(unsigned seed)
{
    threadSequence = randomSequence(static_cast<std::uint32_t>(seed));
}
