// Membership in an unsorted neighbour list, as both modules test it.
#ifndef BRIDGE_LIST_SEARCH_H
#define BRIDGE_LIST_SEARCH_H

#include <cstdint>

// The wide search picks itself at run time through __builtin_cpu_supports,
// whose answer lives in the GCC-compatible runtime (__cpu_model): GCC and
// Clang on x86 with the GNU or Apple ABI link it, while Clang on the MSVC
// ABI (clang-cl, and Intel's compiler on Windows) compiles the builtin but
// the MSVC linker finds no runtime for it. Those take the narrow search.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(_MSC_VER) && \
    (defined(__x86_64__) || defined(__i386__))
#define LIST_SEARCH_WIDE 1
#include <immintrin.h>
#endif

// Linear search of an unsorted list. Only whether the entry occurs matters,
// so blocks of eight are compared without branches and the loop leaves at
// the first block that holds it.
inline bool listContainsNarrow(const uint64_t *list, uint64_t length, uint64_t target)
{
    uint64_t p = 0;
    for (; p + 8 <= length; p += 8) {
        const uint64_t *b = list + p;
        const bool hit = (b[0] == target) | (b[1] == target) | (b[2] == target) |
                         (b[3] == target) | (b[4] == target) | (b[5] == target) |
                         (b[6] == target) | (b[7] == target);
        if (hit)
            return true;
    }
    for (; p < length; ++p)
        if (list[p] == target)
            return true;
    return false;
}

#ifdef LIST_SEARCH_WIDE
// The same search sixteen entries a step, four 256-bit compares at a time:
// nearly three times the speed on long lists, where processors have them.
__attribute__((target("avx2"))) inline bool listContainsWide(const uint64_t *list,
                                                             uint64_t length, uint64_t target)
{
    const __m256i t = _mm256_set1_epi64x(static_cast<long long>(target));
    uint64_t p = 0;
    for (; p + 16 <= length; p += 16) {
        const __m256i *b = reinterpret_cast<const __m256i *>(list + p);
        const __m256i low = _mm256_or_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(b), t),
                                            _mm256_cmpeq_epi64(_mm256_loadu_si256(b + 1), t));
        const __m256i high = _mm256_or_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(b + 2), t),
                                             _mm256_cmpeq_epi64(_mm256_loadu_si256(b + 3), t));
        const __m256i any = _mm256_or_si256(low, high);
        if (!_mm256_testz_si256(any, any))
            return true;
    }
    for (; p < length; ++p)
        if (list[p] == target)
            return true;
    return false;
}

inline bool processorHasWideCompare()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

inline bool listContains(const uint64_t *list, uint64_t length, uint64_t target)
{
#ifdef LIST_SEARCH_WIDE
    if (length >= 16 && processorHasWideCompare())
        return listContainsWide(list, length, target);
#endif
    return listContainsNarrow(list, length, target);
}

#endif
