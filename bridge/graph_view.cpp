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

bool columnsNeverDecrease(const GraphView *g)
{
    const uint64_t *jc = g->jc, *ir = g->ir;
    const uint64_t entries = jc[g->n];
    // Descents anywhere in ir, then those where a column begins, which do
    // not count: the two tallies agree exactly when no column descends.
    // Both are branch-free sums, one streaming pass each.
    uint64_t descents = 0;
    for (uint64_t p = 1; p < entries; ++p)
        descents += ir[p] < ir[p - 1];
    uint64_t atStarts = 0;
    for (int32_t k = 0; k < g->n; ++k) {
        // Each place where a non-empty column begins, counted once however
        // many empty columns begin there too.
        const uint64_t s = jc[k];
        if (s > 0 && jc[k + 1] > s)
            atStarts += ir[s] < ir[s - 1];
    }
    return descents == atStarts;
}
