// The tally of any pattern: the documented procedure over forward lists,
// and on one worker the patterns that can be counted by rank.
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

// ---------------------------------------------------------------- general path


struct GeneralScratch {
    uint32_t *marks;    // n: a marked vertex's group in `entries`, from 1
    uint64_t *entries;  // (vertex << 32 | position) of the forward list, sorted
    uint64_t *gathered; // by group: what the group's vertex gains at this vertex
    uint32_t *groupEnd; // by group: the end of the group in `entries`
    uint32_t *lastHit;  // by group: the walked group that last found it, from 1
};

// Words of scratch for forward lists of up to `room` entries.
uint64_t generalScratchWords(uint64_t n, uint64_t room)
{
    return ((n + 1) & ~uint64_t{1}) + 6 * room + 2;
}

// Pairs of positions (i, j) with the position of group p's i-th entry
// before that of group q's j-th; positions ascend within a group.
uint64_t pairsBefore(const uint64_t *entries, uint32_t p, uint32_t pEnd, uint32_t q,
                     uint32_t qEnd)
{
    uint64_t pairs = 0;
    uint32_t i = p;
    for (uint32_t j = q; j < qEnd; ++j) {
        const uint32_t at = static_cast<uint32_t>(entries[j]);
        while (i < pEnd && static_cast<uint32_t>(entries[i]) < at)
            ++i;
        pairs += i - p;
    }
    return pairs;
}

// The general tally of vertex v with the forward list F (k entries). Each
// pair of forward entries is decided once from the marks: a pair with a
// member not marked kLone (loops and copies change no answer of a search)
// from the column of its lower member in (degree, index) order; a pair of
// two kLone vertices from the column the procedure searches (the smaller
// degree, on equal degrees the later entry), with the number of position
// pairs that search it. Either way the later vertex of the pair is in that
// column's forward part or, for kLone columns, among its backward entries
// of equal degree above v, so only those are read: a hub whose column is
// not clean costs v its forward part, not its degree.
void tallyGeneralVertex(const uint64_t *jc, const uint32_t *work, const uint32_t *forwardEnd,
                        const std::atomic<uint8_t> *unclean, uint32_t v, const uint32_t *F,
                        uint32_t k, GeneralScratch *s, std::atomic<uint64_t> *tally)
{
    uint64_t *entries = s->entries;
    for (uint32_t i = 0; i < k; ++i)
        entries[i] = (uint64_t{F[i]} << 32) | i;
    std::sort(entries, entries + k);
    for (uint32_t g = 0; g < k;) {
        const uint64_t z = entries[g] >> 32;
        uint32_t e = g + 1;
        while (e < k && (entries[e] >> 32) == z)
            ++e;
        s->marks[z] = g + 1;
        s->groupEnd[g] = e;
        s->gathered[g] = 0;
        s->lastHit[g] = 0;
        g = e;
    }
    // Each pair found adds its count of position pairs to v and to both
    // members; what the members gain gathers by group, added once.
    const uint64_t dv = jc[v + 1] - jc[v];
    uint64_t atV = 0;
    for (uint32_t g = 0; g < k; g = s->groupEnd[g]) {
        const uint32_t z = static_cast<uint32_t>(entries[g] >> 32);
        const uint32_t gEnd = s->groupEnd[g];
        const uint64_t mz = gEnd - g;
        const uint64_t dz = jc[z + 1] - jc[z];
        // The columns of the entries ahead are read at random: their
        // bounds, and then the column itself, are fetched early.
        if (g + 2 < k) {
            const uint32_t ahead = static_cast<uint32_t>(entries[g + 2] >> 32);
            prefetch(jc + ahead);
            prefetch(forwardEnd + ahead);
        }
        if (g + 1 < k)
            prefetch(work + jc[entries[g + 1] >> 32]);
        uint64_t atZ = 0;
        const uint8_t zFlags = unclean[z].load(std::memory_order_relaxed);
        if (zFlags == 0) {
            // Its forward list holds every later vertex of the pairs it decides.
            for (uint64_t p = jc[z]; p < forwardEnd[z]; ++p) {
                const uint32_t h = s->marks[work[p]];
                if (h == 0)
                    continue;
                const uint64_t c = mz * (s->groupEnd[h - 1] - (h - 1));
                atZ += c;
                s->gathered[h - 1] += c;
            }
        } else if ((zFlags & kLone) == 0) {
            // The same with loops or copies: each vertex found once, and
            // z itself found where its column holds it.
            for (uint64_t p = jc[z]; p < forwardEnd[z]; ++p) {
                const uint32_t w = work[p];
                const uint32_t h = s->marks[w];
                if (h == 0 || s->lastHit[h - 1] == g + 1)
                    continue;
                s->lastHit[h - 1] = g + 1;
                if (w == z) {
                    // Pairs of two copies of z: z gains both ends of each.
                    const uint64_t c = mz * (mz - 1) / 2;
                    atV += c;
                    s->gathered[g] += 2 * c;
                    continue;
                }
                const uint64_t c = mz * (s->groupEnd[h - 1] - (h - 1));
                atZ += c;
                s->gathered[h - 1] += c;
            }
        } else {
            // Its forward part, then its backward entries of its own degree
            // down to v: no other entry of its column is a later vertex of
            // a pair it decides.
            const uint64_t fEnd = forwardEnd[z], cEnd = jc[z + 1];
            for (uint64_t p = jc[z]; p < cEnd; ++p) {
                const uint32_t w = work[p];
                if (p >= fEnd && (jc[w + 1] - jc[w] != dz || (dv == dz && w < v)))
                    break;
                const uint32_t h = s->marks[w];
                if (h == 0 || s->lastHit[h - 1] == g + 1)
                    continue;
                s->lastHit[h - 1] = g + 1;
                const uint32_t gw = h - 1;
                const uint32_t gwEnd = s->groupEnd[gw];
                const uint64_t mw = gwEnd - gw;
                const uint64_t dw = jc[w + 1] - jc[w];
                if (w == z) {
                    // Pairs of two copies of z: z gains both ends of each.
                    const uint64_t c = mz * (mz - 1) / 2;
                    atV += c;
                    s->gathered[g] += 2 * c;
                    continue;
                }
                uint64_t c;
                if ((unclean[w].load(std::memory_order_relaxed) & kLone) == 0)
                    c = (dz < dw || (dz == dw && z < w)) ? mz * mw : 0;
                else if (dw > dz)
                    c = mz * mw;
                else if (dw == dz)
                    c = pairsBefore(entries, gw, gwEnd, g, gEnd);
                else
                    c = 0;
                atZ += c;
                s->gathered[gw] += c;
            }
        }
        s->gathered[g] += atZ;
        atV += atZ;
    }
    for (uint32_t g = 0; g < k; g = s->groupEnd[g]) {
        const uint32_t z = static_cast<uint32_t>(entries[g] >> 32);
        s->marks[z] = 0;
        if (s->gathered[g] != 0)
            tally[z].fetch_add(s->gathered[g], std::memory_order_relaxed);
    }
    if (atV != 0)
        tally[v].fetch_add(atV, std::memory_order_relaxed);
}

// The procedure itself, pair by pair, for a forward list too long for the
// scratch (only patterns of many repeated entries have one).
void tallyByPairs(const GraphView *view, uint32_t v, const uint32_t *F, uint32_t k,
                  std::atomic<uint64_t> *tally)
{
    const uint64_t *jc = view->jc;
    for (uint32_t a = 0; a + 1 < k; ++a) {
        const uint64_t x = F[a], dx = jc[x + 1] - jc[x];
        for (uint32_t b = a + 1; b < k; ++b) {
            const uint64_t y = F[b], dy = jc[y + 1] - jc[y];
            const bool adjacent = dx < dy ? listContains(view->ir + jc[x], dx, y)
                                          : listContains(view->ir + jc[y], dy, x);
            if (adjacent) {
                tally[v].fetch_add(1, std::memory_order_relaxed);
                tally[x].fetch_add(1, std::memory_order_relaxed);
                tally[y].fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
}

// The general path, after the census has marked the vertices that are not
// clean. Words: unclean (n bytes), forward ends (n), the split copy of
// the columns (m), then per-thread scratch. The counts gather in the
// result's own storage as 64-bit integers.
RunStatus tallyGeneral(const Call *call, std::atomic<uint8_t> *unclean, uint32_t *forwardEnd,
                       uint32_t *work, double *counts)
{
    const GraphView *view = call->view;
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t *jc = view->jc;
    const uint64_t *ir = view->ir;
    const uint64_t m = jc[n];
    std::atomic<uint64_t> longest(0);
    std::atomic<uint64_t> *tally = reinterpret_cast<std::atomic<uint64_t> *>(counts);
    auto degree = [jc](uint64_t u) { return jc[u + 1] - jc[u]; };
    auto split = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint64_t most = 0;
        for (uint64_t v = begin; v < end; ++v) {
            for (uint64_t p = jc[v]; p < jc[v + 1]; ++p)
                work[p] = static_cast<uint32_t>(ir[p]);
            const uint64_t fEnd = splitColumn(jc[v], jc[v + 1], v, work, degree);
            forwardEnd[v] = static_cast<uint32_t>(fEnd);
            most = std::max<uint64_t>(most, fEnd - jc[v]);
            if ((unclean[v].load(std::memory_order_relaxed) & kLone) != 0) {
                // The backward entries of v's degree first, by falling index:
                // the only ones a search of this column can decide.
                const uint64_t dv = degree(v);
                uint32_t *equalEnd = std::partition(
                    work + fEnd, work + jc[v + 1], [&](uint32_t u) { return degree(u) == dv; });
                std::sort(work + fEnd, equalEnd, [](uint32_t a, uint32_t b) { return a > b; });
            }
            new (tally + v) std::atomic<uint64_t>(0);
        }
        raiseTo(&longest, most);
    };
    RunStatus status = forWeighted(call, call->threads, n, jc, split);
    if (status != kRunDone)
        return status;

    // Scratch for the longest list or, where that does not fit even once,
    // for as long a list as fits; longer lists are searched pair by pair.
    uint32_t *free = work + m;
    const uint64_t freeWords = static_cast<uint64_t>(call->words + call->capacity - free);
    uint64_t listRoom = longest.load();
    if (generalScratchWords(n, listRoom) + 1 > freeWords)
        listRoom = (freeWords - generalScratchWords(n, 0) - 1) / 6;
    uint32_t *rangesFrom[1] = {free};
    const uint64_t rangeLengths[1] = {freeWords};
    uint32_t *chunks[kMaxWorkers];
    const uint32_t workers =
        carveScratch(rangesFrom, rangeLengths, 1, generalScratchWords(n, listRoom),
                     std::min(call->walkers, kMaxWorkers), chunks);
    GeneralScratch scratch[kMaxWorkers];
    for (uint32_t w = 0; w < workers; ++w) {
        scratch[w].marks = chunks[w];
        scratch[w].entries = reinterpret_cast<uint64_t *>(chunks[w] + ((n + 1) & ~uint64_t{1}));
        scratch[w].gathered = scratch[w].entries + listRoom;
        scratch[w].groupEnd = reinterpret_cast<uint32_t *>(scratch[w].gathered + listRoom);
        scratch[w].lastHit = scratch[w].groupEnd + listRoom;
    }
    auto clearMarks = [&](uint64_t w, uint32_t) {
        std::memset(scratch[w].marks, 0, sizeof(uint32_t) * n);
    };
    status = runCallBlocks(call, workers, workers, clearMarks);
    if (status != kRunDone)
        return status;
    // Blocks of columns holding about kWalkBlock entries and vertices, so
    // that dense patterns of few vertices still spread over the threads.
    auto tallyBlock = [&](uint64_t vBegin, uint64_t vEnd, uint32_t worker) {
        for (uint64_t v = vBegin; v < vEnd; ++v) {
            const uint32_t k = forwardEnd[v] - static_cast<uint32_t>(jc[v]);
            if (k < 2)
                continue;
            const uint32_t *F = work + jc[v];
            if (k <= listRoom)
                tallyGeneralVertex(jc, work, forwardEnd, unclean, static_cast<uint32_t>(v), F, k,
                                   &scratch[worker], tally);
            else
                tallyByPairs(view, static_cast<uint32_t>(v), F, k, tally);
        }
    };
    status = forWeighted(call, workers, n, jc, tallyBlock, kWalkBlock);
    if (status != kRunDone)
        return status;
    auto write = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t v = begin; v < end; ++v) {
            const double c = static_cast<double>(tally[v].load(std::memory_order_relaxed));
            std::memcpy(counts + v, &c, sizeof c);
        }
    };
    return forRanges(call, call->threads, n, kVertexBlock * 8, write);
}


// ------------------------------------------------------ patterns by rank

// A pattern in which no entry without its mirror joins two vertices of
// equal degree counts by rank as the simple path does, with weights and a
// closed form for the loops. Relabel by (degree, index) rank and let
// each vertex's list be the distinct entries of its own column ranked
// above it, and mu_v(x) the copies of x in v's column. The procedure's
// pair (x, y) at v, x below y in rank, searches x's column for y when x's
// degree is the smaller, and either column where the degrees are equal,
// which give the same answer unless the pair is stored one way only: the
// answer is then whether x's list holds y. So the pairs at v are:
//   x != y, neither v: mu_v(x) * mu_v(y) position pairs, found when y is
//     in x's list (the walk at v's rank finds it there once); each adds 1
//     to v, x and y;
//   v's loop and a listed y: mu_v(v) * mu_v(y) pairs, all found (v's column
//     holds y, and y's holds v where their degrees are equal); each adds 2
//     to v and 1 to y;
//   two copies of a listed y: C(mu_v(y), 2) pairs, found where y's column
//     holds y; each adds 1 to v and 2 to y;
//   two copies of v's loop: C(mu_v(v), 2) pairs, all found; each adds 3 to v.
// The walk reads the lists of distinct ranks (with their copies where the
// pattern has any), so its cost is the simple graph's; the loop terms take
// one pass over the columns. A one-way pair of equal degrees, where the
// answer depends on the entries' places in the split column, leaves the
// pattern to the general path.

// The top bit of a rank word: the vertex's column holds itself.
const uint32_t kHasLoop = uint32_t{1} << 31;

// Walks rank r's forward list (marked in `marks` with each rank's copies,
// or 1 without copies) and adds each triangle's weight to its corners in
// found[]. Returns the triangles' weight at r.
template <bool copies>
inline uint64_t walkMirroredRank(uint32_t r, const uint32_t *start, const uint32_t *forward,
                                 const uint32_t *copiesOf, const uint32_t *marks, uint32_t top,
                                 uint64_t *found, uint64_t *walked)
{
    uint64_t atR = 0, read = 0;
    for (uint32_t a = start[r]; a < start[r + 1]; ++a) {
        const uint32_t u = forward[a];
        if (u == top)
            continue;
        uint64_t atU = 0;
        for (uint32_t b = start[u]; b < start[u + 1]; ++b) {
            const uint32_t w = forward[b];
            const uint32_t mark = marks[w];
            if (mark != 0) {
                found[w] += copies ? uint64_t{mark} * copiesOf[a] : 1;
                atU += copies ? mark : 1;
            }
        }
        read += start[u + 1] - start[u];
        if (copies)
            atU *= copiesOf[a];
        found[u] += atU;
        atR += atU;
    }
    *walked += read;
    return atR;
}

template <bool copies>
bool walkMirrored(const RunControl *control, uint32_t n, const uint32_t *start,
                  const uint32_t *forward, const uint32_t *copiesOf, uint32_t *marks,
                  uint64_t *found)
{
    std::memset(marks, 0, sizeof(uint32_t) * n);
    uint64_t walked = 0, checkAt = 0;
    for (uint32_t r = 0; r < n; ++r) {
        if (r % kStopCheckVertices == 0 || walked >= checkAt) {
            if (stopAsked(control))
                return false;
            checkAt = walked + kStopCheckEntries;
        }
        if (start[r + 1] - start[r] < 2)
            continue;
        uint32_t top = 0;
        for (uint32_t a = start[r]; a < start[r + 1]; ++a) {
            marks[forward[a]] = copies ? copiesOf[a] : 1;
            top = forward[a] > top ? forward[a] : top;
        }
        found[r] += walkMirroredRank<copies>(r, start, forward, copiesOf, marks, top, found,
                                             &walked);
        for (uint32_t a = start[r]; a < start[r + 1]; ++a)
            marks[forward[a]] = 0;
    }
    return true;
}


// True when the control asks to stop at column k of the columns visited
// upward, asked every kStopCheckVertices columns and kStopCheckEntries
// entries; *checkAt is the entry from which to ask again.
inline bool stopAtColumn(const RunControl *control, const uint64_t *jc, uint64_t k,
                         uint64_t *checkAt)
{
    if (k % kStopCheckVertices != 0 && jc[k] < *checkAt)
        return false;
    *checkAt = jc[k] + kStopCheckEntries;
    return stopAsked(control);
}

enum LoneTie { kNoLoneTie, kLoneTie, kLoneTieStopped };

// Whether some entry without its mirror joins two vertices of equal degree:
// read from the columns the census marked kLone alone.
LoneTie findLoneTie(const GraphView *view, const RunControl *control, const uint32_t *sorted,
                    const std::atomic<uint8_t> *unclean)
{
    const uint64_t *jc = view->jc;
    uint64_t checkAt = 0;
    for (uint64_t k = 0; k < static_cast<uint64_t>(view->n); ++k) {
        if (stopAtColumn(control, jc, k, &checkAt))
            return kLoneTieStopped;
        if ((unclean[k].load(std::memory_order_relaxed) & kLone) == 0)
            continue;
        const uint64_t dk = jc[k + 1] - jc[k];
        for (uint64_t p = jc[k]; p < jc[k + 1]; ++p) {
            const uint32_t u = sorted[p];
            if (u != k && jc[u + 1] - jc[u] == dk &&
                !sortedHolds(sorted + jc[u], sorted + jc[u + 1], static_cast<uint32_t>(k)))
                return kLoneTie;
        }
    }
    return kNoLoneTie;
}

// The tally by rank on one worker, from the census's sorted columns
// (`sorted`, m words) and its marks (`unclean`). Words: the ranks over the
// census's marks and forward ends (n of their 5n/4), then after `sorted`
// the degree histogram, later the list starts (n + 1), the marks (n), the
// lists and, with copies, each entry's copies. The counts gather by rank
// in the result's storage as 64-bit integers. kMirroredNoRoom, with
// nothing changed, where the pattern has a one-way pair of equal degrees
// or the free words cannot hold the lists.
MirroredOutcome tallyByRank(const Call *call, const uint32_t *sorted,
                            const std::atomic<uint8_t> *unclean, const PatternCensus *census,
                            double *counts)
{
    const GraphView *view = call->view;
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t *jc = view->jc;
    const uint64_t m = jc[n];
    const bool copies = census->repeated > 0;
    // Each pair stored both ways is listed once, each entry stored one way
    // at most once.
    const uint64_t forwardTotal =
        (m - census->diagonal - census->repeated + census->unpaired) / 2;
    uint32_t *rank = call->words;
    uint32_t *free = const_cast<uint32_t *>(sorted) + m;
    const uint64_t freeWords = static_cast<uint64_t>(call->words + call->capacity - free);
    uint64_t maxDegree = 0;
    for (uint32_t v = 0; v < n; ++v)
        maxDegree = std::max<uint64_t>(maxDegree, jc[v + 1] - jc[v]);
    const uint64_t listWords = 2 * uint64_t{n} + 1 + forwardTotal * (copies ? 2 : 1);
    if (sorted < rank + n || maxDegree + 2 > freeWords || listWords > freeWords)
        return kMirroredNoRoom;
    if (census->unpaired > 0) {
        const LoneTie tie = findLoneTie(view, call->control, sorted, unclean);
        if (tie != kNoLoneTie)
            return tie == kLoneTie ? kMirroredNoRoom : kMirroredInterrupted;
    }
    uint64_t checkAt = 0;

    // Ranks by (degree, index), a counting sort, with the loop bit.
    uint32_t *hist = free;
    std::memset(hist, 0, sizeof(uint32_t) * (maxDegree + 2));
    for (uint32_t v = 0; v < n; ++v)
        ++hist[jc[v + 1] - jc[v] + 1];
    for (uint64_t d = 1; d < maxDegree + 2; ++d)
        hist[d] += hist[d - 1];
    for (uint32_t v = 0; v < n; ++v) {
        if (stopAtColumn(call->control, jc, v, &checkAt))
            return kMirroredInterrupted;
        const uint32_t *c = sorted + jc[v], *cEnd = sorted + jc[v + 1];
        rank[v] = hist[jc[v + 1] - jc[v]]++ | (sortedHolds(c, cEnd, v) ? kHasLoop : 0);
    }

    uint32_t *start = free;
    uint32_t *marks = start + n + 1;
    uint32_t *forward = marks + n;
    uint64_t *found = reinterpret_cast<uint64_t *>(counts);
    for (uint32_t r = 0; r < n; ++r)
        new (found + r) uint64_t(0);
    // Each column's groups of equal entries: the forward ones counted, then
    // laid out by rank with their copies, and the loop terms added.
    std::memset(start, 0, sizeof(uint32_t) * (uint64_t{n} + 1));
    checkAt = 0;
    for (uint32_t v = 0; v < n; ++v) {
        if (stopAtColumn(call->control, jc, v, &checkAt))
            return kMirroredInterrupted;
        const uint32_t rv = rank[v] & ~kHasLoop;
        uint32_t ahead = 0;
        for (uint64_t p = jc[v]; p < jc[v + 1]; ++p)
            ahead += (p == jc[v] || sorted[p] != sorted[p - 1]) &&
                     (rank[sorted[p]] & ~kHasLoop) > rv;
        start[rv + 1] = ahead;
    }
    for (uint32_t r = 0; r < n; ++r)
        start[r + 1] += start[r];
    uint32_t *copiesOf = copies ? forward + start[n] : nullptr;
    checkAt = 0;
    for (uint32_t v = 0; v < n; ++v) {
        if (stopAtColumn(call->control, jc, v, &checkAt))
            return kMirroredInterrupted;
        const uint32_t rv = rank[v] & ~kHasLoop;
        const uint32_t *c = sorted + jc[v], *cEnd = sorted + jc[v + 1];
        const uint64_t loops = static_cast<uint64_t>(std::upper_bound(c, cEnd, v) -
                                                     std::lower_bound(c, cEnd, v));
        uint64_t atV = loops * (loops - 1) / 2 * 3;
        uint32_t at = start[rv];
        for (const uint32_t *p = c; p < cEnd;) {
            const uint32_t u = *p;
            const uint32_t *q = p + 1;
            while (q < cEnd && *q == u)
                ++q;
            const uint64_t mu = static_cast<uint64_t>(q - p);
            p = q;
            const uint32_t ru = rank[u] & ~kHasLoop;
            if (ru <= rv)
                continue;
            forward[at] = ru;
            if (copies)
                copiesOf[at] = static_cast<uint32_t>(mu);
            ++at;
            atV += 2 * loops * mu;
            found[ru] += loops * mu;
            if (mu > 1 && (rank[u] & kHasLoop) != 0) {
                atV += mu * (mu - 1) / 2;
                found[ru] += mu * (mu - 1);
            }
        }
        found[rv] += atV;
    }
    const bool walkedAll =
        copies ? walkMirrored<true>(call->control, n, start, forward, copiesOf, marks, found)
               : walkMirrored<false>(call->control, n, start, forward, copiesOf, marks, found);
    if (!walkedAll)
        return kMirroredInterrupted;
    // By rank to by vertex, through the words the lists no longer need.
    uint32_t *byRank = start;
    std::memcpy(byRank, found, sizeof(uint64_t) * n);
    for (uint32_t v = 0; v < n; ++v) {
        uint64_t t;
        std::memcpy(&t, byRank + 2 * uint64_t{rank[v] & ~kHasLoop}, sizeof t);
        counts[v] = static_cast<double>(t);
    }
    return kMirroredDone;
}

// Blocks of 16 times the threads' threshold of entries (2^22, a block of

} // namespace tallypass
