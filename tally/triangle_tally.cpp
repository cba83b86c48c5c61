#include "triangle_tally.h"

#include "../bridge/list_search.h"
#include "../bridge/prefetch.h"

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

// Entries this far ahead are fetched early by the passes that read at
// random; far enough to cover a miss, near enough to stay in cache.
const uint64_t kLookahead = 16;

// Index i + distance, held at last so that the read it serves stays inside
// the array.
inline uint64_t aheadOf(uint64_t i, uint64_t distance, uint64_t last)
{
    return i + distance < last ? i + distance : last;
}

// Checks column k, columns visited upward. Column k sends k to each entry
// u > k it holds, and the send must meet k at the next unmatched place of
// column u; the next unmatched place is held as a position in ir,
// cursor[u * stride], set to jc[u] beforehand. Sends arrive in increasing
// order, so a matched prefix is strictly increasing and below the
// diagonal, and holds exactly the u < k whose columns hold k. What follows
// the prefix must then be strictly increasing and above the diagonal, and
// is sent on; a prefix that ran past the column's end (a send with no
// place in it) fails, and the global bound keeps the reads in ir. So the
// prefix is never examined, and the rest only once. Every entry also goes
// to visit(u), so that a pass laying out lists can run the check as it
// goes; the check reads at random, so the entries ahead are fetched early.
template <bool fetchAhead, uint32_t stride, typename Visit>
inline bool columnKeepsSimpleSymmetric(const GraphView *view, uint32_t k, uint32_t *cursor,
                                       Visit visit)
{
    const uint64_t *jc = view->jc;
    const uint64_t *ir = view->ir;
    const uint64_t entries = jc[view->n];
    const uint64_t matched = cursor[k * stride];
    if (matched > jc[k + 1])
        return false;
    auto fetchEarly = [&](uint64_t p) {
        if (fetchAhead) {
            const uint64_t far = ir[aheadOf(p, kLookahead, entries - 1)];
            prefetch(cursor + far * stride);
            const uint64_t near = ir[aheadOf(p, kLookahead / 2, entries - 1)];
            prefetch(ir + cursor[near * stride]);
        }
    };
    for (uint64_t p = jc[k]; p < matched; ++p) {
        fetchEarly(p);
        visit(ir[p]);
    }
    uint64_t least = uint64_t{k} + 1; // the next entry must be at least this
    for (uint64_t p = matched; p < jc[k + 1]; ++p) {
        fetchEarly(p);
        const uint64_t u = ir[p];
        if (u < least)
            return false;
        least = u + 1;
        const uint32_t at = cursor[u * stride];
        if (at >= entries || ir[at] != k)
            return false;
        cursor[u * stride] = at + 1;
        visit(u);
    }
    return true;
}

// Ranks by (degree, index): a counting sort by degree, vertices visited
// upward so that index order holds within a degree. `start` (n + 1 words)
// is the histogram. cells[2v] receives the rank of v and cells[2v + 1]
// the start of its column, where the check's cursor begins. False when a
// degree reaches n, which no simple graph has.
bool rankByDegree(const GraphView *view, uint32_t *order, uint32_t *cells, uint32_t *start)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t *jc = view->jc;
    std::memset(start, 0, sizeof(uint32_t) * (n + 1));
    uint64_t top = 0;
    for (uint32_t v = 0; v < n; ++v) {
        const uint64_t d = jc[v + 1] - jc[v];
        if (d >= n)
            return false;
        top = d > top ? d : top;
        ++start[d + 1];
    }
    // Only the starts of degrees that occur are read; the sum is serial, and
    // most graphs' largest degree is far below n.
    for (uint64_t d = 1; d <= top + 1 && d <= n; ++d)
        start[d] += start[d - 1];
    for (uint32_t v = 0; v < n; ++v) {
        const uint32_t r = start[jc[v + 1] - jc[v]]++;
        order[r] = v;
        cells[2 * v] = r;
        cells[2 * v + 1] = static_cast<uint32_t>(jc[v]);
    }
    return true;
}

// One pass over the entries runs the check and writes each column's
// forward neighbours, as ranks, into a slot of the column's length, slots
// in rank order from slotStart. cells holds (rank, cursor) for each vertex,
// side by side, so that one line fetched serves both; each cursor begins
// at its column's start. Every entry is written and the write kept only
// when it leads, which spares a branch. On return cells[2k + 1] holds the
// forward count of vertex k, and ends, when given, the end of each rank's
// list.
template <bool fetchAhead>
bool layOutCheckedLists(const GraphView *view, uint32_t *cells, const uint32_t *slotStart,
                        uint32_t *slots, uint32_t *ends)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t rk = cells[2 * k];
        uint32_t *out = slots + slotStart[rk];
        uint32_t ahead = 0;
        const bool simple = columnKeepsSimpleSymmetric<fetchAhead, 2>(
            view, k, cells + 1, [&](uint64_t u) {
                const uint32_t w = cells[2 * u];
                out[ahead] = w;
                ahead += w > rk;
            });
        if (!simple)
            return false;
        cells[2 * k + 1] = ahead; // column k is past the check
        if (ends != nullptr)
            ends[rk] = slotStart[rk] + ahead;
    }
    return true;
}

// How the walk of one vertex's forward lists tests for the marked ranks.
enum WalkMarks {
    kStampAdd,    // stamps, the 0 or 1 added without a branch
    kStampBranch, // stamps and a branch, for rare closings
    kBitBranch    // bits and a branch, for rare closings on large graphs
};

// Walks the forward lists of the first kr forward neighbours of rank r,
// whose own list fr is marked, and adds each triangle found to its three
// corners. The list of rank u is forward[start[u] .. end[u]). Returns the
// triangles found at r; *walked grows by the entries read; lastEntry is the
// last entry, the bound of fetching ahead.
template <WalkMarks marks, bool fetchAhead>
inline uint32_t walkRank(uint32_t r, uint32_t kr, const uint32_t *start, const uint32_t *end,
                         const uint32_t *forward, uint32_t lastEntry, const uint32_t *stamp,
                         const uint32_t *bits, uint32_t *found, uint64_t *walked)
{
    const uint32_t *fr = forward + start[r];
    uint32_t atR = 0;
    uint64_t read = 0;
    for (uint32_t a = 0; a < kr; ++a) {
        if (fetchAhead) {
            // The lists walked next are those of the entries that follow
            // in the packed array, whichever rank owns them.
            const uint32_t g = start[r] + a;
            prefetch(start + forward[aheadOf(g, kLookahead, lastEntry)]);
            prefetch(forward + start[forward[aheadOf(g, kLookahead / 2, lastEntry)]]);
        }
        const uint32_t u = fr[a];
        const uint32_t *fu = forward + start[u];
        const uint32_t ku = end[u] - start[u];
        uint32_t atU = 0;
        for (uint32_t b = 0; b < ku; ++b) {
            const uint32_t w = fu[b];
            if (marks == kStampAdd) {
                const uint32_t closes = stamp[w] == r;
                atU += closes;
                found[w] += closes;
            } else if ((marks == kStampBranch && stamp[w] == r) ||
                       (marks == kBitBranch && (bits[w >> 5] & (uint32_t{1} << (w & 31))))) {
                ++atU;
                ++found[w];
            }
        }
        read += ku;
        found[u] += atU;
        atR += atU;
    }
    *walked += read;
    return atR;
}

// The walk of one rank in cache where closings are rare: the plainest
// loops, since every step they save counts there.
inline uint32_t walkRankInCache(uint32_t r, const uint32_t *start, const uint32_t *end,
                                const uint32_t *forward, const uint32_t *stamp, uint32_t *found,
                                uint64_t *walked)
{
    uint32_t atR = 0;
    uint64_t read = 0;
    for (uint32_t a = start[r]; a < end[r]; ++a) {
        const uint32_t u = forward[a];
        read += end[u] - start[u];
        for (uint32_t q = start[u]; q < end[u]; ++q) {
            const uint32_t w = forward[q];
            if (stamp[w] == r) {
                ++found[w];
                ++found[u];
                ++atR;
            }
        }
    }
    *walked += read;
    return atR;
}

// Stamps rank r's forward list fr (kr >= 1 ranks) and moves its highest
// rank to its end. That rank's own list holds only higher ranks, none of
// them in fr, so the walk can leave it out.
inline void stampWithHighestLast(uint32_t r, uint32_t *fr, uint32_t kr, uint32_t *stamp)
{
    uint32_t top = 0;
    for (uint32_t a = 0; a < kr; ++a) {
        stamp[fr[a]] = r;
        top = fr[a] > top ? fr[a] : top;
    }
    uint32_t topAt = 0;
    for (uint32_t a = 0; a < kr; ++a)
        topAt = fr[a] == top ? a : topAt;
    fr[topAt] = fr[kr - 1];
    fr[kr - 1] = top;
}

// Walks the forward lists (that of rank r is forward[start[r] .. end[r]),
// lastEntry the last entry of all) and adds every triangle to its three
// corners in found[]. stamp (n words) and, when given, bits (n/32 + 1
// words) are scratch.
template <bool fetchAhead>
void walkForwardLists(uint32_t n, const uint32_t *start, const uint32_t *end,
                      uint32_t lastEntry, uint32_t *forward, uint32_t *stamp,
                      uint32_t *bits, uint32_t *found)
{
    std::memset(found, 0, sizeof(uint32_t) * n);
    std::memset(stamp, 0xff, sizeof(uint32_t) * n);
    if (bits != nullptr)
        std::memset(bits, 0, sizeof(uint32_t) * (n / 32 + 1));
    // Where few walked entries close a triangle (sparse random graphs), a
    // well-predicted branch beats the unconditional add, and on large
    // graphs a bit a vertex, cache-resident, beats the stamps; the running
    // share of closing entries chooses per vertex.
    uint64_t walked = 0, closing = 0;
    for (uint32_t r = 0; r < n; ++r) {
        uint32_t *fr = forward + start[r];
        const uint32_t kr = end[r] - start[r];
        if (kr < 2)
            continue;
        const bool rare = closing * 64 < walked;
        uint32_t atR;
        if (rare && bits != nullptr) {
            for (uint32_t a = 0; a < kr; ++a)
                bits[fr[a] >> 5] |= uint32_t{1} << (fr[a] & 31);
            atR = walkRank<kBitBranch, fetchAhead>(r, kr, start, end, forward, lastEntry, stamp,
                                                   bits, found, &walked);
            for (uint32_t a = 0; a < kr; ++a)
                bits[fr[a] >> 5] = 0;
        } else if (!rare && !fetchAhead) {
            // In cache, with closings frequent, leaving a list out pays for
            // finding it; where they are rare or the lists are fetched ahead
            // it does not.
            stampWithHighestLast(r, fr, kr, stamp);
            atR = walkRank<kStampAdd, false>(r, kr - 1, start, end, forward, lastEntry, stamp,
                                             bits, found, &walked);
        } else {
            for (uint32_t a = 0; a < kr; ++a)
                stamp[fr[a]] = r;
            if (!rare)
                atR = walkRank<kStampAdd, fetchAhead>(r, kr, start, end, forward, lastEntry,
                                                      stamp, bits, found, &walked);
            else if constexpr (fetchAhead)
                atR = walkRank<kStampBranch, true>(r, kr, start, end, forward, lastEntry, stamp,
                                                   bits, found, &walked);
            else
                atR = walkRankInCache(r, start, end, forward, stamp, found, &walked);
        }
        closing += atR;
        found[r] += atR;
    }
}

// Fetching ahead pays once the arrays outgrow the caches; below this many
// entries it is only extra work.
const uint64_t kFetchAheadEntries = uint64_t{1} << 18;
// Marks for the rare-closing walk are bits once the stamps outgrow the
// inner caches; below this many vertices the stamps serve.
const uint32_t kBitsFromVertices = uint32_t{1} << 16;
// Below this many entries, where even unpacked lists stay in the
// second-level cache, the packing pass costs more than it saves.
const uint64_t kPackFromEntries = uint64_t{1} << 17;

// Packs the lists laid out in slots (rank r's at start[r], as many as
// cells[2v + 1] of its vertex v) down to one run in rank order, start[]
// then holding the list starts and start[n] the total. Every list moves
// down or stays, so one upward sweep does it in place; most lists are a
// few words, too short for a call.
uint32_t packLists(uint32_t n, const uint32_t *order, const uint32_t *cells, uint32_t *start,
                   uint32_t *forward, bool fetchAhead)
{
    uint32_t packed = 0;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t from = start[r];
        const uint32_t count = cells[2 * order[r] + 1];
        if (fetchAhead)
            prefetch(cells + 2 * order[aheadOf(r, kLookahead, n - 1)]);
        start[r] = packed;
        for (uint32_t a = 0; a < count; ++a)
            forward[packed + a] = forward[from + a];
        packed += count;
    }
    start[n] = packed;
    return packed;
}

// The tally of a simple graph, in 32-bit words laid over the working block
// (room for 4n + 2m + 2 of them; this needs 4n + m + 1, and n or n/32 + 1
// more for the ends or the bits where they fit):
//   order     n    vertices in (degree, index) order: order[r] has rank r
//   cells     2n   (rank, cursor of the check) of each vertex, the cursor
//                  then the forward count; later the rank-space counts
//                  and the stamps
//   start     n+1  the degree histogram, then slot starts, then forward
//                  list starts, by rank
//   forward   m    forward neighbours by rank, as ranks, first each list
//                  in a slot as long as its column, then packed
//   ends      n    on small graphs, left unpacked, each list's end
//   bits      n/32+1  one bit a rank, for vertices walked with the branch
// The check and the layout share one pass over the entries, which reads
// at random; the lists are then packed in rank order, so that each forward
// list is one contiguous run of 32-bit ranks and the hubs, whose lists are
// walked most, sit together at the top of the rank range. Every triangle
// is found once, at its lowest-ranked corner. Returns false, having
// written no count, when the pattern is not a simple graph.
bool tallySimpleGraph(const GraphView *view, uint32_t *words, uint64_t capacity, double *counts)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t *jc = view->jc;
    uint32_t *order = words;
    uint32_t *cells = order + n;
    uint32_t *start = cells + 2 * n;
    uint32_t *forward = start + n + 1;
    if (!rankByDegree(view, order, cells, start))
        return false;
    const bool fetchAhead = jc[n] >= kFetchAheadEntries;
    uint32_t slot = 0;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t v = order[r];
        if (fetchAhead)
            prefetch(jc + order[aheadOf(r, kLookahead, n - 1)]);
        start[r] = slot;
        slot += static_cast<uint32_t>(jc[v + 1] - jc[v]);
    }
    // Small graphs' lists stay in their slots, each with its own end; larger
    // ones are packed, so that the walk's reads span half the words.
    const uint64_t endsFrom = static_cast<uint64_t>(forward - words) + jc[n];
    uint32_t *ends = nullptr;
    if (jc[n] < kPackFromEntries && endsFrom + n <= capacity)
        ends = forward + jc[n];
    if (!(fetchAhead ? layOutCheckedLists<true>(view, cells, start, forward, ends)
                     : layOutCheckedLists<false>(view, cells, start, forward, ends)))
        return false;
    const uint32_t *end = start + 1;
    uint32_t spanned; // words from the first list's start to the last one's end
    uint32_t *spare;
    if (ends != nullptr) {
        end = ends;
        spanned = static_cast<uint32_t>(jc[n]);
        spare = ends + n;
    } else {
        spanned = packLists(n, order, cells, start, forward, fetchAhead);
        spare = forward + spanned;
    }
    const uint32_t lastEntry = spanned > 0 ? spanned - 1 : 0;

    uint32_t *found = cells;
    uint32_t *stamp = cells + n;
    uint32_t *bits = spare;
    if (n < kBitsFromVertices || static_cast<uint64_t>(bits - words) + n / 32 + 1 > capacity)
        bits = nullptr;
    if (fetchAhead)
        walkForwardLists<true>(n, start, end, lastEntry, forward, stamp, bits, found);
    else
        walkForwardLists<false>(n, start, end, lastEntry, forward, stamp, bits, found);
    for (uint32_t r = 0; r < n; ++r)
        counts[order[r]] = static_cast<double>(found[r]);
    return true;
}

} // namespace

bool patternIsSimpleSymmetric(const GraphView *view, uint32_t *cursor)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    for (uint32_t v = 0; v < n; ++v)
        cursor[v] = static_cast<uint32_t>(view->jc[v]);
    for (uint32_t k = 0; k < n; ++k)
        if (!columnKeepsSimpleSymmetric<false, 1>(view, k, cursor, [](uint64_t) {}))
            return false;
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

    uint32_t *words = reinterpret_cast<uint32_t *>(block);
    if (path == kTallyByPairs || !tallySimpleGraph(view, words, 2 * blockWords, counts)) {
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
