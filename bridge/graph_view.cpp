#include "graph_view.h"

bool rowIndicesBelow(const uint64_t *ir, uint64_t count, uint64_t n)
{
    // A branch-free OR of the comparisons lets the compiler vectorise the
    // scan; the answer is only needed once for the whole array.
    uint64_t outside = 0;
    for (uint64_t p = 0; p < count; ++p)
        outside |= static_cast<uint64_t>(ir[p] >= n);
    return outside == 0;
}
