#include "triangle_tally.h"

#include "../bridge/list_search.h"

#include <cstdlib>
#include <cstring>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// The simple path reads its block at random; on Linux, large pages for the
// 2 MiB-aligned stretches of it save most of the address-translation misses.
void adviseLargePages(void *block, size_t bytes)
{
#ifdef __linux__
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

// (degree, index) order: true when u comes before v.
inline bool comesBefore(const uint64_t *degrees, uint64_t u, uint64_t v)
{
    return degrees[u] < degrees[v] || (degrees[u] == degrees[v] && u < v);
}

// The tally for any pattern: the degree-ordered split of a work copy, then
// every pair of forward neighbours tested by a search of whole lists.
void tallyByForwardPairs(const GraphView *view, uint64_t *degrees, uint64_t *forwardEnds,
                         uint64_t *rows, double *counts)
{
    const uint64_t *jc = view->jc;
    for (int32_t v = 0; v < view->n; ++v) {
        forwardEnds[v] = jc[v + 1];
        degrees[v] = jc[v + 1] - jc[v];
    }
    if (jc[view->n] > 0)
        std::memcpy(rows, view->ir, static_cast<size_t>(jc[view->n]) * sizeof(uint64_t));
    orderForwardNeighbors(view, degrees, rows, forwardEnds);
    GraphView work = {view->n, jc, rows};
    for (int32_t v = 0; v < view->n; ++v)
        tallyVertexTriangles(&work, rows + jc[v],
                             static_cast<int32_t>(forwardEnds[v] - jc[v]), v, counts);
}

// The tally of a simple graph, in 32-bit words laid over the working block
// (room for 4n + 2m + 2 of them; this needs 4n + m/2 + 1, and n/32 + 1
// more for the bits where they fit):
//   order     n    vertices in (degree, index) order: order[r] has rank r
//   rank      n    rank of each vertex; reused for the rank-space counts
//   start     n+1  forward list starts by rank; first the degree histogram
//   stamp     n    stamp[w] = r while the forward list of rank r is marked
//   forward   m/2  forward neighbours by rank, as ranks
//   bits      n/32+1  one bit a rank, for vertices walked with the branch
// Relabelling by rank keeps each forward list in one contiguous run of
// 32-bit ranks and gathers the hubs, whose lists are walked most, at the
// top of the rank range; this more than halves the time of a walk over the
// original numbering. Every triangle is found once, at its lowest-ranked
// corner. Where triangles are common the closing test adds its 0 or 1
// without a branch, which would mispredict too often there.
void tallySimpleGraph(const GraphView *view, uint32_t *words, uint64_t capacity, double *counts)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t *jc = view->jc;
    const uint64_t *ir = view->ir;
    uint32_t *order = words;
    uint32_t *rank = order + n;
    uint32_t *start = rank + n;
    uint32_t *stamp = start + n + 1;
    uint32_t *forward = stamp + n;

    // Counting sort by degree; vertices visited upward keep index order
    // within a degree. Degrees of a simple graph are below n.
    std::memset(start, 0, sizeof(uint32_t) * (n + 1));
    for (uint32_t v = 0; v < n; ++v)
        ++start[jc[v + 1] - jc[v] + 1];
    for (uint32_t d = 1; d <= n; ++d)
        start[d] += start[d - 1];
    for (uint32_t v = 0; v < n; ++v)
        order[start[jc[v + 1] - jc[v]]++] = v;
    for (uint32_t r = 0; r < n; ++r)
        rank[order[r]] = r;

    // Forward degrees, then the lists, each written by its own column.
    std::memset(start, 0, sizeof(uint32_t) * (n + 1));
    for (uint32_t v = 0; v < n; ++v) {
        const uint32_t rv = rank[v];
        uint32_t ahead = 0;
        for (uint64_t p = jc[v]; p < jc[v + 1]; ++p)
            ahead += rank[ir[p]] > rv;
        start[rv + 1] = ahead;
    }
    for (uint32_t r = 0; r < n; ++r)
        start[r + 1] += start[r];
    for (uint32_t v = 0; v < n; ++v) {
        const uint32_t rv = rank[v];
        uint32_t *out = forward + start[rv];
        for (uint64_t p = jc[v]; p < jc[v + 1]; ++p) {
            const uint32_t w = rank[ir[p]];
            if (w > rv)
                *out++ = w;
        }
    }

    uint32_t *found = rank; // rank-space triangle counts from here on
    std::memset(found, 0, sizeof(uint32_t) * n);
    std::memset(stamp, 0xff, sizeof(uint32_t) * n);
    // Where few walked entries close a triangle (sparse random graphs), a
    // bit a vertex, cache-resident, and a well-predicted branch beat the
    // stamp with its unconditional add; the running share of closing
    // entries chooses per vertex. The bits go after the lists when they fit.
    uint32_t *bits = forward + start[n];
    const bool bitsFit = static_cast<uint64_t>(bits - words) + n / 32 + 1 <= capacity;
    if (bitsFit)
        std::memset(bits, 0, sizeof(uint32_t) * (n / 32 + 1));
    uint64_t walked = 0, closing = 0;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t *fr = forward + start[r];
        const uint32_t kr = start[r + 1] - start[r];
        if (kr < 2)
            continue;
        const bool rare = bitsFit && closing * 64 < walked;
        if (rare) {
            for (uint32_t a = 0; a < kr; ++a)
                bits[fr[a] >> 5] |= uint32_t{1} << (fr[a] & 31);
        } else {
            for (uint32_t a = 0; a < kr; ++a)
                stamp[fr[a]] = r;
        }
        uint32_t atR = 0;
        for (uint32_t a = 0; a < kr; ++a) {
            const uint32_t u = fr[a];
            const uint32_t *fu = forward + start[u];
            const uint32_t ku = start[u + 1] - start[u];
            uint32_t atU = 0;
            if (rare) {
                for (uint32_t b = 0; b < ku; ++b) {
                    const uint32_t w = fu[b];
                    if (bits[w >> 5] & (uint32_t{1} << (w & 31))) {
                        ++atU;
                        ++found[w];
                    }
                }
            } else {
                for (uint32_t b = 0; b < ku; ++b) {
                    const uint32_t w = fu[b];
                    const uint32_t closes = stamp[w] == r;
                    atU += closes;
                    found[w] += closes;
                }
            }
            walked += ku;
            found[u] += atU;
            atR += atU;
        }
        closing += atR;
        found[r] += atR;
        if (rare) {
            for (uint32_t a = 0; a < kr; ++a)
                bits[fr[a] >> 5] = 0;
        }
    }
    for (uint32_t r = 0; r < n; ++r)
        counts[order[r]] = static_cast<double>(found[r]);
}

} // namespace

bool patternIsSimpleSymmetric(const GraphView *view, uint32_t *matched)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t *jc = view->jc;
    const uint64_t *ir = view->ir;
    // Columns are visited upward. Each entry u > k of column k must meet k
    // at the next unmatched place of column u's part below u: with strictly
    // increasing columns, the k that arrive for u then spell out exactly
    // that part, and its length is checked when column u is reached.
    std::memset(matched, 0, sizeof(uint32_t) * n);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t below = 0;
        for (uint64_t p = jc[k]; p < jc[k + 1]; ++p) {
            const uint64_t u = ir[p];
            if (u == k || (p > jc[k] && ir[p - 1] >= u))
                return false;
            if (u < k) {
                ++below;
            } else {
                const uint64_t at = matched[u];
                if (at >= jc[u + 1] - jc[u] || ir[jc[u] + at] != k)
                    return false;
                matched[u] = static_cast<uint32_t>(at + 1);
            }
        }
        if (matched[k] != below)
            return false;
    }
    return true;
}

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

bool tallyTrianglesWith(const GraphView *view, double *counts, TallyPath path)
{
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t entries = view->jc[n];
    // One block: degrees (n), forward ends (n), work copy (entries). A word
    // more keeps the request non-zero, so that NULL always means failure.
    const uint64_t blockWords = 2 * n + entries + 1;
    uint64_t *block = static_cast<uint64_t *>(
        std::malloc(static_cast<size_t>(blockWords) * sizeof(uint64_t)));
    if (block == nullptr)
        return false;
    adviseLargePages(block, static_cast<size_t>(blockWords) * sizeof(uint64_t));
    uint64_t *degrees = block;
    uint64_t *forwardEnds = block + n;
    uint64_t *rows = block + 2 * n;

    // The check's counters sit where the simple path's stamps will go.
    uint32_t *words = reinterpret_cast<uint32_t *>(block);
    if (path != kTallyByPairs && patternIsSimpleSymmetric(view, words + 3 * n + 1)) {
        tallySimpleGraph(view, words, 2 * blockWords, counts);
    } else {
        for (uint64_t v = 0; v < n; ++v)
            counts[v] = 0.0;
        tallyByForwardPairs(view, degrees, forwardEnds, rows, counts);
    }
    std::free(block);
    return true;
}

bool tallyTriangles(const GraphView *view, double *counts)
{
    return tallyTrianglesWith(view, counts, kTallyFastest);
}
