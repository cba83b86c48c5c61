// Stored entries whose value is 0. Only a matrix's pattern is read, so such
// an entry is an edge; a matrix thresholded in place keeps them, and a host
// matrix can hold them (Octave's, loaded from a MAT file another program
// wrote). Callers count them to warn that they are counted as edges.
//
// Values are compared as numpy and the hosts compare them: -0.0 is 0, NaN
// is not, a complex value is 0 when both its parts are. Each rule reads a
// value as unsigned words and gives bits that are all clear exactly for a
// zero (a float's words with the sign bit cleared): the compiler turns
// these loops into vector code without SSE4.1, which it does for no loop
// comparing doubles or 64-bit integers into a count.
//
// Host-free: the host entry points and the Python binding both count here.
//
// Paths: one, the words compared, in blocks of 2^18 values on the kept
// threads where there are two blocks or more (one thread below): the count
// is a small part of a call, and a fraction of numpy's count_nonzero (the
// cases of bench/zero_check_bench.py, ER 10^6 among them).
#ifndef BRIDGE_STORED_ZEROS_H
#define BRIDGE_STORED_ZEROS_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "run_control.h"

// How the values are laid out.
enum ValueLayout {
    kValuesBytes1,     // 1-byte integers or booleans
    kValuesBytes2,     // 2-byte integers
    kValuesBytes4,     // 4-byte integers
    kValuesBytes8,     // 8-byte integers
    kValuesFloat32,
    kValuesFloat64,
    kValuesComplex64,  // float pairs, real part first
    kValuesComplex128  // double pairs, real part first
};

namespace stored_zeros {

// Values are counted in blocks of this many, on the call's threads: one
// thread reading a large matrix's values would cost a sizeable part of a
// many-threaded count.
const uint64_t kBlock = uint64_t{1} << 18;
const uint32_t kMagnitude = 0x7fffffffu;  // a float's bits but its sign

template <typename Word, int kCount>
struct Words {
    typedef Word Unit;
    static const int kWords = kCount;
    static Word bits(const Word *w)
    {
        Word all = 0;
        for (int i = 0; i < kCount; ++i)
            all |= w[i];
        return all;
    }
};

struct Float32 {
    typedef uint32_t Unit;
    static const int kWords = 1;
    static uint32_t bits(const uint32_t *w) { return w[0] & kMagnitude; }
};

// The sign in a double's second word: the little-endian layout, checked by
// doubleLayoutKnown before these are used.
struct Float64 {
    typedef uint32_t Unit;
    static const int kWords = 2;
    static uint32_t bits(const uint32_t *w) { return w[0] | (w[1] & kMagnitude); }
};

struct Complex64 {
    typedef uint32_t Unit;
    static const int kWords = 2;
    static uint32_t bits(const uint32_t *w) { return (w[0] & kMagnitude) | (w[1] & kMagnitude); }
};

struct Complex128 {
    typedef uint32_t Unit;
    static const int kWords = 4;
    static uint32_t bits(const uint32_t *w)
    {
        return w[0] | (w[1] & kMagnitude) | w[2] | (w[3] & kMagnitude);
    }
};

inline bool doubleLayoutKnown()
{
    const double negativeZero = -0.0;
    uint32_t words[2];
    std::memcpy(words, &negativeZero, sizeof words);
    return words[0] == 0 && words[1] == 0x80000000u;
}

// Zeros among values [begin, end); `second`, when given, holds the
// imaginary parts of real-layout values (a host's separate complex parts),
// a value then being 0 when both are. The values are read as the words of
// their width: they are the host's or numpy's bytes, never written here.
template <typename Rule>
uint64_t countRange(const void *values, const void *second, uint64_t begin, uint64_t end)
{
    typedef typename Rule::Unit Unit;
    const Unit *words = static_cast<const Unit *>(values);
    const Unit *more = static_cast<const Unit *>(second);
    uint64_t zeros = 0;
    if (more == nullptr) {
        for (uint64_t k = begin; k < end; ++k)
            zeros += Rule::bits(words + Rule::kWords * k) == 0;
    } else {
        for (uint64_t k = begin; k < end; ++k)
            zeros += (Rule::bits(words + Rule::kWords * k) |
                      Rule::bits(more + Rule::kWords * k)) == 0;
    }
    return zeros;
}

typedef uint64_t (*RangeCount)(const void *, const void *, uint64_t, uint64_t);

inline RangeCount rangeCountFor(ValueLayout layout, size_t *unit)
{
    *unit = 4;
    switch (layout) {
    case kValuesBytes1: *unit = 1; return countRange<Words<uint8_t, 1>>;
    case kValuesBytes2: *unit = 2; return countRange<Words<uint16_t, 1>>;
    case kValuesBytes4: return countRange<Words<uint32_t, 1>>;
    case kValuesBytes8: return countRange<Words<uint32_t, 2>>;
    case kValuesFloat32: return countRange<Float32>;
    case kValuesFloat64: return doubleLayoutKnown() ? countRange<Float64> : nullptr;
    case kValuesComplex64: return countRange<Complex64>;
    case kValuesComplex128: return doubleLayoutKnown() ? countRange<Complex128> : nullptr;
    }
    return nullptr;
}

} // namespace stored_zeros

// The zeros among `count` values laid out as given (with `imaginary` the
// separate imaginary parts of real-layout values, or null), counted on the
// control's threads, the kept ones where there are several blocks. False,
// with nothing counted, where the values are not aligned to their width
// or the platform lays out doubles otherwise than the rules read them.
inline bool countStoredZeros(const void *values, const void *imaginary, uint64_t count,
                             ValueLayout layout, const RunControl *control, uint64_t *zeros)
{
    using namespace stored_zeros;
    size_t unit = 0;
    const RangeCount range = rangeCountFor(layout, &unit);
    *zeros = 0;
    if (range == nullptr || reinterpret_cast<uintptr_t>(values) % unit != 0 ||
        (imaginary != nullptr && reinterpret_cast<uintptr_t>(imaginary) % unit != 0))
        return false;
    if (count == 0)
        return true;
    std::atomic<uint64_t> total{0};
    const uint64_t blocks = (count + kBlock - 1) / kBlock;
    const RunControl plain{control->threads, nullptr, nullptr};  // too short to stop
    auto work = [&](uint64_t block, uint32_t) {
        const uint64_t begin = block * kBlock;
        total.fetch_add(range(values, imaginary, begin, std::min(count, begin + kBlock)),
                        std::memory_order_relaxed);
    };
    RunCall call(&plain);
    runPass(&call, threadsFor(&call, kWorkStoredZeroBlocks, blocks), blocks, work);
    *zeros = total.load(std::memory_order_relaxed);
    return true;
}

// The warning's text for `zeros` stored zeros (at most `size` bytes,
// terminated), ending with the host's or the binding's way to drop them.
inline void describeStoredZeros(uint64_t zeros, const char *remedy, char *text, size_t size)
{
    std::snprintf(text, size,
                  "the matrix stores %llu explicit zero%s, which count%s as edges (only the "
                  "pattern is read); %s drops them",
                  static_cast<unsigned long long>(zeros), zeros == 1 ? "" : "s",
                  zeros == 1 ? "s" : "", remedy);
}

#endif
