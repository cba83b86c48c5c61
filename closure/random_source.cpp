#include "random_source.h"

#include <cstring>

namespace {

uint64_t splitMix64(uint64_t *x)
{
    uint64_t z = (*x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

void seedRandomSource(RandomSource *source, uint64_t seed)
{
    // splitmix64 never yields four zero words in a row, so the state is
    // never the all-zero fixed point.
    for (uint64_t &word : source->state)
        word = splitMix64(&seed);
}

uint64_t seedFromDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
