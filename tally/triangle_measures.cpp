// The triangle measures: the forward lists built from any pattern, the one
// visit, and an accumulator per measure (see triangle_measures.h).
#include "triangle_measures.h"

#include "../bridge/prefetch.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "plain 32-bit atomics");
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t), "plain 64-bit atomics");

uint32_t measuresPathsOff = 0;
uint64_t measuresFewClosingFrom = uint64_t{1} << 22;

namespace {

// Entries ahead whose columns the mirror pass fetches early.
const uint64_t kMirrorAhead = 16;
const uint32_t kNoEdge = 0xFFFFFFFFu;
// While the plain frame is built, the edge of a backward entry is not yet
// known: its word holds this bit, which no edge number has (fewer than
// 2^31 entries), so that the smaller of a pair's two words is its edge.
const uint32_t kBackward = 0x80000000u;
// Vertices a block of the passes over vertices, entries a block of the
// passes over entries.
const uint64_t kVerticesPerBlock = 4096;
const uint64_t kEntriesPerBlock = uint64_t{1} << 16;
// The visit's blocks end after this many forward entries or this many
// ranks, whichever comes first: a block's work is its forward lists and
// those they lead to, so blocks of equal entries are roughly equal work.
const uint64_t kForwardPerBlock = uint64_t{1} << 13;
const uint64_t kRanksPerBlock = 2048;

// Direction bits of a forward edge from its lower-ranked end v to x.
const uint8_t kLowToHigh = 1; // G(v, x) stored: an edge from v to x
const uint8_t kHighToLow = 2; // G(x, v) stored: an edge from x to v

template <typename T>
T *take(uint64_t count)
{
    return static_cast<T *>(std::malloc(sizeof(T) * (count > 0 ? count : 1)));
}

template <typename T>
T *takeZeroed(uint64_t count)
{
    return static_cast<T *>(std::calloc(count > 0 ? count : 1, sizeof(T)));
}

// The call's run and the workers its passes take.
struct Call {
    RunCall *run;
    uint32_t workers;
};

template <typename Work>
RunStatus runOn(const Call *call, uint64_t blocks, Work &work)
{
    uint32_t workers = call->workers;
    if (workers > blocks)
        workers = blocks > 0 ? static_cast<uint32_t>(blocks) : 1;
    return runPass(call->run, workers, blocks, work);
}

// body(begin, end) over [0, total) in blocks of `size`.
template <typename Body>
RunStatus forRanges(const Call *call, uint64_t total, uint64_t size, Body &body)
{
    auto work = [&](uint64_t b, uint32_t) {
        const uint64_t begin = b * size;
        const uint64_t end = begin + size < total ? begin + size : total;
        body(begin, end);
    };
    return runOn(call, (total + size - 1) / size, work);
}

// ------------------------------------------------------------ the lists

// Work a block of the passes over columns holds: a column costs one unit
// and one for each of its entries, so that the columns of a hub do not
// make one block long.
const uint64_t kColumnWork = uint64_t{1} << 16;

// body(begin, end) over the columns [0, n) in blocks of about kColumnWork
// units: block b takes the columns v whose v + jc[v] falls in [b, b + 1)
// times kColumnWork. A column of more entries fills a block alone.
template <typename Body>
RunStatus forColumns(const Call *call, const GraphView *view, Body &body)
{
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t *jc = view->jc;
    const uint64_t blocks = (n + jc[n] + kColumnWork - 1) / kColumnWork;
    // The first column whose key reaches `key`; n where none does.
    auto firstAt = [&](uint64_t key) {
        uint64_t lo = 0, hi = n;
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (mid + jc[mid] < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    auto work = [&](uint64_t b, uint32_t) {
        const uint64_t begin = firstAt(b * kColumnWork);
        const uint64_t end = b + 1 == blocks ? n : firstAt((b + 1) * kColumnWork);
        if (begin < end)
            body(begin, end);
    };
    return runOn(call, blocks, work);
}


// Each vertex's stored neighbours in ascending order, with the positions
// of their entries: `in` from its own column (entries x -> v), `out` from
// the columns it is stored in (entries v -> x). Diagonal entries left out.
struct Sides {
    uint32_t *inStart, *inNbr, *inPos;
    uint32_t *outStart, *outNbr, *outPos;
};

void releaseSides(Sides *s)
{
    std::free(s->inStart);
    std::free(s->inNbr);
    std::free(s->inPos);
    std::free(s->outStart);
    std::free(s->outNbr);
    std::free(s->outPos);
}

// visit(x, inBegin, inEnd, outBegin, outEnd) for every distinct neighbour
// x of v, in ascending order, with the ranges of its copies on each side.
template <typename Visit>
inline void forNeighbours(const Sides *s, uint32_t v, Visit &visit)
{
    uint32_t i = s->inStart[v];
    const uint32_t ie = s->inStart[v + 1];
    uint32_t o = s->outStart[v];
    const uint32_t oe = s->outStart[v + 1];
    while (i < ie || o < oe) {
        const uint32_t x =
            o >= oe || (i < ie && s->inNbr[i] <= s->outNbr[o]) ? s->inNbr[i] : s->outNbr[o];
        const uint32_t i0 = i;
        while (i < ie && s->inNbr[i] == x)
            ++i;
        const uint32_t o0 = o;
        while (o < oe && s->outNbr[o] == x)
            ++o;
        visit(x, i0, i, o0, o);
    }
}

// The simple graph of a pattern in rank order, each edge once.
struct Frame {
    uint32_t n;
    uint32_t *vertexOf; // the vertex of each rank
    uint32_t *rankOf;   // the rank of each vertex
    uint32_t *start;    // n+1: each rank's forward list
    uint32_t *head;     // the rank at the far end of each forward edge
    uint8_t *code;      // the directions each forward edge is stored in
    uint32_t *edgeOf;   // the forward edge of each stored entry, kNoEdge on the diagonal
    uint32_t *degree;   // by vertex: distinct neighbours
    uint32_t *arcs;     // by vertex: distinct in- plus out-neighbours
    uint32_t *mutual;   // by vertex: neighbours joined both ways
    bool plain;         // built from the columns as they are: each column's
                        // entries are its vertex's edges, once each
    bool unmirrored;    // plain, with every backward entry still kBackward
                        // and the mirrors not yet sought (mirrorEntries)
};

void releaseFrame(Frame *f)
{
    std::free(f->vertexOf);
    std::free(f->rankOf);
    std::free(f->start);
    std::free(f->head);
    std::free(f->code);
    std::free(f->edgeOf);
    std::free(f->degree);
    std::free(f->arcs);
    std::free(f->mutual);
    std::memset(f, 0, sizeof *f);
}

// The frame's arrays a vertex (f->n set), start zeroed; false where one
// could not be had (those taken stay for releaseFrame).
bool takeVertexArrays(Frame *f)
{
    const uint32_t n = f->n;
    f->degree = take<uint32_t>(n);
    f->arcs = take<uint32_t>(n);
    f->mutual = take<uint32_t>(n);
    f->rankOf = take<uint32_t>(n);
    f->vertexOf = take<uint32_t>(n);
    f->start = takeZeroed<uint32_t>(uint64_t{n} + 1);
    return f->degree != nullptr && f->arcs != nullptr && f->mutual != nullptr &&
           f->rankOf != nullptr && f->vertexOf != nullptr && f->start != nullptr;
}

// The forward lists' starts from their lengths (each in start[r + 1]),
// and room for their far ends and directions.
RunStatus takeForwardLists(Frame *f)
{
    const uint32_t n = f->n;
    for (uint32_t r = 0; r < n; ++r)
        f->start[r + 1] += f->start[r];
    f->head = take<uint32_t>(f->start[n]);
    f->code = take<uint8_t>(f->start[n]);
    return f->head == nullptr || f->code == nullptr ? kRunOutOfMemory : kRunDone;
}

// One stable counting sort of `count` items by key on the call's threads:
// the items in `parts` ranges of sources, each range's keys counted apart,
// so that every range writes its own slots and the order within a key is
// the items' own order, for any number of ranges. keyOf(source, visit)
// calls visit(key, value, position) for each item of a source, in order;
// start (keys + 1) receives each key's first slot; pos may be null.
template <typename Items>
RunStatus countingSort(const Call *call, uint32_t sources, uint32_t keys, uint32_t parts,
                       Items &items, uint32_t *start, uint32_t *nbr, uint32_t *pos)
{
    const uint64_t width = uint64_t{keys} + 1;
    uint32_t *hist = takeZeroed<uint32_t>(width * parts);
    if (hist == nullptr)
        return kRunOutOfMemory;
    const uint64_t per = (uint64_t{sources} + parts - 1) / parts;
    auto count = [&](uint64_t part, uint32_t) {
        uint32_t *h = hist + width * part;
        const uint64_t end = (part + 1) * per < sources ? (part + 1) * per : sources;
        auto tally = [&](uint32_t key, uint32_t, uint32_t) { ++h[key]; };
        for (uint64_t v = part * per; v < end; ++v)
            items(static_cast<uint32_t>(v), tally);
    };
    RunStatus run = runOn(call, parts, count);
    if (run != kRunDone) {
        std::free(hist);
        return run;
    }
    // Each key's slots: its ranges' counts in range order, after the keys before.
    uint32_t sum = 0;
    for (uint64_t key = 0; key < keys; ++key) {
        start[key] = sum;
        for (uint64_t part = 0; part < parts; ++part) {
            const uint32_t c = hist[width * part + key];
            hist[width * part + key] = sum;
            sum += c;
        }
    }
    start[keys] = sum;
    auto place = [&](uint64_t part, uint32_t) {
        uint32_t *h = hist + width * part;
        const uint64_t end = (part + 1) * per < sources ? (part + 1) * per : sources;
        auto put = [&](uint32_t key, uint32_t value, uint32_t position) {
            const uint32_t slot = h[key]++;
            nbr[slot] = value;
            if (pos != nullptr)
                pos[slot] = position;
        };
        for (uint64_t v = part * per; v < end; ++v)
            items(static_cast<uint32_t>(v), put);
    };
    run = runOn(call, parts, place);
    std::free(hist);
    return run;
}

// The off-diagonal entries of column j, keyed by row.
struct EntriesByRow {
    const GraphView *view;
    template <typename Visit>
    void operator()(uint32_t j, Visit &visit) const
    {
        for (uint64_t p = view->jc[j]; p < view->jc[j + 1]; ++p) {
            const uint32_t i = static_cast<uint32_t>(view->ir[p]);
            if (i != j)
                visit(i, j, static_cast<uint32_t>(p));
        }
    }
};

// The out-side of vertex i, keyed by column.
struct OutSideByColumn {
    const Sides *s;
    template <typename Visit>
    void operator()(uint32_t i, Visit &visit) const
    {
        for (uint32_t q = s->outStart[i]; q < s->outStart[i + 1]; ++q)
            visit(s->outNbr[q], i, s->outPos[q]);
    }
};

// Both sides by stable counting sorts: the entries by row give each
// vertex's out-side in column order, and those by column again its
// in-side in row order. Marks the diagonal in edgeOf and counts it.
RunStatus sortSides(const GraphView *view, const Call *call, Sides *s, uint32_t *edgeOf,
                    PatternCensus *census)
{
    const uint32_t n = static_cast<uint32_t>(view->n);
    s->inStart = take<uint32_t>(uint64_t{n} + 1);
    s->outStart = take<uint32_t>(uint64_t{n} + 1);
    if (s->inStart == nullptr || s->outStart == nullptr)
        return kRunOutOfMemory;
    // Each column's off-diagonal entries (in inStart[j + 1] until the sums)
    // and its diagonal.
    std::atomic<uint64_t> diagonal(0), repeated(0);
    auto look = [&](uint64_t begin, uint64_t end) {
        uint64_t loops = 0, copies = 0;
        for (uint64_t j = begin; j < end; ++j) {
            uint32_t seen = 0, off = 0;
            for (uint64_t p = view->jc[j]; p < view->jc[j + 1]; ++p) {
                if (view->ir[p] != j) {
                    ++off;
                    continue;
                }
                edgeOf[p] = kNoEdge;
                ++seen;
            }
            s->inStart[j + 1] = off;
            loops += seen > 0;
            copies += seen > 1 ? seen - 1 : 0;
        }
        diagonal.fetch_add(loops, std::memory_order_relaxed);
        repeated.fetch_add(copies, std::memory_order_relaxed);
    };
    RunStatus run = forRanges(call, n, kVerticesPerBlock, look);
    if (run != kRunDone)
        return run;
    census->diagonal += diagonal.load();
    census->repeated += repeated.load();
    s->inStart[0] = 0;
    for (uint32_t j = 0; j < n; ++j)
        s->inStart[j + 1] += s->inStart[j];
    const uint64_t offDiagonal = s->inStart[n];
    s->inNbr = take<uint32_t>(offDiagonal);
    s->inPos = take<uint32_t>(offDiagonal);
    s->outNbr = take<uint32_t>(offDiagonal);
    s->outPos = take<uint32_t>(offDiagonal);
    if (s->inNbr == nullptr || s->inPos == nullptr || s->outNbr == nullptr ||
        s->outPos == nullptr)
        return kRunOutOfMemory;
    // Ranges of sources: one a worker, so that each counts and places its
    // own, but no more than the entries a vertex: the ranges' counts then
    // take at most 4 bytes an entry.
    uint64_t parts = offDiagonal / (uint64_t{n} + 1);
    parts = parts < call->workers ? parts : call->workers;
    parts = parts > 0 ? parts : 1;
    EntriesByRow byRow = {view};
    const uint32_t ranges = static_cast<uint32_t>(parts);
    run = countingSort(call, n, n, ranges, byRow, s->outStart, s->outNbr, s->outPos);
    if (run != kRunDone)
        return run;
    OutSideByColumn byColumn = {s};
    return countingSort(call, n, n, ranges, byColumn, s->inStart, s->inNbr, s->inPos);
}

// Ranks by (degree, index): a counting sort by degree.
bool rankByDegree(Frame *f)
{
    const uint32_t n = f->n;
    uint32_t *hist = takeZeroed<uint32_t>(uint64_t{n} + 1);
    if (hist == nullptr)
        return false;
    for (uint32_t v = 0; v < n; ++v)
        ++hist[f->degree[v]];
    uint32_t sum = 0;
    for (uint32_t d = 0; d <= n; ++d) {
        const uint32_t count = hist[d];
        hist[d] = sum;
        sum += count;
    }
    for (uint32_t v = 0; v < n; ++v) {
        const uint32_t r = hist[f->degree[v]]++;
        f->rankOf[v] = r;
        f->vertexOf[r] = v;
    }
    std::free(hist);
    return true;
}

// Whether column k holds row x, by bisection over its ascending rows.
inline bool findRow(const GraphView *view, uint32_t k, uint32_t x, uint64_t *at)
{
    uint64_t lo = view->jc[k], hi = view->jc[k + 1];
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (view->ir[mid] < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    *at = lo;
    return lo < view->jc[k + 1] && view->ir[lo] == x;
}

// On one worker: the columns swept in order, each column's cursor at its
// next row below the diagonal, so that the mirror of an entry (v, x), v >
// x, is the row its column v's cursor is at: a read, not a bisection. Of
// each pair one entry holds its edge and the other kBackward: both take
// the smaller (with kRecord; else the pairs are only checked). Every
// entry is mirrored when every entry below the diagonal met its mirror and
// those are half the entries.
template <bool kRecord>
RunStatus mirrorBySweep(const GraphView *view, const Call *call, Frame *f, bool *mirrored)
{
    const uint32_t n = f->n;
    const uint64_t m = view->jc[n];
    uint32_t *cursor = take<uint32_t>(n);
    if (cursor == nullptr)
        return kRunOutOfMemory;
    for (uint32_t v = 0; v < n; ++v)
        cursor[v] = static_cast<uint32_t>(view->jc[v]);
    const uint64_t *ir = view->ir;
    uint32_t *edgeOf = f->edgeOf;
    bool fine = true;
    uint64_t below = 0;
    // The blocks run in order on the one worker, the cursors carried on.
    auto sweep = [&](uint64_t begin, uint64_t end) {
        for (uint64_t x = begin; x < end && fine; ++x) {
            for (uint64_t q = view->jc[x]; q < view->jc[x + 1]; ++q) {
                // Only the entries below the diagonal read their mirrors.
                if (q + kMirrorAhead < m && ir[q + kMirrorAhead] > x)
                    prefetch(&cursor[ir[q + kMirrorAhead]]);
                if (q + kMirrorAhead / 2 < m && ir[q + kMirrorAhead / 2] > x) {
                    const uint64_t near = ir[q + kMirrorAhead / 2];
                    prefetch(&ir[cursor[near]]);
                    if (kRecord)
                        prefetch(&edgeOf[cursor[near]]);
                }
                const uint64_t v = ir[q];
                if (v < x)
                    continue;
                const uint32_t p = cursor[v];
                if (p >= view->jc[v + 1] || ir[p] != x) {
                    fine = false;
                    break;
                }
                cursor[v] = p + 1;
                ++below;
                if (!kRecord)
                    continue;
                const uint32_t e = edgeOf[p] < edgeOf[q] ? edgeOf[p] : edgeOf[q];
                edgeOf[p] = e;
                edgeOf[q] = e;
            }
        }
    };
    const RunStatus run = forRanges(call, n, kVerticesPerBlock, sweep);
    std::free(cursor);
    *mirrored = fine && 2 * below == m;
    return run;
}

// Each backward entry takes the edge of its mirror, found by bisection in
// the mirror's ascending column; *mirrored is false where one is missing,
// and where the mirrors found are fewer than the forward entries: a
// forward entry without its mirror is no backward entry's. Without
// `record` the mirrors are only sought, and the backward entries keep
// kBackward.
RunStatus mirrorEntries(const GraphView *view, const Call *call, Frame *f, bool record,
                        bool *mirrored)
{
    if (call->workers == 1 && !(measuresPathsOff & kPathMirrorsSwept))
        return record ? mirrorBySweep<true>(view, call, f, mirrored)
                      : mirrorBySweep<false>(view, call, f, mirrored);
    std::atomic<bool> found(true);
    std::atomic<uint64_t> backward(0);
    const uint32_t n = f->n;
    const uint64_t m = view->jc[n];
    auto mirror = [&](uint64_t begin, uint64_t end) {
        bool fine = true;
        uint64_t met = 0;
        for (uint64_t x = begin; x < end && fine; ++x) {
            for (uint64_t q = view->jc[x]; q < view->jc[x + 1] && fine; ++q) {
                const uint32_t v = static_cast<uint32_t>(view->ir[q]);
                uint64_t p;
                // The column start and rank of an entry well ahead, then
                // the middle of the column of one nearer, whose start is
                // in cache by then: the bisection's first reads.
                if (q + kMirrorAhead < m)
                    prefetch(&view->jc[view->ir[q + kMirrorAhead]]);
                if (q + kMirrorAhead / 2 < m) {
                    const uint64_t near = view->ir[q + kMirrorAhead / 2];
                    prefetch(&view->ir[(view->jc[near] + view->jc[near + 1]) / 2]);
                }
                if (f->edgeOf[q] != kBackward)
                    continue;
                // Of a pair, the entry at the end of higher rank is the
                // backward one: the mirror found is a forward entry.
                fine = findRow(view, v, static_cast<uint32_t>(x), &p);
                if (fine && record)
                    f->edgeOf[q] = f->edgeOf[p];
                met += fine;
            }
        }
        if (!fine)
            found.store(false, std::memory_order_relaxed);
        backward.fetch_add(met, std::memory_order_relaxed);
    };
    const RunStatus run = forColumns(call, view, mirror);
    *mirrored = found.load() && 2 * backward.load() == m;
    return run;
}

// The frame of a simple graph whose columns ascend, read from the columns
// themselves: no sorting. *plain is false, with nothing built but the
// arrays' room, where the pattern is not that: the caller then builds from
// the sorted sides. Without `backward` the mirrors are not sought: the
// frame is left unmirrored, each backward entry kBackward, for the caller
// to seek them (mirrorEntries) and to build from the sorted sides where
// one is missing.
RunStatus buildPlain(const GraphView *view, const Call *call, Frame *f, bool backward,
                     bool *plain)
{
    const uint32_t n = f->n;
    std::atomic<bool> ordered(true);
    auto check = [&](uint64_t begin, uint64_t end) {
        bool fine = true;
        for (uint64_t v = begin; v < end && fine; ++v) {
            const uint64_t from = view->jc[v], to = view->jc[v + 1];
            for (uint64_t p = from; p < to && fine; ++p)
                fine = view->ir[p] != v && (p == from || view->ir[p - 1] < view->ir[p]);
            f->degree[v] = static_cast<uint32_t>(to - from);
        }
        if (!fine)
            ordered.store(false, std::memory_order_relaxed);
    };
    RunStatus run = forColumns(call, view, check);
    *plain = run == kRunDone && ordered.load();
    if (!*plain)
        return run;
    if (!rankByDegree(f))
        return kRunOutOfMemory;
    const uint64_t m = view->jc[n];
    auto forwardCounts = [&](uint64_t begin, uint64_t end) {
        for (uint64_t v = begin; v < end; ++v) {
            const uint32_t r = f->rankOf[v];
            uint32_t forward = 0;
            // Each entry's rank, for the fill to read in order.
            for (uint64_t p = view->jc[v]; p < view->jc[v + 1]; ++p) {
                if (p + kMirrorAhead < m)
                    prefetch(&f->rankOf[view->ir[p + kMirrorAhead]]);
                const uint32_t w = f->rankOf[view->ir[p]];
                f->edgeOf[p] = w;
                forward += w > r;
            }
            f->start[r + 1] = forward;
        }
    };
    run = forColumns(call, view, forwardCounts);
    if (run != kRunDone)
        return run;
    run = takeForwardLists(f);
    if (run != kRunDone)
        return run;
    auto fill = [&](uint64_t begin, uint64_t end) {
        for (uint64_t v = begin; v < end; ++v) {
            const uint32_t r = f->rankOf[v];
            uint32_t e = f->start[r];
            for (uint64_t p = view->jc[v]; p < view->jc[v + 1]; ++p) {
                const uint32_t x = f->edgeOf[p];
                if (x < r) {
                    f->edgeOf[p] = kBackward;
                    continue;
                }
                f->head[e] = x;
                f->code[e] = kLowToHigh | kHighToLow;
                f->edgeOf[p] = e++;
            }
            f->arcs[v] = 2 * f->degree[v];
            f->mutual[v] = f->degree[v];
        }
    };
    run = forColumns(call, view, fill);
    if (run != kRunDone)
        return run;
    if (!backward) {
        f->unmirrored = true;
        return run;
    }
    bool mirrored = false;
    run = mirrorEntries(view, call, f, true, &mirrored);
    *plain = run == kRunDone && mirrored;
    if (run == kRunDone && !*plain) {
        std::free(f->head);
        std::free(f->code);
        f->head = nullptr;
        f->code = nullptr;
        std::memset(f->start, 0, sizeof(uint32_t) * (uint64_t{n} + 1));
    }
    return run;
}

// The frame from the sorted sides: degrees and the census's one-way and
// repeated entries, ranks, then the forward lists.
RunStatus buildFromSides(const Call *call, const Sides *s, Frame *f, PatternCensus *census)
{
    const uint32_t n = f->n;
    std::atomic<uint64_t> unpaired(0), repeated(0);
    auto degrees = [&](uint64_t begin, uint64_t end) {
        uint64_t oneWay = 0, copies = 0;
        for (uint64_t v = begin; v < end; ++v) {
            uint32_t distinct = 0, arcs = 0, mutual = 0;
            auto count = [&](uint32_t, uint32_t i0, uint32_t i1, uint32_t o0, uint32_t o1) {
                ++distinct;
                arcs += (i1 > i0) + (o1 > o0);
                mutual += i1 > i0 && o1 > o0;
                oneWay += i1 > i0 && o1 == o0;
                copies += i1 > i0 ? i1 - i0 - 1 : 0;
            };
            forNeighbours(s, static_cast<uint32_t>(v), count);
            f->degree[v] = distinct;
            f->arcs[v] = arcs;
            f->mutual[v] = mutual;
        }
        unpaired.fetch_add(oneWay, std::memory_order_relaxed);
        repeated.fetch_add(copies, std::memory_order_relaxed);
    };
    RunStatus run = forRanges(call, n, kVerticesPerBlock, degrees);
    census->unpaired += unpaired.load();
    census->repeated += repeated.load();
    if (run == kRunDone && !rankByDegree(f))
        run = kRunOutOfMemory;

    if (run == kRunDone) {
        auto forwardCounts = [&](uint64_t begin, uint64_t end) {
            for (uint64_t v = begin; v < end; ++v) {
                const uint32_t r = f->rankOf[v];
                uint32_t forward = 0;
                auto count = [&](uint32_t x, uint32_t, uint32_t, uint32_t, uint32_t) {
                    forward += f->rankOf[x] > r;
                };
                forNeighbours(s, static_cast<uint32_t>(v), count);
                f->start[r + 1] = forward;
            }
        };
        run = forRanges(call, n, kVerticesPerBlock, forwardCounts);
    }
    if (run == kRunDone)
        run = takeForwardLists(f);
    if (run == kRunDone) {
        auto fill = [&](uint64_t begin, uint64_t end) {
            for (uint64_t v = begin; v < end; ++v) {
                const uint32_t r = f->rankOf[v];
                uint32_t e = f->start[r];
                auto place = [&](uint32_t x, uint32_t i0, uint32_t i1, uint32_t o0, uint32_t o1) {
                    if (f->rankOf[x] < r)
                        return;
                    f->head[e] = f->rankOf[x];
                    f->code[e] = static_cast<uint8_t>((o1 > o0 ? kLowToHigh : 0) |
                                                      (i1 > i0 ? kHighToLow : 0));
                    for (uint32_t q = i0; q < i1; ++q)
                        f->edgeOf[s->inPos[q]] = e;
                    for (uint32_t q = o0; q < o1; ++q)
                        f->edgeOf[s->outPos[q]] = e;
                    ++e;
                };
                forNeighbours(s, static_cast<uint32_t>(v), place);
            }
        };
        run = forRanges(call, n, kVerticesPerBlock, fill);
    }
    return run;
}

// Builds the frame; kRunOutOfMemory having released everything, or
// kRunInterrupted. `tryPlain`: first try the columns as they are, where
// with `backward` false the frame may be left unmirrored (buildPlain).
RunStatus buildFrame(const GraphView *view, const Call *call, Frame *f, PatternCensus *census,
                     bool tryPlain, bool backward = true)
{
    std::memset(f, 0, sizeof *f);
    const uint32_t n = static_cast<uint32_t>(view->n);
    const uint64_t m = view->jc[n];
    f->n = n;
    f->edgeOf = take<uint32_t>(m);
    if (f->edgeOf == nullptr || !takeVertexArrays(f)) {
        releaseFrame(f);
        return kRunOutOfMemory;
    }
    if (tryPlain && !(measuresPathsOff & kPathColumnsInPlace)) {
        bool plain = false;
        const RunStatus run = buildPlain(view, call, f, backward, &plain);
        if (run != kRunDone)
            releaseFrame(f);
        f->plain = plain;
        if (run != kRunDone || plain)
            return run;
    }
    Sides s = {};
    const RunStatus sorted = sortSides(view, call, &s, f->edgeOf, census);
    if (sorted != kRunDone) {
        releaseSides(&s);
        releaseFrame(f);
        return sorted;
    }

    const RunStatus run = buildFromSides(call, &s, f, census);
    releaseSides(&s);
    if (run != kRunDone)
        releaseFrame(f);
    return run;
}

// The distinct off-diagonal entries of an ascending column j, keyed by row.
struct DistinctByRow {
    const GraphView *view;
    template <typename Visit>
    void operator()(uint32_t j, Visit &visit) const
    {
        const uint64_t from = view->jc[j];
        for (uint64_t p = from; p < view->jc[j + 1]; ++p) {
            const uint64_t i = view->ir[p];
            if (i != j && (p == from || view->ir[p - 1] != i))
                visit(static_cast<uint32_t>(i), j, static_cast<uint32_t>(p));
        }
    }
};

// The frame of a directed pattern whose columns all ascend (repeats side
// by side), without the sorted sides (path directed from columns): the
// in-side of a vertex is its column, read in place; the out-side is the
// transposition, one counting sort of the distinct entries by row, without
// their positions. The two are merged once into each vertex's neighbours
// with their directions, where the ranks then pick the forward ones. The
// directed measure reads no entry's edge: edgeOf is not built. *taken is
// false, with nothing built, where a column does not ascend.
RunStatus buildDirected(const GraphView *view, const Call *call, Frame *f,
                        PatternCensus *census, bool *taken)
{
    std::memset(f, 0, sizeof *f);
    *taken = false;
    const uint32_t n = static_cast<uint32_t>(view->n);
    f->n = n;
    uint32_t *inStart = take<uint32_t>(uint64_t{n} + 1);
    uint32_t *outStart = take<uint32_t>(uint64_t{n} + 1);
    uint32_t *outNbr = nullptr, *symNbr = nullptr;
    uint8_t *symCode = nullptr;
    auto release = [&]() {
        std::free(inStart);
        std::free(outStart);
        std::free(outNbr);
        std::free(symNbr);
        std::free(symCode);
    };
    if (inStart == nullptr || outStart == nullptr) {
        release();
        return kRunOutOfMemory;
    }
    // Each column's distinct off-diagonal rows (in inStart[j + 1] until the
    // sums), its diagonal and copies, and whether it ascends.
    std::atomic<uint64_t> diagonal(0), repeated(0);
    std::atomic<bool> ascending(true);
    auto look = [&](uint64_t begin, uint64_t end) {
        uint64_t loops = 0, copies = 0;
        bool ascends = true;
        for (uint64_t j = begin; j < end; ++j) {
            const uint64_t from = view->jc[j], to = view->jc[j + 1];
            uint32_t seen = 0, distinct = 0, copied = 0;
            for (uint64_t p = from; p < to; ++p) {
                const uint64_t i = view->ir[p];
                const bool again = p > from && view->ir[p - 1] == i;
                ascends &= p == from || view->ir[p - 1] <= i;
                seen += i == j;
                distinct += i != j && !again;
                copied += i != j && again;
            }
            inStart[j + 1] = distinct;
            loops += seen > 0;
            copies += copied + (seen > 1 ? seen - 1 : 0);
        }
        diagonal.fetch_add(loops, std::memory_order_relaxed);
        repeated.fetch_add(copies, std::memory_order_relaxed);
        if (!ascends)
            ascending.store(false, std::memory_order_relaxed);
    };
    RunStatus run = forRanges(call, n, kVerticesPerBlock, look);
    if (run != kRunDone || !ascending.load()) {
        release();
        return run;
    }
    *taken = true;
    census->diagonal += diagonal.load();
    census->repeated += repeated.load();
    inStart[0] = 0;
    for (uint32_t j = 0; j < n; ++j)
        inStart[j + 1] += inStart[j];
    const uint64_t distinct = inStart[n];
    outNbr = take<uint32_t>(distinct);
    symNbr = take<uint32_t>(2 * distinct);
    symCode = take<uint8_t>(2 * distinct);
    const bool vertexArrays = takeVertexArrays(f);
    if (outNbr == nullptr || symNbr == nullptr || symCode == nullptr || !vertexArrays) {
        release();
        releaseFrame(f);
        return kRunOutOfMemory;
    }
    // As many ranges of columns as workers, but no more than the entries a
    // vertex (sortSides).
    uint64_t parts = distinct / (uint64_t{n} + 1);
    parts = parts < call->workers ? parts : call->workers;
    parts = parts > 0 ? parts : 1;
    DistinctByRow byRow = {view};
    run = countingSort(call, n, n, static_cast<uint32_t>(parts), byRow, outStart, outNbr,
                       static_cast<uint32_t *>(nullptr));
    // Each vertex's neighbours in ascending order with their directions,
    // from vertex v: kLowToHigh where v -> x is stored, kHighToLow where
    // x -> v is; at inStart[v] + outStart[v], room for both sides.
    std::atomic<uint64_t> unpaired(0);
    auto merge = [&](uint64_t begin, uint64_t end) {
        uint64_t oneWay = 0;
        for (uint64_t v = begin; v < end; ++v) {
            uint64_t p = view->jc[v];
            const uint64_t pe = view->jc[v + 1];
            uint32_t o = outStart[v];
            const uint32_t oe = outStart[v + 1];
            uint32_t w = inStart[v] + outStart[v];
            const uint32_t w0 = w;
            uint32_t ins = 0, both = 0;
            if (pe - p == inStart[v + 1] - inStart[v]) {
                // No diagonal and no copies: both sides strictly ascend, and
                // the merge needs no branch on which comes first.
                while (p < pe && o < oe) {
                    const uint32_t i = static_cast<uint32_t>(view->ir[p]);
                    const uint32_t x = outNbr[o];
                    const uint32_t in = i <= x, out = x <= i;
                    symNbr[w] = i < x ? i : x;
                    symCode[w] = static_cast<uint8_t>(in * kHighToLow | out * kLowToHigh);
                    ++w;
                    p += in;
                    o += out;
                    both += in & out;
                }
                ins = static_cast<uint32_t>(pe - view->jc[v]);
                for (; p < pe; ++p, ++w) {
                    symNbr[w] = static_cast<uint32_t>(view->ir[p]);
                    symCode[w] = kHighToLow;
                }
                for (; o < oe; ++o, ++w) {
                    symNbr[w] = outNbr[o];
                    symCode[w] = kLowToHigh;
                }
            }
            uint64_t last = UINT64_MAX; // the row before, to pass over copies
            while (p < pe || o < oe) {
                if (p < pe && (view->ir[p] == v || view->ir[p] == last)) {
                    ++p;
                    continue;
                }
                const uint64_t i = p < pe ? view->ir[p] : UINT64_MAX;
                const uint64_t x = o < oe ? outNbr[o] : UINT64_MAX;
                const bool in = i <= x, out = x <= i;
                symNbr[w] = static_cast<uint32_t>(in ? i : x);
                symCode[w] = static_cast<uint8_t>((in ? kHighToLow : 0) | (out ? kLowToHigh : 0));
                ++w;
                ins += in;
                both += in && out;
                if (in) {
                    last = i;
                    ++p;
                }
                o += out;
            }
            const uint32_t degree = w - w0;
            f->degree[v] = degree;
            f->arcs[v] = ins + (oe - outStart[v]);
            f->mutual[v] = both;
            oneWay += ins - both;
        }
        unpaired.fetch_add(oneWay, std::memory_order_relaxed);
    };
    if (run == kRunDone)
        run = forRanges(call, n, kVerticesPerBlock, merge);
    census->unpaired += unpaired.load();
    std::free(outNbr);
    outNbr = nullptr;
    if (run == kRunDone && !rankByDegree(f))
        run = kRunOutOfMemory;
    // Each vertex's forward neighbours, as ranks, moved to the front of its
    // own room, in order.
    auto forward = [&](uint64_t begin, uint64_t end) {
        for (uint64_t v = begin; v < end; ++v) {
            const uint32_t r = f->rankOf[v];
            const uint32_t from = inStart[v] + outStart[v];
            const uint32_t to = from + f->degree[v];
            uint32_t w = from;
            for (uint32_t q = from; q < to; ++q) {
                const uint32_t x = f->rankOf[symNbr[q]];
                symNbr[w] = x;
                symCode[w] = symCode[q];
                w += x > r;
            }
            f->start[r + 1] = w - from;
        }
    };
    if (run == kRunDone)
        run = forRanges(call, n, kVerticesPerBlock, forward);
    if (run == kRunDone)
        run = takeForwardLists(f);
    auto pack = [&](uint64_t begin, uint64_t end) {
        for (uint64_t v = begin; v < end; ++v) {
            const uint32_t r = f->rankOf[v];
            const uint32_t from = inStart[v] + outStart[v];
            const uint32_t count = f->start[r + 1] - f->start[r];
            std::memcpy(f->head + f->start[r], symNbr + from, sizeof(uint32_t) * count);
            std::memcpy(f->code + f->start[r], symCode + from, count);
        }
    };
    if (run == kRunDone)
        run = forRanges(call, n, kVerticesPerBlock, pack);
    release();
    if (run != kRunDone)
        releaseFrame(f);
    return run;
}

// ------------------------------------------------------------ the visit

// Forward entries ahead whose lists the visit fetches early.
const uint32_t kVisitAhead = 16;

// What a worker's walk of one corner reads, and its running share of
// walked entries that closed a triangle.
struct Corner {
    const uint32_t *head;
    const uint32_t *start;
    uint32_t lastEntry; // the last forward entry, where the fetches ahead stop
    uint16_t *mark;     // the worker's marks, zero where no list is marked
    uint64_t *bits;     // and a bit a rank, set where the mark is, for the
                        // walks where few entries close: in cache where
                        // the marks are not
    uint64_t walked;    // entries walked in the worker's block so far
    uint64_t closed;    // of them, those that closed a triangle
};

// The lists walked next are those of the entries that follow eab in the
// packed array, whichever rank owns them: the list start of one well
// ahead, then the list of one nearer, whose start is in cache by then.
inline void fetchListsAhead(const Corner *k, uint32_t eab)
{
    const uint32_t *head = k->head, *start = k->start;
    const uint32_t last = k->lastEntry;
    prefetch(&start[head[eab + kVisitAhead < last ? eab + kVisitAhead : last]]);
    prefetch(&head[start[head[eab + kVisitAhead / 2 < last ? eab + kVisitAhead / 2 : last]]]);
}

// The triangles at corner a, each handed to the measure: a's forward list
// marked with each neighbour's slot among a's, from 1, and the list of
// each forward neighbour b walked for marked ranks.
template <typename Measure, typename Walk, typename Gain>
inline void walkCorner(Measure *m, Walk *walk, Corner *k, uint32_t a, Gain *gain)
{
    const uint32_t *const head = k->head;
    const uint32_t *const start = k->start;
    uint16_t *const mark = k->mark;
    const uint32_t s = start[a], t = start[a + 1];
    if (t - s < 2)
        return;
    for (uint32_t e = s; e < t; ++e)
        mark[head[e]] = static_cast<uint16_t>(e - s + 1);
    m->openCorner(walk, a);
    uint64_t cornerWalked = 0, cornerClosed = 0;
    for (uint32_t eab = s; eab < t; ++eab) {
        fetchListsAhead(k, eab);
        const uint32_t b = head[eab];
        const uint32_t bs = start[b], bt = start[b + 1];
        if (bs == bt)
            continue;
        m->openEdge(walk, b, eab);
        // Where many close, a branch on each mark is mispredicted often
        // enough that a walk without one is faster: the corner's walks so
        // far tell, where it has some, else the block's.
        const bool dense = cornerWalked > 0
                               ? cornerClosed * Measure::kDenseShare >= cornerWalked
                               : k->closed * Measure::kDenseShare >= k->walked && k->walked > 0;
        uint32_t closes = 0;
        if (Measure::kEveryEntry && dense) {
            for (uint32_t ebc = bs; ebc < bt; ++ebc)
                closes += m->entry(walk, eab, s, ebc, mark[head[ebc]], gain);
        } else {
            for (uint32_t ebc = bs; ebc < bt; ++ebc) {
                const uint32_t c = head[ebc];
                const uint32_t hit = mark[c];
                if (hit != 0) {
                    ++closes;
                    m->triangle(walk, a, b, c, eab, s + hit - 1, ebc, &gain[hit]);
                }
            }
        }
        k->walked += bt - bs;
        k->closed += closes;
        cornerWalked += bt - bs;
        cornerClosed += closes;
        m->closeEdge(walk, b, eab);
    }
    m->closeCorner(walk, a, head + s, t - s, s, gain);
    for (uint32_t e = s; e < t; ++e)
        mark[head[e]] = 0;
}

// The gain slots each worker takes: one for each rank of the longest
// forward list, and slot 0 for no neighbour.
template <typename Measure>
uint64_t gainSlots(const Measure *, const Frame *, uint32_t longest)
{
    return uint64_t{longest} + 1;
}

// What the workers' gains hold once the visit is done, added to the
// measure's sums: nothing, where every corner added its own.
template <typename Measure, typename Gain>
RunStatus gatherGains(Measure *, const Frame *, const Call *, Gain *const *)
{
    return kRunDone;
}

// measure->triangle(walk, a, b, c, eab, eac, ebc, gain) for every
// triangle, a < b < c by rank, eab the forward edge from a to b and so on,
// gain the worker's slot for c among a's forward neighbours; openEdge and
// closeEdge around each walk of b's list from a, openCorner and
// closeCorner around each a, closeCorner handed the slots (zero again
// once it has added them) and the ranks they stand for. A Walk is one
// worker's and one corner's.
template <typename Measure>
RunStatus visitTriangles(const Frame *f, const Call *call, Measure *measure)
{
    const uint32_t n = f->n;
    // The blocks: rank ranges of about kForwardPerBlock forward entries.
    const uint64_t most = f->start[n] / kForwardPerBlock + n / kRanksPerBlock + 2;
    uint32_t *cuts = take<uint32_t>(most + 1);
    // Each worker's marks, taken by the worker itself at its first block,
    // so that the threads fault their own pages in at once. A mark is a
    // slot of a forward list: below 2^16, since a list of k ranks of at
    // least its own degree makes k(k+1)/2 edges, fewer than 2^31.
    uint16_t **marks = takeZeroed<uint16_t *>(call->workers);
    // The marks, then the bits at a word's boundary.
    const uint64_t markWords = (uint64_t{n} + 3) / 4 * 4;
    // And what each of the current corner's forward neighbours gains as the
    // third corner, gathered so that it is added to the shared sums once a
    // corner, not once a triangle (hubs are the third corner of most).
    typedef typename Measure::Gain Gain;
    Gain **gains = takeZeroed<Gain *>(call->workers);
    if (cuts == nullptr || marks == nullptr || gains == nullptr) {
        std::free(cuts);
        std::free(marks);
        std::free(gains);
        return kRunOutOfMemory;
    }
    uint32_t longest = 0;
    for (uint32_t r = 0; r < n; ++r)
        longest = f->start[r + 1] - f->start[r] > longest ? f->start[r + 1] - f->start[r] : longest;
    std::atomic<bool> starved(false);
    uint64_t blocks = 0;
    cuts[0] = 0;
    for (uint32_t r = 0; r < n;) {
        const uint32_t from = r;
        while (r < n && f->start[r] - f->start[from] < kForwardPerBlock &&
               r - from < kRanksPerBlock)
            ++r;
        cuts[++blocks] = r;
    }
    auto work = [&](uint64_t block, uint32_t worker) {
        // The frame through locals of the worker's own: the measure's
        // atomic adds would have it read again after every one.
        const uint32_t *const head = f->head;
        const uint32_t *const start = f->start;
        const uint32_t lastEntry = start[n] > 0 ? start[n] - 1 : 0;
        if (marks[worker] == nullptr) {
            marks[worker] = takeZeroed<uint16_t>(markWords + 4 * ((uint64_t{n} + 63) / 64));
            gains[worker] = takeZeroed<Gain>(gainSlots(measure, f, longest));
        }
        uint16_t *mark = marks[worker];
        Gain *gain = gains[worker];
        if (mark == nullptr || gain == nullptr) {
            starved.store(true, std::memory_order_relaxed);
            return;
        }
        // The measure's pointers in registers, not read again after every store.
        Measure m = *measure;
        typename Measure::Walk walk;
        Corner corner = {head, start, lastEntry, mark,
                         reinterpret_cast<uint64_t *>(mark + markWords), 0, 0};
        for (uint32_t a = cuts[block]; a < cuts[block + 1]; ++a)
            walkCorner(&m, &walk, &corner, a, gain);
    };
    RunStatus run = runOn(call, blocks, work);
    if (run == kRunDone && !starved.load())
        run = gatherGains(measure, f, call, gains);
    for (uint32_t w = 0; w < call->workers; ++w) {
        std::free(marks[w]);
        std::free(gains[w]);
    }
    std::free(cuts);
    std::free(marks);
    std::free(gains);
    if (run == kRunDone && starved.load())
        run = kRunOutOfMemory;
    return run;
}

// Adds to a sum: atomically where other workers may add to it at once
// (kShared), else as a plain read and write, which a locked add would
// stall on where the triangles are many and the sums in cache.
template <bool kShared, typename T>
inline void addTo(std::atomic<T> *a, T v)
{
    if (kShared)
        a->fetch_add(v, std::memory_order_relaxed);
    else
        a->store(a->load(std::memory_order_relaxed) + v, std::memory_order_relaxed);
}

// A forward edge as the edge counts walk it: its far end beside the
// triangles found at it, so that the lists walked and the counts they add
// to come in the same lines.
struct EdgeSlot {
    uint32_t head;
    std::atomic<uint32_t> count;
};
static_assert(sizeof(EdgeSlot) == 8, "an edge's slot in two words");

// Triangles at each edge, walked by its own walkCorner below. On several
// workers, the edges of the highest ranks (from hubEdge on, the packed
// array's tail, owned by the ranks from hubRank on) are where the
// triangles of skewed graphs close most: each worker counts those apart,
// in its gains, with plain adds, and the counts are added once at the end
// (gatherGains), not by a locked add a triangle.
template <bool kShared, bool kEvery = false>
struct EdgeCounts {
    // The walk without a branch on the mark once one walked entry in this
    // many has closed a triangle: it costs an entry a read and a write of
    // the count beside the one that closes.
    static const uint64_t kDenseShare = 64;
    EdgeSlot *slot; // by forward edge
    uint32_t hubRank, hubEdge;
    typedef uint32_t Gain;
    struct Walk {};
};

// The tail a worker counts apart: at most this many edges, and at most a
// sixteenth of them, so that adding up the workers' counts stays small
// beside the walk.
const uint32_t kHubEdges = 1u << 16;

template <bool kShared, bool kEvery>
uint64_t gainSlots(const EdgeCounts<kShared, kEvery> *m, const Frame *f, uint32_t)
{
    return f->start[f->n] - m->hubEdge;
}

template <bool kShared, bool kEvery>
RunStatus gatherGains(EdgeCounts<kShared, kEvery> *m, const Frame *f, const Call *call,
                      uint32_t *const *gains)
{
    const uint32_t from = m->hubEdge;
    auto add = [&](uint64_t begin, uint64_t end) {
        for (uint64_t e = begin; e < end; ++e) {
            uint32_t sum = 0;
            for (uint32_t w = 0; w < call->workers; ++w)
                sum += gains[w] != nullptr ? gains[w][e] : 0;
            if (sum != 0)
                addTo<kShared>(&m->slot[from + e].count, sum);
        }
    };
    return forRanges(call, f->start[f->n] - from, kEntriesPerBlock / 16, add);
}

// Where the walk of one list adds what closes: the shared slots, or a
// worker's own counts of the tail.
struct SlotCounts {
    EdgeSlot *slot;
    template <bool kShared>
    void add(uint32_t e, uint32_t v) const
    {
        addTo<kShared>(&slot[e].count, v);
    }
};
struct OwnCounts {
    uint32_t *own; // of the edges from `base` on
    uint32_t base;
    template <bool kShared>
    void add(uint32_t e, uint32_t v) const
    {
        own[e - base] += v;
    }
};

// Walks b's list [bs, bt) against the marks of a's list and returns the
// triangles found: each entry that closes one adds 1 to its mark and to its
// edge's count. Dense: no branch on the mark, every entry adds its 0 or 1
// (plain adds only). Else a branch on the bits.
template <bool kDense, bool kShared, typename Counts>
inline uint32_t walkList(const EdgeSlot *slot, uint32_t bs, uint32_t bt, uint16_t *mark,
                         const uint64_t *bits, const Counts &counts)
{
    uint32_t found = 0;
    if (kDense) {
        for (uint32_t ebc = bs; ebc < bt; ++ebc) {
            const uint32_t c = slot[ebc].head;
            // 1 where the mark is set: a carry into bit 16.
            const uint32_t was = mark[c];
            const uint32_t hit = (was + 0xffffu) >> 16;
            mark[c] = static_cast<uint16_t>(was + hit);
            counts.template add<false>(ebc, hit);
            found += hit;
        }
    } else {
        for (uint32_t ebc = bs; ebc < bt; ++ebc) {
            const uint32_t c = slot[ebc].head;
            if (bits[c >> 6] & (uint64_t{1} << (c & 63))) {
                ++mark[c];
                counts.template add<kShared>(ebc, 1u);
                ++found;
            }
        }
    }
    return found;
}

// The edge counts' walk of corner a, as the tally walks: the mark of a
// rank of a's list is 1 more than the triangles at its edge from a found
// so far, so that a triangle adds to two marks and to the entry walked,
// and no slot is looked up; the marks are added to a's edges once the
// corner is done. The list's highest rank holds only higher ranks, none
// of them in a's list, so its own list is left out. A mark stays below
// 2^16: the triangles at an edge from a are fewer than a's k forward
// neighbours, k < 2^16.
template <bool kShared, bool kEvery>
inline void walkCorner(EdgeCounts<kShared, kEvery> *m, typename EdgeCounts<kShared, kEvery>::Walk *,
                       Corner *k, uint32_t a, uint32_t *gain)
{
    const uint32_t *const start = k->start;
    uint16_t *const mark = k->mark;
    EdgeSlot *const slot = m->slot;
    const uint32_t s = start[a], t = start[a + 1];
    if (t - s < 2)
        return;
    // Where many walked entries close, a walk without a branch on the mark
    // (on several workers, only into the worker's own counts); else a
    // branch on the bits, and the marks read only where one closes.
    const bool dense = kEvery && k->walked > 0 &&
                       k->closed * EdgeCounts<kShared, kEvery>::kDenseShare >= k->walked;
    uint64_t *const bits = k->bits;
    uint32_t top = 0;
    for (uint32_t e = s; e < t; ++e) {
        const uint32_t x = slot[e].head;
        mark[x] = 1;
        bits[x >> 6] |= uint64_t{1} << (x & 63);
        top = x > top ? x : top;
    }
    const SlotCounts shared = {slot};
    const OwnCounts own = {gain, m->hubEdge};
    const uint32_t last = k->lastEntry;
    uint64_t walked = 0, closed = 0;
    for (uint32_t eab = s; eab < t; ++eab) {
        // The lists walked next are those of the entries that follow in
        // the packed array, whichever rank owns them: the list start of
        // one well ahead, then the list of one nearer, whose start is in
        // cache by then.
        prefetch(&start[slot[eab + kVisitAhead < last ? eab + kVisitAhead : last].head]);
        prefetch(&slot[start[slot[eab + kVisitAhead / 2 < last ? eab + kVisitAhead / 2 : last]
                                 .head]]);
        const uint32_t b = slot[eab].head;
        if (b == top)
            continue;
        const uint32_t bs = start[b], bt = start[b + 1];
        uint32_t atB;
        if (kShared && b >= m->hubRank)
            atB = dense ? walkList<true, false>(slot, bs, bt, mark, bits, own)
                        : walkList<false, false>(slot, bs, bt, mark, bits, own);
        else if (dense && !kShared)
            atB = walkList<true, false>(slot, bs, bt, mark, bits, shared);
        else
            atB = walkList<false, kShared>(slot, bs, bt, mark, bits, shared);
        walked += bt - bs;
        closed += atB;
        mark[b] = static_cast<uint16_t>(mark[b] + atB);
    }
    k->walked += walked;
    k->closed += closed;
    for (uint32_t e = s; e < t; ++e) {
        const uint32_t x = slot[e].head;
        const uint32_t found = mark[x] - 1u;
        mark[x] = 0;
        bits[x >> 6] = 0;
        if (found != 0)
            addTo<kShared>(&slot[e].count, found);
    }
}

// A sum of terms of at least 0 as a 128-bit fixed-point number with 63
// fraction bits: exact, so the order of the terms does not change it.
struct Fixed {
    uint64_t lo, hi;
};
const double kFixedScale = 9223372036854775808.0; // 2^63

// A term in [0, 1].
inline uint64_t toFixed(double term) { return static_cast<uint64_t>(term * kFixedScale); }

// A term of at least 0 and below 2^64: its units of 2 in the high word,
// the rest (below 2, exact as a difference of two near doubles) in the low.
inline Fixed toFixedWide(double term)
{
    const uint64_t twos = static_cast<uint64_t>(term * 0.5);
    const double rest = term - 2.0 * static_cast<double>(twos);
    return Fixed{static_cast<uint64_t>(rest * kFixedScale), twos};
}

inline void addFixed(Fixed *sum, uint64_t term)
{
    sum->lo += term;
    sum->hi += sum->lo < term;
}

inline void addFixed(Fixed *sum, Fixed term)
{
    sum->lo += term.lo;
    sum->hi += term.hi + (sum->lo < term.lo);
}

// A term below 2^64 times a count below 2^32, exactly, from products of
// 32-bit halves (no 128-bit type on every compiler).
inline Fixed timesCount(uint64_t term, uint32_t count)
{
    const uint64_t low = (term & 0xFFFFFFFFu) * count;
    const uint64_t high = (term >> 32) * count;
    const uint64_t lo = low + (high << 32);
    return Fixed{lo, (high >> 32) + (lo < low)};
}

inline double valueOf(Fixed sum)
{
    return static_cast<double>(sum.hi) * 2.0 + static_cast<double>(sum.lo) / kFixedScale;
}

// Sums by rank, added to from any thread.
template <bool kShared>
struct FixedSums {
    std::atomic<uint64_t> *lo, *hi;
    void add(uint32_t r, Fixed value)
    {
        uint64_t before;
        if (kShared) {
            before = lo[r].fetch_add(value.lo, std::memory_order_relaxed);
        } else {
            before = lo[r].load(std::memory_order_relaxed);
            lo[r].store(before + value.lo, std::memory_order_relaxed);
        }
        const uint64_t carry = before + value.lo < before ? 1 : 0;
        if (value.hi + carry != 0)
            addTo<kShared>(&hi[r], value.hi + carry);
    }
    void add(uint32_t r, uint64_t term) { add(r, Fixed{term, 0}); }
    double value(uint32_t r) const
    {
        return valueOf(Fixed{lo[r].load(std::memory_order_relaxed),
                             hi[r].load(std::memory_order_relaxed)});
    }
};

// Onnela's sums at each corner: the product of the three cube roots of
// the normalised weights. The product factors, so that a triangle costs
// two products and two adds in doubles, not three conversions and three
// 128-bit adds: the walk of b's list from a sums w_ac w_bc, which times
// w_ab is a's and b's share of the walk; each slot of a's list sums
// w_ab w_bc over a's walks, which times w_ac is c's share. Those doubles
// are summed in the frame's order, the same on any thread count and any
// path, and only their products go into the exact 128-bit sums.
template <bool kShared, bool kEvery = false>
struct WeightedSums {
    static const bool kEveryEntry = kEvery;
    // As EdgeCounts's, where an entry costs the walk without a branch two
    // products, two adds and a mask.
    static const uint64_t kDenseShare = 4;
    const double *w; // by forward edge: the cube root of the normalised weight
    FixedSums<kShared> sums;
    typedef double Gain;
    struct Walk {
        Fixed a;   // a's share of the corner's walks so far
        double ab; // the weight of the edge from a to b
        double b;  // the walk's sum of w_ac w_bc
    };
    // Every walked entry without a branch on its mark: a mark of 0 reads
    // the weight before the corner's list (w[-1] at the first, which the
    // caller provides) masked to 0, so that the walk's sum gains an exact
    // 0, and the gain's product goes to the slot that stands for no
    // neighbour. The same products and sums as triangle(): the same bits.
    uint32_t entry(Walk *walk, uint32_t, uint32_t first, uint32_t ebc, uint32_t hit, Gain *gain)
    {
        const uint32_t closes = hit != 0;
        const uint64_t mask = 0 - static_cast<uint64_t>(closes);
        uint64_t bits;
        std::memcpy(&bits, (w + first - 1) + hit, sizeof bits);
        bits &= mask;
        double wac;
        std::memcpy(&wac, &bits, sizeof wac);
        const double wbc = w[ebc];
        walk->b += wac * wbc;
        gain[hit] += walk->ab * wbc;
        return closes;
    }
    void triangle(Walk *walk, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t eac,
                  uint32_t ebc, Gain *gain)
    {
        const double wbc = w[ebc];
        walk->b += w[eac] * wbc;
        *gain += walk->ab * wbc;
    }
    void openCorner(Walk *walk, uint32_t) { walk->a = Fixed{0, 0}; }
    void closeCorner(Walk *walk, uint32_t a, const uint32_t *heads, uint32_t slots,
                     uint32_t first, Gain *gain)
    {
        sums.add(a, walk->a);
        gain[0] = 0;
        for (uint32_t i = 1; i <= slots; ++i)
            if (gain[i] != 0) {
                sums.add(heads[i - 1], toFixedWide(w[first + i - 1] * gain[i]));
                gain[i] = 0;
            }
    }
    void openEdge(Walk *walk, uint32_t, uint32_t eab)
    {
        walk->ab = w[eab];
        walk->b = 0;
    }
    void closeEdge(Walk *walk, uint32_t b, uint32_t)
    {
        if (walk->b != 0) {
            const Fixed share = toFixedWide(walk->ab * walk->b);
            addFixed(&walk->a, share);
            sums.add(b, share);
        }
    }
};

// For each of the 64 direction patterns of a triangle's three forward
// edges (ab, ac, bc; two bits each), the cycle, middle, in and out counts
// at a, b and c.
struct KindTable {
    uint8_t count[64][3][4];
};

KindTable makeKindTable()
{
    KindTable table;
    for (int index = 0; index < 64; ++index) {
        const int ab = index & 3, ac = (index >> 2) & 3, bc = (index >> 4) & 3;
        int A[3][3] = {{0, ab & 1, ac & 1}, {ab >> 1, 0, bc & 1}, {ac >> 1, bc >> 1, 0}};
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            const int cycle = A[i][j] * A[j][k] * A[k][i] + A[i][k] * A[k][j] * A[j][i];
            const int middle = A[i][j] * A[k][j] * A[k][i] + A[i][k] * A[j][k] * A[j][i];
            const int in = A[j][i] * A[j][k] * A[k][i] + A[k][i] * A[k][j] * A[j][i];
            const int out = A[i][j] * A[j][k] * A[i][k] + A[i][k] * A[k][j] * A[i][j];
            table.count[index][i][0] = static_cast<uint8_t>(cycle);
            table.count[index][i][1] = static_cast<uint8_t>(middle);
            table.count[index][i][2] = static_cast<uint8_t>(in);
            table.count[index][i][3] = static_cast<uint8_t>(out);
        }
    }
    return table;
}

const KindTable kKinds = makeKindTable();

// The kinds at each corner, from counts of direction bits. Each kind at a
// corner is a sum of products of one direction bit of each of the three
// edges, so a triangle's kinds are the sum over the bits each edge has of
// the kinds of the triangle of those single bits. A walk of b's list from
// a (the edge ab fixed) keeps only, for each pair of a bit of ac and a bit
// of bc, the triangles that have both, and the corner keeps the same for
// each slot c (ac fixed) of ab's and bc's bits: four counts of 16 bits in
// one word, one add a triangle. The kinds at a and b follow from the
// walk's counts as it closes, those at c from its slot's as the corner
// closes. No lane overflows: a walk's triangles are at most the length of
// b's forward list and a slot's at most that of a's, both below 2^16.
struct KindCounts {
    // lane[ac << 2 | bc]: one in each lane (bit of the first, bit of the
    // second) whose bits both codes have; 0 where either is 0.
    uint64_t lane[16];
    // weight[code][corner][kind][lane]: the kinds at the corner of a
    // triangle with the lane's two bits, summed over the bits of the third
    // edge's code. Corners a and b: the third edge ab and lanes of (ac,
    // bc); corner c: the third edge ac and lanes of (ab, bc).
    uint8_t weight[4][3][4][4];
};

KindCounts makeKindCounts()
{
    KindCounts t;
    std::memset(&t, 0, sizeof t);
    for (int first = 0; first < 4; ++first)
        for (int second = 0; second < 4; ++second)
            for (int x = 0; x < 2; ++x)
                for (int z = 0; z < 2; ++z)
                    if ((first >> x & 1) && (second >> z & 1))
                        t.lane[first << 2 | second] += uint64_t{1} << (16 * (2 * x + z));
    for (int code = 0; code < 4; ++code)
        for (int third = 0; third < 2; ++third) {
            if (!(code >> third & 1))
                continue;
            for (int x = 0; x < 2; ++x)
                for (int z = 0; z < 2; ++z) {
                    // a and b: ab has the bit `third`, ac x, bc z.
                    const int ab = 1 << third, ac = 1 << x, bc = 1 << z;
                    const int lane = 2 * x + z;
                    for (int kind = 0; kind < 4; ++kind) {
                        t.weight[code][0][kind][lane] += kKinds.count[ab | ac << 2 | bc << 4][0][kind];
                        t.weight[code][1][kind][lane] += kKinds.count[ab | ac << 2 | bc << 4][1][kind];
                    }
                    // c: ac has the bit `third`, ab x, bc z.
                    const int cab = 1 << x, cac = 1 << third;
                    for (int kind = 0; kind < 4; ++kind)
                        t.weight[code][2][kind][lane] +=
                            kKinds.count[cab | cac << 2 | bc << 4][2][kind];
                }
        }
    return t;
}

const KindCounts kKindCounts = makeKindCounts();

// The four kinds at a corner of the triangles whose lanes are `counts`.
inline void kindsOf(const uint8_t (*weight)[4], uint64_t counts, uint64_t kinds[4])
{
    const uint64_t c[4] = {counts & 0xFFFF, counts >> 16 & 0xFFFF, counts >> 32 & 0xFFFF,
                           counts >> 48};
    for (int k = 0; k < 4; ++k)
        kinds[k] += weight[k][0] * c[0] + weight[k][1] * c[1] + weight[k][2] * c[2] +
                    weight[k][3] * c[3];
}

template <bool kShared, bool kEvery = false>
struct DirectedKinds {
    static const bool kEveryEntry = kEvery;
    // As EdgeCounts's, where an entry costs the walk without a branch two
    // table reads and an add in memory.
    static const uint64_t kDenseShare = 8;
    const uint8_t *code;
    std::atomic<uint64_t> *kinds; // four by rank
    typedef uint64_t Gain;        // the slot's lanes of (ab, bc)
    struct Walk {
        uint64_t atA[4]; // the corner's kinds so far
        uint64_t lanes;  // the walk's lanes of (ac, bc)
        uint32_t ab;     // the directions of the edge from a to b
        const uint64_t *byBc; // the lanes of (ab, bc), by bc
    };
    // Every walked entry without a branch on its mark: a mark of 0 reads
    // the directions of the corner's first edge, masked to no lane, and
    // adds to the gain slot that stands for no neighbour.
    uint32_t entry(Walk *walk, uint32_t, uint32_t first, uint32_t ebc, uint32_t hit, Gain *gain)
    {
        const uint32_t closes = hit != 0;
        const uint32_t bc = code[ebc];
        const uint32_t index = (code[first + hit - closes] << 2 | bc) & (0 - closes);
        walk->lanes += kKindCounts.lane[index];
        gain[hit] += walk->byBc[bc];
        return closes;
    }
    void openCorner(Walk *walk, uint32_t)
    {
        for (int k = 0; k < 4; ++k)
            walk->atA[k] = 0;
    }
    void closeCorner(Walk *walk, uint32_t a, const uint32_t *heads, uint32_t slots,
                     uint32_t first, Gain *gain)
    {
        flush(a, walk->atA);
        gain[0] = 0;
        for (uint32_t i = 1; i <= slots; ++i)
            if (gain[i] != 0) {
                uint64_t atC[4] = {0, 0, 0, 0};
                kindsOf(kKindCounts.weight[code[first + i - 1]][2], gain[i], atC);
                flush(heads[i - 1], atC);
                gain[i] = 0;
            }
    }
    void openEdge(Walk *walk, uint32_t, uint32_t eab)
    {
        walk->lanes = 0;
        walk->ab = code[eab];
        walk->byBc = kKindCounts.lane + (walk->ab << 2);
    }
    void closeEdge(Walk *walk, uint32_t b, uint32_t)
    {
        if (walk->lanes == 0)
            return;
        kindsOf(kKindCounts.weight[walk->ab][0], walk->lanes, walk->atA);
        uint64_t atB[4] = {0, 0, 0, 0};
        kindsOf(kKindCounts.weight[walk->ab][1], walk->lanes, atB);
        flush(b, atB);
    }
    void triangle(Walk *walk, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t eac,
                  uint32_t ebc, Gain *gain)
    {
        const uint32_t bc = code[ebc];
        walk->lanes += kKindCounts.lane[code[eac] << 2 | bc];
        *gain += walk->byBc[bc];
    }
    void flush(uint32_t r, const uint64_t k[4])
    {
        for (int i = 0; i < 4; ++i)
            if (k[i] != 0)
                addTo<kShared>(&kinds[uint64_t{r} * 4 + i], k[i]);
    }
};

// The directed kinds walked as the edge counts walk, where every rank is
// below 2^30: each forward edge's far end and its directions packed in one
// word (the frame's own, in place), so that the walk reads one stream, not
// two; the mark of a rank of a's list its slot among a's, from 1, and each
// slot holding what a triangle at it adds (the lane row of the corner's
// edge's directions, slot 0 a row of no lane), so that no direction of
// a's edges is read a triangle; the list of the highest rank of a's list
// (which holds no rank of it) not walked; and the bits tested where few
// close.
const uint32_t kArcRank = (1u << 30) - 1;

struct ArcSlot {
    uint64_t lanes;           // of (ab, bc), as DirectedKinds's Gain
    const uint64_t *row;      // kKindCounts.lane + (ac << 2)
};

template <bool kShared>
struct DirectedArcs {
    static const uint64_t kDenseShare = 8;
    const uint32_t *arc; // by forward edge: far end | directions << 30
    std::atomic<uint64_t> *kinds;
    bool every; // the walk without a branch where many close (kPathEveryEntry)
    typedef ArcSlot Gain;
    struct Walk {};
    void flush(uint32_t r, const uint64_t k[4])
    {
        for (int i = 0; i < 4; ++i)
            if (k[i] != 0)
                addTo<kShared>(&kinds[uint64_t{r} * 4 + i], k[i]);
    }
};

// Walks b's list [bs, bt) against a's marks: each entry that closes adds
// its lanes of (ac, bc) to the walk's and its lanes of (ab, bc) (byBc) to
// its slot; returns the triangles found. Dense: every entry adds through
// its slot, slot 0 where none closes, with no branch.
template <bool kDense>
inline uint32_t walkArcs(const uint32_t *arc, uint32_t bs, uint32_t bt, const uint16_t *mark,
                         const uint64_t *bits, ArcSlot *slot, const uint64_t *byBc,
                         uint64_t *lanes)
{
    uint32_t found = 0;
    uint64_t sum = 0;
    for (uint32_t ebc = bs; ebc < bt; ++ebc) {
        const uint32_t x = arc[ebc];
        const uint32_t c = x & kArcRank, bc = x >> 30;
        if (kDense) {
            const uint32_t hit = mark[c];
            ArcSlot *g = slot + hit;
            sum += g->row[bc];
            g->lanes += byBc[bc];
            found += hit != 0;
        } else if (bits[c >> 6] & (uint64_t{1} << (c & 63))) {
            ArcSlot *g = slot + mark[c];
            sum += g->row[bc];
            g->lanes += byBc[bc];
            ++found;
        }
    }
    *lanes = sum;
    return found;
}

template <bool kShared>
inline void walkCorner(DirectedArcs<kShared> *m, typename DirectedArcs<kShared>::Walk *,
                       Corner *k, uint32_t a, ArcSlot *slot)
{
    const uint32_t *const start = k->start;
    const uint32_t *const arc = m->arc;
    uint16_t *const mark = k->mark;
    uint64_t *const bits = k->bits;
    const uint32_t s = start[a], t = start[a + 1];
    if (t - s < 2)
        return;
    uint32_t top = 0;
    slot[0].row = kKindCounts.lane;
    for (uint32_t e = s; e < t; ++e) {
        const uint32_t x = arc[e] & kArcRank;
        mark[x] = static_cast<uint16_t>(e - s + 1);
        bits[x >> 6] |= uint64_t{1} << (x & 63);
        slot[e - s + 1].row = kKindCounts.lane + ((arc[e] >> 30) << 2);
        top = x > top ? x : top;
    }
    uint64_t atA[4] = {0, 0, 0, 0};
    uint64_t cornerWalked = 0, cornerClosed = 0;
    const uint32_t last = k->lastEntry;
    for (uint32_t eab = s; eab < t; ++eab) {
        prefetch(&start[arc[eab + kVisitAhead < last ? eab + kVisitAhead : last] & kArcRank]);
        prefetch(&arc[start[arc[eab + kVisitAhead / 2 < last ? eab + kVisitAhead / 2 : last] &
                            kArcRank]]);
        const uint32_t b = arc[eab] & kArcRank, ab = arc[eab] >> 30;
        if (b == top)
            continue;
        const uint32_t bs = start[b], bt = start[b + 1];
        if (bs == bt)
            continue;
        const uint64_t share = DirectedArcs<kShared>::kDenseShare;
        const bool dense = m->every && (cornerWalked > 0 ? cornerClosed * share >= cornerWalked
                                                         : k->closed * share >= k->walked &&
                                                               k->walked > 0);
        const uint64_t *const byBc = kKindCounts.lane + (ab << 2);
        uint64_t lanes = 0;
        const uint32_t closes =
            dense ? walkArcs<true>(arc, bs, bt, mark, bits, slot, byBc, &lanes)
                  : walkArcs<false>(arc, bs, bt, mark, bits, slot, byBc, &lanes);
        k->walked += bt - bs;
        k->closed += closes;
        cornerWalked += bt - bs;
        cornerClosed += closes;
        if (lanes != 0) {
            kindsOf(kKindCounts.weight[ab][0], lanes, atA);
            uint64_t atB[4] = {0, 0, 0, 0};
            kindsOf(kKindCounts.weight[ab][1], lanes, atB);
            m->flush(b, atB);
        }
    }
    m->flush(a, atA);
    slot[0].lanes = 0;
    for (uint32_t e = s; e < t; ++e) {
        const uint32_t x = arc[e] & kArcRank;
        mark[x] = 0;
        bits[x >> 6] = 0;
        ArcSlot *g = slot + (e - s + 1);
        if (g->lanes != 0) {
            uint64_t atC[4] = {0, 0, 0, 0};
            kindsOf(kKindCounts.weight[arc[e] >> 30][2], g->lanes, atC);
            m->flush(x, atC);
            g->lanes = 0;
        }
    }
}

// The call's workers, by the run layer's table (kWorkMeasureBlocks): one
// below its threshold of entries, else as many as the blocks of forward
// entries keep busy; the threads are taken for all of the call's passes.
Call startCall(const GraphView *view, RunCall *run)
{
    const uint64_t m = view->jc[view->n];
    Call call;
    call.run = run;
    call.workers = takeThreads(run, threadsFor(run, kWorkMeasureBlocks, m, m / kForwardPerBlock + 1));
    return call;
}

// The directed measure's workers: startCall's for its symmetrised
// pattern, whose lists it walks, which holds up to two entries for each
// one stored.
Call startDirectedCall(const GraphView *view, RunCall *run)
{
    const uint64_t m = 2 * view->jc[view->n];
    Call call;
    call.run = run;
    call.workers = takeThreads(run, threadsFor(run, kWorkMeasureBlocks, m, m / kForwardPerBlock + 1));
    return call;
}

// On one worker the sums are added to by plain reads and writes.
bool plainAdds(const Call *call)
{
    return call->workers == 1 && !(measuresPathsOff & kPathPlainAdds);
}

// Where edges close a triangle this rarely or less (one in this many),
// their backward entries are sought one by one, not all mirrored.
const uint64_t kFewClosing = 16;

// The triangles at each forward edge of a built frame, into *slot (taken
// here; null on failure, when everything taken is released); the frame's
// far ends are freed, the walk reading the slots alone.
RunStatus countAtEdges(const Call *call, Frame *f, EdgeSlot **slotOut)
{
    const uint32_t edges = f->start[f->n];
    // And one slot past the last edge, zero: the count of no edge.
    EdgeSlot *slot = take<EdgeSlot>(uint64_t{edges} + 1);
    *slotOut = nullptr;
    if (slot == nullptr)
        return kRunOutOfMemory;
    slot[edges].head = 0;
    new (&slot[edges].count) std::atomic<uint32_t>(0);
    auto lay = [&](uint64_t begin, uint64_t end) {
        for (uint64_t e = begin; e < end; ++e) {
            slot[e].head = f->head[e];
            new (&slot[e].count) std::atomic<uint32_t>(0);
        }
    };
    RunStatus run = forRanges(call, edges, kEntriesPerBlock, lay);
    std::free(f->head);
    f->head = nullptr;
    // On several workers, the tail of edges each counts apart: whole
    // ranks' lists, from the first rank whose list starts within it.
    uint32_t hubRank = f->n;
    if (run == kRunDone && !plainAdds(call) && !(measuresPathsOff & kPathHubEdges)) {
        const uint32_t most = edges / 16 < kHubEdges ? edges / 16 : kHubEdges;
        uint32_t lo = 0, hi = f->n;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (edges - f->start[mid] <= most)
                hi = mid;
            else
                lo = mid + 1;
        }
        hubRank = lo;
    }
    const uint32_t hubEdge = f->start[hubRank];
    const bool every = !(measuresPathsOff & kPathEveryEntry);
    if (run == kRunDone && plainAdds(call) && every) {
        EdgeCounts<false, true> measure{slot, hubRank, hubEdge};
        run = visitTriangles(f, call, &measure);
    } else if (run == kRunDone && plainAdds(call)) {
        EdgeCounts<false> measure{slot, hubRank, hubEdge};
        run = visitTriangles(f, call, &measure);
    } else if (run == kRunDone && every) {
        EdgeCounts<true, true> measure{slot, hubRank, hubEdge};
        run = visitTriangles(f, call, &measure);
    } else if (run == kRunDone) {
        EdgeCounts<true> measure{slot, hubRank, hubEdge};
        run = visitTriangles(f, call, &measure);
    }
    if (run != kRunDone) {
        std::free(slot);
        return run;
    }
    *slotOut = slot;
    return run;
}

} // namespace

// ------------------------------------------------------------ the measures

RunStatus tallyEdgeTriangles(const GraphView *view, double *E, const RunControl *control,
                             PatternCensus *census)
{
    PatternCensus found = {0, 0, 0};
    RunCall threads(control);
    Call call = startCall(view, &threads);
    Frame f;
    // Most edges of a sparse graph close no triangle, and only those that
    // do need their backward entry's position: the frame is first left
    // unmirrored, and once the edges are counted the mirrors are only
    // checked where few edges close, or else recorded. Where the entries
    // fit in cache, recording them costs little more than checking.
    const bool whereClosed = !(measuresPathsOff & kPathMirrorsWhereClosed) &&
                             view->jc[view->n] >= measuresFewClosingFrom;
    RunStatus run = buildFrame(view, &call, &f, &found, true, !whereClosed);
    EdgeSlot *slot = nullptr;
    if (run == kRunDone)
        run = countAtEdges(&call, &f, &slot);
    bool scatter = false;
    if (run == kRunDone && f.unmirrored) {
        const uint32_t edges = f.start[f.n];
        std::atomic<uint64_t> closing(0);
        auto count = [&](uint64_t begin, uint64_t end) {
            uint64_t some = 0;
            for (uint64_t e = begin; e < end; ++e)
                some += slot[e].count.load(std::memory_order_relaxed) != 0;
            closing.fetch_add(some, std::memory_order_relaxed);
        };
        run = forRanges(&call, edges, kEntriesPerBlock, count);
        scatter = closing.load() * kFewClosing <= edges;
        bool mirrored = false;
        if (run == kRunDone)
            run = mirrorEntries(view, &call, &f, !scatter, &mirrored);
        if (run == kRunDone && !mirrored) {
            // Not a simple graph: counted again from the sorted sides.
            std::free(slot);
            slot = nullptr;
            releaseFrame(&f);
            scatter = false;
            run = buildFrame(view, &call, &f, &found, false);
            if (run == kRunDone)
                run = countAtEdges(&call, &f, &slot);
        }
    }
    if (run == kRunDone) {
        const uint64_t m = view->jc[view->n];
        auto write = [&](uint64_t begin, uint64_t end) {
            if (scatter) {
                // The backward entries read the zero slot past the last
                // edge (a select, not a branch that half the entries
                // mispredict), their counts written from the forward side
                // below.
                const uint32_t zero = f.start[f.n];
                for (uint64_t p = begin; p < end; ++p) {
                    if (p + kMirrorAhead < end) {
                        const uint32_t ahead = f.edgeOf[p + kMirrorAhead];
                        prefetch(&slot[ahead < kBackward ? ahead : zero]);
                    }
                    const uint32_t e = f.edgeOf[p] < kBackward ? f.edgeOf[p] : zero;
                    E[p] = static_cast<double>(slot[e].count.load(std::memory_order_relaxed));
                }
                return;
            }
            for (uint64_t p = begin; p < end; ++p) {
                // The backward entries' edges are anywhere.
                if (p + kMirrorAhead < end && f.edgeOf[p + kMirrorAhead] != kNoEdge)
                    prefetch(&slot[f.edgeOf[p + kMirrorAhead]]);
                E[p] = f.edgeOf[p] == kNoEdge ? 0.0
                                               : static_cast<double>(slot[f.edgeOf[p]].count.load(
                                                     std::memory_order_relaxed));
            }
        };
        run = forRanges(&call, m, kEntriesPerBlock, write);
    }
    if (run == kRunDone && scatter) {
        // Each counted edge's backward entry, in the column of its far
        // end, the row of its near end; each is written by its edge alone.
        auto backward = [&](uint64_t begin, uint64_t end) {
            for (uint64_t a = begin; a < end; ++a) {
                const uint32_t v = f.vertexOf[a];
                for (uint32_t e = f.start[a]; e < f.start[a + 1]; ++e) {
                    const uint32_t c = slot[e].count.load(std::memory_order_relaxed);
                    if (c == 0)
                        continue;
                    uint64_t at;
                    findRow(view, f.vertexOf[slot[e].head], v, &at);
                    E[at] = static_cast<double>(c);
                }
            }
        };
        run = forRanges(&call, f.n, kVerticesPerBlock, backward);
    }
    std::free(slot);
    releaseFrame(&f);
    if (census != nullptr)
        *census = found;
    return run;
}

void describeMeasuresNotSimple(const char *module, const PatternCensus *census, char *text,
                               size_t size)
{
    if (size == 0)
        return;
    std::snprintf(text, size,
                  "the pattern is not a simple graph (%llu diagonal, %llu unpaired, %llu "
                  "repeated entries); %s reads it as the undirected graph of its off-diagonal "
                  "entries, each mirrored and each once, without loops",
                  static_cast<unsigned long long>(census->diagonal),
                  static_cast<unsigned long long>(census->unpaired),
                  static_cast<unsigned long long>(census->repeated), module);
}

void describeWeightFault(const WeightFault *fault, char *text, size_t size)
{
    if (size == 0)
        return;
    const long long i = static_cast<long long>(fault->row) + 1;
    const long long j = static_cast<long long>(fault->column) + 1;
    switch (fault->kind) {
    case kWeightNotFinite:
        std::snprintf(text, size, "weights must be finite: G(%lld, %lld) is %g", i, j,
                      fault->value);
        break;
    case kWeightNegative:
        std::snprintf(text, size, "weights must not be negative: G(%lld, %lld) is %.17g", i, j,
                      fault->value);
        break;
    case kWeightUnequal:
        std::snprintf(text, size,
                      "weights must be symmetric: G(%lld, %lld) is %.17g, G(%lld, %lld) %.17g",
                      i, j, fault->value, j, i, fault->other);
        break;
    default:
        text[0] = '\0';
    }
}

namespace {

// The first entry, in column order, that breaks `fine` (position, value),
// by blocks of columns on the call's threads: the first block's first.
template <typename Fine>
RunStatus firstFaultIn(const GraphView *view, const Call *call, Fine &fine, uint64_t *at)
{
    const uint64_t n = static_cast<uint64_t>(view->n);
    std::atomic<uint64_t> first(UINT64_MAX);
    auto scan = [&](uint64_t begin, uint64_t end) {
        for (uint64_t p = view->jc[begin]; p < view->jc[end]; ++p)
            if (!fine(p)) {
                uint64_t seen = first.load(std::memory_order_relaxed);
                while (p < seen && !first.compare_exchange_weak(seen, p))
                    ;
                return;
            }
    };
    const RunStatus run = forRanges(call, n, kVerticesPerBlock, scan);
    *at = first.load();
    return run;
}

// The column of a stored position.
int32_t columnOf(const GraphView *view, uint64_t p)
{
    uint64_t lo = 0, hi = static_cast<uint64_t>(view->n);
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (view->jc[mid] <= p)
            lo = mid;
        else
            hi = mid;
    }
    return static_cast<int32_t>(lo);
}

// Each edge's weight: that of its first entry in column order; false with
// the fault at the first entry that differs from the weight of its edge.
RunStatus edgeWeights(const GraphView *view, const Call *call, const Frame *f,
                      const double *values, double *weight, WeightFault *fault)
{
    // A frame from the columns as they are holds each edge twice, once as
    // the forward entry: its weight is that entry's, and where every entry
    // agrees with its edge's, no entry differs from its edge's first. Only
    // on a disagreement are the first entries sought.
    if (f->plain && !(measuresPathsOff & kPathWeightsReadForward)) {
        auto forward = [&](uint64_t begin, uint64_t end) {
            for (uint64_t v = begin; v < end; ++v) {
                const uint32_t r = f->rankOf[v];
                const uint32_t from = f->start[r], to = f->start[r + 1];
                for (uint64_t p = view->jc[v]; p < view->jc[v + 1]; ++p) {
                    const uint32_t e = f->edgeOf[p];
                    if (e >= from && e < to)
                        weight[e] = values[p];
                }
            }
        };
        RunStatus run = forRanges(call, f->n, kVerticesPerBlock, forward);
        const uint64_t m = view->jc[view->n];
        std::atomic<bool> agree(true);
        auto compare = [&](uint64_t begin, uint64_t end) {
            bool fine = true;
            for (uint64_t p = begin; p < end; ++p) {
                if (p + kMirrorAhead < end)
                    prefetch(&weight[f->edgeOf[p + kMirrorAhead]]);
                fine &= values[p] == weight[f->edgeOf[p]];
            }
            if (!fine)
                agree.store(false, std::memory_order_relaxed);
        };
        if (run == kRunDone)
            run = forRanges(call, m, kEntriesPerBlock, compare);
        if (run != kRunDone || agree.load())
            return run;
    }

    const uint32_t edges = f->start[f->n];
    const uint64_t m = view->jc[view->n];
    std::atomic<uint32_t> *first = take<std::atomic<uint32_t>>(edges);
    if (first == nullptr)
        return kRunOutOfMemory;
    auto clear = [&](uint64_t begin, uint64_t end) {
        for (uint64_t e = begin; e < end; ++e)
            first[e].store(UINT32_MAX, std::memory_order_relaxed);
    };
    RunStatus run = forRanges(call, edges, kEntriesPerBlock, clear);
    auto earliest = [&](uint64_t begin, uint64_t end) {
        for (uint64_t p = begin; p < end; ++p) {
            const uint32_t e = f->edgeOf[p];
            if (e == kNoEdge)
                continue;
            uint32_t seen = first[e].load(std::memory_order_relaxed);
            while (p < seen && !first[e].compare_exchange_weak(seen, static_cast<uint32_t>(p)))
                ;
        }
    };
    if (run == kRunDone)
        run = forRanges(call, m, kEntriesPerBlock, earliest);
    auto read = [&](uint64_t begin, uint64_t end) {
        for (uint64_t e = begin; e < end; ++e)
            weight[e] = values[first[e].load(std::memory_order_relaxed)];
    };
    if (run == kRunDone)
        run = forRanges(call, edges, kEntriesPerBlock, read);
    std::free(first);
    auto same = [&](uint64_t p) {
        return f->edgeOf[p] == kNoEdge || values[p] == weight[f->edgeOf[p]];
    };
    uint64_t at = UINT64_MAX;
    if (run == kRunDone)
        run = firstFaultIn(view, call, same, &at);
    if (run == kRunDone && at != UINT64_MAX)
        *fault = WeightFault{kWeightUnequal, static_cast<int32_t>(view->ir[at]),
                             columnOf(view, at), values[at], weight[f->edgeOf[at]]};
    return run;
}

// Each edge's weight over the largest (at most 1), as its cube root for
// Onnela's formula: the weight times *preUsed times *scaleUsed.
RunStatus normaliseWeights(const Call *call, const Frame *f, WeightMethod method, double *w,
                           double *preUsed, double *scaleUsed)
{
    const uint32_t edges = f->start[f->n];
    // The largest weight by blocks: a maximum, whatever the order.
    std::atomic<uint64_t> largest(0); // the bits of a weight >= 0 order as it does
    auto greatest = [&](uint64_t begin, uint64_t end) {
        double most = 0;
        for (uint64_t e = begin; e < end; ++e)
            most = w[e] > most ? w[e] : most;
        uint64_t bits;
        std::memcpy(&bits, &most, sizeof bits);
        uint64_t seen = largest.load(std::memory_order_relaxed);
        while (bits > seen && !largest.compare_exchange_weak(seen, bits))
            ;
    };
    RunStatus run = forRanges(call, edges, kEntriesPerBlock, greatest);
    if (run != kRunDone)
        return run;
    double most;
    const uint64_t bits = largest.load();
    std::memcpy(&most, &bits, sizeof most);
    // With every weight 0 every term is 0: the normalised weights stay 0.
    // Where 1/most would pass the largest double (a subnormal most), the
    // weights are first multiplied by a power of two, which is exact.
    const double pre = most > 0 && most < 1e-300 ? 18446744073709551616.0 : 1.0; // 2^64
    const double scale = most > 0 ? 1.0 / (most * pre) : 0.0;
    *preUsed = pre;
    *scaleUsed = scale;
    auto normalise = [&](uint64_t begin, uint64_t end) {
        for (uint64_t e = begin; e < end; ++e) {
            double normalised = w[e] * pre * scale;
            if (normalised > 1.0) // 1/most rounded up
                normalised = 1.0;
            w[e] = method == kWeightOnnela ? std::cbrt(normalised) : normalised;
        }
    };
    return forRanges(call, edges, kEntriesPerBlock, normalise);
}

// Barrat's sums over the forward lists of ranks [begin, end): sums[1]
// gains w T at both ends of each edge, sums[0] (not from a simple graph's
// columns) w; each rank's own edges summed apart and added once.
template <bool kShared>
void addEnds(const Frame *f, const double *w, const EdgeSlot *slot,
             FixedSums<kShared> *sums, uint64_t begin, uint64_t end)
{
    for (uint64_t r = begin; r < end; ++r) {
        Fixed own = {0, 0}, weights = {0, 0};
        for (uint32_t e = f->start[r]; e < f->start[r + 1]; ++e) {
            const uint64_t term = toFixed(w[e]);
            const Fixed product = timesCount(term, slot[e].count.load(std::memory_order_relaxed));
            addFixed(&own, product);
            sums[1].add(slot[e].head, product);
            if (!f->plain) {
                addFixed(&weights, term);
                sums[0].add(slot[e].head, term);
            }
        }
        sums[1].add(static_cast<uint32_t>(r), own);
        if (!f->plain)
            sums[0].add(static_cast<uint32_t>(r), weights);
    }
}

// Barrat's sums from the triangles at each edge: the triangles at v add
// (w_vj + w_vh) / 2 each, which is half of w_vj T_vj summed over v's edges
// {v, j}, T the triangles at the edge. Each vertex's strength (the sum of
// its weights) and its sum of w T, by rank, as exact fixed-point sums, so
// that neither depends on the order of its terms. The sums of w T from
// the forward lists, read in order, each edge added to its far end; the
// strengths of a simple graph from its columns' values, read in order
// (each the weight of its edge, as the check found), those of any other
// pattern with the sums. `pre` and `scale` normalise a value as
// normaliseWeights.
RunStatus barratSums(const GraphView *view, const Call *call, const Frame *f,
                     const double *values, const double *w, double pre, double scale,
                     const EdgeSlot *slot,
                     double *strength,
                     double *through)
{
    const uint32_t n = f->n;
    std::atomic<uint64_t> *room = takeZeroed<std::atomic<uint64_t>>(uint64_t{n} * 4);
    if (room == nullptr)
        return kRunOutOfMemory;
    FixedSums<true> s = {room, room + n}, t = {room + 2 * uint64_t{n}, room + 3 * uint64_t{n}};
    RunStatus run = kRunDone;
    if (f->plain) {
        auto perVertex = [&](uint64_t begin, uint64_t end) {
            for (uint64_t v = begin; v < end; ++v) {
                Fixed sum = {0, 0};
                for (uint64_t p = view->jc[v]; p < view->jc[v + 1]; ++p) {
                    double normalised = values[p] * pre * scale;
                    addFixed(&sum, toFixed(normalised > 1.0 ? 1.0 : normalised));
                }
                strength[f->rankOf[v]] = valueOf(sum);
            }
        };
        run = forRanges(call, n, kVerticesPerBlock, perVertex);
    }
    if (run == kRunDone && plainAdds(call)) {
        FixedSums<false> plain[2] = {{s.lo, s.hi}, {t.lo, t.hi}};
        auto one = [&](uint64_t begin, uint64_t end) { addEnds(f, w, slot, plain, begin, end); };
        run = forRanges(call, n, kVerticesPerBlock, one);
    } else if (run == kRunDone) {
        FixedSums<true> shared[2] = {s, t};
        auto many = [&](uint64_t begin, uint64_t end) { addEnds(f, w, slot, shared, begin, end); };
        run = forRanges(call, n, kVerticesPerBlock, many);
    }
    auto read = [&](uint64_t begin, uint64_t end) {
        for (uint64_t r = begin; r < end; ++r) {
            if (!f->plain)
                strength[r] = s.value(static_cast<uint32_t>(r));
            through[r] = t.value(static_cast<uint32_t>(r));
        }
    };
    if (run == kRunDone)
        run = forRanges(call, n, kVerticesPerBlock, read);
    std::free(room);
    return run;
}

// local[v] from the sums by rank: Onnela's sum over the triangles at v,
// Barrat's sum of w T over v's edges (twice its sum over the triangles).
RunStatus writeLocal(const Call *call, const Frame *f, WeightMethod method, const double *sum,
                     const double *strength, double *local)
{
    auto write = [&](uint64_t begin, uint64_t end) {
        for (uint64_t v = begin; v < end; ++v) {
            const uint32_t r = f->rankOf[v];
            const double k = f->degree[v];
            double c = 0;
            if (k >= 2 && sum[r] > 0)
                c = method == kWeightOnnela ? 2.0 * sum[r] / (k * (k - 1))
                                            : sum[r] / (strength[r] * (k - 1));
            local[v] = c;
        }
    };
    return forRanges(call, f->n, kVerticesPerBlock, write);
}

// Onnela's sums by rank, into sum.
RunStatus onnelaSums(const Call *call, const Frame *f, const double *w, double *sum)
{
    const uint32_t n = f->n;
    std::atomic<uint64_t> *room = takeZeroed<std::atomic<uint64_t>>(uint64_t{n} * 2);
    if (room == nullptr)
        return kRunOutOfMemory;
    FixedSums<true> sums = {room, room + n};
    RunStatus run;
    const bool plain = plainAdds(call);
    if (plain && !(measuresPathsOff & kPathEveryEntry)) {
        WeightedSums<false, true> measure{w, {sums.lo, sums.hi}};
        run = visitTriangles(f, call, &measure);
    } else if (plain) {
        WeightedSums<false> measure{w, {sums.lo, sums.hi}};
        run = visitTriangles(f, call, &measure);
    } else {
        WeightedSums<true> measure{w, sums};
        run = visitTriangles(f, call, &measure);
    }
    auto read = [&](uint64_t begin, uint64_t end) {
        for (uint64_t r = begin; r < end; ++r)
            sum[r] = sums.value(static_cast<uint32_t>(r));
    };
    if (run == kRunDone)
        run = forRanges(call, n, kVerticesPerBlock, read);
    std::free(room);
    return run;
}

} // namespace

RunStatus tallyWeightedClustering(const GraphView *view, const double *values,
                                  WeightMethod method, double *local,
                                  const RunControl *control, PatternCensus *census,
                                  WeightFault *fault)
{
    PatternCensus found = {0, 0, 0};
    *fault = WeightFault{kWeightsFine, 0, 0, 0.0, 0.0};
    if (census != nullptr)
        *census = found;
    RunCall threads(control);
    Call call = startCall(view, &threads);
    // Negative, NaN and infinite values first: the diagonal is not read.
    auto usable = [&](uint64_t p) {
        const double w = values[p];
        return (std::isfinite(w) && w >= 0) ||
               view->ir[p] == static_cast<uint64_t>(columnOf(view, p));
    };
    uint64_t bad = UINT64_MAX;
    RunStatus run = firstFaultIn(view, &call, usable, &bad);
    if (run == kRunDone && bad != UINT64_MAX) {
        const double w = values[bad];
        *fault = WeightFault{std::isfinite(w) ? kWeightNegative : kWeightNotFinite,
                             static_cast<int32_t>(view->ir[bad]), columnOf(view, bad), w, 0.0};
        return kRunDone;
    }
    Frame f;
    if (run == kRunDone)
        run = buildFrame(view, &call, &f, &found, true);
    else
        std::memset(&f, 0, sizeof f);
    const uint32_t n = static_cast<uint32_t>(view->n);
    double *wRoom = nullptr, *w = nullptr;
    double *sum = nullptr, *strength = nullptr;
    EdgeSlot *slot = nullptr;
    if (run == kRunDone) {
        // One weight of 0 before the first, for the walk without a branch.
        wRoom = take<double>(uint64_t{f.start[n]} + 1);
        w = wRoom != nullptr ? wRoom + 1 : nullptr;
        if (wRoom != nullptr)
            wRoom[0] = 0;
        sum = takeZeroed<double>(n);
        if (method == kWeightBarrat)
            strength = takeZeroed<double>(n);
        if (w == nullptr || sum == nullptr || (method == kWeightBarrat && strength == nullptr))
            run = kRunOutOfMemory;
    }
    if (run == kRunDone)
        run = edgeWeights(view, &call, &f, values, w, fault);
    const bool fine = run == kRunDone && fault->kind == kWeightsFine;
    double pre = 1, scale = 0;
    if (fine)
        run = normaliseWeights(&call, &f, method, w, &pre, &scale);
    if (fine && run == kRunDone && method == kWeightOnnela)
        run = onnelaSums(&call, &f, w, sum);
    if (fine && run == kRunDone && method == kWeightBarrat)
        run = countAtEdges(&call, &f, &slot);
    if (fine && run == kRunDone && method == kWeightBarrat)
        run = barratSums(view, &call, &f, values, w, pre, scale, slot, strength, sum);
    if (fine && run == kRunDone)
        run = writeLocal(&call, &f, method, sum, strength, local);
    std::free(wRoom);
    std::free(sum);
    std::free(strength);
    std::free(slot);
    releaseFrame(&f);
    if (census != nullptr)
        *census = found;
    return run;
}

RunStatus tallyDirectedTriangles(const GraphView *view, const DirectedTally *result,
                                 const RunControl *control, PatternCensus *census)
{
    PatternCensus found = {0, 0, 0};
    RunCall threads(control);
    Call call = startDirectedCall(view, &threads);
    Frame f;
    bool taken = false;
    RunStatus run = kRunDone;
    if (!(measuresPathsOff & kPathDirectedFromColumns))
        run = buildDirected(view, &call, &f, &found, &taken);
    if (run == kRunDone && !taken)
        run = buildFrame(view, &call, &f, &found, false);
    const uint32_t n = static_cast<uint32_t>(view->n);
    std::atomic<uint64_t> *kinds = nullptr;
    if (run == kRunDone) {
        kinds = takeZeroed<std::atomic<uint64_t>>(uint64_t{n} * 4);
        run = kinds == nullptr ? kRunOutOfMemory : kRunDone;
    }
    // A walked entry adds only to the worker's own counts: every entry
    // goes without a branch on several workers too.
    const bool every = !(measuresPathsOff & kPathEveryEntry);
    const bool arcs = !(measuresPathsOff & kPathDirectedArcs) && n <= kArcRank + 1u;
    if (run == kRunDone && arcs) {
        // The directions packed beside each far end, in the frame's own
        // array: the write below reads no far end.
        uint32_t *head = f.head;
        const uint8_t *code = f.code;
        auto pack = [&](uint64_t begin, uint64_t end) {
            for (uint64_t e = begin; e < end; ++e)
                head[e] |= static_cast<uint32_t>(code[e]) << 30;
        };
        run = forRanges(&call, f.start[n], kEntriesPerBlock, pack);
    }
    if (run == kRunDone && arcs && plainAdds(&call)) {
        DirectedArcs<false> measure{f.head, kinds, every};
        run = visitTriangles(&f, &call, &measure);
    } else if (run == kRunDone && arcs) {
        DirectedArcs<true> measure{f.head, kinds, every};
        run = visitTriangles(&f, &call, &measure);
    } else if (run == kRunDone && plainAdds(&call) && every) {
        DirectedKinds<false, true> measure{f.code, kinds};
        run = visitTriangles(&f, &call, &measure);
    } else if (run == kRunDone && plainAdds(&call)) {
        DirectedKinds<false> measure{f.code, kinds};
        run = visitTriangles(&f, &call, &measure);
    } else if (run == kRunDone && every) {
        DirectedKinds<true, true> measure{f.code, kinds};
        run = visitTriangles(&f, &call, &measure);
    } else if (run == kRunDone) {
        DirectedKinds<true> measure{f.code, kinds};
        run = visitTriangles(&f, &call, &measure);
    }
    auto write = [&](uint64_t begin, uint64_t end) {
        for (uint64_t v = begin; v < end; ++v) {
            const std::atomic<uint64_t> *k = kinds + uint64_t{f.rankOf[v]} * 4;
            const double cycle = static_cast<double>(k[0].load(std::memory_order_relaxed));
            const double middle = static_cast<double>(k[1].load(std::memory_order_relaxed));
            const double in = static_cast<double>(k[2].load(std::memory_order_relaxed));
            const double out = static_cast<double>(k[3].load(std::memory_order_relaxed));
            const double total = cycle + middle + in + out;
            const double dt = f.arcs[v];
            const double pairs = dt * (dt - 1) - 2.0 * f.mutual[v];
            result->cycle[v] = cycle;
            result->middle[v] = middle;
            result->in[v] = in;
            result->out[v] = out;
            result->total[v] = total;
            result->local[v] = total > 0 && pairs > 0 ? total / pairs : 0.0;
        }
    };
    if (run == kRunDone)
        run = forRanges(&call, n, kVerticesPerBlock, write);
    std::free(kinds);
    releaseFrame(&f);
    if (census != nullptr)
        *census = found;
    return run;
}

bool censusIsSimpleDirected(const PatternCensus *census)
{
    return census->diagonal == 0 && census->repeated == 0;
}

void describeDirectedNotSimple(const char *module, const PatternCensus *census, char *text,
                               size_t size)
{
    if (size == 0)
        return;
    std::snprintf(text, size,
                  "the pattern is not a simple directed graph (%llu diagonal, %llu repeated "
                  "entries); %s does not read the diagonal and reads each repeated entry once",
                  static_cast<unsigned long long>(census->diagonal),
                  static_cast<unsigned long long>(census->repeated), module);
}
