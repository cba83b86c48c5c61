// The simple-graph paths of the tally: the graph relabelled by rank into
// packed forward lists, walked on the call's threads or on one worker.
#include "tally_passes.h"

#include "../bridge/large_pages.h"
#include "../bridge/list_search.h"
#include "../bridge/prefetch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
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
    const uint64_t lastSlot = tallyParts.degreesApart ? minOf(maxDegree, kLastCountedDegree) : maxDegree;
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
    RunStatus status = runCallBlocks(call, workers, parts, count);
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
    status = runCallBlocks(call, workers, parts, place);
    if (status != kRunDone || maxDegree <= lastSlot)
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

// Columns a block of the check remembers where it last met, by the column's
// low bits: the next column of the block that searches the same column
// most often finds itself just after (dense graphs, where the searches
// dominate), in one read in place of a bisection.
const uint32_t kCheckHints = 4096;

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


struct WalkScratch {
    uint64_t *bits;   // a bit for every rank, set where the list marked holds it
    uint16_t *marks;  // n, zero where no list is marked
    uint32_t *hubGains; // what the highest ranks gained in this worker's walks
    uint64_t walked;  // entries this worker read
    uint64_t closing; // of them, those that closed a triangle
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


// The tally of a simple graph; see the layout at the top. With `checked`
// the pattern is checked as the lists are laid out, and kSimpleRefused
// returned, with no count written, when it is not a simple graph with
// ascending columns; without, the caller has found that it is simple.
SimpleOutcome tallySimpleGraph(const Call *call, bool checked, double *counts)
{
    const GraphView *view = call->view;
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t *jc = view->jc;
    const uint64_t *ir = view->ir;
    const uint64_t m = jc[n];
    uint32_t *order = call->words;
    uint32_t *cells = order + n;
    uint32_t *fc = cells + 2 * n + 2;
    uint32_t *slots = fc + n;
    uint32_t *rows = slots + m;
    uint32_t *const blockEnd = call->words + call->capacity;
    const uint32_t threads = call->threads;

    std::atomic<uint64_t> top(0);
    auto degrees = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint64_t most = 0;
        for (uint64_t v = begin; v < end; ++v)
            most = std::max(most, jc[v + 1] - jc[v]);
        raiseTo(&top, most);
    };
    if (forRanges(call, threads, n, kVertexBlock * 8, degrees) != kRunDone)
        return kSimpleInterrupted;
    if (top.load() >= n)
        return kSimpleRefused; // no simple graph has a degree of n
    if (rankByDegree(call, static_cast<uint32_t>(top.load()), slots,
                     static_cast<uint64_t>(blockEnd - slots), order, cells) != kRunDone)
        return kSimpleInterrupted;
    cells[2 * n] = 0;
    cells[2 * n + 1] = static_cast<uint32_t>(m);

    // The check reads columns at random: a 32-bit copy of the rows halves
    // the lines each search touches.
    const bool fetchAhead = call->fetchAhead;
    if (checked) {
        auto narrow = [&](uint64_t begin, uint64_t end, uint32_t) {
            for (uint64_t p = begin; p < end; ++p)
                rows[p] = static_cast<uint32_t>(ir[p]);
        };
        if (forRanges(call, threads, m, kWalkBlock * 16, narrow) != kRunDone)
            return kSimpleInterrupted;
    }

    // Each column's forward ranks go to its own positions in slots; every
    // entry is written and kept only when it leads, which spares a branch.
    // The check: ascending columns without the diagonal, and for every
    // entry u above the diagonal of column k, k in column u (found by
    // bisection); with half the entries above the diagonal, as many as
    // below, that makes the pattern symmetric. A vertex's cell holds its
    // rank and the start of its column, so that one line read at random
    // serves both.
    std::atomic<bool> refused(false);
    std::atomic<uint64_t> above(0);
    auto layOut = [&, checked, fetchAhead](uint64_t begin, uint64_t end, uint32_t) {
        uint64_t up = 0;
        bool fine = true;
        // A hint is only where a search starts: what it finds does not
        // depend on it, so neither does it on the blocks a worker ran.
        uint32_t hintColumn[kCheckHints], hintPlace[kCheckHints];
        if (checked)
            std::memset(hintColumn, 0xff, sizeof hintColumn);
        for (uint64_t k = begin; k < end && fine; ++k) {
            const uint32_t rk = cells[2 * k];
            const uint64_t from = jc[k], to = jc[k + 1];
            uint32_t *out = slots + from;
            uint32_t ahead = 0;
            uint64_t least = 0;
            for (uint64_t p = from; p < to; ++p) {
                if (fetchAhead) {
                    // The cells of the entries ahead, and then the columns
                    // the check will search, are fetched early.
                    prefetch(cells + 2 * ir[minOf(p + 2 * kLookahead, m - 1)]);
                    if (checked) {
                        const uint64_t near = ir[minOf(p + kLookahead, m - 1)];
                        if (near > k) {
                            const uint32_t lo = cells[2 * near + 1];
                            const uint32_t hi = cells[2 * near + 3];
                            prefetch(rows + lo);
                            prefetch(rows + ((lo + hi) >> 1));
                            prefetch(rows + hi - 1);
                        }
                    }
                }
                const uint64_t u = ir[p];
                const uint32_t w = cells[2 * u];
                if (checked) {
                    if (u < least || u == k) {
                        fine = false;
                        break;
                    }
                    if (u > k) {
                        const uint32_t lo = cells[2 * u + 1], hi = cells[2 * u + 3];
                        const uint32_t slot = static_cast<uint32_t>(u) & (kCheckHints - 1);
                        uint32_t at = tallyParts.checkHints && hintColumn[slot] == u ? hintPlace[slot] + 1 : lo;
                        if (at >= hi || rows[at] != k) {
                            if (lo == hi) {
                                fine = false;
                                break;
                            }
                            at = ascendingPlace(rows, lo, hi, static_cast<uint32_t>(k));
                            if (rows[at] != k) {
                                fine = false;
                                break;
                            }
                        }
                        hintColumn[slot] = static_cast<uint32_t>(u);
                        hintPlace[slot] = at;
                    }
                    least = u + 1;
                    up += u > k;
                }
                out[ahead] = w;
                ahead += w > rk;
            }
            fc[k] = ahead;
        }
        if (!fine)
            refused.store(true, std::memory_order_relaxed);
        above.fetch_add(up, std::memory_order_relaxed);
    };
    const RunStatus laidOut = forWeighted(call, threads, n, jc, layOut);
    if (laidOut != kRunDone)
        return kSimpleInterrupted;
    if (checked && (refused.load() || 2 * above.load() != m))
        return kSimpleRefused;

    // Forward list starts by rank: block sums, their running total, then
    // each block's starts from its offset. The sums go after the slots.
    uint32_t *start = cells;
    uint32_t *packed = rows;
    const uint64_t total = m / 2; // the forward entries of a simple graph
    uint32_t *sums = packed + total;
    const uint64_t rankBlocks = (n + kVertexBlock - 1) / kVertexBlock;
    const bool sumsFit = static_cast<uint64_t>(blockEnd - sums) >= rankBlocks;
    const uint64_t prefixBlock = sumsFit ? kVertexBlock : n;
    std::atomic<uint64_t> longest(0);
    auto blockSums = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint32_t sum = 0;
        uint64_t most = 0;
        for (uint64_t r = begin; r < end; ++r) {
            if (fetchAhead)
                prefetch(fc + order[minOf(r + kLookahead, n - 1)]);
            const uint32_t k = fc[order[r]];
            sum += k;
            most = std::max<uint64_t>(most, k);
        }
        sums[begin / prefixBlock] = sum;
        raiseTo(&longest, most);
    };
    if (forRanges(call, sumsFit ? threads : 1, n, prefixBlock, blockSums) != kRunDone)
        return kSimpleInterrupted;
    uint32_t running = 0;
    for (uint64_t b = 0; b < (n + prefixBlock - 1) / prefixBlock; ++b) {
        const uint32_t s = sums[b];
        sums[b] = running;
        running += s;
    }
    auto starts = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint32_t at = sums[begin / prefixBlock];
        for (uint64_t r = begin; r < end; ++r) {
            if (fetchAhead)
                prefetch(fc + order[minOf(r + kLookahead, n - 1)]);
            start[r] = at;
            at += fc[order[r]];
        }
    };
    if (forRanges(call, sumsFit ? threads : 1, n, prefixBlock, starts) != kRunDone)
        return kSimpleInterrupted;
    start[n] = static_cast<uint32_t>(total);

    auto pack = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t r = begin; r < end; ++r) {
            if (fetchAhead) {
                // Each rank's list sits at its vertex's column, at random.
                prefetch(jc + order[minOf(r + 2 * kLookahead, n - 1)]);
                prefetch(slots + jc[order[minOf(r + kLookahead, n - 1)]]);
            }
            const uint32_t v = order[r];
            const uint32_t *from = slots + jc[v];
            uint32_t *to = packed + start[r];
            const uint32_t count = start[r + 1] - start[r];
            for (uint32_t a = 0; a < count; ++a)
                to[a] = from[a];
        }
    };
    if (forWeighted(call, threads, n, start, pack) != kRunDone)
        return kSimpleInterrupted;

    // The walk: each thread's bits, marks and hub gains in what is free now
    // (the cells past the starts, the slots, and what follows the packed
    // lists).
    const uint64_t bitWords = 2 * ((n + 63) / 64);
    const uint64_t markWords = (n + 1) / 2;
    uint32_t *rangesFrom[3] = {start + n + 1, slots, packed + total};
    const uint64_t rangeLengths[3] = {n + 1, m, static_cast<uint64_t>(blockEnd - (packed + total))};
    uint32_t *chunks[kMaxWorkers];
    const uint32_t wanted = std::min(call->walkers, kMaxWorkers);
    // The hubs' gains where they leave every thread its scratch; else none.
    uint64_t hubs = tallyParts.hubGains ? minOf(n, kHubRanks) : 0;
    uint32_t walkers = carveScratch(rangesFrom, rangeLengths, 3,
                                    (bitWords + markWords + hubs + 1) & ~uint64_t{1}, wanted,
                                    chunks);
    if (walkers < wanted) {
        hubs = 0;
        walkers = carveScratch(rangesFrom, rangeLengths, 3,
                               (bitWords + markWords + 1) & ~uint64_t{1}, wanted, chunks);
    }
    const uint64_t hubFrom = n - hubs;
    if (walkers == 0)
        return kSimpleRefused; // not reached: the cells' free tail, or the spare
                               // words of a tiny graph, hold one walker's scratch
    WalkScratch scratch[kMaxWorkers];
    for (uint32_t w = 0; w < walkers; ++w) {
        scratch[w].bits = reinterpret_cast<uint64_t *>(chunks[w]);
        scratch[w].marks = reinterpret_cast<uint16_t *>(chunks[w] + bitWords);
        scratch[w].hubGains = chunks[w] + bitWords + markWords;
        scratch[w].walked = 0;
        scratch[w].closing = 0;
    }
    std::atomic<uint32_t> *found = reinterpret_cast<std::atomic<uint32_t> *>(fc);
    auto clear = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t r = begin; r < end; ++r)
            new (found + r) std::atomic<uint32_t>(0);
    };
    if (forRanges(call, threads, n, kVertexBlock * 8, clear) != kRunDone)
        return kSimpleInterrupted;
    auto clearMarks = [&](uint64_t w, uint32_t) {
        std::memset(scratch[w].marks, 0, sizeof(uint16_t) * n);
        std::memset(scratch[w].bits, 0, sizeof(uint32_t) * bitWords);
        std::memset(scratch[w].hubGains, 0, sizeof(uint32_t) * hubs);
    };
    if (runCallBlocks(call, walkers, walkers, clearMarks) != kRunDone)
        return kSimpleInterrupted;

    const uint32_t lastEntry = total > 0 ? static_cast<uint32_t>(total - 1) : 0;
    // Ranks of degree below 2, a prefix of the order, have no pair to walk.
    uint64_t firstWalked = 0;
    for (uint64_t hi = n; firstWalked < hi;) {
        const uint64_t mid = firstWalked + (hi - firstWalked) / 2;
        if (jc[order[mid] + 1] - jc[order[mid]] < 2)
            firstWalked = mid + 1;
        else
            hi = mid;
    }
    // A rank's list may be cut between blocks: each block marks the whole
    // list and walks the lists of its part of it.
    auto walk = [&](uint64_t begin, uint64_t end, uint64_t from, uint64_t to, uint32_t worker) {
        // The worker's record, copied: records of two workers share a cache
        // line, and writing them for every rank would pass it to and fro.
        WalkScratch s = scratch[worker];
        for (uint64_t r = firstWalked + begin; r < firstWalked + end; ++r) {
            const uint32_t kr = start[r + 1] - start[r];
            if (kr < 2)
                continue;
            const uint32_t *fr = packed + start[r];
            const uint32_t partFrom = r == firstWalked + begin ? static_cast<uint32_t>(from) : 0;
            const uint32_t partTo = r + 1 == firstWalked + end ? static_cast<uint32_t>(to) : kr;
            if (partFrom >= partTo)
                continue;
            const uint32_t *part = fr + partFrom;
            const uint32_t kPart = partTo - partFrom;
            // Where few walked entries close a triangle (sparse random
            // graphs), the bits and a well-predicted branch, and the marks
            // only where an entry closes one; elsewhere the marks without
            // a branch. This worker's running share decides.
            const bool sparse = call->path == kTallySimpleBits ||
                                (call->path != kTallySimpleMarks && s.closing * 64 < s.walked);
            uint32_t highest = 0;
            if (sparse)
                for (uint32_t a = 0; a < kr; ++a) {
                    s.bits[fr[a] >> 6] |= uint64_t{1} << (fr[a] & 63);
                    highest = std::max(highest, fr[a]);
                }
            else
                for (uint32_t a = 0; a < kr; ++a) {
                    s.marks[fr[a]] = kMarked;
                    highest = std::max(highest, fr[a]);
                }
            uint32_t atR;
            if (sparse)
                atR = fetchAhead ? walkRank<kBitsThenMark, true>(part, kPart, highest, start, packed,
                                                                 lastEntry, s.marks, s.bits,
                                                                 &s.walked)
                                 : walkRank<kBitsThenMark, false>(part, kPart, highest, start, packed,
                                                                  lastEntry, s.marks, s.bits,
                                                                  &s.walked);
            else
                atR = fetchAhead ? walkRank<kMarkAlways, true>(part, kPart, highest, start, packed,
                                                               lastEntry, s.marks, s.bits,
                                                               &s.walked)
                                 : walkRank<kMarkAlways, false>(part, kPart, highest, start, packed,
                                                                lastEntry, s.marks, s.bits,
                                                                &s.walked);
            s.closing += atR;
            if (sparse)
                for (uint32_t a = 0; a < kr; ++a)
                    s.bits[fr[a] >> 6] = 0;
            // With the bits, no triangle at r means no gain anywhere in fr.
            const uint16_t unmarked = sparse ? 0 : kMarked;
            if (!sparse || atR != 0)
                for (uint32_t a = 0; a < kr; ++a) {
                    const uint32_t gain = s.marks[fr[a]] - unmarked;
                    s.marks[fr[a]] = 0;
                    if (fr[a] >= hubFrom)
                        s.hubGains[fr[a] - hubFrom] += gain;
                    else if (gain != 0)
                        found[fr[a]].fetch_add(gain, std::memory_order_relaxed);
                }
            if (atR != 0)
                found[r].fetch_add(atR, std::memory_order_relaxed);
        }
        scratch[worker].walked = s.walked;
        scratch[worker].closing = s.closing;
    };
    if (forPieces(call, walkers, n - firstWalked, start + firstWalked, walk, kWalkBlock) !=
        kRunDone)
        return kSimpleInterrupted;

    auto gather = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t h = begin; h < end; ++h) {
            uint32_t sum = 0;
            for (uint32_t w = 0; w < walkers; ++w)
                sum += scratch[w].hubGains[h];
            found[hubFrom + h].fetch_add(sum, std::memory_order_relaxed);
        }
    };
    if (forRanges(call, threads, hubs, kVertexBlock, gather) != kRunDone)
        return kSimpleInterrupted;
    auto write = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t r = begin; r < end; ++r)
            counts[order[r]] = static_cast<double>(found[r].load(std::memory_order_relaxed));
    };
    if (forRanges(call, threads, n, kVertexBlock * 8, write) != kRunDone)
        return kSimpleInterrupted;
    return kSimpleDone;
}


// ---------------------------------------------------------------- one worker

// Marks for the rare-closing walk are bits once the stamps outgrow the
// inner caches; below this many vertices the stamps serve.
const uint64_t kBitsFromVertices = uint64_t{1} << 16;
// Below this many entries, where even unpacked lists stay in the
// second-level cache, the packing pass costs more than it saves.
const uint64_t kPackFromEntries = uint64_t{1} << 17;


// Ranks by (degree, index): a counting sort by degree, vertices visited
// upward so that index order holds within a degree. `start` (n + 1 words)
// is the histogram. cells[2v] receives the rank of v and cells[2v + 1]
// the start of its column, where the check's cursor begins. False when a
// degree reaches n, which no simple graph has.
bool rankOnOneWorker(const GraphView *view, uint32_t *order, uint32_t *cells, uint32_t *start)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t *jc = view->jc;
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
        order[r] = v;
        cells[2 * v] = r;
        cells[2 * v + 1] = static_cast<uint32_t>(jc[v]);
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

// How the one-worker walk tests for the ranks of the list stamped.
enum StampTest {
    kStampAdd,    // the stamp compared, the 0 or 1 added without a branch
    kStampBranch, // the stamp and a branch, for rare closings
    kBitBranch    // a bit a rank and a branch, for rare closings on large graphs
};

// Walks the forward lists of the first kr forward neighbours of rank r
// (the list of rank u is forward[start[u] .. end[u])) and adds each
// triangle found to its three corners. Returns the triangles at r.
template <StampTest test, bool fetchAhead>
inline uint32_t walkStamped(uint32_t r, uint32_t kr, const uint32_t *start, const uint32_t *end,
                            const uint32_t *forward, uint32_t lastEntry, const uint32_t *stamp,
                            const uint32_t *bits, uint32_t *found, uint64_t *walked)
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
            } else if ((test == kStampBranch && stamp[w] == r) ||
                       (test == kBitBranch && (bits[w >> 5] & (uint32_t{1} << (w & 31))))) {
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
// corners in found[] (by rank). stamp (n words) and, when given, bits
// (n/32 + 1 words) are scratch. Where few walked entries close
// a triangle (sparse random graphs) a well-predicted branch beats the
// unconditional add, and on large graphs a bit a rank, cache-resident,
// beats the stamps; the running share of closing entries chooses per rank.
template <bool fetchAhead>
bool walkOnOneWorker(const RunControl *control, TallyPath path, uint32_t n, const uint32_t *start,
                     const uint32_t *end, uint32_t lastEntry, uint32_t *forward, uint32_t *stamp,
                     uint32_t *bits, uint32_t *found)
{
    std::memset(found, 0, sizeof(uint32_t) * n);
    std::memset(stamp, 0xff, sizeof(uint32_t) * n);
    if (bits != nullptr)
        std::memset(bits, 0, sizeof(uint32_t) * (n / 32 + 1));
    uint64_t walked = 0, closing = 0, checkAt = 0;
    for (uint32_t r = 0; r < n; ++r) {
        if (r % kStopCheckVertices == 0 || walked >= checkAt) {
            if (stopAsked(control))
                return false;
            checkAt = walked + kStopCheckEntries;
        }
        uint32_t *fr = forward + start[r];
        const uint32_t kr = end[r] - start[r];
        if (kr < 2)
            continue;
        const bool rare = path == kTallyOneWorkerBranch || path == kTallyOneWorkerBits ||
                          (path != kTallyOneWorkerStamps && closing * 64 < walked);
        uint32_t atR;
        if (rare && bits != nullptr) {
            for (uint32_t a = 0; a < kr; ++a)
                bits[fr[a] >> 5] |= uint32_t{1} << (fr[a] & 31);
            atR = walkStamped<kBitBranch, fetchAhead>(r, kr, start, end, forward, lastEntry,
                                                      stamp, bits, found, &walked);
            for (uint32_t a = 0; a < kr; ++a)
                bits[fr[a] >> 5] = 0;
        } else if (!rare && !fetchAhead && tallyParts.highestLast) {
            // In cache, with closings frequent, leaving a list out pays for
            // finding it; where the lists are fetched ahead it does not.
            stampWithHighestLast(r, fr, kr, stamp);
            atR = walkStamped<kStampAdd, false>(r, kr - 1, start, end, forward, lastEntry, stamp,
                                                bits, found, &walked);
        } else {
            for (uint32_t a = 0; a < kr; ++a)
                stamp[fr[a]] = r;
            if (!rare)
                atR = walkStamped<kStampAdd, fetchAhead>(r, kr, start, end, forward, lastEntry,
                                                         stamp, bits, found, &walked);
            else if (fetchAhead || !tallyParts.inCache)
                atR = walkStamped<kStampBranch, fetchAhead>(r, kr, start, end, forward, lastEntry,
                                                      stamp, bits, found, &walked);
            else
                atR = walkStampedInCache(r, start, end, forward, stamp, found, &walked);
        }
        closing += atR;
        found[r] += atR;
    }
    return true;
}

// The simple path on one worker, in 32-bit words laid over the block
// (4n + m + 1 of them, and n or n/32 + 1 more for the ends or the bits):
//   order     n    vertices in (degree, index) order: order[r] has rank r
//   cells     2n   (rank, cursor of the check) of each vertex, the cursor
//                  then the forward count; later the counts by rank and
//                  the stamps
//   start     n+1  the degree histogram, then slot starts, then forward
//                  list starts, by rank
//   forward   m    forward neighbours by rank, as ranks, first each list
//                  in a slot as long as its column, then packed
//   ends      n    on small graphs, left unpacked, each list's end
//   bits      n/32+1  one bit a rank, for ranks walked with the branch
// kSimpleRefused, with no count written, when the pattern is not a simple
// graph with ascending columns.
SimpleOutcome tallySimpleOnOneWorker(const Call *call, double *counts)
{
    const GraphView *view = call->view;
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t *jc = view->jc;
    const uint64_t m = jc[n];
    uint32_t *const words = call->words;
    uint32_t *order = words;
    uint32_t *cells = order + n;
    uint32_t *start = cells + 2 * uint64_t{n};
    uint32_t *forward = start + n + 1;
    if (!rankOnOneWorker(view, order, cells, start))
        return kSimpleRefused;
    const bool fetchAhead = call->fetchAhead;
    uint32_t slot = 0;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t v = order[r];
        if (fetchAhead)
            prefetch(jc + order[minOf(uint64_t{r} + kLookahead, n - 1)]);
        start[r] = slot;
        slot += static_cast<uint32_t>(jc[v + 1] - jc[v]);
    }
    // Small graphs' lists stay in their slots, each with its own end; larger
    // ones are packed, so that the walk's reads span half the words.
    const uint64_t endsFrom = static_cast<uint64_t>(forward - words) + m;
    uint32_t *ends = nullptr;
    if (tallyParts.unpacked && m < kPackFromEntries && endsFrom + n <= call->capacity)
        ends = forward + m;
    uint64_t checkAt = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (k % kStopCheckVertices == 0 || jc[k] >= checkAt) {
            if (stopAsked(call->control))
                return kSimpleInterrupted;
            checkAt = jc[k] + kStopCheckEntries;
        }
        const uint32_t rk = cells[2 * k];
        const int64_t ahead =
            fetchAhead ? layOutCheckedColumn<true>(view, k, cells, forward + start[rk])
                       : layOutCheckedColumn<false>(view, k, cells, forward + start[rk]);
        if (ahead < 0)
            return kSimpleRefused;
        cells[2 * k + 1] = static_cast<uint32_t>(ahead); // column k is past the check
        if (ends != nullptr)
            ends[rk] = start[rk] + static_cast<uint32_t>(ahead);
    }
    const uint32_t *end = start + 1;
    uint32_t spanned; // words from the first list's start to the last one's end
    uint32_t *spare;
    if (ends != nullptr) {
        end = ends;
        spanned = static_cast<uint32_t>(m);
        spare = ends + n;
    } else {
        // Every list moves down or stays, so one upward sweep packs them in
        // place; start[] then holds the list starts and start[n] the total.
        uint32_t packed = 0;
        for (uint32_t r = 0; r < n; ++r) {
            const uint32_t from = start[r];
            const uint32_t count = cells[2 * order[r] + 1];
            if (fetchAhead)
                prefetch(cells + 2 * order[minOf(uint64_t{r} + kLookahead, n - 1)]);
            start[r] = packed;
            for (uint32_t a = 0; a < count; ++a)
                forward[packed + a] = forward[from + a];
            packed += count;
        }
        start[n] = packed;
        spanned = packed;
        spare = forward + packed;
    }
    const uint32_t lastEntry = spanned > 0 ? spanned - 1 : 0;
    uint32_t *found = cells;
    uint32_t *stamp = cells + n;
    uint32_t *bits = spare;
    const bool bitsWanted = call->path == kTallyOneWorkerBits ||
                            (call->path != kTallyOneWorkerBranch && n >= kBitsFromVertices);
    if (!bitsWanted || static_cast<uint64_t>(bits - words) + n / 32 + 1 > call->capacity)
        bits = nullptr;
    const bool walkedAll =
        fetchAhead ? walkOnOneWorker<true>(call->control, call->path, n, start, end, lastEntry, forward,
                                           stamp, bits, found)
                   : walkOnOneWorker<false>(call->control, call->path, n, start, end, lastEntry, forward,
                                            stamp, bits, found);
    if (!walkedAll)
        return kSimpleInterrupted;
    for (uint32_t r = 0; r < n; ++r)
        counts[order[r]] = static_cast<double>(found[r]);
    return kSimpleDone;
}

} // namespace tallypass
