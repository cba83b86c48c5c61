// The passes of the tally: what one call works with, the ways its passes
// cut their work into blocks for the call's threads, and the paths that
// tally/triangle_tally.cpp chooses between. Internal to the tally.
#ifndef TALLY_TALLY_PASSES_H
#define TALLY_TALLY_PASSES_H

#include "tally_internal.h"
#include "triangle_tally.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tallypass {

// Vertices a block in the passes that take a few steps a vertex: enough
// that taking a block costs little beside it, few enough that every
// thread gets blocks on graphs just past the threads' threshold.
const uint64_t kVertexBlock = 2048;
// Forward entries a block of the simple path's walk, column entries a
// block of the general path's: a walked entry costs many reads, so a block
// of them ends soon enough for a stop and for the threads to even out.
const uint64_t kWalkBlock = 4096;
// Fetching ahead pays once the arrays outgrow the caches.
const uint64_t kFetchAheadEntries = uint64_t{1} << 18;
// Words the block holds beyond its bound: room for the smallest graphs'
// scratch.
const uint64_t kSlackWords = 64;
// The highest ranks, the hubs of skewed graphs, gain in most walks: each
// worker gathers what they gain apart, and the sums are added once.
const uint64_t kHubRanks = uint64_t{1} << 14;
// Entries this far ahead are fetched early: far enough for a read from
// memory to arrive before it is needed, near enough that the lines fetched
// are still in the cache then.
const uint64_t kLookahead = 16;

// Whether a call over m stored entries fetches ahead, as the caller asks.
inline bool fetchAheadFor(TallyChoice choice, uint64_t m)
{
    return choice == kChoiceAuto ? m >= kFetchAheadEntries : choice == kChoiceOn;
}

inline uint64_t minOf(uint64_t a, uint64_t b) { return a < b ? a : b; }

inline void raiseTo(std::atomic<uint64_t> *top, uint64_t value)
{
    uint64_t seen = top->load(std::memory_order_relaxed);
    while (seen < value && !top->compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

// What one call has to work with.
struct Call {
    const GraphView *view;
    RunCall *run;       // the call's passes, threads and requests to stop
    uint32_t threads;   // workers the passes take, the threads already taken
    uint32_t walkers;   // of them, those the walks use, at most threads
    uint32_t *words;    // the block, as 32-bit words
    uint64_t capacity;  // words in the block
    TallyPath path;     // the path asked for, kTallyAuto where the call chooses
    bool fetchAhead;    // whether the passes that can fetch ahead do
};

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
    return runPass(call->run, workers, blocks, work);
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
    return runPass(call->run, workers, blocks, work);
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
    return runPass(call->run, workers, blocks, work);
}

enum SimpleOutcome { kSimpleDone, kSimpleRefused, kSimpleInterrupted };

const uint32_t kMaxWorkers = 1024;

// A loop of the calling thread's own asks whether to stop every
// kStopCheckVertices columns or ranks, and after every kStopCheckEntries
// entries read, so that a dense graph of few vertices stops too.
const uint64_t kStopCheckVertices = 4096;
const uint64_t kStopCheckEntries = uint64_t{1} << 22;

// Whether to stop at column k of the columns visited upward: asked at
// every kStopCheckVertices-th column and once kStopCheckEntries entries
// have passed since the last ask; *checkAt is the entry from which to ask
// again.
inline bool stopAtColumn(RunCall *run, const uint64_t *jc, uint64_t k, uint64_t *checkAt)
{
    if (k % kStopCheckVertices != 0 && jc[k] < *checkAt)
        return false;
    *checkAt = jc[k] + kStopCheckEntries;
    return shouldStop(run);
}

// The same for a walk at rank r that has read `walked` entries.
inline bool stopAtRank(RunCall *run, uint64_t r, uint64_t walked, uint64_t *checkAt)
{
    if (r % kStopCheckVertices != 0 && walked < *checkAt)
        return false;
    *checkAt = walked + kStopCheckEntries;
    return shouldStop(run);
}

// Whether k is among the ascending 32-bit entries [from, to).
inline bool sortedHolds(const uint32_t *from, const uint32_t *to, uint32_t k)
{
    const uint32_t *at = std::lower_bound(from, to, k);
    return at != to && *at == k;
}

// What the census marks in a vertex's byte of `unclean`.
const uint8_t kLoopOrCopy = 1; // its column holds itself or an entry twice
const uint8_t kLone = 2;       // its column and its row differ as sets (loops aside)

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

enum MirroredOutcome { kMirroredDone, kMirroredNoRoom, kMirroredInterrupted };

// Carves the walk's scratch of `words` words for up to `wanted` workers
// out of the free ranges from[0 .. ranges) of lengths[]; returns how many
// workers got a chunk, each in chunks[].
uint32_t carveScratch(uint32_t *const *from, const uint64_t *lengths, int ranges, uint64_t words,
                      uint32_t wanted, uint32_t **chunks);

// The simple-graph paths (tally/simple_graph_paths.cpp). With `checked`
// the pattern is checked as the lists are laid out, and kSimpleRefused
// returned, with no count written, when it is not a simple graph with
// ascending columns; without, the caller has found that it is simple.
SimpleOutcome tallySimpleGraph(const Call *call, bool checked, double *counts);
SimpleOutcome tallySimpleOnOneWorker(const Call *call, double *counts);

// The census of the pattern (tally/pattern_census.cpp).
RunStatus takeCensus(const Call *call, uint32_t *sorted, std::atomic<uint8_t> *unclean,
                     uint32_t *cursors, PatternCensus *census);

// The paths for any pattern (tally/general_path.cpp, tally/by_rank.cpp).
RunStatus tallyGeneral(const Call *call, std::atomic<uint8_t> *unclean, uint32_t *forwardEnd,
                       uint32_t *work, double *counts);
MirroredOutcome tallyByRank(const Call *call, const uint32_t *sorted,
                            const std::atomic<uint8_t> *unclean, const PatternCensus *census,
                            double *counts);

} // namespace tallypass

#endif
