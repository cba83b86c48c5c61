// The simple-graph paths of the tally (tally/triangle_tally.h): the graph
// relabelled by rank into packed forward lists, walked on the call's
// threads ("simple") or on one worker ("one-worker"), each a sequence of
// passes over the arrays of its block.
#include "tally_passes.h"

#include "../bridge/prefetch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace tallypass {

// ---------------------------------------------------------------- simple path

// Degrees above this share the histograms' last slot, and the few vertices
// there are sorted apart: the running sums, which no thread shares, then
// span a few thousand degrees, not the largest degree of a skewed graph.
const uint64_t kLastCountedDegree = 4096;

// Ranks by (degree, index): a counting sort by degree over `parts` vertex
// ranges, each with its own histogram in hist, so that index order holds
// within a degree and the ranges run apart; the vertices above
// kLastCountedDegree, in index order in the last slot, are then sorted by
// degree. cells[2v] receives the rank of v and cells[2v + 1] the start of
// its column.
RunStatus rankByDegree(const Call *call, uint32_t maxDegree, uint32_t *hist, uint64_t histWords,
                       uint32_t *order, uint32_t *cells)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    const uint64_t *jc = call->view->jc;
    const uint64_t lastSlot = minOf(maxDegree, kLastCountedDegree);
    const uint64_t width = lastSlot + 1;
    uint64_t parts = minOf(minOf(histWords / width, (uint64_t{1} << 22) / width), 64);
    parts = minOf(parts > 0 ? parts : 1, n);
    const uint64_t span = (n + parts - 1) / parts;
    const uint32_t workers = parts > 1 ? call->threads : 1;
    auto count = [&](uint64_t part, uint32_t) {
        uint32_t *h = hist + part * width;
        std::memset(h, 0, sizeof(uint32_t) * width);
        for (uint64_t v = part * span; v < minOf(n, (part + 1) * span); ++v)
            ++h[minOf(jc[v + 1] - jc[v], lastSlot)];
    };
    RunStatus status = runPass(call->run, workers, parts, count);
    if (status != kRunDone)
        return status;
    uint32_t running = 0;
    for (uint64_t d = 0; d < width; ++d)
        for (uint64_t part = 0; part < parts; ++part) {
            const uint32_t c = hist[part * width + d];
            hist[part * width + d] = running;
            running += c;
        }
    const uint32_t firstAbove = hist[lastSlot];
    auto place = [&](uint64_t part, uint32_t) {
        uint32_t *h = hist + part * width;
        for (uint64_t v = part * span; v < minOf(n, (part + 1) * span); ++v) {
            const uint32_t r = h[minOf(jc[v + 1] - jc[v], lastSlot)]++;
            order[r] = static_cast<uint32_t>(v);
            cells[2 * v] = r;
            cells[2 * v + 1] = static_cast<uint32_t>(jc[v]);
        }
    };
    status = runPass(call->run, workers, parts, place);
    if (status != kRunDone || maxDegree <= kLastCountedDegree)
        return status;
    auto degreeThenIndex = [jc](uint32_t a, uint32_t b) {
        const uint64_t da = jc[a + 1] - jc[a], db = jc[b + 1] - jc[b];
        return da < db || (da == db && a < b);
    };
    std::sort(order + firstAbove, order + n, degreeThenIndex);
    for (uint64_t r = firstAbove; r < n; ++r)
        cells[2 * uint64_t{order[r]}] = static_cast<uint32_t>(r);
    return kRunDone;
}

// The place of the last entry not above k among the entries rows[from ..
// to) (which ascend, to > from; the first where none is): a bisection
// without branches on the data, which would mispredict half the time.
inline uint32_t ascendingPlace(const uint32_t *rows, uint32_t from, uint32_t to, uint32_t k)
{
    uint32_t length = to - from;
    const uint32_t *base = rows + from;
    while (length > 1) {
        const uint32_t half = length / 2;
        base = base[half] <= k ? base + half : base;
        length -= half;
    }
    return static_cast<uint32_t>(base - rows);
}

// How the walk of one rank tests the entries it reads.
enum WalkMarks {
    kBitsThenMark,  // a bit a rank, cache-resident; the mark, the gain alone,
                    // touched only on a hit
    kMarkAlways     // the mark read and rewritten for every entry, without a branch
};

// With kMarkAlways, a marked rank's mark: 1 more than what the rank gains
// at the rank walked, and zero where no list is marked. The gain is below
// 2^16 - 1: a forward list of a simple graph is shorter than sqrt(2^31).
// Sixteen bits keep each thread's marks in half the cache.
const uint16_t kMarked = 1;

// Walks the forward lists of rank r's list fr (kr >= 2 ranks, marked in
// `bits` or in `marks` as `kind` says) and adds what each rank of fr gains
// to its mark.
// Returns the triangles at r; *read grows by the entries walked. The
// list's highest rank holds only higher ranks, none of them in fr, so its
// own list is left out.
template <WalkMarks kind, bool fetchAhead>
inline uint32_t walkRank(const uint32_t *fr, uint32_t kr, uint32_t top, const uint32_t *start,
                         const uint32_t *packed, uint32_t lastEntry, uint16_t *marks,
                         const uint64_t *bits, uint64_t *read)
{
    uint32_t atR = 0;
    uint64_t walked = 0;
    const uint32_t from = static_cast<uint32_t>(fr - packed);
    for (uint32_t a = 0; a < kr; ++a) {
        if (fetchAhead) {
            // The lists walked next are those of the entries that follow
            // in the packed array, whichever rank owns them.
            const uint32_t g = from + a;
            prefetch(start + packed[minOf(g + kLookahead, lastEntry)]);
            prefetch(packed + start[packed[minOf(g + kLookahead / 2, lastEntry)]]);
        }
        const uint32_t u = fr[a];
        if (u == top)
            continue;
        const uint32_t *fu = packed + start[u];
        const uint32_t ku = start[u + 1] - start[u];
        uint32_t atU = 0;
        if (kind == kBitsThenMark) {
            for (uint32_t b = 0; b < ku; ++b) {
                const uint32_t w = fu[b];
                if (bits[w >> 6] & (uint64_t{1} << (w & 63))) {
                    ++marks[w];
                    ++atU;
                }
            }
        } else {
            for (uint32_t b = 0; b < ku; ++b) {
                const uint32_t w = fu[b];
                // 1 where the mark is set: a carry into bit 16, which
                // compiles to fewer steps than a compare and its flag.
                const uint32_t mark = marks[w];
                const uint32_t hit = (mark + 0xffffu) >> 16;
                marks[w] = static_cast<uint16_t>(mark + hit);
                atU += hit;
            }
        }
        walked += ku;
        if (kind == kMarkAlways || atU != 0)
            marks[u] = static_cast<uint16_t>(marks[u] + atU);
        atR += atU;
    }
    *read += walked;
    return atR;
}


// The parallel path's arrays, 32-bit words laid over the block (4n + 2m
// + 2 of them, n/4 more for each walker beyond the first). The memory
// bound needs most of them to serve again once read for the last time;
// each alias below says when.
struct SimpleBlock {
    uint32_t *order; // n: vertices in (degree, index) order, order[r] of rank r
    uint32_t *cells; // 2n + 2: the rank and the column start of each vertex,
                     // which the layout and the check read at random
    uint32_t *fc;    // n: the forward count of each vertex
    uint32_t *slots; // m: the degree histograms while ranking, then each
                     // vertex's forward ranks at its own column's positions
    uint32_t *rows;  // m: the row indices in 32 bits, which the check searches
    uint32_t *end;   // the block's end
    // Once the lists are laid out:
    uint32_t *start;  // cells' first n + 1: each rank's packed list start
    uint32_t *packed; // rows' first m/2: the forward lists by rank, as ranks
    uint64_t total;   // the forward entries, m/2
    // The walk's scratch goes in what is free then: the cells past the
    // starts, the slots, and what follows the packed lists; the counts by
    // rank gather in fc.
};

struct WalkScratch {
    uint64_t *bits;     // a bit for every rank, set where the list marked holds it
    uint16_t *marks;    // n, zero where no list is marked
    uint32_t *hubGains; // what the highest ranks gained in this worker's walks
    uint64_t walked;    // entries this worker read
    uint64_t closing;   // of them, those that closed a triangle
};

// Takes scratch chunks of `words` words (64-bit aligned) from the free
// ranges given, at most `wanted`; returns how many it found.
uint32_t carveScratch(uint32_t *const *from, const uint64_t *lengths, int ranges, uint64_t words,
                      uint32_t wanted, uint32_t **chunks)
{
    uint32_t got = 0;
    for (int i = 0; i < ranges && got < wanted; ++i) {
        uint32_t *at = from[i];
        uint64_t left = lengths[i];
        if ((reinterpret_cast<uintptr_t>(at) & 7) != 0 && left > 0) {
            ++at;
            --left;
        }
        while (left >= words && got < wanted) {
            chunks[got++] = at;
            at += words;
            left -= words;
        }
    }
    return got;
}

// The largest degree, into *top.
RunStatus largestDegree(const Call *call, uint64_t *top)
{
    const uint64_t *jc = call->view->jc;
    std::atomic<uint64_t> most(0);
    auto degrees = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint64_t local = 0;
        for (uint64_t v = begin; v < end; ++v)
            local = std::max(local, jc[v + 1] - jc[v]);
        raiseTo(&most, local);
    };
    const RunStatus status =
        forRanges(call, call->threads, static_cast<uint64_t>(call->view->n), kVertexBlock * 8, degrees);
    *top = most.load();
    return status;
}

// The check reads columns at random: a 32-bit copy of the rows halves the
// lines each search touches.
RunStatus narrowRows(const Call *call, const SimpleBlock *b)
{
    const uint64_t *ir = call->view->ir;
    uint32_t *rows = b->rows;
    auto narrow = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t p = begin; p < end; ++p)
            rows[p] = static_cast<uint32_t>(ir[p]);
    };
    return forRanges(call, call->threads, call->view->jc[call->view->n], kWalkBlock * 16, narrow);
}

// Whether column u (> k) holds k, by bisection.
inline bool columnHolds(const SimpleBlock *b, uint64_t u, uint64_t k)
{
    const uint32_t lo = b->cells[2 * u + 1], hi = b->cells[2 * u + 3];
    return lo < hi && b->rows[ascendingPlace(b->rows, lo, hi, static_cast<uint32_t>(k))] == k;
}

// Lays out column k: each entry's rank goes to k's own positions in slots,
// written for every entry and kept only when it leads, which spares a
// branch; fc[k] gets the forward count. With `checked`, the column must
// ascend without the diagonal and every entry u above the diagonal must
// find k in column u; *above grows by those entries. False where the check
// fails.
template <bool checked, bool fetchAhead>
inline bool layOutColumn(const GraphView *view, uint64_t k, const SimpleBlock *b,
                         uint64_t *above)
{
    const uint64_t *jc = view->jc;
    const uint64_t *ir = view->ir;
    const uint64_t m = jc[view->n];
    const uint32_t rk = b->cells[2 * k];
    uint32_t *out = b->slots + jc[k];
    uint32_t ahead = 0;
    uint64_t least = 0;
    for (uint64_t p = jc[k]; p < jc[k + 1]; ++p) {
        if (fetchAhead) {
            // The cells of the entries ahead, and then the columns the
            // check will search, are fetched early.
            prefetch(b->cells + 2 * ir[minOf(p + 2 * kLookahead, m - 1)]);
            const uint64_t near = ir[minOf(p + kLookahead, m - 1)];
            if (checked && near > k) {
                const uint32_t lo = b->cells[2 * near + 1], hi = b->cells[2 * near + 3];
                prefetch(b->rows + lo);
                prefetch(b->rows + ((lo + hi) >> 1));
                prefetch(b->rows + hi - 1);
            }
        }
        const uint64_t u = ir[p];
        const uint32_t w = b->cells[2 * u];
        if (checked) {
            if (u < least || u == k || (u > k && !columnHolds(b, u, k)))
                return false;
            least = u + 1;
            *above += u > k;
        }
        out[ahead] = w;
        ahead += w > rk;
    }
    b->fc[k] = ahead;
    return true;
}

// Lays out every column, as layOutColumn. With the check, ascending columns
// without the diagonal whose entries above it find their mirrors, half of
// all the entries, make the pattern symmetric; *simple says whether it is.
template <bool checked, bool fetchAhead>
RunStatus layOutColumns(const Call *call, const SimpleBlock *b, bool *simple)
{
    const GraphView *view = call->view;
    std::atomic<bool> refused(false);
    std::atomic<uint64_t> above(0);
    auto layOut = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint64_t up = 0;
        for (uint64_t k = begin; k < end; ++k)
            if (!layOutColumn<checked, fetchAhead>(view, k, b, &up)) {
                refused.store(true, std::memory_order_relaxed);
                break;
            }
        above.fetch_add(up, std::memory_order_relaxed);
    };
    const RunStatus status =
        forWeighted(call, call->threads, static_cast<uint64_t>(view->n), view->jc, layOut);
    *simple = !checked || (!refused.load() && 2 * above.load() == view->jc[view->n]);
    return status;
}

// Each rank's packed list start: block sums of the forward counts, their
// running total, then each block's starts from its offset. The sums go
// after the packed lists, where the block has room for them; else one
// block does it all.
RunStatus startsByRank(const Call *call, SimpleBlock *b)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    const bool fetchAhead = call->fetchAhead;
    b->start = b->cells;
    b->packed = b->rows;
    b->total = call->view->jc[n] / 2;
    uint32_t *sums = b->packed + b->total;
    const uint64_t rankBlocks = (n + kVertexBlock - 1) / kVertexBlock;
    const bool sumsFit = static_cast<uint64_t>(b->end - sums) >= rankBlocks;
    const uint64_t size = sumsFit ? kVertexBlock : n;
    const uint32_t workers = sumsFit ? call->threads : 1;
    const uint32_t *fc = b->fc, *order = b->order;
    auto blockSums = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint32_t sum = 0;
        for (uint64_t r = begin; r < end; ++r) {
            if (fetchAhead)
                prefetch(fc + order[minOf(r + kLookahead, n - 1)]);
            sum += fc[order[r]];
        }
        sums[begin / size] = sum;
    };
    if (forRanges(call, workers, n, size, blockSums) != kRunDone)
        return kRunInterrupted;
    uint32_t running = 0;
    for (uint64_t s = 0; s < (n + size - 1) / size; ++s) {
        const uint32_t sum = sums[s];
        sums[s] = running;
        running += sum;
    }
    uint32_t *start = b->start;
    auto starts = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint32_t at = sums[begin / size];
        for (uint64_t r = begin; r < end; ++r) {
            if (fetchAhead)
                prefetch(fc + order[minOf(r + kLookahead, n - 1)]);
            start[r] = at;
            at += fc[order[r]];
        }
    };
    if (forRanges(call, workers, n, size, starts) != kRunDone)
        return kRunInterrupted;
    start[n] = static_cast<uint32_t>(b->total);
    return kRunDone;
}

// Copies each rank's forward list from its vertex's column in slots to its
// place in packed.
RunStatus packByRank(const Call *call, const SimpleBlock *b)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    const uint64_t *jc = call->view->jc;
    const bool fetchAhead = call->fetchAhead;
    auto pack = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t r = begin; r < end; ++r) {
            if (fetchAhead) {
                // Each rank's list sits at its vertex's column, at random.
                prefetch(jc + b->order[minOf(r + 2 * kLookahead, n - 1)]);
                prefetch(b->slots + jc[b->order[minOf(r + kLookahead, n - 1)]]);
            }
            const uint32_t *from = b->slots + jc[b->order[r]];
            uint32_t *to = b->packed + b->start[r];
            const uint32_t count = b->start[r + 1] - b->start[r];
            for (uint32_t a = 0; a < count; ++a)
                to[a] = from[a];
        }
    };
    return forWeighted(call, call->threads, n, b->start, pack);
}

// What the walk works with: each walker's scratch, the hubs gathered apart.
struct Walk {
    WalkScratch scratch[kMaxWorkers];
    uint32_t walkers;
    uint64_t hubs;    // the highest ranks whose gains each walker gathers apart
    uint64_t hubFrom; // the first of them, n - hubs
    uint64_t bitWords;
};

// Carves each walker's bits, marks and hub gains out of the free words, the
// hubs' gains only where they leave every walker its scratch, and clears
// them and the counts by rank. One walker always fits: from 64 vertices
// on, the cells' free tail of n + 1 words holds its bits and marks; below,
// the block's spare words after the packed lists do.
RunStatus prepareWalk(const Call *call, const SimpleBlock *b, Walk *walk)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    const uint64_t m = call->view->jc[n];
    walk->bitWords = 2 * ((n + 63) / 64);
    const uint64_t markWords = (n + 1) / 2;
    uint32_t *rangesFrom[3] = {b->start + n + 1, b->slots, b->packed + b->total};
    const uint64_t rangeLengths[3] = {n + 1, m,
                                      static_cast<uint64_t>(b->end - (b->packed + b->total))};
    uint32_t *chunks[kMaxWorkers];
    const uint32_t wanted = std::min(call->walkers, kMaxWorkers);
    walk->hubs = tallyParts.hubGains ? minOf(n, kHubRanks) : 0;
    walk->walkers = carveScratch(rangesFrom, rangeLengths, 3,
                                 (walk->bitWords + markWords + walk->hubs + 1) & ~uint64_t{1},
                                 wanted, chunks);
    if (walk->walkers < wanted) {
        walk->hubs = 0;
        walk->walkers = carveScratch(rangesFrom, rangeLengths, 3,
                                     (walk->bitWords + markWords + 1) & ~uint64_t{1}, wanted,
                                     chunks);
    }
    walk->hubFrom = n - walk->hubs;
    for (uint32_t w = 0; w < walk->walkers; ++w) {
        walk->scratch[w].bits = reinterpret_cast<uint64_t *>(chunks[w]);
        walk->scratch[w].marks = reinterpret_cast<uint16_t *>(chunks[w] + walk->bitWords);
        walk->scratch[w].hubGains = chunks[w] + walk->bitWords + markWords;
        walk->scratch[w].walked = 0;
        walk->scratch[w].closing = 0;
    }
    std::atomic<uint32_t> *found = reinterpret_cast<std::atomic<uint32_t> *>(b->fc);
    auto clear = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t r = begin; r < end; ++r)
            new (found + r) std::atomic<uint32_t>(0);
    };
    if (forRanges(call, call->threads, n, kVertexBlock * 8, clear) != kRunDone)
        return kRunInterrupted;
    auto clearScratch = [&](uint64_t w, uint32_t) {
        std::memset(walk->scratch[w].marks, 0, sizeof(uint16_t) * n);
        std::memset(walk->scratch[w].bits, 0, sizeof(uint32_t) * walk->bitWords);
        std::memset(walk->scratch[w].hubGains, 0, sizeof(uint32_t) * walk->hubs);
    };
    return runPass(call->run, walk->walkers, walk->walkers, clearScratch);
}

// Walks part[0 .. kPart) of rank r's list fr (kr ranks): marks the whole
// list, walks the lists of the part, and adds what each rank gained. Where
// few walked entries close a triangle (sparse random graphs), the bits and
// a well-predicted branch, and the marks only where an entry closes one;
// elsewhere the marks without a branch. The worker's running share
// decides, unless the path forces one.
template <bool fetchAhead>
inline void walkPart(const Call *call, const SimpleBlock *b, const Walk *walk, uint64_t r,
                     const uint32_t *fr, uint32_t kr, const uint32_t *part, uint32_t kPart,
                     WalkScratch *s)
{
    std::atomic<uint32_t> *found = reinterpret_cast<std::atomic<uint32_t> *>(b->fc);
    const uint32_t lastEntry = b->total > 0 ? static_cast<uint32_t>(b->total - 1) : 0;
    const bool sparse = call->path == kTallySimpleBits ||
                        (call->path != kTallySimpleMarks && s->closing * 64 < s->walked);
    uint32_t highest = 0;
    for (uint32_t a = 0; a < kr; ++a) {
        if (sparse)
            s->bits[fr[a] >> 6] |= uint64_t{1} << (fr[a] & 63);
        else
            s->marks[fr[a]] = kMarked;
        highest = std::max(highest, fr[a]);
    }
    const uint32_t atR =
        sparse ? walkRank<kBitsThenMark, fetchAhead>(part, kPart, highest, b->start, b->packed,
                                                     lastEntry, s->marks, s->bits, &s->walked)
               : walkRank<kMarkAlways, fetchAhead>(part, kPart, highest, b->start, b->packed,
                                                   lastEntry, s->marks, s->bits, &s->walked);
    s->closing += atR;
    if (sparse)
        for (uint32_t a = 0; a < kr; ++a)
            s->bits[fr[a] >> 6] = 0;
    // With the bits, no triangle at r means no gain anywhere in fr.
    const uint16_t unmarked = sparse ? 0 : kMarked;
    if (!sparse || atR != 0)
        for (uint32_t a = 0; a < kr; ++a) {
            const uint32_t gain = s->marks[fr[a]] - unmarked;
            s->marks[fr[a]] = 0;
            if (fr[a] >= walk->hubFrom)
                s->hubGains[fr[a] - walk->hubFrom] += gain;
            else if (gain != 0)
                found[fr[a]].fetch_add(gain, std::memory_order_relaxed);
        }
    if (atR != 0)
        found[r].fetch_add(atR, std::memory_order_relaxed);
}

// The walk over every rank with a pair, the ranks' lists cut into pieces
// of about a block's work; then the hubs' gains added once.
template <bool fetchAhead>
RunStatus walkRanks(const Call *call, const SimpleBlock *b, Walk *walk)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    const uint64_t *jc = call->view->jc;
    // Ranks of degree below 2, a prefix of the order, have no pair to walk.
    uint64_t first = 0;
    for (uint64_t hi = n; first < hi;) {
        const uint64_t mid = first + (hi - first) / 2;
        if (jc[b->order[mid] + 1] - jc[b->order[mid]] < 2)
            first = mid + 1;
        else
            hi = mid;
    }
    auto pieces = [&](uint64_t begin, uint64_t end, uint64_t from, uint64_t to, uint32_t worker) {
        // The worker's record, copied: records of two workers share a cache
        // line, and writing them for every rank would pass it to and fro.
        WalkScratch s = walk->scratch[worker];
        for (uint64_t r = first + begin; r < first + end; ++r) {
            const uint32_t kr = b->start[r + 1] - b->start[r];
            const uint32_t partFrom = r == first + begin ? static_cast<uint32_t>(from) : 0;
            const uint32_t partTo = r + 1 == first + end ? static_cast<uint32_t>(to) : kr;
            if (kr >= 2 && partFrom < partTo) {
                const uint32_t *fr = b->packed + b->start[r];
                walkPart<fetchAhead>(call, b, walk, r, fr, kr, fr + partFrom, partTo - partFrom, &s);
            }
        }
        walk->scratch[worker].walked = s.walked;
        walk->scratch[worker].closing = s.closing;
    };
    if (forPieces(call, walk->walkers, n - first, b->start + first, pieces, kWalkBlock) != kRunDone)
        return kRunInterrupted;
    std::atomic<uint32_t> *found = reinterpret_cast<std::atomic<uint32_t> *>(b->fc);
    auto gather = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t h = begin; h < end; ++h) {
            uint32_t sum = 0;
            for (uint32_t w = 0; w < walk->walkers; ++w)
                sum += walk->scratch[w].hubGains[h];
            found[walk->hubFrom + h].fetch_add(sum, std::memory_order_relaxed);
        }
    };
    return forRanges(call, call->threads, walk->hubs, kVertexBlock, gather);
}

// The tally of a simple graph; see SimpleBlock. With `checked` the pattern
// is checked as the lists are laid out, and kSimpleRefused returned, with
// no count written, when it is not a simple graph with ascending columns;
// without, the caller has found that it is simple.
SimpleOutcome tallySimpleGraph(const Call *call, bool checked, double *counts)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    const uint64_t m = call->view->jc[n];
    SimpleBlock b;
    b.order = call->words;
    b.cells = b.order + n;
    b.fc = b.cells + 2 * n + 2;
    b.slots = b.fc + n;
    b.rows = b.slots + m;
    b.end = call->words + call->capacity;
    uint64_t top = 0;
    if (largestDegree(call, &top) != kRunDone)
        return kSimpleInterrupted;
    if (top >= n)
        return kSimpleRefused; // no simple graph has a degree of n
    if (rankByDegree(call, static_cast<uint32_t>(top), b.slots,
                     static_cast<uint64_t>(b.end - b.slots), b.order, b.cells) != kRunDone)
        return kSimpleInterrupted;
    b.cells[2 * n] = 0;
    b.cells[2 * n + 1] = static_cast<uint32_t>(m);
    if (checked && narrowRows(call, &b) != kRunDone)
        return kSimpleInterrupted;
    bool simple = true;
    RunStatus status;
    if (call->fetchAhead)
        status = checked ? layOutColumns<true, true>(call, &b, &simple)
                         : layOutColumns<false, true>(call, &b, &simple);
    else
        status = checked ? layOutColumns<true, false>(call, &b, &simple)
                         : layOutColumns<false, false>(call, &b, &simple);
    if (status != kRunDone)
        return kSimpleInterrupted;
    if (!simple)
        return kSimpleRefused;
    if (startsByRank(call, &b) != kRunDone || packByRank(call, &b) != kRunDone)
        return kSimpleInterrupted;
    Walk walk;
    if (prepareWalk(call, &b, &walk) != kRunDone)
        return kSimpleInterrupted;
    status = call->fetchAhead ? walkRanks<true>(call, &b, &walk) : walkRanks<false>(call, &b, &walk);
    if (status != kRunDone)
        return kSimpleInterrupted;
    const std::atomic<uint32_t> *found = reinterpret_cast<const std::atomic<uint32_t> *>(b.fc);
    auto write = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t r = begin; r < end; ++r)
            counts[b.order[r]] = static_cast<double>(found[r].load(std::memory_order_relaxed));
    };
    if (forRanges(call, call->threads, n, kVertexBlock * 8, write) != kRunDone)
        return kSimpleInterrupted;
    return kSimpleDone;
}

// ---------------------------------------------------------------- one worker

// The one-worker path's arrays, 32-bit words laid over the block (4n + m
// + 1 of them, n more for the ends). Each serves two purposes in turn,
// which the memory bound needs:
struct OneWorkerBlock {
    uint32_t *order;   // n: vertices in (degree, index) order, order[r] of rank r
    uint32_t *cells;   // 2n: (rank, cursor of the check) of each vertex, the
                       // cursor then the forward count; later the counts by
                       // rank (found, n) and the stamps (n)
    uint32_t *start;   // n + 1: the degree histogram, then each rank's slot
                       // start, then its packed forward list's start
    uint32_t *forward; // m: forward neighbours by rank, as ranks, first each
                       // list in a slot as long as its column, then packed
    uint32_t *ends;    // n: where the lists stay in their slots, each one's
                       // end; else null, and each ends where the next starts
    const uint32_t *end; // the ends the walk reads: ends, or start + 1
};

// Ranks by (degree, index): a counting sort by degree, vertices visited
// upward so that index order holds within a degree. start (n + 1 words)
// is the histogram. cells[2v] receives the rank of v and cells[2v + 1]
// the start of its column, where the check's cursor begins; start[r] that
// of rank r's slot. False when a degree reaches n, which no simple graph
// has.
bool rankOnOneWorker(const GraphView *view, bool fetchAhead, const OneWorkerBlock *b)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t *jc = view->jc;
    uint32_t *start = b->start;
    std::memset(start, 0, sizeof(uint32_t) * (uint64_t{n} + 1));
    uint64_t top = 0;
    for (uint32_t v = 0; v < n; ++v) {
        const uint64_t d = jc[v + 1] - jc[v];
        if (d >= n)
            return false;
        top = d > top ? d : top;
        ++start[d + 1];
    }
    // Only the starts of degrees that occur are read; most graphs' largest
    // degree is far below n.
    for (uint64_t d = 1; d <= top + 1 && d <= n; ++d)
        start[d] += start[d - 1];
    for (uint32_t v = 0; v < n; ++v) {
        const uint32_t r = start[jc[v + 1] - jc[v]]++;
        b->order[r] = v;
        b->cells[2 * v] = r;
        b->cells[2 * v + 1] = static_cast<uint32_t>(jc[v]);
    }
    uint32_t slot = 0;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t v = b->order[r];
        if (fetchAhead)
            prefetch(jc + b->order[minOf(uint64_t{r} + kLookahead, n - 1)]);
        start[r] = slot;
        slot += static_cast<uint32_t>(jc[v + 1] - jc[v]);
    }
    return true;
}

// Lays out and checks column k, columns visited upward. Column k sends k
// to each entry u > k it holds, and the send must meet k at the next
// unmatched place of column u (cells[2u + 1], a position in ir). Sends
// arrive in increasing order, so a matched prefix is strictly increasing
// and below the diagonal, and holds exactly the u < k whose columns hold
// k; what follows must be strictly increasing and above the diagonal. Two
// reads at random a send, in place of a bisection. Each entry's rank goes
// to out[], kept only when it leads; returns the forward count, or -1
// when the column breaks the check.
template <bool fetchAhead>
inline int64_t layOutCheckedColumn(const GraphView *view, uint32_t k, uint32_t *cells,
                                   uint32_t *out)
{
    const uint64_t *jc = view->jc;
    const uint64_t *ir = view->ir;
    const uint64_t m = jc[view->n];
    const uint32_t rk = cells[2 * k];
    const uint64_t matched = cells[2 * k + 1];
    if (matched > jc[k + 1])
        return -1;
    // The check and the ranks read at random: the cells of the entries
    // ahead, and the places their cursors point to, are fetched early.
    auto fetchEarly = [&](uint64_t p) {
        if (fetchAhead) {
            prefetch(cells + 2 * ir[minOf(p + kLookahead, m - 1)]);
            prefetch(ir + cells[2 * ir[minOf(p + kLookahead / 2, m - 1)] + 1]);
        }
    };
    uint32_t ahead = 0;
    for (uint64_t p = jc[k]; p < matched; ++p) {
        fetchEarly(p);
        const uint32_t w = cells[2 * ir[p]];
        out[ahead] = w;
        ahead += w > rk;
    }
    uint64_t least = uint64_t{k} + 1;
    for (uint64_t p = matched; p < jc[k + 1]; ++p) {
        fetchEarly(p);
        const uint64_t u = ir[p];
        const uint32_t at = cells[2 * u + 1];
        if (u < least || at >= m || ir[at] != k)
            return -1;
        least = u + 1;
        cells[2 * u + 1] = at + 1;
        const uint32_t w = cells[2 * u];
        out[ahead] = w;
        ahead += w > rk;
    }
    return ahead;
}

// Lays out and checks every column, each rank's forward list in its slot;
// cells[2v + 1] then holds v's forward count. kSimpleRefused where the
// pattern is not a simple graph with ascending columns.
template <bool fetchAhead>
SimpleOutcome layOutOnOneWorker(const Call *call, const OneWorkerBlock *b)
{
    const GraphView *view = call->view;
    const uint32_t n = static_cast<uint32_t>(view->n);
    uint64_t checkAt = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (stopAtColumn(call->run, view->jc, k, &checkAt))
            return kSimpleInterrupted;
        const uint32_t rk = b->cells[2 * k];
        const int64_t ahead =
            layOutCheckedColumn<fetchAhead>(view, k, b->cells, b->forward + b->start[rk]);
        if (ahead < 0)
            return kSimpleRefused;
        b->cells[2 * k + 1] = static_cast<uint32_t>(ahead); // column k is past the check
        if (b->ends != nullptr)
            b->ends[rk] = b->start[rk] + static_cast<uint32_t>(ahead);
    }
    return kSimpleDone;
}

// Packs the forward lists in rank order. Every list moves down or stays,
// so one upward sweep packs them in place; start[] then holds the list
// starts and start[n] the total.
void packOnOneWorker(uint32_t n, bool fetchAhead, const OneWorkerBlock *b)
{
    uint32_t packed = 0;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t from = b->start[r];
        const uint32_t count = b->cells[2 * b->order[r] + 1];
        if (fetchAhead)
            prefetch(b->cells + 2 * b->order[minOf(uint64_t{r} + kLookahead, n - 1)]);
        b->start[r] = packed;
        for (uint32_t a = 0; a < count; ++a)
            b->forward[packed + a] = b->forward[from + a];
        packed += count;
    }
    b->start[n] = packed;
}

// How the one-worker walk tests for the ranks of the list stamped.
enum StampTest {
    kStampAdd,   // the stamp compared, the 0 or 1 added without a branch
    kStampBranch // the stamp and a branch, for rare closings
};

// Walks the forward lists of the first kr forward neighbours of rank r
// (the list of rank u is forward[start[u] .. end[u])) and adds each
// triangle found to its three corners. Returns the triangles at r.
template <StampTest test, bool fetchAhead>
inline uint32_t walkStamped(uint32_t r, uint32_t kr, const uint32_t *start, const uint32_t *end,
                            const uint32_t *forward, uint32_t lastEntry, const uint32_t *stamp,
                            uint32_t *found, uint64_t *walked)
{
    const uint32_t *fr = forward + start[r];
    uint32_t atR = 0;
    uint64_t read = 0;
    for (uint32_t a = 0; a < kr; ++a) {
        if (fetchAhead) {
            const uint32_t g = start[r] + a;
            prefetch(start + forward[minOf(g + kLookahead, lastEntry)]);
            prefetch(forward + start[forward[minOf(g + kLookahead / 2, lastEntry)]]);
        }
        const uint32_t u = fr[a];
        const uint32_t *fu = forward + start[u];
        const uint32_t ku = end[u] - start[u];
        uint32_t atU = 0;
        for (uint32_t b = 0; b < ku; ++b) {
            const uint32_t w = fu[b];
            if (test == kStampAdd) {
                const uint32_t closes = stamp[w] == r;
                atU += closes;
                found[w] += closes;
            } else if (stamp[w] == r) {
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
// loops, one branch a walked entry and nothing kept across lists.
inline uint32_t walkStampedInCache(uint32_t r, const uint32_t *start, const uint32_t *end,
                                   const uint32_t *forward, const uint32_t *stamp,
                                   uint32_t *found, uint64_t *walked)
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

// Walks every rank's forward list and adds each triangle to its three
// corners in found[] (by rank); stamp (n words) is scratch. Where few
// walked entries close a triangle (sparse random graphs) a well-predicted
// branch beats the unconditional add; the running share of closing
// entries chooses per rank, unless the path forces one test. In cache
// (not fetching ahead), a rare-closing rank takes the plainest loops, and
// a frequent-closing one leaves its highest rank out, which pays for
// finding it only there.
template <bool fetchAhead>
bool walkOnOneWorker(const Call *call, uint32_t n, const OneWorkerBlock *b, uint32_t lastEntry,
                     uint32_t *found, uint32_t *stamp)
{
    const uint32_t *start = b->start, *end = b->end;
    uint32_t *forward = b->forward;
    std::memset(found, 0, sizeof(uint32_t) * n);
    std::memset(stamp, 0xff, sizeof(uint32_t) * n);
    uint64_t walked = 0, closing = 0, checkAt = 0;
    for (uint32_t r = 0; r < n; ++r) {
        if (stopAtRank(call->run, r, walked, &checkAt))
            return false;
        uint32_t *fr = forward + start[r];
        const uint32_t kr = end[r] - start[r];
        if (kr < 2)
            continue;
        const bool rare = call->path == kTallyOneWorkerBranch ||
                          (call->path != kTallyOneWorkerStamps && closing * 64 < walked);
        uint32_t atR;
        if (!rare && !fetchAhead && tallyParts.highestLast) {
            stampWithHighestLast(r, fr, kr, stamp);
            atR = walkStamped<kStampAdd, false>(r, kr - 1, start, end, forward, lastEntry, stamp,
                                                found, &walked);
        } else {
            for (uint32_t a = 0; a < kr; ++a)
                stamp[fr[a]] = r;
            if (!rare)
                atR = walkStamped<kStampAdd, fetchAhead>(r, kr, start, end, forward, lastEntry,
                                                         stamp, found, &walked);
            else if (fetchAhead)
                atR = walkStamped<kStampBranch, true>(r, kr, start, end, forward, lastEntry,
                                                      stamp, found, &walked);
            else
                atR = walkStampedInCache(r, start, end, forward, stamp, found, &walked);
        }
        closing += atR;
        found[r] += atR;
    }
    return true;
}

// The simple path on one worker (see OneWorkerBlock). In cache (not
// fetching ahead), the lists stay in their slots, each with its own end,
// where the block has room; else they are packed, so that the walk's
// reads span half the words. kSimpleRefused, with no count written, when
// the pattern is not a simple graph with ascending columns.
SimpleOutcome tallySimpleOnOneWorker(const Call *call, double *counts)
{
    const GraphView *view = call->view;
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t m = view->jc[n];
    const bool fetchAhead = call->fetchAhead;
    OneWorkerBlock b;
    b.order = call->words;
    b.cells = b.order + n;
    b.start = b.cells + 2 * uint64_t{n};
    b.forward = b.start + n + 1;
    const bool roomForEnds = static_cast<uint64_t>(b.forward - call->words) + m + n <= call->capacity;
    b.ends = !fetchAhead && roomForEnds ? b.forward + m : nullptr;
    b.end = b.ends != nullptr ? b.ends : b.start + 1;
    if (!rankOnOneWorker(view, fetchAhead, &b))
        return kSimpleRefused;
    const SimpleOutcome laidOut =
        fetchAhead ? layOutOnOneWorker<true>(call, &b) : layOutOnOneWorker<false>(call, &b);
    if (laidOut != kSimpleDone)
        return laidOut;
    uint32_t spanned = static_cast<uint32_t>(m); // from the first list's start to the last one's end
    if (b.ends == nullptr) {
        packOnOneWorker(n, fetchAhead, &b);
        spanned = b.start[n];
    }
    const uint32_t lastEntry = spanned > 0 ? spanned - 1 : 0;
    uint32_t *found = b.cells;
    uint32_t *stamp = b.cells + n;
    const bool walkedAll = fetchAhead ? walkOnOneWorker<true>(call, n, &b, lastEntry, found, stamp)
                                      : walkOnOneWorker<false>(call, n, &b, lastEntry, found, stamp);
    if (!walkedAll)
        return kSimpleInterrupted;
    for (uint32_t r = 0; r < n; ++r)
        counts[b.order[r]] = static_cast<double>(found[r]);
    return kSimpleDone;
}

} // namespace tallypass
