// A hint to fetch a cache line that the caller will read soon.
//
// | compiler                          | hint                              |
// |-----------------------------------|-----------------------------------|
// | GCC, Clang (clang-cl included)    | __builtin_prefetch                |
// | Microsoft C++ on x86 and x64      | _mm_prefetch, to every cache level|
// | Microsoft C++ on ARM64            | __prefetch                        |
// | any other                         | none: the reads wait as they come |
#ifndef BRIDGE_PREFETCH_H
#define BRIDGE_PREFETCH_H

#if !defined(__GNUC__) && !defined(__clang__) && defined(_MSC_VER)
#if defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define PREFETCH_SSE 1
#elif defined(_M_ARM64)
#include <intrin.h>
#define PREFETCH_ARM64 1
#endif
#endif

// Reads at random wait on memory; naming the address early lets the wait
// overlap other work. Never faults, whatever the address.
inline void prefetch(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(PREFETCH_SSE)
    _mm_prefetch(static_cast<const char *>(address), _MM_HINT_T0);
#elif defined(PREFETCH_ARM64)
    __prefetch(address);
#else
    (void)address;
#endif
}

#endif
