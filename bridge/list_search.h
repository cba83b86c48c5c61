// Membership in an unsorted neighbour list, as both modules test it.
#ifndef BRIDGE_LIST_SEARCH_H
#define BRIDGE_LIST_SEARCH_H

#include <cstdint>

// Linear search of an unsorted list. Only whether the entry occurs matters,
// so blocks of eight are compared without branches and the loop leaves at
// the first block that holds it.
inline bool listContains(const uint64_t *list, uint64_t length, uint64_t target)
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

#endif
