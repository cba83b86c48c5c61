#include "graph_view.h"

#include <cstdlib>
#include <cstring>

bool rowIndicesBelow(const uint64_t *ir, uint64_t count, uint64_t n)
{
    // A branch-free OR of the comparisons lets the compiler vectorise the
    // scan; the answer is only needed once for the whole array.
    uint64_t outside = 0;
    for (uint64_t p = 0; p < count; ++p)
        outside |= static_cast<uint64_t>(ir[p] >= n);
    return outside == 0;
}

// One pass with a cursor a column: entry i of column k must be the next
// entry, k, of column i.
bool columnsAreMirrored(const GraphView *view)
{
    const uint64_t n = static_cast<uint64_t>(view->n);
    uint64_t *cursor = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * (n + 1)));
    if (cursor == nullptr)
        return false;
    std::memcpy(cursor, view->jc, sizeof(uint64_t) * n);
    bool mirrored = true;
    for (uint64_t k = 0; k < n && mirrored; ++k) {
        for (uint64_t p = view->jc[k]; p < view->jc[k + 1]; ++p) {
            const uint64_t i = view->ir[p];
            if (i == k || (p > view->jc[k] && view->ir[p - 1] >= i) ||
                cursor[i] == view->jc[i + 1] || view->ir[cursor[i]] != k) {
                mirrored = false;
                break;
            }
            ++cursor[i];
        }
    }
    std::free(cursor);
    return mirrored;
}
