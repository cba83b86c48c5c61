// The tally in two paths, each cut into passes that the call's threads
// share block by block (bridge/run_control.h), and the simple path again on
// one worker. Counts are sums of whole numbers, so the order in which the
// blocks add them changes nothing.
//
// Paths and variants kept, with what each bought (one thread unless
// said; docs/performance.md has the runs):
//
//   path / variant        taken when                   bought
//   simple path           the check passes: symmetric, the fast tally: the graph
//                         empty diagonal, no repeats   relabelled by rank into packed
//                         (column order free)          32-bit forward lists
//   general path          any other pattern            the documented counts in time
//                                                      of the lists walked: K1500 and
//                                                      a loop 74 s -> 0.91 s
//   one worker            one thread asked, or fewer   the parallel passes' cost on one
//                         than 2^18 vertices and       thread: ER 10^4 88 -> 43 us,
//                         entries; ascending columns   Chung-Lu 10^5 1.42 -> 1.07 ms,
//                                                      Chung-Lu 1.6e7 0.98 -> 0.81 s
//     check by cursors    one worker                   ER 10^7 0.48 -> 0.36 s against
//                                                      the bisections
//     in-cache walk       one worker, closings rare,   ER 10^4 66 -> 43 us against the
//                         under 2^18 entries           stamp walk with a branch
//     lists unpacked,     one worker, under 2^17       kept from the single-threaded
//     highest rank last,  entries; the bits from 2^16  tally, not re-measured
//     bits                vertices
//   block backed first    more than one worker, 2^22   the kernel zeroes each 2 MiB page
//   (not the threads'     entries or more              on a thread of its own, not while
//   room)                                              a pass's threads wait at it: ER
//                                                      10^7 0.90 to 0.94 of the call on
//                                                      4 to 15 threads, ER 10^8 0.96
//   pool of threads       more than one worker         threads started once a call, not
//                                                      once a pass: ER 5*10^5 entries
//                                                      on 8 threads 5.6 -> 3.9 ms
//   check by bisection    simple path, more threads    runs in parallel, which the
//                                                      cursors cannot
//     in 32-bit rows,     the check                    ER 10^7 on 15 threads 0.045 ->
//     rank and start in                                0.032 s, Chung-Lu 1.6e7 0.148 ->
//     one cell                                         0.105 s
//   hub gains apart       more than one worker, where  Chung-Lu 1.6e7 on 15 threads
//                         the scratch fits: the 2^14   0.135 -> 0.111 s (one atomic
//                         highest ranks                add a hub a worker, not one a
//                                                      walk)
//   bits, then the mark   a worker's walked entries    ER 10^7 0.30 -> 0.25 s against
//                         close under 1 in 64          the mark always
//     marks only on a     the bits                     ER 10^7 on 15 threads 0.036 ->
//     hit                                              0.033 s, Chung-Lu 1.6e7 0.130 ->
//                                                      0.118 s, ER 10^8 0.55 -> 0.50 s
//   mark always, no       otherwise                    R-MAT s18 1.37 -> 0.69 s against
//   branch                                             the bits always; the hit as a
//                                                      shift, not a compare: 0.93 to
//                                                      0.97 of a 15-thread call
//   fetching ahead        2^18 entries or more         communities 10^6 0.0175 ->
//                                                      0.0131 s; in the packing too:
//                                                      0.93 to 0.98 on 15 threads
//   degrees above 4096    more than one worker, a      the ranking's running sums span
//   sorted apart          degree above 4096            4097 degrees, not the largest:
//                                                      ranking on 15 threads 6.4 -> 4.5
//                                                      ms (Chung-Lu 1.6e7), 8.5 -> 4.5
//                                                      ms (R-MAT s20), 0.97 of the call
//     hints in the check  the check by bisection       K_{2000,2000} on 2 threads (a
//                                                      block's next column mostly
//                                                      meets the one before just
//                                                      after it)
//   by rank               not a simple graph, one      the general path's counts at
//                         worker, no entry without     the simple path's cost: lists
//                         its mirror between two       relabelled by rank, copies as
//                         vertices of equal degree,    weights, loops in closed form;
//                         the lists' words free        tally_bench --hard, the second
//                                                      table (every shape there), and
//                                                      docs/performance.md
//   pair search           general path, a forward      the memory bound on patterns
//                         list longer than the         of many repeated entries
//                         scratch holds
//     loops and copies    general path, a column with  K3000 with every loop, against
//     from the forward    loops or copies but every    its simple graph
//     list                entry mirrored
//     lone columns read   general path, a column with  star of 10^6 leaves, an entry
//     in part             an entry without its mirror  of the hub unmirrored: its degree
//                                                      no longer multiplies the work
//     census by cursors   general path, one worker     ER 10^7 with every loop, star
//                                                      10^6 with a hub loop
//     columns fetched     general path                 ER 10^7 with every loop
//     ahead
//     census sorts only   a column out of order but    star 10^6 with a hub loop, ER
//     what is out of      for its last entry is        10^7 with every entry twice
//     order               shifted into place; one in
//                         order is left
//
// Every parallel pass over columns or ranks cuts them into blocks of about
// the same work (entries and vertices), so that a dense column costs a
// block its share, not a fixed count of columns: K10000 stops within
// milliseconds of a request and K_{2000,2000} spreads over every thread.
// The walk cuts a long rank's list between blocks too, so that the first
// ranks of a dense graph do not each fill a block of many lists walked.
//
// The simple path works in 32-bit words laid over the one block (4n + 2m
// + 2 words for m stored entries, n/4 more for each further walker):
//   order   n      vertices in (degree, index) order: order[r] has rank r
//   cells   2n+2   the rank and the column start of each vertex, which the
//                  layout and the check read at random; later the start of
//                  each rank's packed forward list, and walk scratch
//   fc      n      forward count of each vertex; later the counts by rank
//   slots   m      degree histograms while ranking, then each vertex's
//                  forward ranks at its own column's positions; later walk
//                  scratch
//   rows    m      the row indices in 32 bits, which the check searches;
//                  later the forward lists by rank, as ranks (m/2), and walk
//                  scratch
//   rest           block sums of the prefix pass; walk scratch
// Each walking thread has a bit and a 16-bit mark for every rank: the
// mark of a rank in the list walked gathers what that rank gains, so that
// the shared counts take one atomic add an edge, not one a triangle.
#include "triangle_tally.h"

#include "../bridge/large_pages.h"
#include "../bridge/list_search.h"
#include "../bridge/prefetch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "plain 32-bit atomics");
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(double), "plain 64-bit atomics");
static_assert(sizeof(std::atomic<uint8_t>) == 1, "plain byte atomics");

namespace {


// Vertices a block in the passes that take a few steps a vertex.
const uint64_t kVertexBlock = 2048;
// Forward entries a block of the simple path's walk, column entries a
// block of the general path's.
const uint64_t kWalkBlock = 4096;
// Fetching ahead pays once the arrays outgrow the caches.
const uint64_t kFetchAheadEntries = uint64_t{1} << 18;
// Words the block holds beyond its bound: room for the smallest graphs'
// scratch.
const uint64_t kSlackWords = 64;
// The highest ranks, the hubs of skewed graphs, gain in most walks: each
// worker gathers what they gain apart, and the sums are added once.
const uint64_t kHubRanks = uint64_t{1} << 14;
// Entries this far ahead are fetched early by the walk.
const uint64_t kLookahead = 16;

inline uint64_t minOf(uint64_t a, uint64_t b) { return a < b ? a : b; }

void raiseTo(std::atomic<uint64_t> *top, uint64_t value)
{
    uint64_t seen = top->load(std::memory_order_relaxed);
    while (seen < value && !top->compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

// What one call has to work with.
struct Call {
    const GraphView *view;
    const RunControl *control;
    uint32_t threads;   // workers the call may start
    uint32_t walkers;   // of them, those the walks use, at most threads
    uint32_t *words;    // the block, as 32-bit words
    uint64_t capacity;  // words in the block
    WorkerPool *pool;   // the call's threads, null on one worker
};

// Runs work(block, worker) for every block in [0, blocks) on the call's threads.
template <typename Work>
RunStatus runCallBlocks(const Call *call, uint32_t workers, uint64_t blocks, Work &work)
{
    return runBlocksOnPoolOf(call->pool, call->control, workers, blocks, work);
}

// Runs body(begin, end, worker) over [0, total) in blocks of `size`.
template <typename Body>
RunStatus forRanges(const Call *call, uint32_t workers, uint64_t total, uint64_t size,
                    Body &body)
{
    const uint64_t blocks = (total + size - 1) / size;
    if (workers > blocks)
        workers = blocks > 0 ? static_cast<uint32_t>(blocks) : 1;
    auto work = [&](uint64_t b, uint32_t worker) {
        const uint64_t begin = b * size;
        body(begin, minOf(begin + size, total), worker);
    };
    return runCallBlocks(call, workers, blocks, work);
}

// Work a block of the passes over columns or ranks holds: a column or rank
// costs one unit and one for each of its entries, so that a block of the
// densest columns' searches ends within milliseconds and a graph of few
// vertices still gives every thread blocks.
const uint64_t kBlockWork = uint64_t{1} << 15;

// Runs body(begin, end, worker) over the items [0, count), item i holding
// the entries offsets[i] .. offsets[i + 1] (ascending), in blocks of about
// blockWork units: block b takes the items whose i + offsets[i] -
// offsets[0] falls in [b, b + 1) times blockWork. An item of more entries
// than a block's work fills a block alone.
template <typename Offset, typename Body>
RunStatus forWeighted(const Call *call, uint32_t workers, uint64_t count, const Offset *offsets,
                      Body &body, uint64_t blockWork = kBlockWork)
{
    if (count == 0)
        return kRunDone;
    const uint64_t base = offsets[0];
    const uint64_t total = count + (offsets[count] - base);
    const uint64_t blocks = (total + blockWork - 1) / blockWork;
    if (workers > blocks)
        workers = static_cast<uint32_t>(blocks);
    // The first item whose key reaches `key`; count where none does.
    auto firstAt = [&](uint64_t key) {
        uint64_t lo = 0, hi = count;
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (mid + (offsets[mid] - base) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    auto work = [&](uint64_t b, uint32_t worker) {
        const uint64_t begin = firstAt(b * blockWork);
        const uint64_t end = b + 1 == blocks ? count : firstAt((b + 1) * blockWork);
        if (begin < end)
            body(begin, end, worker);
    };
    return runCallBlocks(call, workers, blocks, work);
}

// Runs body(begin, end, from, to, worker) over the items [0, count), item
// i holding the entries offsets[i] .. offsets[i + 1] (ascending), in
// blocks of blockWork units, a unit an item and one an entry: an item of
// more entries than a block holds is cut between blocks, so that no item's
// length makes one block long. A block takes the items [begin, end), of
// the first only the entries from `from` on and of the last only those
// before `to` (counted from the item's first entry).
template <typename Offset, typename Body>
RunStatus forPieces(const Call *call, uint32_t workers, uint64_t count, const Offset *offsets,
                    Body &body, uint64_t blockWork)
{
    if (count == 0)
        return kRunDone;
    const uint64_t base = offsets[0];
    auto key = [&](uint64_t i) { return i + (offsets[i] - base); };
    const uint64_t total = key(count);
    const uint64_t blocks = (total + blockWork - 1) / blockWork;
    if (workers > blocks)
        workers = static_cast<uint32_t>(blocks);
    // The last item whose units begin at or before `unit`.
    auto itemAt = [&](uint64_t unit) {
        uint64_t lo = 0, hi = count;
        while (hi - lo > 1) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (key(mid) <= unit)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    };
    auto work = [&](uint64_t b, uint32_t worker) {
        // Item i's units: key(i) for the item, key(i) + 1 + a for its entry a.
        const uint64_t lo = b * blockWork, hi = minOf(lo + blockWork, total);
        const uint64_t begin = itemAt(lo), last = itemAt(hi - 1);
        const uint64_t from = lo > key(begin) + 1 ? lo - key(begin) - 1 : 0;
        const uint64_t to = hi - key(last) - 1; // may pass the last item's entries
        body(begin, last + 1, from, minOf(to, offsets[last + 1] - offsets[last]), worker);
    };
    return runCallBlocks(call, workers, blocks, work);
}

// ---------------------------------------------------------------- simple path

enum SimpleOutcome { kSimpleDone, kSimpleRefused, kSimpleInterrupted };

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

const uint32_t kMaxWorkers = 1024;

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
    const bool fetchAhead = m >= kFetchAheadEntries;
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
                        uint32_t at = hintColumn[slot] == u ? hintPlace[slot] + 1 : lo;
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
    uint64_t hubs = minOf(n, kHubRanks);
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
            const bool sparse = s.closing * 64 < s.walked;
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

// Where one worker serves the call, the simple path runs as one pass after
// another on the calling thread, with no per-thread marks to merge: stamps
// of rank r in place of marks set and cleared, the triangles added straight
// into the counts by rank. It asks the control whether to stop every
// kStopCheckVertices columns or ranks, and after every kStopCheckEntries
// entries read, so that a dense graph of few vertices stops too.
const uint64_t kStopCheckVertices = 4096;
const uint64_t kStopCheckEntries = uint64_t{1} << 22;
// Marks for the rare-closing walk are bits once the stamps outgrow the
// inner caches; below this many vertices the stamps serve.
const uint64_t kBitsFromVertices = uint64_t{1} << 16;
// Below this many entries, where even unpacked lists stay in the
// second-level cache, the packing pass costs more than it saves.
const uint64_t kPackFromEntries = uint64_t{1} << 17;

inline bool stopAsked(const RunControl *control)
{
    return control->stopRequested != nullptr && control->stopRequested(control->context);
}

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
bool walkOnOneWorker(const RunControl *control, uint32_t n, const uint32_t *start,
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
        const bool rare = closing * 64 < walked;
        uint32_t atR;
        if (rare && bits != nullptr) {
            for (uint32_t a = 0; a < kr; ++a)
                bits[fr[a] >> 5] |= uint32_t{1} << (fr[a] & 31);
            atR = walkStamped<kBitBranch, fetchAhead>(r, kr, start, end, forward, lastEntry,
                                                      stamp, bits, found, &walked);
            for (uint32_t a = 0; a < kr; ++a)
                bits[fr[a] >> 5] = 0;
        } else if (!rare && !fetchAhead) {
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
            else if (fetchAhead)
                atR = walkStamped<kStampBranch, true>(r, kr, start, end, forward, lastEntry,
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
    const bool fetchAhead = m >= kFetchAheadEntries;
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
    if (m < kPackFromEntries && endsFrom + n <= call->capacity)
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
    if (n < kBitsFromVertices || static_cast<uint64_t>(bits - words) + n / 32 + 1 > call->capacity)
        bits = nullptr;
    const bool walkedAll =
        fetchAhead ? walkOnOneWorker<true>(call->control, n, start, end, lastEntry, forward,
                                           stamp, bits, found)
                   : walkOnOneWorker<false>(call->control, n, start, end, lastEntry, forward,
                                            stamp, bits, found);
    if (!walkedAll)
        return kSimpleInterrupted;
    for (uint32_t r = 0; r < n; ++r)
        counts[order[r]] = static_cast<double>(found[r]);
    return kSimpleDone;
}

// ---------------------------------------------------------------- the census

// Whether k is among the ascending 32-bit entries [from, to).
inline bool sortedHolds(const uint32_t *from, const uint32_t *to, uint32_t k)
{
    const uint32_t *at = std::lower_bound(from, to, k);
    return at != to && *at == k;
}

// What the census marks in a vertex's byte of `unclean`.
const uint8_t kLoopOrCopy = 1; // its column holds itself or an entry twice
const uint8_t kLone = 2;       // its column and its row differ as sets (loops aside)

// Counts what keeps the pattern from being a simple graph, on a copy of
// every column sorted in `sorted` (m words), and marks in `unclean` every
// vertex whose column holds itself or an entry twice (kLoopOrCopy), and
// both ends of every entry stored without its mirror (kLone); `cursors`
// (n words) is scratch for one worker. A pair with
// a member not marked kLone is adjacent the same way whichever of the two
// columns is searched.
RunStatus takeCensus(const Call *call, uint32_t *sorted, std::atomic<uint8_t> *unclean,
                     uint32_t *cursors, PatternCensus *census)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    const uint64_t *jc = call->view->jc;
    const uint64_t *ir = call->view->ir;
    auto sortColumns = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t k = begin; k < end; ++k) {
            // Columns in order, and those with one entry out of place at
            // the end (a loop added last), need no sort.
            uint64_t descents = 0, lastDescent = 0;
            for (uint64_t p = jc[k]; p < jc[k + 1]; ++p) {
                sorted[p] = static_cast<uint32_t>(ir[p]);
                if (p > jc[k] && sorted[p] < sorted[p - 1]) {
                    ++descents;
                    lastDescent = p;
                }
            }
            if (descents == 1 && lastDescent + 1 == jc[k + 1]) {
                const uint32_t last = sorted[lastDescent];
                uint32_t *at = std::upper_bound(sorted + jc[k], sorted + lastDescent, last);
                std::move_backward(at, sorted + lastDescent, sorted + lastDescent + 1);
                *at = last;
            } else if (descents > 0) {
                std::sort(sorted + jc[k], sorted + jc[k + 1]);
            }
            new (unclean + k) std::atomic<uint8_t>(0);
        }
    };
    RunStatus status = forWeighted(call, call->threads, n, jc, sortColumns);
    if (status != kRunDone)
        return status;
    std::atomic<uint64_t> diagonal(0), unpaired(0), repeated(0);
    auto count = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint64_t diag = 0, lone = 0, again = 0;
        for (uint64_t k = begin; k < end; ++k) {
            uint8_t found = 0;
            for (uint64_t p = jc[k]; p < jc[k + 1]; ++p) {
                const uint32_t u = sorted[p];
                if (p > jc[k] && sorted[p - 1] == u) {
                    ++again;
                    found |= kLoopOrCopy;
                } else if (u == k) {
                    ++diag;
                    found |= kLoopOrCopy;
                } else if (!sortedHolds(sorted + jc[u], sorted + jc[u + 1],
                                        static_cast<uint32_t>(k))) {
                    ++lone;
                    found |= kLone;
                    unclean[u].fetch_or(kLone, std::memory_order_relaxed);
                }
            }
            if (found != 0)
                unclean[k].fetch_or(found, std::memory_order_relaxed);
        }
        diagonal.fetch_add(diag, std::memory_order_relaxed);
        unpaired.fetch_add(lone, std::memory_order_relaxed);
        repeated.fetch_add(again, std::memory_order_relaxed);
    };
    // One worker meets each entry above the diagonal at a cursor into its
    // mirror's column, as the simple path's check does, in place of a
    // search; the cursors take the forward ends' words.
    auto countWithCursors = [&]() {
        uint32_t *cursor = cursors;
        uint64_t diag = 0, lone = 0, again = 0;
        for (uint64_t k = 0; k < n; ++k)
            cursor[k] = static_cast<uint32_t>(jc[k]);
        auto isCopy = [&](uint64_t column, uint64_t p) {
            return p > jc[column] && sorted[p - 1] == sorted[p];
        };
        auto loneAt = [&](uint64_t row, uint64_t column) {
            ++lone;
            unclean[row].fetch_or(kLone, std::memory_order_relaxed);
            unclean[column].fetch_or(kLone, std::memory_order_relaxed);
        };
        uint64_t checkAt = 0;
        for (uint64_t k = 0; k < n; ++k) {
            if (k % kStopCheckVertices == 0 || jc[k] >= checkAt) {
                if (stopAsked(call->control))
                    return false;
                checkAt = jc[k] + kStopCheckEntries;
            }
            // Every column below k has met its entries k here: what is left
            // below the diagonal has no mirror.
            uint64_t p = cursor[k];
            for (; p < jc[k + 1] && sorted[p] < k; ++p)
                if (!isCopy(k, p))
                    loneAt(sorted[p], k);
            for (p = jc[k]; p < jc[k + 1]; ++p) {
                const uint32_t u = sorted[p];
                if (isCopy(k, p)) {
                    ++again;
                    unclean[k].fetch_or(kLoopOrCopy, std::memory_order_relaxed);
                } else if (u == k) {
                    ++diag;
                    unclean[k].fetch_or(kLoopOrCopy, std::memory_order_relaxed);
                } else if (u > k) {
                    // Column u's entries below k that no column met have no
                    // mirror; then k itself, with its copies.
                    uint64_t c = cursor[u];
                    for (; c < jc[u + 1] && sorted[c] < k; ++c)
                        if (!isCopy(u, c))
                            loneAt(sorted[c], u);
                    if (c < jc[u + 1] && sorted[c] == k)
                        while (c < jc[u + 1] && sorted[c] == k)
                            ++c;
                    else
                        loneAt(u, k);
                    cursor[u] = static_cast<uint32_t>(c);
                }
            }
        }
        diagonal.store(diag, std::memory_order_relaxed);
        unpaired.store(lone, std::memory_order_relaxed);
        repeated.store(again, std::memory_order_relaxed);
        return true;
    };
    if (call->threads == 1)
        status = countWithCursors() ? kRunDone : kRunInterrupted;
    else
        status = forWeighted(call, call->threads, n, jc, count);
    census->diagonal = diagonal.load();
    census->unpaired = unpaired.load();
    census->repeated = repeated.load();
    return status;
}

// ---------------------------------------------------------------- general path

// The split of the column rows[from .. end) of vertex v into its forward
// and backward parts, in place, as documented: a backward entry swaps with
// the last unexamined one, which is examined next; an entry passed over
// never moves again. degree(u) gives the degrees. Returns the forward end.
template <typename Row, typename Degree>
uint64_t splitColumn(uint64_t from, uint64_t end, uint64_t v, Row *rows, Degree degree)
{
    const uint64_t dv = degree(v);
    uint64_t j = from;
    uint64_t e = end;
    while (j < e) {
        const Row u = rows[j];
        const uint64_t du = degree(u);
        if (du < dv || (du == dv && u < v)) {
            --e;
            rows[j] = rows[e];
            rows[e] = u;
        } else {
            ++j;
        }
    }
    return e;
}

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

enum MirroredOutcome { kMirroredDone, kMirroredNoRoom, kMirroredInterrupted };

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
// 32 MiB and more) are fresh from the kernel on every call: the C library
// maps them anew, where smaller ones may reuse its own pages.
const uint64_t kBackedFromThresholds = 16;

// Has the block's first `words` words backed before the passes run, each
// 2 MiB stretch on one thread. Left to the passes, the threads of a pass
// whose blocks share a large page wait at its first touch while one of
// them has it zeroed, page after page.
RunStatus backBlockOnThreads(const Call *call, uint64_t words)
{
    const uintptr_t huge = kLargePageBytes;
    const uintptr_t from = reinterpret_cast<uintptr_t>(call->words);
    const uintptr_t to = reinterpret_cast<uintptr_t>(call->words + words);
    const uintptr_t first = from & ~(huge - 1);
    const uint64_t stretches = (to - first + huge - 1) / huge;
    auto back = [&](uint64_t s, uint32_t) {
        const uintptr_t begin = std::max(first + s * huge, from);
        const uintptr_t end = std::min(first + (s + 1) * huge, to);
        if (populatePages(reinterpret_cast<void *>(begin), end - begin))
            return;
        // Where the kernel cannot, a write to each 4 KiB page does it.
        volatile uint32_t *word = reinterpret_cast<uint32_t *>(begin);
        for (uintptr_t at = begin; at < end; at += 4096, word += 1024)
            *word = 0;
    };
    return runCallBlocks(call, call->threads, stretches, back);
}

} // namespace

// Waking threads for each pass and the parallel passes' extra work cost
// more than the threads save below this (ER, Chung-Lu and R-MAT graphs of
// 2*10^5 entries break even on 4 to 8 threads).
uint64_t tallyThreadsFromEntries = uint64_t{1} << 18;

bool censusIsSimple(const PatternCensus *census)
{
    return census->diagonal == 0 && census->unpaired == 0 && census->repeated == 0;
}

void describeNotSimple(const PatternCensus *census, int32_t n, char *text, size_t size)
{
    if (size == 0)
        return;
    std::snprintf(text, size,
                  "the pattern is not a simple graph (%llu diagonal, %llu unpaired, %llu "
                  "repeated entries); the counts follow the documented procedure for such "
                  "patterns. For the triangles of the undirected graph without loops use "
                  "G = spones(G(1:%lld, :)); G = spones(G + G'); G(1:%lld:end) = 0;",
                  static_cast<unsigned long long>(census->diagonal),
                  static_cast<unsigned long long>(census->unpaired),
                  static_cast<unsigned long long>(census->repeated),
                  static_cast<long long>(n), static_cast<long long>(n) + 1);
}

RunStatus tallyTrianglesWith(const GraphView *view, double *counts, const RunControl *control,
                             TallyPath path, PatternCensus *census)
{
    PatternCensus found = {0, 0, 0};
    if (census != nullptr)
        *census = found;
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t m = view->jc[n];
    if (n == 0)
        return kRunDone;
    RunControl single = singleThreadControl();
    if (control == nullptr)
        control = &single;
    uint32_t threads = control->threads > 0 ? control->threads : 1;
    threads = std::min(threads, kMaxWorkers);
    // The passes over vertices and entries: one worker below the threshold
    // of vertices and entries together, above it a thread for every quarter
    // of the threshold at most. The walks: as many of those threads as the
    // entries alone allow the same way, since each walker beyond the first
    // has scratch of n bytes to take and clear.
    const uint64_t perThread = std::max<uint64_t>(tallyThreadsFromEntries / 4, 1);
    auto threadsFor = [&](uint64_t work) {
        if (work < tallyThreadsFromEntries)
            return uint32_t{1};
        return static_cast<uint32_t>(std::min<uint64_t>(threads, std::max<uint64_t>(work / perThread, 1)));
    };
    uint32_t walkers = threadsFor(m);
    threads = threadsFor(n + m);
    // The block: 2n + m + 1 words of 64 bits, n bytes for each walker
    // beyond the first, and a few words more, so that the request is never
    // empty and the smallest graphs have room for their scratch.
    const uint64_t capacity =
        2 * (2 * n + m + 1) + uint64_t{walkers - 1} * ((n + 3) / 4) + kSlackWords;
    uint32_t *words = static_cast<uint32_t *>(
        std::malloc(static_cast<size_t>((capacity + 1) / 2) * sizeof(uint64_t)));
    if (words == nullptr)
        return kRunOutOfMemory;
    adviseLargePages(words, static_cast<size_t>(capacity) * sizeof(uint32_t));
    WorkerPool *pool = threads > 1 ? startWorkerPool(threads) : nullptr;
    if (pool == nullptr)
        threads = 1;
    walkers = std::min(walkers, threads);
    Call call = {view, control, threads, walkers, words, capacity, pool};

    // The words that every path uses; the threads' room beyond them is
    // used only where the free ranges cannot hold the walk's scratch.
    const bool backed = threads > 1 && m >= kBackedFromThresholds * tallyThreadsFromEntries;
    RunStatus status = backed ? backBlockOnThreads(&call, 2 * (2 * n + m + 1)) : kRunDone;
    SimpleOutcome outcome = kSimpleRefused;
    if (status == kRunDone && path == kTallyFastest)
        outcome = threads == 1 ? tallySimpleOnOneWorker(&call, counts)
                               : tallySimpleGraph(&call, true, counts);
    if (status == kRunDone && outcome == kSimpleRefused) {
        std::atomic<uint8_t> *unclean = reinterpret_cast<std::atomic<uint8_t> *>(words);
        uint32_t *forwardEnd = words + (n + 3) / 4;
        uint32_t *work = forwardEnd + n;
        status = takeCensus(&call, work, unclean, forwardEnd, &found);
        // Simple with columns out of order: the simple path, unchecked.
        if (status == kRunDone && path == kTallyFastest && censusIsSimple(&found)) {
            outcome = tallySimpleGraph(&call, false, counts);
            if (outcome == kSimpleRefused) // its scratch did not fit: not reached
                status = takeCensus(&call, work, unclean, forwardEnd, &found);
        }
        // On one worker, by rank as the simple path, where the pattern allows.
        MirroredOutcome mirrored = kMirroredNoRoom;
        if (status == kRunDone && outcome == kSimpleRefused && threads == 1)
            mirrored = tallyByRank(&call, work, unclean, &found, counts);
        if (mirrored == kMirroredInterrupted)
            status = kRunInterrupted;
        if (status == kRunDone && outcome == kSimpleRefused && mirrored == kMirroredNoRoom)
            status = tallyGeneral(&call, unclean, forwardEnd, work, counts);
    }
    if (outcome == kSimpleInterrupted)
        status = kRunInterrupted;
    stopWorkerPool(pool);
    std::free(words);
    if (census != nullptr && status == kRunDone)
        *census = found;
    return status;
}

bool tallyTriangles(const GraphView *view, double *counts)
{
    return tallyTrianglesWith(view, counts, nullptr, kTallyFastest, nullptr) == kRunDone;
}

void orderForwardNeighbors(const GraphView *view, const uint64_t *degrees, uint64_t *rows,
                           uint64_t *forwardEnds)
{
    auto degree = [degrees](uint64_t u) { return degrees[u]; };
    for (int32_t v = 0; v < view->n; ++v)
        forwardEnds[v] = splitColumn(view->jc[v], forwardEnds[v], static_cast<uint64_t>(v), rows,
                                     degree);
}
