#include "random_source.h"

#include <cstring>

uint64_t mixBits(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void seedRandomSource(RandomSource *source, uint64_t seed)
{
    // splitmix64: a Weyl sequence through the mixer. It never yields four
    // zero words in a row, so the state is never the all-zero fixed point.
    for (int i = 0; i < 4; ++i) {
        seed += 0x9e3779b97f4a7c15ULL;
        source->state[i] = mixBits(seed);
    }
}

uint64_t seedFromDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
