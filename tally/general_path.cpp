// The general path: the documented procedure for any pattern, over each
// column split in place into its forward and backward parts, every pair
// of a forward list decided once from marks.
//
// The words of the block, after the census (tally/pattern_census.cpp):
//   unclean     n bytes  the census's marks of each vertex
//   forwardEnd  n        the end of each column's forward part
//   work        m        the columns, split
//   scratch              for each walking thread, its GeneralScratch
// The counts gather in the result's own storage as 64-bit integers.
#include "tally_passes.h"

#include "../bridge/list_search.h"
#include "../bridge/prefetch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace tallypass {

namespace {

// One walking thread's scratch, for forward lists of up to `room` entries.
struct GeneralScratch {
    uint32_t *marks;    // n: a marked vertex's group in `entries`, from 1
    uint64_t *entries;  // room: (vertex << 32 | position) of the forward list, sorted
    uint64_t *gathered; // room, by group: what the group's vertex gains at this vertex
    uint32_t *groupEnd; // room, by group: the end of the group in `entries`
    uint32_t *lastHit;  // room, by group: the walked group that last found it, from 1
};

uint64_t generalScratchWords(uint64_t n, uint64_t room)
{
    return ((n + 1) & ~uint64_t{1}) + 6 * room + 2;
}

GeneralScratch generalScratchAt(uint32_t *chunk, uint64_t n, uint64_t room)
{
    GeneralScratch s;
    s.marks = chunk;
    s.entries = reinterpret_cast<uint64_t *>(chunk + ((n + 1) & ~uint64_t{1}));
    s.gathered = s.entries + room;
    s.groupEnd = reinterpret_cast<uint32_t *>(s.gathered + room);
    s.lastHit = s.groupEnd + room;
    return s;
}

// What the passes over forward lists read.
struct SplitColumns {
    const uint64_t *jc;
    const uint32_t *work;       // the columns, each forward part first
    const uint32_t *forwardEnd; // the end of each forward part in `work`
    const std::atomic<uint8_t> *unclean;
};

// The vertex v being tallied and the group g of its forward list whose
// vertex z's column is read.
struct GroupAt {
    uint32_t v;
    uint64_t dv;     // v's degree
    uint32_t g;      // the group's first entry
    uint32_t gEnd;   // and its end
    uint32_t z;      // the group's vertex
};

uint64_t degreeOf(const uint64_t *jc, uint32_t u) { return jc[u + 1] - jc[u]; }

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

// Sorts the forward list F (k entries) into groups of equal vertices, each
// group's vertex marked with the group, its gains and last hit cleared.
void groupForwardList(const uint32_t *F, uint32_t k, GeneralScratch *s)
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
}

// A pair of two copies of z in v's forward list, found where z's column
// holds z: each adds one to v and two to z. Returns v's share.
uint64_t copiesOfZ(const GroupAt *at, GeneralScratch *s)
{
    const uint64_t mz = at->gEnd - at->g;
    const uint64_t c = mz * (mz - 1) / 2;
    s->gathered[at->g] += 2 * c;
    return c;
}

// The pairs that z, a vertex none of whose entries lacks its mirror,
// decides: every later vertex of them is in its forward part, where loops
// and copies change no answer of a search. Each vertex found counts once.
uint64_t pairsFromForwardPart(const SplitColumns *cols, const GroupAt *at, GeneralScratch *s,
                              uint64_t *atV)
{
    const uint64_t mz = at->gEnd - at->g;
    uint64_t atZ = 0;
    for (uint64_t p = cols->jc[at->z]; p < cols->forwardEnd[at->z]; ++p) {
        const uint32_t w = cols->work[p];
        const uint32_t h = s->marks[w];
        if (h == 0 || s->lastHit[h - 1] == at->g + 1)
            continue;
        s->lastHit[h - 1] = at->g + 1;
        if (w == at->z) {
            *atV += copiesOfZ(at, s);
            continue;
        }
        const uint64_t c = mz * (s->groupEnd[h - 1] - (h - 1));
        atZ += c;
        s->gathered[h - 1] += c;
    }
    return atZ;
}

// The pairs that z, one end of an entry without its mirror, decides: with
// a mirrored member, from the column of the lower member in (degree,
// index) order; with another such vertex, from the column the procedure
// searches (the smaller degree, on equal degrees the later entry), with
// the number of position pairs that search it. The later vertex of each
// is in z's forward part or among its backward entries of its own degree
// above v, which the split put first, by falling index: no other entry of
// its column is read, so a hub's degree does not multiply the work.
uint64_t pairsFromLoneColumn(const SplitColumns *cols, const GroupAt *at, GeneralScratch *s,
                             uint64_t *atV)
{
    const uint64_t *jc = cols->jc;
    const uint32_t z = at->z;
    const uint64_t mz = at->gEnd - at->g, dz = degreeOf(jc, z);
    const uint64_t fEnd = cols->forwardEnd[z], cEnd = jc[z + 1];
    uint64_t atZ = 0;
    for (uint64_t p = jc[z]; p < cEnd; ++p) {
        const uint32_t w = cols->work[p];
        const uint64_t dw = degreeOf(jc, w);
        if (p >= fEnd && (dw != dz || (at->dv == dz && w < at->v)))
            break;
        const uint32_t h = s->marks[w];
        if (h == 0 || s->lastHit[h - 1] == at->g + 1)
            continue;
        s->lastHit[h - 1] = at->g + 1;
        if (w == z) {
            *atV += copiesOfZ(at, s);
            continue;
        }
        const uint32_t gw = h - 1, gwEnd = s->groupEnd[gw];
        uint64_t c = 0;
        if ((cols->unclean[w].load(std::memory_order_relaxed) & kLone) == 0)
            c = (dz < dw || (dz == dw && z < w)) ? mz * (gwEnd - gw) : 0;
        else if (dw > dz)
            c = mz * (gwEnd - gw);
        else if (dw == dz)
            c = pairsBefore(s->entries, gw, gwEnd, at->g, at->gEnd);
        atZ += c;
        s->gathered[gw] += c;
    }
    return atZ;
}

// The general tally of vertex v with the forward list F (k entries): each
// pair of forward entries decided once from the marks, each pair found
// adding its count of position pairs to v and to both members; what the
// members gain gathers by group and is added once.
void tallyGeneralVertex(const SplitColumns *cols, uint32_t v, const uint32_t *F, uint32_t k,
                        bool fetchAhead, GeneralScratch *s, std::atomic<uint64_t> *tally)
{
    const uint64_t *jc = cols->jc;
    const uint64_t *entries = s->entries;
    groupForwardList(F, k, s);
    GroupAt at = {v, degreeOf(jc, v), 0, 0, 0};
    uint64_t atV = 0;
    for (uint32_t g = 0; g < k; g = s->groupEnd[g]) {
        // The columns of the entries ahead are read at random: their
        // bounds, and then the column itself, are fetched early.
        if (fetchAhead && g + 2 < k) {
            const uint32_t ahead = static_cast<uint32_t>(entries[g + 2] >> 32);
            prefetch(jc + ahead);
            prefetch(cols->forwardEnd + ahead);
        }
        if (fetchAhead && g + 1 < k)
            prefetch(cols->work + jc[entries[g + 1] >> 32]);
        at.g = g;
        at.gEnd = s->groupEnd[g];
        at.z = static_cast<uint32_t>(entries[g] >> 32);
        const bool lone = (cols->unclean[at.z].load(std::memory_order_relaxed) & kLone) != 0;
        const uint64_t atZ = lone ? pairsFromLoneColumn(cols, &at, s, &atV)
                                  : pairsFromForwardPart(cols, &at, s, &atV);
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
// scratch (only patterns of many repeated entries have one): the memory
// bound holds whatever the copies.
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

// Copies every column into `work` and splits it by the procedure, the
// counts cleared; a column with an entry without its mirror gets its
// backward entries of its own degree first, by falling index, the only
// ones a search of it can decide. Returns the longest forward part.
RunStatus splitColumns(const Call *call, const std::atomic<uint8_t> *unclean,
                       uint32_t *forwardEnd, uint32_t *work, std::atomic<uint64_t> *tally,
                       uint64_t *longestForward)
{
    const uint64_t *jc = call->view->jc;
    const uint64_t *ir = call->view->ir;
    std::atomic<uint64_t> longest(0);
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
                const uint64_t dv = degree(v);
                uint32_t *equalEnd = std::partition(
                    work + fEnd, work + jc[v + 1], [&](uint32_t u) { return degree(u) == dv; });
                std::sort(work + fEnd, equalEnd, [](uint32_t a, uint32_t b) { return a > b; });
            }
            new (tally + v) std::atomic<uint64_t>(0);
        }
        raiseTo(&longest, most);
    };
    const RunStatus status =
        forWeighted(call, call->threads, static_cast<uint64_t>(call->view->n), jc, split);
    *longestForward = longest.load();
    return status;
}

// The counts, gathered as 64-bit integers in their own storage, as doubles.
RunStatus writeCounts(const Call *call, std::atomic<uint64_t> *tally, double *counts)
{
    auto write = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t v = begin; v < end; ++v) {
            const double c = static_cast<double>(tally[v].load(std::memory_order_relaxed));
            std::memcpy(counts + v, &c, sizeof c);
        }
    };
    return forRanges(call, call->threads, static_cast<uint64_t>(call->view->n),
                     kVertexBlock * 8, write);
}

} // namespace

RunStatus tallyGeneral(const Call *call, std::atomic<uint8_t> *unclean, uint32_t *forwardEnd,
                       uint32_t *work, double *counts)
{
    const GraphView *view = call->view;
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t *jc = view->jc;
    std::atomic<uint64_t> *tally = reinterpret_cast<std::atomic<uint64_t> *>(counts);
    uint64_t listRoom = 0;
    RunStatus status = splitColumns(call, unclean, forwardEnd, work, tally, &listRoom);
    if (status != kRunDone)
        return status;

    // Scratch for the longest list or, where that does not fit even once,
    // for as long a list as fits; longer lists are searched pair by pair,
    // and every list where the caller asks for the pair search.
    uint32_t *free = work + jc[n];
    const uint64_t freeWords = static_cast<uint64_t>(call->words + call->capacity - free);
    if (call->path == kTallyGeneralPairSearch)
        listRoom = 0;
    else if (generalScratchWords(n, listRoom) + 1 > freeWords)
        listRoom = (freeWords - generalScratchWords(n, 0) - 1) / 6;
    uint32_t *rangesFrom[1] = {free};
    const uint64_t rangeLengths[1] = {freeWords};
    uint32_t *chunks[kMaxWorkers];
    const uint32_t workers =
        carveScratch(rangesFrom, rangeLengths, 1, generalScratchWords(n, listRoom),
                     std::min(call->walkers, kMaxWorkers), chunks);
    GeneralScratch scratch[kMaxWorkers];
    for (uint32_t w = 0; w < workers; ++w)
        scratch[w] = generalScratchAt(chunks[w], n, listRoom);
    auto clearMarks = [&](uint64_t w, uint32_t) {
        std::memset(scratch[w].marks, 0, sizeof(uint32_t) * n);
    };
    status = runPass(call->run, workers, workers, clearMarks);
    if (status != kRunDone)
        return status;
    const SplitColumns cols = {jc, work, forwardEnd, unclean};
    // Blocks of columns holding about kWalkBlock entries and vertices, so
    // that dense patterns of few vertices still spread over the threads.
    auto tallyBlock = [&](uint64_t vBegin, uint64_t vEnd, uint32_t worker) {
        for (uint64_t v = vBegin; v < vEnd; ++v) {
            const uint32_t k = forwardEnd[v] - static_cast<uint32_t>(jc[v]);
            const uint32_t *F = work + jc[v];
            if (k >= 2 && k <= listRoom)
                tallyGeneralVertex(&cols, static_cast<uint32_t>(v), F, k, call->fetchAhead,
                                   &scratch[worker], tally);
            else if (k >= 2)
                tallyByPairs(view, static_cast<uint32_t>(v), F, k, tally);
        }
    };
    status = forWeighted(call, workers, n, jc, tallyBlock, kWalkBlock);
    if (status != kRunDone)
        return status;
    return writeCounts(call, tally, counts);
}

} // namespace tallypass
