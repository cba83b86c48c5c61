// The estimator's random source: xoshiro256** (period 2^256 - 1, passes the
// usual statistical batteries, a few cycles per value), its state expanded
// from one 64-bit seed by splitmix64 so that nearby seeds give unrelated
// streams. A plain record, so that tests can seed and compare it.
#ifndef CLOSURE_RANDOM_SOURCE_H
#define CLOSURE_RANDOM_SOURCE_H

#include <cstdint>

struct RandomSource {
    uint64_t state[4];
};

void seedRandomSource(RandomSource *source, uint64_t seed);

// A seed that carries every bit of a host-drawn double.
uint64_t seedFromDouble(double value);

// splitmix64's output function: a bijection of 64-bit words whose every
// output bit depends on every input bit.
uint64_t mixBits(uint64_t z);

inline uint64_t rotateLeft(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

inline uint64_t nextRandom64(RandomSource *source)
{
    uint64_t *s = source->state;
    const uint64_t result = rotateLeft(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotateLeft(s[3], 45);
    return result;
}

// The top 53 bits of a 64-bit value as a double in [0, 1): every value is
// exact and 1.0 is never reached.
inline double unitFromBits(uint64_t bits)
{
    return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0); // 2^-53
}

#endif
