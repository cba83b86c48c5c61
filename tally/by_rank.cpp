// Patterns counted by rank, on one worker: a pattern in which no entry
// without its mirror joins two vertices of equal degree counts by rank as
// the simple path does, with weights and a closed form for the loops.
//
// Relabel by (degree, index) rank and let each vertex's list be the
// distinct entries of its own column ranked above it, and mu_v(x) the
// copies of x in v's column. The procedure's pair (x, y) at v, x below y
// in rank, searches x's column for y when x's degree is the smaller, and
// either column where the degrees are equal, which give the same answer
// unless the pair is stored one way only: the answer is then whether x's
// list holds y. So the pairs at v are:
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
//
// The words of the block: the ranks (n) over the census's marks and
// forward ends, which are read before the ranks are written; the census's
// sorted columns (m); then the degree histogram, later the lists' starts
// (n + 1), the marks (n), the lists and, with copies, each entry's copies.
// The ranks take the census's words because the block's bound has no
// others for them; nothing reads those once the ranks are written, and
// every refusal comes before. The histogram always fits (no degree
// exceeds m), and so do the lists of a pattern without copies; with
// copies, those of a pattern of many unmirrored entries may not, and the
// pattern goes to the general path. The counts gather by rank in the
// result's storage as 64-bit integers.
#include "tally_passes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace tallypass {

namespace {

// The top bit of a rank word: the vertex's column holds itself.
const uint32_t kHasLoop = uint32_t{1} << 31;

// The lists by rank.
struct RankLists {
    uint32_t n;
    uint32_t *rank;     // n, by vertex: its rank, with kHasLoop
    uint32_t *start;    // n + 1, by rank: where its list starts in `forward`
    uint32_t *marks;    // n, by rank: the walk's marks
    uint32_t *forward;  // the lists: ranks
    uint32_t *copiesOf; // with copies, each list entry's copies; null without
};

uint32_t rankOf(const RankLists *lists, uint32_t v) { return lists->rank[v] & ~kHasLoop; }

enum LoneTie { kNoLoneTie, kLoneTie, kLoneTieStopped };

// Whether some entry without its mirror joins two vertices of equal degree:
// read from the columns the census marked kLone alone.
LoneTie findLoneTie(const GraphView *view, RunCall *run, const uint32_t *sorted,
                    const std::atomic<uint8_t> *unclean)
{
    const uint64_t *jc = view->jc;
    uint64_t checkAt = 0;
    for (uint64_t k = 0; k < static_cast<uint64_t>(view->n); ++k) {
        if (stopAtColumn(run, jc, k, &checkAt))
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

// Ranks by (degree, index), a counting sort over hist (maxDegree + 2
// words), with the loop bit. False when asked to stop.
bool rankVertices(const Call *call, const uint32_t *sorted, uint64_t maxDegree, uint32_t *hist,
                  uint32_t *rank)
{
    const uint64_t *jc = call->view->jc;
    const uint32_t n = static_cast<uint32_t>(call->view->n);
    std::memset(hist, 0, sizeof(uint32_t) * (maxDegree + 2));
    for (uint32_t v = 0; v < n; ++v)
        ++hist[jc[v + 1] - jc[v] + 1];
    for (uint64_t d = 1; d < maxDegree + 2; ++d)
        hist[d] += hist[d - 1];
    uint64_t checkAt = 0;
    for (uint32_t v = 0; v < n; ++v) {
        if (stopAtColumn(call->run, jc, v, &checkAt))
            return false;
        const uint32_t *c = sorted + jc[v], *cEnd = sorted + jc[v + 1];
        rank[v] = hist[jc[v + 1] - jc[v]]++ | (sortedHolds(c, cEnd, v) ? kHasLoop : 0);
    }
    return true;
}

// Each rank's list start: the distinct entries of its column ranked above
// it, counted and summed. False when asked to stop.
bool startLists(const Call *call, const uint32_t *sorted, RankLists *lists)
{
    const uint64_t *jc = call->view->jc;
    const uint32_t n = lists->n;
    uint32_t *start = lists->start;
    std::memset(start, 0, sizeof(uint32_t) * (uint64_t{n} + 1));
    uint64_t checkAt = 0;
    for (uint32_t v = 0; v < n; ++v) {
        if (stopAtColumn(call->run, jc, v, &checkAt))
            return false;
        const uint32_t rv = rankOf(lists, v);
        uint32_t ahead = 0;
        for (uint64_t p = jc[v]; p < jc[v + 1]; ++p)
            ahead += (p == jc[v] || sorted[p] != sorted[p - 1]) && rankOf(lists, sorted[p]) > rv;
        start[rv + 1] = ahead;
    }
    for (uint32_t r = 0; r < n; ++r)
        start[r + 1] += start[r];
    return true;
}

// Lays out column v's list with its copies, and adds the terms of v's
// loops and of the copies of its listed entries (see above) to found[].
void layOutColumn(const uint64_t *jc, const uint32_t *sorted, uint32_t v, RankLists *lists,
                  uint64_t *found)
{
    const uint32_t rv = rankOf(lists, v);
    const uint32_t *c = sorted + jc[v], *cEnd = sorted + jc[v + 1];
    const uint64_t loops =
        static_cast<uint64_t>(std::upper_bound(c, cEnd, v) - std::lower_bound(c, cEnd, v));
    uint64_t atV = loops * (loops - 1) / 2 * 3;
    uint32_t at = lists->start[rv];
    for (const uint32_t *p = c; p < cEnd;) {
        const uint32_t u = *p;
        const uint32_t *q = p + 1;
        while (q < cEnd && *q == u)
            ++q;
        const uint64_t mu = static_cast<uint64_t>(q - p);
        p = q;
        const uint32_t ru = rankOf(lists, u);
        if (ru <= rv)
            continue;
        lists->forward[at] = ru;
        if (lists->copiesOf != nullptr)
            lists->copiesOf[at] = static_cast<uint32_t>(mu);
        ++at;
        atV += 2 * loops * mu;
        found[ru] += loops * mu;
        if (mu > 1 && (lists->rank[u] & kHasLoop) != 0) {
            atV += mu * (mu - 1) / 2;
            found[ru] += mu * (mu - 1);
        }
    }
    found[rv] += atV;
}

// Walks rank r's forward list (marked in `marks` with each rank's copies,
// or 1 without copies) and adds each triangle's weight to its corners in
// found[]. Returns the triangles' weight at r.
template <bool copies>
inline uint64_t walkListedRank(uint32_t r, const RankLists *lists, uint32_t top, uint64_t *found,
                               uint64_t *walked)
{
    const uint32_t *start = lists->start, *forward = lists->forward;
    uint64_t atR = 0, read = 0;
    for (uint32_t a = start[r]; a < start[r + 1]; ++a) {
        const uint32_t u = forward[a];
        if (u == top)
            continue;
        uint64_t atU = 0;
        for (uint32_t b = start[u]; b < start[u + 1]; ++b) {
            const uint32_t w = forward[b];
            const uint32_t mark = lists->marks[w];
            if (mark != 0) {
                found[w] += copies ? uint64_t{mark} * lists->copiesOf[a] : 1;
                atU += copies ? mark : 1;
            }
        }
        read += start[u + 1] - start[u];
        if (copies)
            atU *= lists->copiesOf[a];
        found[u] += atU;
        atR += atU;
    }
    *walked += read;
    return atR;
}

// Every rank's list marked and walked; false when asked to stop.
template <bool copies>
bool walkListedRanks(RunCall *run, const RankLists *lists, uint64_t *found)
{
    const uint32_t *start = lists->start, *forward = lists->forward;
    uint32_t *marks = lists->marks;
    std::memset(marks, 0, sizeof(uint32_t) * lists->n);
    uint64_t walked = 0, checkAt = 0;
    for (uint32_t r = 0; r < lists->n; ++r) {
        if (stopAtRank(run, r, walked, &checkAt))
            return false;
        if (start[r + 1] - start[r] < 2)
            continue;
        uint32_t top = 0;
        for (uint32_t a = start[r]; a < start[r + 1]; ++a) {
            marks[forward[a]] = copies ? lists->copiesOf[a] : 1;
            top = std::max(forward[a], top);
        }
        found[r] += walkListedRank<copies>(r, lists, top, found, &walked);
        for (uint32_t a = start[r]; a < start[r + 1]; ++a)
            marks[forward[a]] = 0;
    }
    return true;
}

// The counts by rank in found[] (the result's storage) to doubles by
// vertex, through the words the lists no longer need.
void countsByVertex(const RankLists *lists, const uint64_t *found, double *counts)
{
    uint32_t *byRank = lists->start;
    std::memcpy(byRank, found, sizeof(uint64_t) * lists->n);
    for (uint32_t v = 0; v < lists->n; ++v) {
        uint64_t t;
        std::memcpy(&t, byRank + 2 * uint64_t{rankOf(lists, v)}, sizeof t);
        counts[v] = static_cast<double>(t);
    }
}

} // namespace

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
    const uint64_t forwardTotal = (m - census->diagonal - census->repeated + census->unpaired) / 2;
    uint32_t *free = const_cast<uint32_t *>(sorted) + m;
    const uint64_t freeWords = static_cast<uint64_t>(call->words + call->capacity - free);
    uint64_t maxDegree = 0;
    for (uint32_t v = 0; v < n; ++v)
        maxDegree = std::max<uint64_t>(maxDegree, jc[v + 1] - jc[v]);
    const uint64_t listWords = 2 * uint64_t{n} + 1 + forwardTotal * (copies ? 2 : 1);
    if (listWords > freeWords)
        return kMirroredNoRoom;
    if (census->unpaired > 0) {
        const LoneTie tie = findLoneTie(view, call->run, sorted, unclean);
        if (tie != kNoLoneTie)
            return tie == kLoneTie ? kMirroredNoRoom : kMirroredInterrupted;
    }
    RankLists lists;
    lists.n = n;
    lists.rank = call->words;
    lists.start = free;
    lists.marks = lists.start + n + 1;
    lists.forward = lists.marks + n;
    if (!rankVertices(call, sorted, maxDegree, free, lists.rank) || !startLists(call, sorted, &lists))
        return kMirroredInterrupted;
    lists.copiesOf = copies ? lists.forward + lists.start[n] : nullptr;
    uint64_t *found = reinterpret_cast<uint64_t *>(counts);
    for (uint32_t r = 0; r < n; ++r)
        new (found + r) uint64_t(0);
    uint64_t checkAt = 0;
    for (uint32_t v = 0; v < n; ++v) {
        if (stopAtColumn(call->run, jc, v, &checkAt))
            return kMirroredInterrupted;
        layOutColumn(jc, sorted, v, &lists, found);
    }
    const bool walkedAll = copies ? walkListedRanks<true>(call->run, &lists, found)
                                  : walkListedRanks<false>(call->run, &lists, found);
    if (!walkedAll)
        return kMirroredInterrupted;
    countsByVertex(&lists, found, counts);
    return kMirroredDone;
}

} // namespace tallypass
