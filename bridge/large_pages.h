// A hint that a large block will be read at random.
#ifndef BRIDGE_LARGE_PAGES_H
#define BRIDGE_LARGE_PAGES_H

#include <cstddef>
#include <cstdint>
#ifdef __linux__
#include <sys/mman.h>
#endif

// On Linux, large pages for the 2 MiB-aligned stretches of the block save
// most of the address-translation misses of random reads; elsewhere, and
// where the kernel declines, nothing changes.
inline void adviseLargePages(void *block, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = uintptr_t{1} << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(huge - 1);
    if (begin < end)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

#endif
