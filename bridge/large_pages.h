// Hints for a large block that will be read at random.
#ifndef BRIDGE_LARGE_PAGES_H
#define BRIDGE_LARGE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#ifdef __linux__
#include <sys/mman.h>
#endif

// The large pages that the hints below ask for.
const uintptr_t kLargePageBytes = uintptr_t{1} << 21;

// On Linux, large pages for the 2 MiB-aligned stretches of the block save
// most of the address-translation misses of random reads; elsewhere, and
// where the kernel declines, nothing changes.
inline void adviseLargePages(void *block, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = kLargePageBytes;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(huge - 1);
    if (begin < end)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// A block of `bytes`, released with free(), for data written once through
// and read at random: on Linux, from two large pages on, aligned to and
// advised for large pages, so that its first touch takes one fault every
// 2 MiB rather than every 4 KiB. Null when the heap cannot supply it.
inline void *allocateOnLargePages(size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= 2 * kLargePageBytes) {
        void *block = nullptr;
        const size_t rounded = (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
        if (posix_memalign(&block, kLargePageBytes, rounded) != 0)
            return nullptr;
        adviseLargePages(block, rounded);
        return block;
    }
#endif
    return std::malloc(bytes);
}

// On Linux from 5.14, has the kernel back the whole pages of [block, block
// + bytes) now, zeroed and writable, as the first write to each would, in
// one call and without touching their contents. False where it cannot
// (other systems, older kernels): the pages then fault in on first use.
inline bool populatePages(void *block, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const uintptr_t page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    return begin >= end || madvise(reinterpret_cast<void *>(begin), end - begin,
                                   MADV_POPULATE_WRITE) == 0;
#else
    (void)block;
    (void)bytes;
    return false;
#endif
}

#endif
