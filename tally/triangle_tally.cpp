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
#include "tally_passes.h"

#include "../bridge/large_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "plain 32-bit atomics");
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(double), "plain 64-bit atomics");
static_assert(sizeof(std::atomic<uint8_t>) == 1, "plain byte atomics");

using namespace tallypass;

namespace {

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

namespace {

const char *const kPathNames[kTallyPaths + 1] = {
    "auto",       "simple",        "simple-bits",   "simple-marks",
    "one-worker", "one-worker-stamps", "one-worker-branch", "one-worker-bits",
    "general",    "general-pair-search", "general-census-bisection", "by-rank",
    "refused"};

bool isSimplePath(TallyPath path)
{
    return path == kTallySimple || path == kTallySimpleBits || path == kTallySimpleMarks;
}

bool isOneWorkerPath(TallyPath path)
{
    return path == kTallyOneWorker || path == kTallyOneWorkerStamps ||
           path == kTallyOneWorkerBranch || path == kTallyOneWorkerBits;
}

bool isGeneralPath(TallyPath path)
{
    return path == kTallyGeneral || path == kTallyGeneralPairSearch ||
           path == kTallyGeneralCensusBisection;
}

} // namespace

TallyParts tallypass::tallyParts = {true, true, true, true, true, true, true};

TallyOptions tallyDefaults()
{
    TallyOptions options = {kTallyAuto, kChoiceAuto};
    return options;
}

const char *tallyPathName(TallyPath path)
{
    if (path < kTallyAuto || path > kTallyRefused)
        return "?";
    return kPathNames[path];
}

bool tallyPathByName(const char *name, TallyPath *path)
{
    for (int p = kTallyAuto; p < kTallyPaths; ++p)
        if (std::strcmp(name, kPathNames[p]) == 0) {
            *path = static_cast<TallyPath>(p);
            return true;
        }
    return false;
}

RunStatus tallyTrianglesBy(const GraphView *view, double *counts, const RunControl *control,
                           const TallyOptions *options, PatternCensus *census, TallyPath *ran)
{
    const TallyOptions defaults = tallyDefaults();
    if (options == nullptr)
        options = &defaults;
    const TallyPath path = options->path;
    PatternCensus found = {0, 0, 0};
    if (census != nullptr)
        *census = found;
    TallyPath counted = kTallyRefused;
    if (ran != nullptr)
        *ran = counted;
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t m = view->jc[n];
    RunControl single = singleThreadControl();
    if (control == nullptr)
        control = &single;
    uint32_t threads = control->threads > 0 ? control->threads : 1;
    threads = std::min(threads, kMaxWorkers);
    if (isOneWorkerPath(path) || path == kTallyByRank)
        threads = 1;
    if (n == 0) {
        if (ran != nullptr)
            *ran = path != kTallyAuto ? path : threads == 1 ? kTallyOneWorker : kTallySimple;
        return kRunDone;
    }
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
    Call call = {view,     control, threads, walkers, words,
                 capacity, pool,    path,    fetchAheadFor(options->fetchAhead, m)};

    // The words that every path uses; the threads' room beyond them is
    // used only where the free ranges cannot hold the walk's scratch.
    const bool backed = tallyParts.backFirst && threads > 1 && m >= kBackedFromThresholds * tallyThreadsFromEntries;
    RunStatus status = backed ? backBlockOnThreads(&call, 2 * (2 * n + m + 1)) : kRunDone;
    SimpleOutcome outcome = kSimpleRefused;
    const bool simpleFirst = path == kTallyAuto || isSimplePath(path) || isOneWorkerPath(path);
    const bool oneWorker = isOneWorkerPath(path) || (path == kTallyAuto && threads == 1);
    if (status == kRunDone && simpleFirst) {
        outcome = oneWorker ? tallySimpleOnOneWorker(&call, counts)
                            : tallySimpleGraph(&call, true, counts);
        if (outcome == kSimpleDone)
            counted = oneWorker ? kTallyOneWorker : kTallySimple;
    }
    if (status == kRunDone && outcome == kSimpleRefused) {
        std::atomic<uint8_t> *unclean = reinterpret_cast<std::atomic<uint8_t> *>(words);
        uint32_t *forwardEnd = words + (n + 3) / 4;
        uint32_t *work = forwardEnd + n;
        status = takeCensus(&call, work, unclean, forwardEnd, &found);
        // Simple with columns out of order: the simple path, unchecked.
        const bool unchecked = path == kTallyAuto || isSimplePath(path);
        if (status == kRunDone && unchecked && censusIsSimple(&found)) {
            outcome = tallySimpleGraph(&call, false, counts);
            if (outcome == kSimpleDone)
                counted = kTallySimple;
            if (outcome == kSimpleRefused) // its scratch did not fit: not reached
                status = takeCensus(&call, work, unclean, forwardEnd, &found);
        }
        // On one worker, by rank as the simple path, where the pattern allows.
        MirroredOutcome mirrored = kMirroredNoRoom;
        const bool byRank = path == kTallyByRank || (path == kTallyAuto && threads == 1);
        if (status == kRunDone && outcome == kSimpleRefused && byRank) {
            mirrored = tallyByRank(&call, work, unclean, &found, counts);
            if (mirrored == kMirroredDone)
                counted = kTallyByRank;
        }
        if (mirrored == kMirroredInterrupted)
            status = kRunInterrupted;
        const bool general = path == kTallyAuto || isGeneralPath(path);
        if (status == kRunDone && outcome == kSimpleRefused && mirrored == kMirroredNoRoom &&
            general) {
            status = tallyGeneral(&call, unclean, forwardEnd, work, counts);
            counted = kTallyGeneral;
        }
    }
    if (outcome == kSimpleInterrupted)
        status = kRunInterrupted;
    stopWorkerPool(pool);
    std::free(words);
    if (status != kRunDone)
        return status;
    if (census != nullptr)
        *census = found;
    if (ran != nullptr)
        *ran = counted == kTallyRefused || path == kTallyAuto ? counted : path;
    return kRunDone;
}

RunStatus tallyTrianglesWith(const GraphView *view, double *counts, const RunControl *control,
                             TallyPath path, PatternCensus *census)
{
    TallyOptions options = tallyDefaults();
    options.path = path;
    return tallyTrianglesBy(view, counts, control, &options, census, nullptr);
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

