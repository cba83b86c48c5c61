#include "triangle_tally.h"

#include <cstdlib>
#include <cstring>

namespace {

// (degree, index) order: true when u comes before v.
inline bool comesBefore(const uint64_t *degrees, uint64_t u, uint64_t v)
{
    return degrees[u] < degrees[v] || (degrees[u] == degrees[v] && u < v);
}

// First-match linear search; the lists are not assumed sorted.
inline bool listContains(const uint64_t *list, uint64_t length, uint64_t target)
{
    for (uint64_t p = 0; p < length; ++p)
        if (list[p] == target)
            return true;
    return false;
}

} // namespace

void orderForwardNeighbors(const GraphView *view, const uint64_t *degrees,
                           uint64_t *rows, uint64_t *forwardEnds)
{
    for (int32_t v = 0; v < view->n; ++v) {
        uint64_t j = view->jc[v];
        uint64_t e = forwardEnds[v];
        // A backward neighbour swaps with the last unexamined entry, which is
        // examined next; entries already passed over never move again.
        while (j < e) {
            uint64_t u = rows[j];
            if (comesBefore(degrees, u, static_cast<uint64_t>(v))) {
                --e;
                rows[j] = rows[e];
                rows[e] = u;
            } else {
                ++j;
            }
        }
        forwardEnds[v] = e;
    }
}

void tallyVertexTriangles(const GraphView *work, const uint64_t *forwardList,
                          int32_t forwardCount, int32_t vertex, double *counts)
{
    const uint64_t *jc = work->jc;
    const uint64_t *rows = work->ir;
    for (int32_t a = 0; a + 1 < forwardCount; ++a) {
        uint64_t x = forwardList[a];
        uint64_t dx = jc[x + 1] - jc[x];
        for (int32_t b = a + 1; b < forwardCount; ++b) {
            uint64_t y = forwardList[b];
            uint64_t dy = jc[y + 1] - jc[y];
            bool adjacent = dx < dy ? listContains(rows + jc[x], dx, y)
                                    : listContains(rows + jc[y], dy, x);
            if (adjacent) {
                counts[vertex] += 1.0;
                counts[y] += 1.0;
                counts[x] += 1.0;
            }
        }
    }
}

bool tallyTriangles(const GraphView *view, double *counts)
{
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t *jc = view->jc;
    const uint64_t entries = jc[n];

    // One block: degrees (n), forward ends (n), work copy (entries). A word
    // more keeps the request non-zero, so that NULL always means failure.
    const uint64_t words = 2 * n + entries + 1;
    uint64_t *block = static_cast<uint64_t *>(
        std::malloc(static_cast<size_t>(words) * sizeof(uint64_t)));
    if (block == nullptr)
        return false;
    uint64_t *degrees = block;
    uint64_t *forwardEnds = block + n;
    uint64_t *rows = block + 2 * n;

    for (uint64_t v = 0; v < n; ++v) {
        counts[v] = 0.0;
        forwardEnds[v] = jc[v + 1];
        degrees[v] = jc[v + 1] - jc[v];
    }
    if (entries > 0)
        std::memcpy(rows, view->ir, static_cast<size_t>(entries) * sizeof(uint64_t));

    orderForwardNeighbors(view, degrees, rows, forwardEnds);

    GraphView work = {view->n, jc, rows};
    for (int32_t v = 0; v < view->n; ++v)
        tallyVertexTriangles(&work, rows + jc[v],
                             static_cast<int32_t>(forwardEnds[v] - jc[v]), v, counts);

    std::free(block);
    return true;
}
