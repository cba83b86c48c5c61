#include "clustering_curve.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "degree_bins.h"
#include "random_source.h"
#include "stopping_rule.h"
#include "wedge_sampling_internal.h"
#include "../tally/triangle_tally.h"

namespace {

typedef std::chrono::steady_clock Clock;

// A bin's state between rounds.
enum BinState {
    kStateEmpty,
    kStateDrawing, // short of the half-width, drawing on
    kStateDone     // met, or at the schedule's last check
};

struct BinRecord {
    int32_t start, m;      // its slice of the bin list
    uint64_t wedges;
    uint64_t widest;       // the largest degree in the bin
    uint64_t entries;      // the sum of its vertices' degrees
    bool byRejection;      // closure draws kept in proportion to d(d-1), no weights
    bool counting;         // this round: counted exactly
    BinState state;
    CurveMethod method;
    int32_t nextCheck;     // the check its next round draws to
    uint64_t draws, closed;    // at its last check
    uint64_t ahead, aheadClosed; // the pilot's draws beyond it, not yet checked
    bool planned;          // the planned rule: its own checks of fresh draws are fixed
    uint64_t freshDraws, freshClosed; // those draws at its last check of them
    double low, high;
    double value;
    uint64_t cap;          // this round: the draw cost of what it would still need
    uint64_t cost;         // the exact count's entry reads (estimated for large bins)
    bool costKnown;
    uint64_t binSeed;
};

// The stop request of the rounds: the caller's, then the budget.
struct BudgetStop {
    const RunControl *outer;
    bool limited;
    Clock::time_point deadline;
    bool interrupted;
    bool spent;
};

bool budgetStopRequested(void *context)
{
    BudgetStop *stop = static_cast<BudgetStop *>(context);
    if (stop->outer != nullptr && stop->outer->stopRequested != nullptr &&
        stop->outer->stopRequested(stop->outer->context)) {
        stop->interrupted = true;
        return true;
    }
    if (stop->limited && Clock::now() >= stop->deadline) {
        stop->spent = true;
        return true;
    }
    return false;
}

uint64_t nanosecondsSince(Clock::time_point start)
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Bins are weighed and prepared a block each. The passes' thread counts
// are the run layer's kWorkCurve rows; the draws take the row for graphs
// beyond the caches from this many entries.
const uint64_t kEntriesBeyondCache = uint64_t{1} << 21;
// The pilot runs on graphs of fewer entries than this, whose draws hit the
// caches: there its block a bin on one thread costs less than the round on
// the pool it saves; on larger graphs it costs more.
const uint64_t kPilotEntriesBelow = uint64_t{1} << 19;
// One block of an exact count: vertices up to this many, or up to this
// many entry reads (a fraction of a millisecond), so that a stop or the
// budget is heeded soon even among hubs, and a bin of a few hubs is
// counted on several threads.
const int32_t kExactRunVertices = 64;
const uint64_t kExactRunReads = uint64_t{1} << 15;

// The entry reads of an exact count of vertex v: its list and each
// neighbour's.
uint64_t exactCostOf(const GraphView *view, int32_t v)
{
    const uint64_t *jc = view->jc, *ir = view->ir;
    uint64_t cost = jc[v + 1] - jc[v];
    for (uint64_t p = jc[v]; p < jc[v + 1]; ++p)
        cost += jc[ir[p] + 1] - jc[ir[p]];
    return cost;
}

// The bin's exact cost: summed over its vertices where they are few, else
// estimated from every k-th vertex, a fixed sample of kCostSample, each
// vertex's from every k-th of at most kCostSample neighbours, so that
// weighing a bin costs a few thousand reads, hubs or not.
const int32_t kCostSample = 64;

uint64_t estimateVertexCost(const GraphView *view, int32_t v)
{
    const uint64_t *jc = view->jc, *ir = view->ir;
    const uint64_t d = jc[v + 1] - jc[v];
    if (d <= static_cast<uint64_t>(kCostSample))
        return exactCostOf(view, v);
    double sum = 0.0;
    for (uint64_t i = 0; i < static_cast<uint64_t>(kCostSample); ++i) {
        const uint64_t u = ir[jc[v] + i * d / kCostSample];
        sum += static_cast<double>(jc[u + 1] - jc[u]);
    }
    return d + static_cast<uint64_t>(sum / kCostSample * static_cast<double>(d));
}

uint64_t estimateCost(const GraphView *view, const int32_t *vertices, const BinRecord *bin)
{
    if (bin->m <= kCostSample) {
        uint64_t sum = 0;
        for (int32_t j = 0; j < bin->m; ++j)
            sum += estimateVertexCost(view, vertices[bin->start + j]);
        return sum;
    }
    double sum = 0.0;
    for (int32_t i = 0; i < kCostSample; ++i) {
        const int64_t j = static_cast<int64_t>(i) * bin->m / kCostSample;
        sum += static_cast<double>(estimateVertexCost(view, vertices[bin->start + j]));
    }
    return static_cast<uint64_t>(sum / kCostSample * bin->m);
}

// A hash set of vertex numbers (stored as v + 1; 0 is free), of a power
// of two slots, linear probing.
inline uint32_t slotOf(uint64_t v, uint32_t mask)
{
    return static_cast<uint32_t>((v * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
}

// Inserts v; false when it was there already.
inline bool insertVertex(uint32_t *table, uint32_t mask, uint64_t v)
{
    const uint32_t key = static_cast<uint32_t>(v + 1);
    for (uint32_t s = slotOf(v, mask);; s = (s + 1) & mask) {
        if (table[s] == key)
            return false;
        if (table[s] == 0) {
            table[s] = key;
            return true;
        }
    }
}

inline bool holdsVertex(const uint32_t *table, uint32_t mask, uint64_t v)
{
    const uint32_t key = static_cast<uint32_t>(v + 1);
    for (uint32_t s = slotOf(v, mask);; s = (s + 1) & mask) {
        if (table[s] == key)
            return true;
        if (table[s] == 0)
            return false;
    }
}

// The ordered closed wedges at v: for each neighbour u, the entries of
// u's list that are neighbours of v, so 2t(v) on a simple graph; the
// findings of the lists read.
uint64_t closedWedgesAt(const GraphView *view, int32_t v, uint32_t *table, uint32_t mask,
                        uint32_t *findings)
{
    const uint64_t *jc = view->jc, *ir = view->ir;
    const uint64_t self = static_cast<uint64_t>(v);
    uint32_t found = 0;
    for (uint64_t p = jc[v]; p < jc[v + 1]; ++p) {
        found |= ir[p] == self ? static_cast<uint32_t>(kFoundDiagonal) : 0u;
        if (!insertVertex(table, mask, ir[p]))
            found |= kFoundRepeat;
    }
    uint64_t closed = 0;
    for (uint64_t p = jc[v]; p < jc[v + 1]; ++p) {
        const uint64_t u = ir[p];
        bool mirrored = false;
        for (uint64_t q = jc[u]; q < jc[u + 1]; ++q) {
            closed += holdsVertex(table, mask, ir[q]) ? 1 : 0;
            mirrored |= ir[q] == self;
        }
        found |= mirrored ? 0u : static_cast<uint32_t>(kFoundUnpaired);
    }
    for (uint64_t p = jc[v]; p < jc[v + 1]; ++p) {
        for (uint32_t s = slotOf(ir[p], mask); table[s] != 0; s = (s + 1) & mask)
            table[s] = 0;
    }
    *findings |= found;
    return closed;
}

// The same count with a mark for every vertex of the graph: v's
// neighbours are marked v + 1, which no other vertex's count writes, so
// that the marks are never cleared and a probe is one read.
uint64_t closedWedgesMarked(const GraphView *view, int32_t v, uint32_t *marks,
                            uint32_t *findings)
{
    const uint64_t *jc = view->jc, *ir = view->ir;
    const uint64_t self = static_cast<uint64_t>(v);
    const uint32_t stamp = static_cast<uint32_t>(v) + 1u;
    uint32_t found = 0;
    for (uint64_t p = jc[v]; p < jc[v + 1]; ++p) {
        found |= ir[p] == self ? static_cast<uint32_t>(kFoundDiagonal) : 0u;
        found |= marks[ir[p]] == stamp ? static_cast<uint32_t>(kFoundRepeat) : 0u;
        marks[ir[p]] = stamp;
    }
    uint64_t closed = 0;
    for (uint64_t p = jc[v]; p < jc[v + 1]; ++p) {
        const uint64_t u = ir[p];
        bool mirrored = false;
        for (uint64_t q = jc[u]; q < jc[u + 1]; ++q) {
            closed += marks[ir[q]] == stamp ? 1 : 0;
            mirrored |= ir[q] == self;
        }
        found |= mirrored ? 0u : static_cast<uint32_t>(kFoundUnpaired);
    }
    *findings |= found;
    return closed;
}

// Graphs of at most this many vertices are counted with marks: a worker's
// marks then take no more than a small hash set of a hub would.
const int32_t kMarkedVerticesAtMost = 1 << 16;

struct ExactRun {
    int32_t bin;
    int32_t from, to; // positions within the bin
};

// The runs of a bin's m vertices into runs, as runs of bin `index`;
// returns their number. A vertex's reads are taken as its degree times
// the bin's reads an entry, so that laying out the runs reads no
// neighbour's list start: the cut shares the work among the threads and
// fixes nothing of the result.
int32_t cutRuns(const GraphView *view, const int32_t *vertices, int32_t m, double readsPerEntry,
                ExactRun *runs, int32_t index)
{
    const uint64_t *jc = view->jc;
    int32_t count = 0;
    for (int32_t from = 0; from < m;) {
        int32_t to = from;
        double reads = 0.0;
        while (to < m && to - from < kExactRunVertices &&
               reads < static_cast<double>(kExactRunReads)) {
            const int32_t v = vertices[to++];
            reads += readsPerEntry * static_cast<double>(jc[v + 1] - jc[v]);
        }
        runs[count++] = {index, from, to};
        from = to;
    }
    return count;
}

struct DrawRound {
    int32_t bin;
    uint64_t firstBlock;   // of the bin's blocks
    uint64_t roundStart;   // of the round's blocks
    uint64_t target;       // the draws the bin reaches in the round
    double low, high;      // its interval there, formed by its last block
    bool fresh;            // the planned rule's fresh draws, from their own stream
};

template <typename T>
T *takeArray(size_t count)
{
    return static_cast<T *>(std::malloc(sizeof(T) * (count > 0 ? count : 1)));
}

void releaseCounters(std::atomic<uint64_t> *counters, size_t count)
{
    if (counters == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        counters[i].~atomic();
    std::free(counters);
}

std::atomic<uint64_t> *takeCounters(size_t count)
{
    std::atomic<uint64_t> *counters = takeArray<std::atomic<uint64_t>>(count);
    if (counters != nullptr) {
        for (size_t i = 0; i < count; ++i)
            new (counters + i) std::atomic<uint64_t>(0);
    }
    return counters;
}

// Everything a call holds, released in one place.
struct CurveCall {
    const GraphView *view;
    int32_t nb;
    const CurveRequest *request;
    CheckSchedule schedule;
    CheckSchedule *own;  // bin b's own checks under the planned rule, else null
    DegreeBins bins;
    bool binsTaken;
    BinRecord *records;
    std::atomic<uint64_t> *binNanoseconds;
    std::atomic<uint64_t> *roundClosed;
    std::atomic<uint64_t> *roundBlocksLeft;
    std::atomic<uint32_t> findings;
    double *cumWeight;   // bin b's m+1 weights at its start + b
    int32_t *guide;      // its guide at the same offset, where guided
    bool listsAscend;
    RunControl control;  // the caller's threads, the budget's stop
    RunCall *run;        // the rounds' passes, under that stop
    BudgetStop stop;
};

void releaseCall(CurveCall *call)
{
    if (call->binsTaken)
        releaseDegreeBins(&call->bins);
    call->binsTaken = false;
    std::free(call->records);
    std::free(call->own);
    call->own = nullptr;
    std::free(call->cumWeight);
    std::free(call->guide);
    releaseCounters(call->binNanoseconds, static_cast<size_t>(call->nb));
    releaseCounters(call->roundClosed, static_cast<size_t>(call->nb));
    releaseCounters(call->roundBlocksLeft, static_cast<size_t>(call->nb));
    call->records = nullptr;
    call->cumWeight = nullptr;
    call->guide = nullptr;
    call->binNanoseconds = call->roundClosed = call->roundBlocksLeft = nullptr;
}

uint32_t workersOf(const CurveCall *call, WorkKind kind, uint64_t blocks)
{
    return threadsFor(call->run, kind, blocks);
}

// A pass of the rounds; one without blocks asks nothing, so that the
// budget and a stop are heeded only where there is work to cut short.
template <typename Work>
RunStatus runPhase(CurveCall *call, uint32_t workers, uint64_t blocks, Work &work)
{
    return blocks == 0 ? kRunDone : runPass(call->run, workers, blocks, work);
}

// The checks bin b looks at: its own once the planned rule has fixed
// them, else the shared schedule.
const CheckSchedule *scheduleOf(const CurveCall *call, int32_t b)
{
    return call->own != nullptr && call->records[b].planned ? call->own + b : &call->schedule;
}

// Where the planned rule's fresh streams part from the bins' own.
const uint64_t kFreshStream = 0x2545f4914f6cdd1dULL;

// The draw cost of what a bin would still need, in entry reads: the draws
// to the check its estimate so far would stop at, or before any draw the
// schedule's first count (for a bin whose own checks the planned rule has
// just fixed, their main count).
uint64_t costCap(const CurveCall *call, const BinRecord *bin)
{
    const CheckSchedule *schedule = scheduleOf(call, static_cast<int32_t>(bin - call->records));
    const uint64_t made = bin->planned ? bin->freshDraws : bin->draws + bin->ahead;
    const uint64_t closed = bin->planned ? bin->freshClosed : bin->closed + bin->aheadClosed;
    const double p = made > 0 ? static_cast<double>(closed) / made : 0.5;
    const uint64_t need =
        made > 0 ? projectedDraws(schedule, bin->nextCheck, p, call->request->halfwidth)
                 : schedule->draws[0];
    const uint64_t still = need > made ? need - made : 0;
    return still * kEntryReadsPerDraw;
}

// Whether the bin goes to its own exact count now: the count costs no more
// than the draws it would still need.
bool exactIsCheaper(const CurveCall *call, const BinRecord *bin)
{
    if (call->request->path == kCurveExactOnly)
        return true;
    if (call->request->path == kCurveSampledOnly)
        return false;
    return bin->cost <= bin->cap;
}

// A bin's exact value from its closed wedges and the sum of its vertices'
// local values (in increasing vertex order).
void setExact(const CurveCall *call, BinRecord *bin, uint64_t closed, double localSum)
{
    bin->method = kCurveExact;
    bin->state = kStateDone;
    bin->draws = bin->ahead = bin->aheadClosed = 0;
    bin->closed = closed;
    bin->value = call->request->estimand == kCurveClosure
                     ? static_cast<double>(closed) / static_cast<double>(bin->wedges)
                     : localSum / bin->m;
    bin->low = bin->high = bin->value;
}

// The own exact count of chosen bins, whose runs share a pass with a
// round's draws: laid out before the pass, a run a block, the bins' values
// set after it.
struct ExactCount {
    const int32_t *chosen;
    int32_t count;
    int32_t runCount;
    uint32_t workers;        // what the runs alone would take
    uint64_t reads;
    bool marked;             // the tables are marks, a vertex each (closedWedgesMarked)
    uint32_t slots;          // of each worker's table
    ExactRun *runs;
    uint64_t *closedAt;      // a value for each position of the chosen bins
    int32_t *offsets;        // of each chosen bin's positions
    uint32_t *tables;        // a table for each worker of the pass, zeroed
    std::atomic<uint64_t> *runsLeft;
};

void releaseExact(ExactCount *exact)
{
    std::free(exact->runs);
    std::free(exact->closedAt);
    std::free(exact->offsets);
    std::free(exact->tables);
    releaseCounters(exact->runsLeft, static_cast<size_t>(exact->count));
    std::memset(exact, 0, sizeof *exact);
}

// Lays out the runs of the chosen bins (none: an empty count). The
// tables, for `passWorkers` workers, are taken by takeExactTables once the
// pass's worker count is known.
RunStatus layOutExact(CurveCall *call, const int32_t *chosen, int32_t count, ExactCount *exact)
{
    std::memset(exact, 0, sizeof *exact);
    exact->chosen = chosen;
    exact->count = count;
    if (count == 0)
        return kRunDone;
    const GraphView *view = call->view;
    const int32_t *vertices = call->bins.binVertices;
    uint64_t positions = 0, widest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const BinRecord &bin = call->records[chosen[i]];
        positions += static_cast<uint64_t>(bin.m);
        exact->reads += bin.cost;
        widest = bin.widest > widest ? bin.widest : widest;
    }
    exact->marked = curveExactCount == kCurveCountMarkedWhereSmall && view->n > 0 &&
                    view->n <= kMarkedVerticesAtMost;
    exact->slots = 16;
    while (exact->slots < 2u * widest + 2u && exact->slots < (1u << 31))
        exact->slots <<= 1;
    if (exact->marked)
        exact->slots = static_cast<uint32_t>(view->n);
    // A run holds a vertex at least: the positions bound the runs.
    exact->runs = takeArray<ExactRun>(static_cast<size_t>(positions));
    exact->closedAt = takeArray<uint64_t>(static_cast<size_t>(positions));
    exact->offsets = takeArray<int32_t>(static_cast<size_t>(count) + 1);
    exact->runsLeft = takeCounters(static_cast<size_t>(count));
    if (exact->runs == nullptr || exact->closedAt == nullptr || exact->offsets == nullptr ||
        exact->runsLeft == nullptr) {
        releaseExact(exact);
        return kRunOutOfMemory;
    }
    int32_t r = 0, offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const BinRecord &bin = call->records[chosen[i]];
        exact->offsets[i] = offset;
        offset += bin.m;
        const double readsPerEntry =
            bin.entries > 0 ? static_cast<double>(bin.cost) / static_cast<double>(bin.entries) : 1.0;
        const int32_t own =
            cutRuns(view, vertices + bin.start, bin.m, readsPerEntry, exact->runs + r, i);
        r += own;
        exact->runsLeft[i].store(static_cast<uint64_t>(own));
    }
    exact->runCount = r;
    exact->workers = workersOf(call, kWorkCurveExactRuns, static_cast<uint64_t>(r));
    const uint32_t byReads = workersOf(call, kWorkCurveExactReads, exact->reads);
    exact->workers = byReads < exact->workers ? byReads : exact->workers;
    return kRunDone;
}

// Each worker's table: a worker that takes no run never touches its pages.
RunStatus takeExactTables(ExactCount *exact, uint32_t passWorkers)
{
    if (exact->count == 0)
        return kRunDone;
    exact->tables = static_cast<uint32_t *>(
        std::calloc(static_cast<size_t>(exact->slots) * passWorkers, sizeof(uint32_t)));
    if (exact->tables == nullptr) {
        releaseExact(exact);
        return kRunOutOfMemory;
    }
    return kRunDone;
}

void countExactRun(CurveCall *call, ExactCount *exact, uint64_t block, uint32_t worker)
{
    const Clock::time_point began = Clock::now();
    const int32_t *vertices = call->bins.binVertices;
    const ExactRun run = exact->runs[block];
    const int32_t binIndex = exact->chosen[run.bin];
    const BinRecord &bin = call->records[binIndex];
    uint32_t *table = exact->tables + static_cast<size_t>(exact->slots) * worker;
    uint32_t found = 0;
    uint64_t *closedAt = exact->closedAt + exact->offsets[run.bin];
    if (exact->marked) {
        for (int32_t j = run.from; j < run.to; ++j)
            closedAt[j] = closedWedgesMarked(call->view, vertices[bin.start + j], table, &found);
    } else {
        for (int32_t j = run.from; j < run.to; ++j)
            closedAt[j] =
                closedWedgesAt(call->view, vertices[bin.start + j], table, exact->slots - 1, &found);
    }
    if (found != 0)
        call->findings.fetch_or(found, std::memory_order_relaxed);
    exact->runsLeft[run.bin].fetch_sub(1, std::memory_order_acq_rel);
    call->binNanoseconds[binIndex].fetch_add(nanosecondsSince(began), std::memory_order_relaxed);
}

// The values of the chosen bins whose runs all ran, after a pass that
// ended or that the budget cut short; the others keep their state.
void finishExact(CurveCall *call, ExactCount *exact, RunStatus status)
{
    const GraphView *view = call->view;
    const int32_t *vertices = call->bins.binVertices;
    if (status == kRunDone ||
        (status == kRunInterrupted && call->stop.spent && !call->stop.interrupted)) {
        for (int32_t i = 0; i < exact->count; ++i) {
            if (exact->runsLeft[i].load() != 0)
                continue;
            BinRecord &bin = call->records[exact->chosen[i]];
            uint64_t closed = 0;
            double localSum = 0.0;
            // Vertices ascending (the list holds them descending), so that
            // the sum of local values is the one the exact statistics form.
            for (int32_t j = bin.m - 1; j >= 0; --j) {
                const uint64_t c = exact->closedAt[exact->offsets[i] + j];
                const uint64_t d = vertexDegree(view, vertices[bin.start + j]);
                closed += c;
                localSum += static_cast<double>(c) / static_cast<double>(d * (d - 1));
            }
            setExact(call, &bin, closed, localSum);
        }
    }
    releaseExact(exact);
}

// Gives the chosen bins their exact values from the triangles at every
// vertex, as the exact statistics form them: the whole graph's tally, for
// when the bins to count would read more than it does.
RunStatus tallyExactly(CurveCall *call, const int32_t *chosen, int32_t count)
{
    const GraphView *view = call->view;
    const int32_t *vertices = call->bins.binVertices;
    double *triangles =
        static_cast<double *>(std::malloc(sizeof(double) * (view->n > 0 ? view->n : 1)));
    if (triangles == nullptr)
        return kRunOutOfMemory;
    // The tally, a call within this one on the same thread, runs on the
    // call's threads where they are the kept pool.
    const Clock::time_point began = Clock::now();
    PatternCensus census = {0, 0, 0};
    const RunStatus status =
        tallyTrianglesWith(view, triangles, &call->control, kTallyFastest, &census);
    const uint64_t share = nanosecondsSince(began) / static_cast<uint64_t>(count);
    if (status == kRunDone) {
        const uint32_t found = (census.diagonal > 0 ? static_cast<uint32_t>(kFoundDiagonal) : 0u) |
                               (census.unpaired > 0 ? static_cast<uint32_t>(kFoundUnpaired) : 0u) |
                               (census.repeated > 0 ? static_cast<uint32_t>(kFoundRepeat) : 0u);
        call->findings.fetch_or(found, std::memory_order_relaxed);
        for (int32_t i = 0; i < count; ++i) {
            BinRecord &bin = call->records[chosen[i]];
            uint64_t closed = 0;
            double localSum = 0.0;
            for (int32_t j = bin.m - 1; j >= 0; --j) {
                const int32_t v = vertices[bin.start + j];
                const double c = 2.0 * triangles[v];
                const uint64_t d = vertexDegree(view, v);
                closed += static_cast<uint64_t>(c);
                localSum += c / static_cast<double>(d * (d - 1));
            }
            setExact(call, &bin, closed, localSum);
            call->binNanoseconds[chosen[i]].fetch_add(share, std::memory_order_relaxed);
        }
    }
    std::free(triangles);
    return status;
}

// A run of consecutive vertices of one bin, whose weights and guide
// buckets one block builds, so that a bin of many vertices is weighed on
// several threads: a first pass sums each run, the sums before a run give
// its offset, and a second pass writes its weights, the exact 64-bit
// running sums, each rounded once, as one pass over the bin writes them.
struct WeightRun {
    int32_t bin;
    int32_t from, to; // positions within the bin
    uint64_t sum;     // of d(d-1) over the run
    uint64_t offset;  // over the bin's runs before it
};

const int32_t kVerticesPerWeightRun = 1 << 15;

// Vertex draws a kept one may take at most, on average, for the closure's
// draws to go by rejection rather than by the bin's cumulative weights.
const double kRejectionsAtMost = 4.0;

// Vertices of a bin, for each vertex draw a kept one costs beyond the
// first, at which building its weights costs as much as the draws'
// rejections: a rejected draw reads a random vertex's degree, a weight
// costs a sequential read and write.
const double kVerticesPerRejection = 1.0;

// The draws' weights and guides of the bins about to draw for the first
// time (the closure estimand only).
RunStatus prepareWeights(CurveCall *call, const int32_t *bins, int32_t count)
{
    const uint64_t *jc = call->view->jc;
    const int32_t *vertices = call->bins.binVertices;
    const uint64_t most = call->schedule.draws[call->schedule.checks - 1];
    int32_t runCount = 0;
    for (int32_t i = 0; i < count; ++i)
        runCount += (call->records[bins[i]].m + kVerticesPerWeightRun - 1) / kVerticesPerWeightRun;
    WeightRun *runs = takeArray<WeightRun>(static_cast<size_t>(runCount));
    if (runs == nullptr)
        return kRunOutOfMemory;
    for (int32_t i = 0, r = 0; i < count; ++i) {
        const int32_t m = call->records[bins[i]].m;
        for (int32_t from = 0; from < m; from += kVerticesPerWeightRun)
            runs[r++] = {bins[i], from, m - from < kVerticesPerWeightRun ? m : from + kVerticesPerWeightRun,
                         0, 0};
    }
    uint64_t weighed = 0;
    for (int32_t i = 0; i < count; ++i)
        weighed += static_cast<uint64_t>(call->records[bins[i]].m);
    uint32_t workers = workersOf(call, kWorkCurveWedgeSums, static_cast<uint64_t>(runCount));
    const uint32_t byVertices = workersOf(call, kWorkBinnedVertices, weighed);
    workers = byVertices < workers ? byVertices : workers;
    auto sum = [&](uint64_t block, uint32_t) {
        const Clock::time_point began = Clock::now();
        WeightRun &run = runs[block];
        const int32_t *list = vertices + call->records[run.bin].start;
        uint64_t total = 0;
        for (int32_t j = run.from; j < run.to; ++j) {
            const uint64_t d = jc[list[j] + 1] - jc[list[j]];
            total += d * (d - 1);
        }
        run.sum = total;
        call->binNanoseconds[run.bin].fetch_add(nanosecondsSince(began), std::memory_order_relaxed);
    };
    RunStatus status = runPhase(call, workers, static_cast<uint64_t>(runCount), sum);
    for (int32_t r = 0; status == kRunDone && r < runCount; ++r)
        runs[r].offset = runs[r].from == 0 ? 0 : runs[r - 1].offset + runs[r - 1].sum;
    auto weigh = [&](uint64_t block, uint32_t) {
        const Clock::time_point began = Clock::now();
        const WeightRun &run = runs[block];
        const BinRecord &bin = call->records[run.bin];
        const int32_t *list = vertices + bin.start;
        double *cumWeight = call->cumWeight + bin.start + run.bin;
        if (run.from == 0)
            cumWeight[0] = 0.0;
        uint64_t running = run.offset;
        for (int32_t j = run.from; j < run.to; ++j) {
            const uint64_t d = jc[list[j] + 1] - jc[list[j]];
            running += d * (d - 1);
            cumWeight[j + 1] = static_cast<double>(running);
        }
        // As wedgeprobe: a guide pays from a draw for every 32 vertices.
        if (most >= static_cast<uint64_t>(bin.m / 32))
            fillGuideRun(cumWeight, bin.m, static_cast<double>(bin.wedges), run.from,
                         static_cast<double>(run.offset), run.to, static_cast<double>(running),
                         call->guide + bin.start + run.bin);
        call->binNanoseconds[run.bin].fetch_add(nanosecondsSince(began), std::memory_order_relaxed);
    };
    if (status == kRunDone)
        status = runPhase(call, workers, static_cast<uint64_t>(runCount), weigh);
    std::free(runs);
    return status;
}

// One round of draws: each drawing bin up to its next check, or with a
// pilot of `pilot` draws, each bin's first block or less, on one worker
// unless exact runs share the pass.
struct RoundDraws {
    const int32_t *bins;
    int32_t count;
    DrawRound *plan;
    uint64_t pilot;
    uint64_t blocks;
    uint32_t workers;
};

void planRound(CurveCall *call, const int32_t *bins, int32_t count, DrawRound *plan,
               uint64_t pilot, RoundDraws *round)
{
    uint64_t blocks = 0;
    for (int32_t i = 0; i < count; ++i) {
        const BinRecord &bin = call->records[bins[i]];
        const CheckSchedule *schedule = scheduleOf(call, bins[i]);
        const uint64_t from = bin.planned ? bin.freshDraws : bin.draws + bin.ahead;
        const uint64_t target = pilot > 0 ? pilot : schedule->draws[bin.nextCheck];
        const uint64_t own = (target - from + kCurveDrawsPerBlock - 1) / kCurveDrawsPerBlock;
        plan[i] = {bins[i], from / kCurveDrawsPerBlock, blocks, target, 0.0, 0.0, bin.planned};
        blocks += own;
        call->roundClosed[bins[i]].store(0);
        call->roundBlocksLeft[bins[i]].store(own);
        // A bin the pilot took to its check draws no block to form it.
        if (own == 0 && pilot == 0)
            clopperPearson(bin.closed + bin.aheadClosed, target, schedule->level[bin.nextCheck],
                           &plan[i].low, &plan[i].high);
    }
    const WorkKind kind = call->view->jc[call->view->n] < kEntriesBeyondCache
                              ? kWorkCurveDrawsInCache
                              : kWorkCurveDrawsBeyondCache;
    *round = {bins, count, plan, pilot, blocks,
              blocks == 0 ? 0u : pilot > 0 ? 1u : workersOf(call, kind, blocks)};
}

void drawRoundBlock(CurveCall *call, const RoundDraws *round, uint64_t block)
{
    const Clock::time_point began = Clock::now();
    DrawRound *plan = round->plan;
    int32_t lo = 0, hi = round->count;
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (plan[mid].roundStart <= block)
            lo = mid;
        else
            hi = mid;
    }
    const int32_t b = plan[lo].bin;
    const BinRecord &bin = call->records[b];
    const bool weighted = call->request->estimand == kCurveClosure;
    const uint64_t most = call->schedule.draws[call->schedule.checks - 1];
    BinDraws draws;
    draws.view = call->view;
    draws.vertices = call->bins.binVertices + bin.start;
    draws.m = bin.m;
    const bool cumulative = weighted && !bin.byRejection;
    draws.cumWeight = cumulative ? call->cumWeight + bin.start + b : nullptr;
    draws.guide = cumulative && most >= static_cast<uint64_t>(bin.m / 32)
                      ? call->guide + bin.start + b
                      : nullptr;
    draws.listsAscend = call->listsAscend;
    draws.maxWeight =
        bin.byRejection ? static_cast<double>(bin.widest) * (bin.widest - 1.0) : 0.0;
    RandomSource source;
    const uint64_t blockInBin = plan[lo].firstBlock + (block - plan[lo].roundStart);
    seedBlockSource(&source, plan[lo].fresh ? mixBits(bin.binSeed ^ kFreshStream) : bin.binSeed,
                    blockInBin);
    // Every block is whole but one ending at the last check.
    const uint64_t left = plan[lo].target - blockInBin * kCurveDrawsPerBlock;
    const int32_t count = left < static_cast<uint64_t>(kCurveDrawsPerBlock)
                              ? static_cast<int32_t>(left)
                              : kCurveDrawsPerBlock;
    uint32_t found = 0;
    const uint64_t closed = drawBinWedges(&draws, cumulative, &source, count, &found);
    call->roundClosed[b].fetch_add(closed, std::memory_order_relaxed);
    if (found != 0)
        call->findings.fetch_or(found, std::memory_order_relaxed);
    // The bin's last block of a round to a check forms its interval there,
    // so that the checks run on the pass's threads, not one after another
    // on the calling thread; the interval rests on the round's counts
    // alone, whichever worker forms it.
    if (call->roundBlocksLeft[b].fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        round->pilot == 0) {
        const uint64_t before = bin.planned ? bin.freshClosed : bin.closed + bin.aheadClosed;
        const uint64_t total = before + call->roundClosed[b].load();
        clopperPearson(total, plan[lo].target, scheduleOf(call, b)->level[bin.nextCheck],
                       &plan[lo].low, &plan[lo].high);
    }
    call->binNanoseconds[b].fetch_add(nanosecondsSince(began), std::memory_order_relaxed);
}

// The exact runs and a round's draws in one pass, the runs first, as they
// are the longer blocks: a bin of a few hubs counted on one worker while
// the others draw, and the threads woken once for both.
RunStatus runRound(CurveCall *call, ExactCount *exact, const RoundDraws *round)
{
    uint32_t workers = (exact->runCount > 0 ? exact->workers : 0) + round->workers;
    workers = workers < call->run->threads ? workers : call->run->threads;
    workers = workers > 0 ? workers : 1;
    RunStatus status = takeExactTables(exact, workers);
    if (status != kRunDone)
        return status;
    const uint64_t runs = static_cast<uint64_t>(exact->runCount);
    auto work = [&](uint64_t block, uint32_t worker) {
        if (block < runs)
            countExactRun(call, exact, block, worker);
        else
            drawRoundBlock(call, round, block - runs);
    };
    status = runPhase(call, workers, runs + round->blocks, work);
    finishExact(call, exact, status);
    return status;
}

void writeResult(const CurveCall *call, CurveResult *result)
{
    const bool closure = call->request->estimand == kCurveClosure;
    for (int32_t b = 0; b < call->nb; ++b) {
        const BinRecord &bin = call->records[b];
        result->vertices[b] = bin.m;
        result->wedges[b] = static_cast<double>(bin.wedges);
        result->draws[b] = static_cast<double>(bin.draws);
        result->closed[b] = static_cast<double>(bin.closed);
        result->seconds[b] = static_cast<double>(call->binNanoseconds[b].load()) * 1e-9;
        result->method[b] = bin.method;
        if (bin.state == kStateEmpty) {
            result->value[b] = closure ? 0.0 : NAN;
            result->low[b] = result->high[b] = NAN;
            result->met[b] = 1;
            continue;
        }
        if (bin.method == kCurveExact) {
            result->value[b] = result->low[b] = result->high[b] = bin.value;
            result->met[b] = 1;
            continue;
        }
        result->value[b] = bin.draws > 0 ? static_cast<double>(bin.closed) / bin.draws : NAN;
        result->low[b] = bin.low;
        result->high[b] = bin.high;
        result->met[b] = withinHalfwidth(bin.closed, bin.draws, bin.low, bin.high,
                                         call->request->halfwidth)
                             ? 1
                             : 0;
    }
}

// Whether the bin's closure draws go by rejection, from its sums.
void chooseRejection(const CurveCall *call, BinRecord *bin)
{
    // Rejection keeps a vertex drawn uniformly with probability
    // d(d-1) / (w(w-1)), w the widest degree: where that keeps one in
    // kRejectionsAtMost or better, and the bin's vertices outnumber the
    // rejections that the most draws it may take would make, it costs
    // less than the weights.
    const double most = static_cast<double>(bin->widest) * (bin->widest - 1.0);
    const double tries = bin->wedges > 0 ? most * bin->m / static_cast<double>(bin->wedges) : 0.0;
    const double draws = static_cast<double>(call->schedule.draws[call->schedule.checks - 1]);
    bin->byRejection = call->request->estimand == kCurveClosure && bin->m > 0 &&
                       tries <= kRejectionsAtMost &&
                       bin->m >= kVerticesPerRejection * (tries - 1.0) * draws;
}

// The bins, their sums and the lists' order. These passes run under the
// caller's stop alone, on the call's threads: the budget starts to count
// against the rounds.
RunStatus takeBins(CurveCall *call, const double *binsep)
{
    const GraphView *view = call->view;
    const int32_t nb = call->nb;
    RunControl outer = call->stop.outer != nullptr ? *call->stop.outer : singleThreadControl();
    outer.threads = call->control.threads;
    RunCall before(&outer);
    // The call's threads are taken at once where the binning or the check
    // of the lists' order runs on them (else at the first pass that does):
    // a pool handed back between passes lets its threads sleep, and waking
    // them costs more than a short pass.
    const uint32_t binWorkers = binningThreads(view, nb, &before);
    if (binWorkers > 1 || view->jc[view->n] >= kEntriesBeyondCache)
        takeThreads(call->run, call->run->threads);
    borrowPool(&before, call->run->pool);
    // The bins' wedges, entries and widest degrees come from the binning's
    // counting pass, which reads every degree anyway.
    uint64_t *sumsAt = takeArray<uint64_t>(3 * static_cast<size_t>(nb));
    if (sumsAt == nullptr)
        return kRunOutOfMemory;
    BinDegreeSums sums = {sumsAt, sumsAt + nb, sumsAt + 2 * nb};
    RunStatus status =
        binVerticesByDegreeIn(view, nb, binsep, &before, binWorkers, &call->bins, &sums);
    if (status == kRunInterrupted)
        call->stop.interrupted = true;
    if (status != kRunDone) {
        std::free(sumsAt);
        return status;
    }
    call->binsTaken = true;
    for (int32_t b = 0; b < nb; ++b) {
        BinRecord &bin = call->records[b];
        std::memset(&bin, 0, sizeof bin);
        bin.start = call->bins.binBounds[b];
        bin.m = call->bins.binBounds[b + 1] - bin.start;
        bin.state = bin.m > 0 ? kStateDrawing : kStateEmpty;
        bin.method = bin.m > 0 ? kCurveSampled : kCurveEmpty;
        bin.low = 0.0;
        bin.high = 1.0;
        bin.binSeed = mixBits(call->request->seed ^ mixBits(static_cast<uint64_t>(b) +
                                                            0x5851f42d4c957f2dULL));
        bin.wedges = sums.wedges[b];
        bin.entries = sums.entries[b];
        bin.widest = sums.widest[b];
        chooseRejection(call, &bin);
    }
    std::free(sumsAt);
    if (call->request->path != kCurveExactOnly) {
        // The draws' closure test may bisect the lists where the draws
        // could repay the check: at most the last check's count a bin.
        uint64_t filled = 0;
        for (int32_t b = 0; b < nb; ++b)
            filled += call->records[b].m > 0;
        const uint64_t most = call->schedule.draws[call->schedule.checks - 1];
        call->listsAscend = listsWorthBisectingIn(view, most * filled, &before);
        if (shouldStop(&before)) {
            call->stop.interrupted = true;
            return kRunInterrupted;
        }
    }
    return kRunDone;
}

// What each thread beyond the first adds to a pass's speed, as measured
// on the shared graphs on 15 threads against one: the tally's passes gain
// less, as they share the memory's bandwidth and wait on their slowest.
const double kRoundsGainAThread = 0.6;
const double kTallyGainsAThread = 0.3;

double speedupOn(uint32_t workers, double gain)
{
    return workers > 1 ? 1.0 + (workers - 1) * gain : 1.0;
}

// A round on the pool costs its threads' wake-up and the checks on the
// calling thread, in entry reads, besides its draws; the rounds a bin
// still short takes, a typical count.
const double kPoolRoundReads = 16384.0;
const double kRoundsLeft = 3.0;

// Whether the whole graph's tally takes less time than the bins' counts
// of `counted` reads and draws of `drawn` reads in a round's pass, each on
// the threads the policy gives it on a call of kWeighedThreads.
bool tallyTakesLess(const CurveCall *call, uint64_t counted, uint64_t drawn)
{
    if (curveTallyWeighing == kCurveWeighByReads)
        return counted + drawn > kReadsPerEntryAlone * call->view->jc[call->view->n];
    RunControl weighed = singleThreadControl();
    weighed.threads = kWeighedThreads;
    const RunCall reference(&weighed);
    const uint64_t entries = call->view->jc[call->view->n];
    const WorkKind kind =
        entries < kEntriesBeyondCache ? kWorkCurveDrawsInCache : kWorkCurveDrawsBeyondCache;
    const uint64_t blocks = drawn / (kEntryReadsPerDraw * kCurveDrawsPerBlock);
    uint32_t workers = (drawn > 0 ? threadsFor(&reference, kind, blocks) : 0) +
                       (counted > 0 ? threadsFor(&reference, kWorkCurveExactReads, counted) : 0);
    workers = workers < kWeighedThreads ? workers : kWeighedThreads;
    const double others =
        static_cast<double>(counted + drawn) / speedupOn(workers, kRoundsGainAThread) +
        (workers > 1 ? kRoundsLeft * kPoolRoundReads : 0.0);
    const double tally =
        static_cast<double>(kTallyReadsPerEntry * entries) /
        speedupOn(threadsFor(&reference, kWorkTallyPasses, entries, entries), kTallyGainsAThread);
    return others > tally;
}

RunStatus runCurve(CurveCall *call, const double *binsep, int32_t *scratch, int32_t *others,
                   int32_t *chosen, DrawRound *plan)
{
    const GraphView *view = call->view;
    const int32_t nb = call->nb;
    RunStatus status = takeBins(call, binsep);
    if (status != kRunDone)
        return status;
    const int32_t *vertices = call->bins.binVertices;
    if (call->request->estimand == kCurveClosure && call->request->path != kCurveExactOnly) {
        const size_t slots = static_cast<size_t>(call->bins.binnedCount) + nb;
        call->cumWeight = takeArray<double>(slots);
        call->guide = takeArray<int32_t>(slots);
        if (call->cumWeight == nullptr || call->guide == nullptr)
            return kRunOutOfMemory;
    }
    // Before the first round a bin's own count is weighed at the first
    // check's draws, the least it could need, so that a count taken then is
    // cheaper whatever the bin's value; the tally at the last check's, the
    // most, so that a tally taken then costs no more than a fixed-draw call
    // would (the draws of a round before it would be spent in vain); on
    // graphs of the pilot's size or more, where the tally takes long and
    // runs on threads, the tally too at the first check's, so that the first
    // round's estimates weigh it, at the cost of a round's draws at most.
    // From the second round on, both at the draws its estimate so far says
    // it needs.
    const uint64_t mostCap =
        call->schedule.draws[call->schedule.checks - 1] * kEntryReadsPerDraw;
    bool prepared = false;
    for (int32_t round = 0;; ++round) {
        if (call->stop.limited && Clock::now() >= call->stop.deadline) {
            call->stop.spent = true;
            return kRunInterrupted;
        }
        // Weigh the bins still drawing: the draws they would still need,
        // and once, bins a block each, their exact cost.
        int32_t weighed = 0;
        if (call->request->path == kCurveExactWhereCheaper) {
            for (int32_t b = 0; b < nb; ++b) {
                BinRecord &bin = call->records[b];
                if (bin.state != kStateDrawing)
                    continue;
                bin.cap = costCap(call, &bin);
                if (bin.costKnown)
                    continue;
                // A count reads each vertex's list and at least one entry
                // a neighbour: where that alone is more than the most
                // draws the bin could take, its count never pays and its
                // lists need not be read.
                if (2 * bin.entries > mostCap) {
                    bin.cost = 2 * bin.entries;
                    bin.costKnown = true;
                    continue;
                }
                scratch[weighed++] = b;
            }
            auto weigh = [&](uint64_t block, uint32_t) {
                const Clock::time_point began = Clock::now();
                BinRecord *bin = call->records + scratch[block];
                bin->cost = estimateCost(view, vertices, bin);
                bin->costKnown = true;
                call->binNanoseconds[scratch[block]].fetch_add(nanosecondsSince(began),
                                                               std::memory_order_relaxed);
            };
            status = runPhase(call, workersOf(call, kWorkCurveBins, weighed), weighed, weigh);
            if (status != kRunDone)
                return status;
        }
        // Where the bins still drawing would read more, counted or drawn,
        // than the whole graph's tally, the tally gives them all.
        int32_t exact = 0;
        uint64_t counted = 0, drawn = 0;
        for (int32_t b = 0; b < nb; ++b) {
            const BinRecord &bin = call->records[b];
            if (bin.state != kStateDrawing)
                continue;
            const uint64_t draws = round == 0 && view->jc[view->n] < kPilotEntriesBelow
                                       ? mostCap
                                       : bin.cap;
            if (bin.cost < draws)
                counted += bin.cost;
            else
                drawn += draws;
            scratch[exact++] = b;
        }
        if (exact > 0 &&
            (call->request->path == kCurveExactOnly ||
             (call->request->path == kCurveExactWhereCheaper &&
              tallyTakesLess(call, counted, drawn)))) {
            status = tallyExactly(call, scratch, exact);
            if (status != kRunDone)
                return status;
        }
        // The bins whose own count is cheaper are counted in the pass of
        // the round's draws of the others.
        int32_t counting = 0;
        for (int32_t b = 0; b < nb; ++b) {
            BinRecord *bin = call->records + b;
            bin->counting = bin->state == kStateDrawing && exactIsCheaper(call, bin);
            if (bin->counting)
                chosen[counting++] = b;
        }
        int32_t drawing = 0;
        for (int32_t b = 0; b < nb; ++b)
            if (call->records[b].state == kStateDrawing && !call->records[b].counting)
                scratch[drawing++] = b;
        if (drawing > 0 && !prepared && call->cumWeight != nullptr) {
            int32_t weighted = 0;
            for (int32_t i = 0; i < drawing; ++i)
                if (!call->records[scratch[i]].byRejection)
                    others[weighted++] = scratch[i];
            status = prepareWeights(call, others, weighted);
            if (status != kRunDone)
                return status;
            prepared = true;
        }
        ExactCount exactCount;
        status = layOutExact(call, chosen, counting, &exactCount);
        if (status != kRunDone)
            return status;
        // The pilot: before the first round, a block a bin, whose estimate
        // picks the check the bin draws to first and weighs the bin again,
        // counted or drawn, before that round; on the calling thread
        // unless exact runs share its pass. Looking at its draws between
        // checks spends no miss probability: it only chooses which checks
        // of the schedule are looked at.
        const bool pilotRound = drawing > 0 && round == 0 &&
                                call->request->rounds == kCurvePilotFirst &&
                                view->jc[view->n] < kPilotEntriesBelow;
        const uint64_t block = static_cast<uint64_t>(kCurveDrawsPerBlock);
        const uint64_t pilot =
            !pilotRound ? 0 : call->schedule.draws[0] < block ? call->schedule.draws[0] : block;
        RoundDraws draws;
        planRound(call, scratch, drawing, plan, pilot, &draws);
        status = runRound(call, &exactCount, &draws);
        for (int32_t i = 0; i < counting; ++i)
            call->records[chosen[i]].counting = false;
        if (status != kRunDone)
            return status;
        if (drawing == 0)
            return kRunDone;
        if (pilotRound) {
            for (int32_t i = 0; i < drawing; ++i) {
                BinRecord &bin = call->records[scratch[i]];
                const uint64_t closed = call->roundClosed[scratch[i]].load();
                // Under the planned rule the pilot's block, thrown away,
                // plans the bin's own checks, a round sooner than the
                // first check would.
                if (call->own != nullptr &&
                    planOwnChecks(&call->schedule, call->request->halfwidth, kCurveDrawsPerBlock,
                                  closed, pilot, false, call->own + scratch[i])) {
                    bin.planned = true;
                    bin.nextCheck = 0;
                    continue;
                }
                bin.ahead = pilot;
                bin.aheadClosed = closed;
                bin.nextCheck = projectedCheck(&call->schedule, 0,
                                               static_cast<double>(bin.aheadClosed) / pilot,
                                               call->request->halfwidth);
            }
            continue;
        }
        for (int32_t i = 0; i < drawing; ++i) {
            BinRecord &bin = call->records[scratch[i]];
            const CheckSchedule *schedule = scheduleOf(call, scratch[i]);
            const int32_t k = bin.nextCheck;
            const uint64_t closed = call->roundClosed[scratch[i]].load();
            if (bin.planned) {
                bin.freshDraws = schedule->draws[k];
                bin.freshClosed += closed;
                bin.draws = bin.freshDraws;
                bin.closed = bin.freshClosed;
            } else {
                bin.draws = schedule->draws[k];
                bin.closed += bin.aheadClosed + closed;
            }
            bin.ahead = bin.aheadClosed = 0;
            bin.low = plan[i].low;
            bin.high = plan[i].high;
            // A bin short at the shared first check plans its own checks
            // from it under the planned rule; it keeps that check's values
            // until its own main check has given others.
            if (withinHalfwidth(bin.closed, bin.draws, bin.low, bin.high,
                                call->request->halfwidth) ||
                k + 1 == schedule->checks)
                bin.state = kStateDone;
            else if (call->own != nullptr && !bin.planned && k == 0 &&
                     planOwnChecks(&call->schedule, call->request->halfwidth,
                                   kCurveDrawsPerBlock, bin.closed, bin.draws, true,
                                   call->own + scratch[i])) {
                bin.planned = true;
                bin.nextCheck = 0;
            } else
                bin.nextCheck = projectedCheck(schedule, k + 1,
                                               static_cast<double>(bin.closed) / bin.draws,
                                               call->request->halfwidth);
        }
    }
}

} // namespace

CurveCount curveExactCount = kCurveCountMarkedWhereSmall;
CurveWeighing curveTallyWeighing = kCurveWeighByTime;

const char *checkCurveRequest(double halfwidth, double confidence, double seconds)
{
    if (!(halfwidth >= 1e-4 && halfwidth <= 0.5))
        return "halfwidth must be a real number from 1e-4 to 0.5";
    if (!(confidence >= 0.5 && confidence <= 0.999999))
        return "confidence must be a real number from 0.5 to 0.999999";
    if (!(seconds > 0.0))
        return "seconds must be a positive real number or Inf";
    return nullptr;
}

bool curveRuleNamed(const char *name, CurveRule *rule)
{
    if (std::strcmp(name, "planned") == 0) {
        *rule = kCurveRulePlanned;
        return true;
    }
    if (std::strcmp(name, "geometric") == 0) {
        *rule = kCurveRuleGeometric;
        return true;
    }
    return false;
}

bool curveEstimandNamed(const char *name, CurveEstimand *estimand)
{
    if (std::strcmp(name, "closure") == 0) {
        *estimand = kCurveClosure;
        return true;
    }
    if (std::strcmp(name, "meanLocal") == 0) {
        *estimand = kCurveMeanLocal;
        return true;
    }
    return false;
}

RunStatus estimateClusteringCurve(const GraphView *view, int32_t nb, const double *binsep,
                                  const CurveRequest *request, const RunControl *control,
                                  CurveResult *result, bool *budgetSpent, uint32_t *findings)
{
    if (findings != nullptr)
        *findings = 0;
    *budgetSpent = false;
    if (nb < 0)
        nb = 0;
    const Clock::time_point began = Clock::now();
    CurveCall call;
    call.view = view;
    call.nb = nb;
    call.request = request;
    planChecks(request->halfwidth, request->confidence, kCurveDrawsPerBlock, &call.schedule);
    const bool planned = request->rule == kCurveRulePlanned &&
                         request->path != kCurveExactOnly && call.schedule.checks > 1 &&
                         call.schedule.draws[call.schedule.checks - 1] >= kPlannedFromDraws;
    call.own = planned ? takeArray<CheckSchedule>(static_cast<size_t>(nb)) : nullptr;
    call.binsTaken = false;
    call.records = takeArray<BinRecord>(static_cast<size_t>(nb));
    call.binNanoseconds = takeCounters(static_cast<size_t>(nb));
    call.roundClosed = takeCounters(static_cast<size_t>(nb));
    call.roundBlocksLeft = takeCounters(static_cast<size_t>(nb));
    call.findings.store(0);
    call.cumWeight = nullptr;
    call.guide = nullptr;
    call.listsAscend = false;
    call.stop.outer = control;
    call.stop.limited = std::isfinite(request->seconds);
    call.stop.deadline =
        began + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                    call.stop.limited ? request->seconds : 0.0));
    call.stop.interrupted = false;
    call.stop.spent = false;
    call.control.threads = control != nullptr ? control->threads : 1;
    call.control.stopRequested = budgetStopRequested;
    call.control.context = &call.stop;
    RunCall run(&call.control);
    call.run = &run;
    int32_t *scratch = takeArray<int32_t>(static_cast<size_t>(nb));
    int32_t *others = takeArray<int32_t>(static_cast<size_t>(nb));
    int32_t *chosen = takeArray<int32_t>(static_cast<size_t>(nb));
    DrawRound *plan = takeArray<DrawRound>(static_cast<size_t>(nb));
    RunStatus status = kRunOutOfMemory;
    if (call.records != nullptr && call.binNanoseconds != nullptr && call.roundClosed != nullptr &&
        (call.own != nullptr || !planned) &&
        call.roundBlocksLeft != nullptr &&
        scratch != nullptr && others != nullptr && chosen != nullptr && plan != nullptr)
        status = runCurve(&call, binsep, scratch, others, chosen, plan);
    std::free(scratch);
    std::free(others);
    std::free(chosen);
    std::free(plan);
    if (status == kRunInterrupted && call.stop.spent && !call.stop.interrupted) {
        status = kRunDone;
        *budgetSpent = true;
    }
    if (status == kRunDone && !call.binsTaken)
        status = kRunOutOfMemory; // not reached: the binning ran whenever the call is done
    if (status == kRunDone) {
        writeResult(&call, result);
        if (findings != nullptr)
            *findings = call.findings.load();
    }
    releaseCall(&call);
    return status;
}
