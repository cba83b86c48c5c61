#include "wedge_sampling_internal.h"

#include "../bridge/call_form.h"
#include "../bridge/list_search.h"
#include "../bridge/prefetch.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Below this length a list is searched linearly even where it ascends: it
// spans at most four lines, which the linear search reads as fast.
const uint64_t kBisectedLength = 32;

// Bisection pays only where the lists are read from memory: in cache, a
// linear search's few vector compares beat a bisection's chain of steps.
// From this many stored entries (16 MiB of row indices) on, the lists are
// bisected where they ascend.
const uint64_t kBisectedEntries = uint64_t{1} << 21;

// Whether they ascend is checked when the draws are at least the stored
// entries over this: the check reads every entry once, and a draw's
// bisection then saves the time of far more than this many such reads.
const uint64_t kDrawsRepayingOrderCheck = 64;

// The order check runs in blocks of about this many entries (2 MiB), a
// thread for each (kWorkOrderCheckBlocks).
const uint64_t kEntriesPerCheckBlock = uint64_t{1} << 18;

// The weights and guides of the bins are built in runs of this many
// vertices of a bin, a block each (kWorkBinnedVertices).
const int32_t kVerticesPerWeightRun = 1 << 15;

// Draws go in batches of this many.
const int32_t kBatch = 32;

// The closure test of the wedge with ends x and y searches the list of
// the end with the smaller degree for the other end; on equal degrees the
// list of y is searched for x.
struct EndSearch {
    const uint64_t *list;
    uint64_t length;
    uint64_t sought;
};

inline EndSearch endSearchOf(const GraphView *view, uint64_t x, uint64_t y)
{
    const uint64_t *jc = view->jc;
    const uint64_t dx = jc[x + 1] - jc[x];
    const uint64_t dy = jc[y + 1] - jc[y];
    if (dy > dx)
        return {view->ir + jc[x], dx, y};
    return {view->ir + jc[y], dy, x};
}

// First position in [0, length) of an ascending list whose entry is at or
// above the target; length when there is none.
inline uint64_t lowerBound(const uint64_t *list, uint64_t length, uint64_t target)
{
    uint64_t lo = 0, hi = length;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (list[mid] < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

inline bool searchList(const uint64_t *list, uint64_t length, uint64_t target, bool ascending)
{
    if (ascending && length >= kBisectedLength) {
        const uint64_t at = lowerBound(list, length, target);
        return at < length && list[at] == target;
    }
    return listContains(list, length, target);
}

// The closed wedges among a batch's closure tests, by the search above.
uint32_t countClosed(const EndSearch *tests, int32_t count)
{
    uint32_t closed = 0;
    for (int32_t i = 0; i < count; ++i) {
        const EndSearch &s = tests[i];
        closed += listContains(s.list, s.length, s.sought) ? 1 : 0;
    }
    return closed;
}

// The same count where the lists ascend: the same list is searched for the
// same end, so each answer is the same, but a long list is bisected, which
// reads a few of its lines where the linear search reads up to all of them.
// The bisections of the batch go side by side, one step of each a round: a
// round's probes are independent and their misses overlap, where one search
// after another would wait for each probe in turn.
uint32_t countClosedInAscendingLists(const EndSearch *tests, int32_t count)
{
    const uint64_t *list[kBatch];
    uint64_t length[kBatch], target[kBatch], lo[kBatch], hi[kBatch];
    int32_t searches = 0;
    uint32_t closed = 0;
    for (int32_t i = 0; i < count; ++i) {
        const EndSearch &s = tests[i];
        if (s.length < kBisectedLength) {
            closed += listContains(s.list, s.length, s.sought) ? 1 : 0;
            continue;
        }
        list[searches] = s.list;
        length[searches] = hi[searches] = s.length;
        target[searches] = s.sought;
        lo[searches] = 0;
        prefetch(s.list + s.length / 2);
        ++searches;
    }
    // Each search keeps the first entry at or above its target in [lo, hi].
    for (bool stepping = searches > 0; stepping;) {
        stepping = false;
        for (int32_t a = 0; a < searches; ++a) {
            if (lo[a] == hi[a])
                continue;
            const uint64_t mid = lo[a] + (hi[a] - lo[a]) / 2;
            const bool below = list[a][mid] < target[a];
            lo[a] = below ? mid + 1 : lo[a];
            hi[a] = below ? hi[a] : mid;
            if (lo[a] < hi[a]) {
                prefetch(list[a] + lo[a] + (hi[a] - lo[a]) / 2);
                stepping = true;
            }
        }
    }
    for (int32_t a = 0; a < searches; ++a)
        closed += lo[a] < length[a] && list[a][lo[a]] == target[a] ? 1 : 0;
    return closed;
}

inline double clampTo(double value, double low, double high)
{
    return value < low ? low : (value > high ? high : value);
}

struct EndPositions {
    int32_t p1;
    int32_t p2;
};

// The pair of positions at `rest` within the stretch of d(d-1) pairs of a
// centre of degree d.
inline EndPositions decodePair(double d, double rest)
{
    // Each ordered pair of distinct positions owns a stretch of width 1:
    // p1 picks one of d blocks of d-1, p2 one of the d-1 other positions.
    // The clamps keep a rounded draw inside the list.
    const double p1 = clampTo(std::floor(rest / (d - 1.0)), 0.0, d - 1.0);
    const double q = rest - p1 * (d - 1.0);
    EndPositions ends = {static_cast<int32_t>(p1),
                         static_cast<int32_t>(clampTo(std::floor(q), 0.0, d - 2.0))};
    if (ends.p2 >= ends.p1)
        ++ends.p2;
    return ends;
}

// Vertex i owns the half-open stretch [cumWeight[i], cumWeight[i+1]).
inline int32_t bisectCentre(const double *cumWeight, int32_t m, double t)
{
    int32_t lo = 0, hi = m;
    while (lo < hi - 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (cumWeight[mid] > t)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// Number of the m buckets, each cumWeight[m] / m wide, that start below x;
// it never decreases as x grows.
inline int32_t bucketsStartingBelow(double x, double scale, int32_t m)
{
    const double y = x * scale;
    if (!(y < m))
        return m;
    const int32_t whole = static_cast<int32_t>(y);
    return whole + (whole < y);
}

// Cumulative wedge weights of the bin's m vertices: the running sum of
// d(d-1), exact in 64 bits for every graph within the limits (it stays
// below 2^62), each value rounded once to double. Returns the exact total.
uint64_t fillCumulativeWeights(const uint64_t *jc, const int32_t *vertices, int32_t m,
                               double *cumWeight)
{
    uint64_t sum = 0;
    cumWeight[0] = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        const uint64_t d = jc[vertices[i] + 1] - jc[vertices[i]];
        sum += d * (d - 1);
        cumWeight[i + 1] = static_cast<double>(sum);
    }
    return sum;
}

// The running sums of d(d-1) over a run of a bin's vertices, each kept
// as the bits of a 64-bit integer in the slot of its weight, the run's
// own sum returned: exact for every graph within the limits (the sums
// stay below 2^62). Offset by the sums of the runs before it, each
// becomes a cumulative weight, rounded once to double.
uint64_t fillRunSums(const uint64_t *jc, const int32_t *vertices, int32_t from, int32_t to,
                     double *cumWeight)
{
    uint64_t sum = 0;
    for (int32_t i = from; i < to; ++i) {
        const uint64_t d = jc[vertices[i] + 1] - jc[vertices[i]];
        sum += d * (d - 1);
        std::memcpy(cumWeight + i + 1, &sum, sizeof sum);
    }
    return sum;
}

void offsetRunSums(int32_t from, int32_t to, uint64_t offset, double *cumWeight)
{
    if (from == 0)
        cumWeight[0] = 0.0;
    for (int32_t i = from; i < to; ++i) {
        uint64_t sum;
        std::memcpy(&sum, cumWeight + i + 1, sizeof sum);
        cumWeight[i + 1] = static_cast<double>(offset + sum);
    }
}

uint64_t wedgeTotal(const uint64_t *jc, const int32_t *vertices, int32_t from, int32_t to)
{
    uint64_t sum = 0;
    for (int32_t i = from; i < to; ++i) {
        const uint64_t d = jc[vertices[i] + 1] - jc[vertices[i]];
        sum += d * (d - 1);
    }
    return sum;
}

} // namespace

void fillGuideRun(const double *cumWeight, int32_t m, double total, int32_t from,
                  double fromWeight, int32_t to, double toWeight, int32_t *guide)
{
    // Every vertex before `from` but the first counts in all the run's
    // buckets, none from `to` on, and those in between are marked at the
    // bucket their stretch starts in, then summed: branch-free marking,
    // where stepping through buckets and vertices side by side mispredicts
    // at nearly every vertex.
    const double scale = m / total;
    const int32_t first = from == 0 ? 0 : bucketsStartingBelow(fromWeight, scale, m);
    const int32_t last = to == m ? m : bucketsStartingBelow(toWeight, scale, m);
    std::memset(guide + first, 0, sizeof(int32_t) * static_cast<size_t>(last - first));
    // The run's first stretch starts at fromWeight, in bucket `first`: the
    // slot cumWeight[from] is the previous run's to write.
    if (from > 0 && first < last)
        ++guide[first];
    for (int32_t i = from + 1; i < to; ++i) {
        const int32_t j = bucketsStartingBelow(cumWeight[i], scale, m);
        if (j < last) // false only for the run's last few vertices
            ++guide[j];
    }
    int32_t running = from > 1 ? from - 1 : 0;
    for (int32_t j = first; j < last; ++j) {
        running += guide[j];
        guide[j] = running;
    }
}

namespace {

// The bucket of t in [0, W]; t is never negative.
inline int32_t guideBucket(double t, double scale, int32_t m)
{
    const double bucket = t * scale;
    return bucket >= m ? m - 1 : static_cast<int32_t>(bucket);
}

// From a guess at or near the answer, the steps make the result exact
// whatever the rounding of the bucket.
inline int32_t refineCentre(const double *cumWeight, int32_t m, int32_t i, double t)
{
    while (i > 0 && cumWeight[i] > t)
        --i;
    while (i + 1 < m && cumWeight[i + 1] <= t)
        ++i;
    return i;
}

// The draws' guide is worth its pass over the bin from about one draw for
// every 32 vertices.
inline bool binIsGuided(int32_t nsamples, int32_t m)
{
    return nsamples >= m / 32;
}

// Everything the blocks of draws read, and what they add to.
struct DrawPlan {
    const GraphView *view;
    const DegreeBins *bins;
    const int32_t *filledBins;     // the non-empty bins, in increasing order
    double *cumWeight;             // bin b's m+1 weights at binBounds[b] + b
    int32_t *guide;                // bin b's guide at the same offset
    int32_t nsamples;
    uint64_t blocksPerBin;
    bool listsAscend;
    uint64_t seed;
    std::atomic<uint64_t> *closed; // per non-empty bin
    std::atomic<uint32_t> findings;
};

// One batch in this many also asks whether the list that its first draw's
// closure test searched holds the centre. A pattern stored one way (a
// triangle of the matrix, a directed graph) fails nearly every such test,
// so a few a block find it; asked at every batch, on graphs of long lists
// the second search is a visible part of a call with 1e4 draws a bin.
const int32_t kBatchesPerMirrorTest = 8;

// The findings of the batch's draws with centre vertex c[i] and ends x[i],
// y[i]: a diagonal or repeated entry from the ends themselves, and when
// `mirror` is set whether the first draw's searched list holds its centre.
uint32_t batchFindings(const BinDraws *bin, const uint64_t *c, const uint64_t *x,
                       const uint64_t *y, int32_t count, bool mirror)
{
    uint32_t diagonal = 0, repeat = 0;
    for (int32_t i = 0; i < count; ++i) {
        diagonal |= (x[i] == c[i]) | (y[i] == c[i]);
        repeat |= x[i] == y[i];
    }
    uint32_t found = (diagonal ? static_cast<uint32_t>(kFoundDiagonal) : 0u) |
                     (repeat ? static_cast<uint32_t>(kFoundRepeat) : 0u);
    if (mirror) {
        const EndSearch s = endSearchOf(bin->view, x[0], y[0]);
        if (!searchList(s.list, s.length, c[0], bin->listsAscend))
            found |= kFoundUnpaired;
    }
    return found;
}

// The draws of drawBinWedges, the centre chosen by its wedges (Weighted)
// or uniformly among the bin's vertices.
template <bool Weighted>
uint64_t drawWedges(const BinDraws *bin, RandomSource *source, int32_t count, uint32_t *findings)
{
    const GraphView *view = bin->view;
    const int32_t m = bin->m;
    const int32_t *vertices = bin->vertices;
    const double *cumWeight = bin->cumWeight;
    const int32_t *guide = bin->guide;
    const double total = Weighted ? cumWeight[m] : 0.0;
    const double scale = Weighted ? m / total : 0.0;
    const double vertexScale = static_cast<double>(m);
    const double maxWeight = Weighted ? 0.0 : bin->maxWeight;

    // Draws go in batches, stage by stage, each stage fetching ahead what
    // the next one reads: the reads of one stage are independent across
    // the batch and overlap, where one draw at a time would wait for each
    // of its reads in turn. rest[i] is where the draw falls within its
    // centre's stretch of d(d-1) pairs.
    double t[kBatch], rest[kBatch];
    int32_t at[kBatch];
    uint64_t c[kBatch], x[kBatch], y[kBatch];
    const uint64_t *xAt[kBatch], *yAt[kBatch];
    EndSearch tests[kBatch];
    const uint64_t *jc = view->jc;
    uint64_t closed = 0;
    uint32_t found = 0;
    for (int32_t s = 0; s < count; s += kBatch) {
        const int32_t batch = count - s < kBatch ? count - s : kBatch;
        if (!Weighted) {
            // One value picks the vertex, a second the pair: the bin's
            // vertex count and a hub's pairs would not share 53 bits. With
            // a weight bound, a further value keeps the vertex with
            // probability d(d-1) / maxWeight, else another is drawn.
            for (int32_t i = 0; i < batch; ++i) {
                int32_t a;
                for (;;) {
                    const double u = unitFromBits(nextRandom64(source)) * vertexScale;
                    a = u >= vertexScale - 1.0 ? m - 1 : static_cast<int32_t>(u);
                    if (!(maxWeight > 0.0))
                        break;
                    const double d = static_cast<double>(jc[vertices[a] + 1] - jc[vertices[a]]);
                    if (unitFromBits(nextRandom64(source)) * maxWeight < d * (d - 1.0))
                        break;
                }
                at[i] = a;
                t[i] = unitFromBits(nextRandom64(source));
                prefetch(jc + vertices[at[i]]);
            }
        } else if (guide != nullptr) {
            for (int32_t i = 0; i < batch; ++i) {
                t[i] = unitFromBits(nextRandom64(source)) * total;
                at[i] = guideBucket(t[i], scale, m);
                prefetch(guide + at[i]);
            }
            for (int32_t i = 0; i < batch; ++i) {
                at[i] = guide[at[i]];
                prefetch(cumWeight + at[i]);
            }
            for (int32_t i = 0; i < batch; ++i) {
                at[i] = refineCentre(cumWeight, m, at[i], t[i]);
                prefetch(jc + vertices[at[i]]);
            }
        } else {
            for (int32_t i = 0; i < batch; ++i) {
                t[i] = unitFromBits(nextRandom64(source)) * total;
                at[i] = bisectCentre(cumWeight, m, t[i]);
                prefetch(jc + vertices[at[i]]);
            }
        }
        for (int32_t i = 0; i < batch; ++i) {
            const int32_t v = vertices[at[i]];
            const uint64_t *centre = jc + v;
            const double d = static_cast<double>(centre[1] - centre[0]);
            rest[i] = Weighted ? t[i] - cumWeight[at[i]] : t[i] * (d * (d - 1.0));
            const EndPositions ends = decodePair(d, rest[i]);
            c[i] = static_cast<uint64_t>(v);
            xAt[i] = view->ir + centre[0] + ends.p1;
            yAt[i] = view->ir + centre[0] + ends.p2;
            prefetch(xAt[i]);
            prefetch(yAt[i]);
        }
        for (int32_t i = 0; i < batch; ++i) {
            x[i] = *xAt[i];
            y[i] = *yAt[i];
            prefetch(jc + x[i]);
            prefetch(jc + y[i]);
        }
        // The lists to search, their first lines fetched: the searches then
        // wait on them side by side, not one after another.
        for (int32_t i = 0; i < batch; ++i) {
            tests[i] = endSearchOf(view, x[i], y[i]);
            prefetch(tests[i].list);
            if (tests[i].length > 8)
                prefetch(tests[i].list + 8);
        }
        closed += bin->listsAscend ? countClosedInAscendingLists(tests, batch)
                                   : countClosed(tests, batch);
        found |= batchFindings(bin, c, x, y, batch, s % (kBatch * kBatchesPerMirrorTest) == 0);
    }
    *findings |= found;
    return closed;
}

void drawBlock(DrawPlan *plan, uint64_t block)
{
    const uint64_t filledIndex = block / plan->blocksPerBin;
    const int32_t bin = plan->filledBins[filledIndex];
    const int32_t start = plan->bins->binBounds[bin];
    const int32_t m = plan->bins->binBounds[bin + 1] - start;
    BinDraws draws;
    draws.view = plan->view;
    draws.vertices = plan->bins->binVertices + start;
    draws.m = m;
    draws.cumWeight = plan->cumWeight + start + bin;
    draws.guide = binIsGuided(plan->nsamples, m) ? plan->guide + start + bin : nullptr;
    draws.listsAscend = plan->listsAscend;
    draws.maxWeight = 0.0;
    const int32_t count = drawsInBlock(plan->nsamples, block % plan->blocksPerBin);
    RandomSource source;
    seedBlockSource(&source, plan->seed, block);
    uint32_t found = 0;
    const uint64_t closed = drawWedges<true>(&draws, &source, count, &found);
    plan->closed[filledIndex].fetch_add(closed, std::memory_order_relaxed);
    if (found != 0)
        plan->findings.fetch_or(found, std::memory_order_relaxed);
}

// A run of consecutive vertices of one bin, whose weights and guide
// buckets one block builds: a bin of many vertices would otherwise hold up
// the call on one thread.
struct WeightRun {
    int32_t bin;
    int32_t from, to; // list positions within the bin
    uint64_t sum;     // of d(d-1) over the run
    uint64_t offset;  // of d(d-1) over the bin's runs before it
    uint64_t total;   // of d(d-1) over the bin
};

// Weights and guides of the non-empty bins, a run a block.
struct WeightPlan {
    const GraphView *view;
    const DegreeBins *bins;
    WeightRun *runs;
    double *cumWeight;
    int32_t *guide;
    int32_t nsamples;
};

// A bin's weights and guide in one pass over it, as one thread builds
// them: the runs' two passes would read the weights twice. Returns the
// bin's wedges.
uint64_t weighWholeBin(const WeightPlan *plan, int32_t bin)
{
    const int32_t start = plan->bins->binBounds[bin];
    const int32_t m = plan->bins->binBounds[bin + 1] - start;
    const int32_t *vertices = plan->bins->binVertices + start;
    if (plan->nsamples <= 0) // the weights serve only the draws
        return wedgeTotal(plan->view->jc, vertices, 0, m);
    double *cumWeight = plan->cumWeight + start + bin;
    const uint64_t total = fillCumulativeWeights(plan->view->jc, vertices, m, cumWeight);
    if (binIsGuided(plan->nsamples, m))
        fillGuideRun(cumWeight, m, cumWeight[m], 0, 0.0, m, cumWeight[m],
                     plan->guide + start + bin);
    return total;
}

// First pass: each run's sum, and where there are draws its running sums.
void sumRun(WeightPlan *plan, uint64_t block)
{
    WeightRun *run = plan->runs + block;
    const int32_t start = plan->bins->binBounds[run->bin];
    const int32_t *vertices = plan->bins->binVertices + start;
    run->sum = plan->nsamples > 0 ? fillRunSums(plan->view->jc, vertices, run->from, run->to,
                                                plan->cumWeight + start + run->bin)
                                  : wedgeTotal(plan->view->jc, vertices, run->from, run->to);
}

// Second pass, once each run's offset is known: its weights, then its
// buckets of the guide, whose bounds come from the weights at the run's
// ends, known from the offsets alone.
void weighRun(WeightPlan *plan, uint64_t block)
{
    const WeightRun *run = plan->runs + block;
    const int32_t start = plan->bins->binBounds[run->bin];
    const int32_t m = plan->bins->binBounds[run->bin + 1] - start;
    double *cumWeight = plan->cumWeight + start + run->bin;
    offsetRunSums(run->from, run->to, run->offset, cumWeight);
    if (!binIsGuided(plan->nsamples, m))
        return;
    // The weights at the run's ends and the bin's total, from the sums, as
    // the runs that write them may not have yet.
    fillGuideRun(cumWeight, m, static_cast<double>(run->total), run->from,
                 static_cast<double>(run->offset), run->to,
                 static_cast<double>(run->offset + run->sum), plan->guide + start + run->bin);
}

// True when no column in [from, to) that the closure test would bisect
// (kBisectedLength entries or more) descends; repeats are allowed. The
// shorter columns are always searched linearly, so they are not read: on
// graphs of short lists the pass reads little beyond the column starts.
bool bisectedColumnsAscendIn(const GraphView *view, int32_t from, int32_t to)
{
    const uint64_t *jc = view->jc, *ir = view->ir;
    for (int32_t k = from; k < to; ++k) {
        if (jc[k + 1] - jc[k] < kBisectedLength)
            continue;
        // A branch-free count of the column's descents.
        uint64_t descents = 0;
        for (uint64_t p = jc[k] + 1; p < jc[k + 1]; ++p)
            descents += ir[p] < ir[p - 1];
        if (descents != 0)
            return false;
    }
    return true;
}

// First column whose start is at or beyond `entry`.
int32_t columnAtEntry(const GraphView *view, uint64_t entry)
{
    int32_t lo = 0, hi = view->n;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (view->jc[mid] < entry)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The threads of the pass that checks whether the lists ascend, and
// none when a call with `draws` draws in all does not ask it: the graph is
// in the caches, or the draws cannot repay one pass over its entries.
uint32_t orderCheckWorkers(const GraphView *view, uint64_t draws, const RunCall *call)
{
    const uint64_t entries = view->jc[view->n];
    if (entries < kBisectedEntries || draws < entries / kDrawsRepayingOrderCheck)
        return 0;
    const uint64_t blocks = (entries + kEntriesPerCheckBlock - 1) / kEntriesPerCheckBlock;
    return threadsFor(call, kWorkOrderCheckBlocks, blocks);
}

} // namespace

bool listsWorthBisectingIn(const GraphView *view, uint64_t draws, RunCall *call)
{
    const uint32_t workers = orderCheckWorkers(view, draws, call);
    if (workers == 0)
        return false;
    const uint64_t entries = view->jc[view->n];
    const uint64_t blocks = (entries + kEntriesPerCheckBlock - 1) / kEntriesPerCheckBlock;
    std::atomic<bool> ascending(true);
    auto check = [&](uint64_t block, uint32_t) {
        const int32_t from = columnAtEntry(view, block * kEntriesPerCheckBlock);
        const int32_t to = block + 1 == blocks
                               ? view->n
                               : columnAtEntry(view, (block + 1) * kEntriesPerCheckBlock);
        if (from < to && !bisectedColumnsAscendIn(view, from, to))
            ascending.store(false, std::memory_order_relaxed);
    };
    if (runPass(call, workers, blocks, check) != kRunDone)
        return false;
    return ascending.load();
}

namespace {

void releaseAtomics(std::atomic<uint64_t> *closed, int32_t count)
{
    if (closed == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        closed[i].~atomic();
    std::free(closed);
}

} // namespace

uint64_t drawBinWedges(const BinDraws *bin, bool weighted, RandomSource *source, int32_t count,
                       uint32_t *findings)
{
    return weighted ? drawWedges<true>(bin, source, count, findings)
                    : drawWedges<false>(bin, source, count, findings);
}

uint64_t blocksPerBin(int32_t nsamples)
{
    if (nsamples <= 0)
        return 0;
    const uint64_t draws = static_cast<uint64_t>(nsamples);
    return (draws + (kDrawsPerBlock - 1)) / kDrawsPerBlock;
}

int32_t drawsInBlock(int32_t nsamples, uint64_t blockInBin)
{
    const int64_t left =
        static_cast<int64_t>(nsamples) - static_cast<int64_t>(blockInBin) * kDrawsPerBlock;
    return left < kDrawsPerBlock ? static_cast<int32_t>(left) : kDrawsPerBlock;
}

void seedBlockSource(RandomSource *source, uint64_t seed, uint64_t block)
{
    // Hashing the block number before it meets the seed keeps the blocks'
    // splitmix64 sequences far apart, so no two blocks share state words.
    seedRandomSource(source, mixBits(seed ^ mixBits(block + 0x632be59bd9b4e019ULL)));
}

bool listsWorthBisecting(const GraphView *view, uint64_t draws, const RunControl *control)
{
    RunCall call(control);
    return listsWorthBisectingIn(view, draws, &call);
}

RunStatus estimateClosureByDegree(const GraphView *view, int32_t nsamples, int32_t nb,
                                  const double *binsep, uint64_t seed, const RunControl *control,
                                  double *out, BinStatistics *statistics, uint32_t *findings)
{
    if (findings != nullptr)
        *findings = 0;
    // The threads of each pass, all from the one call. A binning on
    // several threads takes them before the bins are known, as many as
    // the draws could take were every bin filled.
    RunCall call(control);
    const bool inCache = view->jc[view->n] < kBisectedEntries;
    const WorkKind drawKind = inCache ? kWorkDrawsInCache : kWorkDrawsBeyondCache;
    const uint32_t binWorkers = binningThreads(view, nb, &call);
    if (binWorkers > 1) {
        const uint64_t most = nsamples > 0 && nb > 0 ? static_cast<uint64_t>(nsamples) * nb : 0;
        const uint32_t drawsAtMost = threadsFor(&call, drawKind, most);
        takeThreads(&call, drawsAtMost > binWorkers ? drawsAtMost : binWorkers);
    }
    DegreeBins bins;
    RunStatus status = binVerticesByDegreeIn(view, nb, binsep, &call, binWorkers, &bins);
    if (status != kRunDone)
        return status;
    int32_t filled = 0, runCount = 0;
    for (int32_t bin = 0; bin < nb; ++bin) {
        const int32_t m = bins.binBounds[bin + 1] - bins.binBounds[bin];
        filled += m > 0;
        runCount += (m + kVerticesPerWeightRun - 1) / kVerticesPerWeightRun;
    }
    const bool drawing = nsamples > 0 && filled > 0;
    // Every bin's weights and guide at once, so that blocks of any bin
    // can run side by side: bin b's m+1 values start at binBounds[b] + b.
    const size_t slots = drawing ? bins.binnedCount + static_cast<size_t>(nb) : 1;
    int32_t *filledBins = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (filled + 1u)));
    double *cumWeight = static_cast<double *>(std::malloc(sizeof(double) * slots));
    int32_t *guide = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * slots));
    WeightRun *runs = static_cast<WeightRun *>(std::malloc(sizeof(WeightRun) * (runCount + 1u)));
    std::atomic<uint64_t> *closed =
        static_cast<std::atomic<uint64_t> *>(std::malloc(sizeof(std::atomic<uint64_t>) * (filled + 1u)));
    if (filledBins == nullptr || cumWeight == nullptr || guide == nullptr || runs == nullptr ||
        closed == nullptr) {
        std::free(filledBins);
        std::free(cumWeight);
        std::free(guide);
        std::free(runs);
        std::free(closed);
        releaseDegreeBins(&bins);
        return kRunOutOfMemory;
    }
    for (int32_t i = 0; i < filled; ++i)
        new (closed + i) std::atomic<uint64_t>(0);
    for (int32_t bin = 0, i = 0, r = 0; bin < nb; ++bin) {
        const int32_t m = bins.binBounds[bin + 1] - bins.binBounds[bin];
        if (m > 0)
            filledBins[i++] = bin;
        for (int32_t from = 0; from < m; from += kVerticesPerWeightRun)
            runs[r++] = {bin, from,
                         m - from < kVerticesPerWeightRun ? m : from + kVerticesPerWeightRun, 0,
                         0, 0};
    }
    if (statistics != nullptr) {
        for (int32_t bin = 0; bin < nb; ++bin) {
            statistics->vertices[bin] = bins.binBounds[bin + 1] - bins.binBounds[bin];
            statistics->wedges[bin] = 0.0;
        }
    }

    const uint64_t perBin = blocksPerBin(nsamples);
    const uint64_t draws = drawing ? static_cast<uint64_t>(nsamples) * filled : 0;
    const uint64_t drawBlocks = perBin * static_cast<uint64_t>(filled);
    uint32_t drawWorkers = threadsFor(&call, drawKind, draws);
    if (drawWorkers > drawBlocks)
        drawWorkers = drawBlocks > 0 ? static_cast<uint32_t>(drawBlocks) : 1;
    uint32_t weightWorkers =
        threadsFor(&call, kWorkBinnedVertices, static_cast<uint64_t>(bins.binnedCount));
    if (weightWorkers > static_cast<uint32_t>(runCount))
        weightWorkers = runCount > 0 ? static_cast<uint32_t>(runCount) : 1;
    const uint32_t checkWorkers = drawing ? orderCheckWorkers(view, draws, &call) : 0;
    uint32_t poolSize = drawing ? drawWorkers : 1;
    poolSize = weightWorkers > poolSize ? weightWorkers : poolSize;
    poolSize = checkWorkers > poolSize ? checkWorkers : poolSize;
    takeThreads(&call, poolSize);

    WeightPlan weights = {view, &bins, runs, cumWeight, guide, nsamples};
    if ((drawing || statistics != nullptr) && weightWorkers <= 1) {
        auto weigh = [&](uint64_t block, uint32_t) {
            const uint64_t total = weighWholeBin(&weights, filledBins[block]);
            if (statistics != nullptr)
                statistics->wedges[filledBins[block]] = static_cast<double>(total);
        };
        status = runPass(&call, 1, static_cast<uint64_t>(filled), weigh);
    } else if (drawing || statistics != nullptr) {
        auto sum = [&](uint64_t block, uint32_t) { sumRun(&weights, block); };
        status = runPass(&call, weightWorkers, static_cast<uint64_t>(runCount), sum);
        // The runs of a bin are consecutive.
        for (int32_t r = 0; status == kRunDone && r < runCount;) {
            int32_t end = r;
            uint64_t total = 0;
            for (; end < runCount && runs[end].bin == runs[r].bin; ++end) {
                runs[end].offset = total;
                total += runs[end].sum;
            }
            for (int32_t k = r; k < end; ++k)
                runs[k].total = total;
            if (statistics != nullptr)
                statistics->wedges[runs[r].bin] = static_cast<double>(total);
            r = end;
        }
        auto weigh = [&](uint64_t block, uint32_t) { weighRun(&weights, block); };
        if (status == kRunDone && drawing)
            status = runPass(&call, weightWorkers, static_cast<uint64_t>(runCount), weigh);
    }
    bool listsAscend = false;
    if (status == kRunDone && drawing) {
        listsAscend = listsWorthBisectingIn(view, draws, &call);
        if (shouldStop(&call))
            status = kRunInterrupted;
    }
    DrawPlan plan;
    plan.view = view;
    plan.bins = &bins;
    plan.filledBins = filledBins;
    plan.cumWeight = cumWeight;
    plan.guide = guide;
    plan.nsamples = nsamples;
    plan.blocksPerBin = perBin;
    plan.listsAscend = listsAscend;
    plan.seed = seed;
    plan.closed = closed;
    plan.findings.store(0);
    if (status == kRunDone && drawing) {
        auto draw = [&](uint64_t block, uint32_t) { drawBlock(&plan, block); };
        status = runPass(&call, drawWorkers, drawBlocks, draw);
    }
    if (status == kRunDone) {
        for (int32_t bin = 0, i = 0; bin < nb; ++bin) {
            const bool empty = bins.binBounds[bin + 1] <= bins.binBounds[bin];
            const uint64_t count = empty ? 0 : closed[i++].load();
            out[bin] = empty ? 0.0 : static_cast<double>(count) / static_cast<double>(nsamples);
            if (statistics != nullptr) {
                statistics->draws[bin] = empty || nsamples <= 0 ? 0.0 : nsamples;
                statistics->closed[bin] = static_cast<double>(count);
            }
        }
        if (findings != nullptr)
            *findings = plan.findings.load();
    }
    std::free(filledBins);
    std::free(cumWeight);
    std::free(guide);
    std::free(runs);
    releaseAtomics(closed, filled);
    releaseDegreeBins(&bins);
    return status;
}

bool truncateDrawCount(double value, int32_t *count)
{
    if (!std::isfinite(value))
        return false;
    const double whole = std::trunc(value);
    if (whole < -2147483648.0 || whole > 2147483647.0)
        return false;
    *count = static_cast<int32_t>(whole);
    return true;
}

double closureStandardError(double closed, double draws)
{
    if (!(draws > 0))
        return NAN;
    const double p = closed / draws;
    return std::sqrt(p * (1.0 - p) / draws);
}

void wilsonInterval(double closed, double draws, double z, double *low, double *high)
{
    if (!(draws > 0)) {
        *low = *high = NAN;
        return;
    }
    const double p = closed / draws;
    const double z2n = z * z / draws;
    const double centre = (p + z2n / 2.0) / (1.0 + z2n);
    const double half = z / (1.0 + z2n) * std::sqrt(p * (1.0 - p) / draws + z2n / (4.0 * draws));
    // At p = 0 or 1 the interval reaches 0 or 1 exactly, not a rounding
    // away from it.
    *low = closed <= 0 ? 0.0 : centre - half;
    *high = closed >= draws ? 1.0 : centre + half;
}

void fillClosureErrors(int32_t nb, const double *closed, const double *draws, double *stderrs,
                       double *low, double *high, size_t stride)
{
    for (int32_t b = 0; b < nb; ++b) {
        stderrs[b] = closureStandardError(closed[b], draws[b]);
        wilsonInterval(closed[b], draws[b], kWilsonZ95, &low[b * stride], &high[b * stride]);
    }
}

bool describeArgumentOrder(uint64_t separators, uint64_t drawElements, char *text, size_t size)
{
    if (separators != 1 || drawElements < 2)
        return false;
    char message[256];
    std::snprintf(message, sizeof message,
                  "one bin separator, so no bin and an empty result, and a draw count of "
                  "%llu elements: are the separators and the draw count swapped? The call "
                  "form is",
                  static_cast<unsigned long long>(drawElements));
    withCallForm(message, kWedgeprobeCall, text, size);
    return true;
}
