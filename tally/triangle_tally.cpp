// The choice between the tally's paths (tally/triangle_tally.h), the one
// block they share, and the threads they take. The paths: the simple ones
// in tally/simple_graph_paths.cpp, the census in tally/pattern_census.cpp,
// the general path in tally/general_path.cpp, "by rank" in
// tally/by_rank.cpp. Counts are sums of whole numbers, so the order in
// which the blocks add them changes nothing.
#include "tally_passes.h"

#include "../bridge/large_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "plain 32-bit atomics");
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(double), "plain 64-bit atomics");
static_assert(sizeof(std::atomic<uint8_t>) == 1, "plain byte atomics");

using namespace tallypass;

TallyParts tallyParts = {true, true};

bool censusIsSimple(const PatternCensus *census)
{
    return census->diagonal == 0 && census->unpaired == 0 && census->repeated == 0;
}

namespace {

const char *const kPathNames[kTallyPaths + 1] = {
    "auto",    "simple",   "simple-bits",         "simple-marks",
    "one-worker", "one-worker-stamps", "one-worker-branch",
    "general", "general-pair-search", "general-census-bisection",
    "by-rank", "refused"};

bool isSimplePath(TallyPath path)
{
    return path == kTallySimple || path == kTallySimpleBits || path == kTallySimpleMarks;
}

bool isOneWorkerPath(TallyPath path)
{
    return path == kTallyOneWorker || path == kTallyOneWorkerStamps ||
           path == kTallyOneWorkerBranch;
}

bool isGeneralPath(TallyPath path)
{
    return path == kTallyGeneral || path == kTallyGeneralPairSearch ||
           path == kTallyGeneralCensusBisection;
}

// The census's arrays over the block: a byte a vertex for its marks, then
// n words for the forward ends, then m for the sorted rows; the general
// path and "by rank" read them.
struct CensusArrays {
    std::atomic<uint8_t> *unclean;
    uint32_t *forwardEnd;
    uint32_t *work;
};

CensusArrays censusArrays(const Call *call)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    CensusArrays at;
    at.unclean = reinterpret_cast<std::atomic<uint8_t> *>(call->words);
    at.forwardEnd = call->words + (n + 3) / 4;
    at.work = at.forwardEnd + n;
    return at;
}

// The census, then the path that counts the pattern it found: the simple
// path, unchecked, for a simple graph with columns out of order; else on
// one worker "by rank" where the pattern allows; else the general path.
// The simple path's block overwrote nothing the census needs: it runs only
// after the census. *counted gets the path that counted, kTallyRefused
// where the forced path cannot count the pattern.
RunStatus countAfterCensus(const Call *call, double *counts, PatternCensus *found,
                           TallyPath *counted)
{
    const TallyPath path = call->path;
    const CensusArrays at = censusArrays(call);
    RunStatus status = takeCensus(call, at.work, at.unclean, at.forwardEnd, found);
    if (status != kRunDone || isOneWorkerPath(path))
        return status; // a one-worker path refuses columns out of order too
    if (censusIsSimple(found) && (path == kTallyAuto || isSimplePath(path))) {
        // A simple pattern has no degree of n, which is all that the
        // unchecked path refuses.
        if (tallySimpleGraph(call, false, counts) != kSimpleDone)
            return kRunInterrupted;
        *counted = kTallySimple;
        return kRunDone;
    }
    if (path == kTallyByRank || (path == kTallyAuto && call->threads == 1)) {
        const MirroredOutcome mirrored = tallyByRank(call, at.work, at.unclean, found, counts);
        if (mirrored == kMirroredInterrupted)
            return kRunInterrupted;
        if (mirrored == kMirroredDone) {
            *counted = kTallyByRank;
            return kRunDone;
        }
    }
    if (path != kTallyAuto && !isGeneralPath(path))
        return kRunDone; // *counted stays kTallyRefused
    *counted = kTallyGeneral;
    return tallyGeneral(call, at.unclean, at.forwardEnd, at.work, counts);
}

// The paths for the call: the simple path, checked as it goes, where the
// path allows, on one worker or on the call's threads; where it refuses,
// the census and what follows it.
RunStatus countOnPaths(const Call *call, double *counts, PatternCensus *found, TallyPath *counted)
{
    const TallyPath path = call->path;
    const bool oneWorker = isOneWorkerPath(path) || (path == kTallyAuto && call->threads == 1);
    if (path == kTallyAuto || isSimplePath(path) || isOneWorkerPath(path)) {
        const SimpleOutcome outcome = oneWorker ? tallySimpleOnOneWorker(call, counts)
                                                : tallySimpleGraph(call, true, counts);
        if (outcome == kSimpleInterrupted)
            return kRunInterrupted;
        if (outcome == kSimpleDone) {
            *counted = oneWorker ? kTallyOneWorker : kTallySimple;
            return kRunDone;
        }
    }
    return countAfterCensus(call, counts, found, counted);
}

} // namespace

void tallyWorkers(const GraphView *view, const RunCall *run, uint32_t *threads,
                  uint32_t *walkers)
{
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t m = view->jc[n];
    // A walker beyond the first has n bytes of scratch to take and clear:
    // the walks' threads are counted by the entries alone.
    *threads = std::min(threadsFor(run, kWorkTallyPasses, n + m), kMaxWorkers);
    *walkers = std::min(threadsFor(run, kWorkTallyWalks, m), *threads);
}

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
    if (ran != nullptr)
        *ran = kTallyRefused;
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t m = view->jc[n];
    RunCall run(control);
    uint32_t threads = 1, walkers = 1;
    if (!isOneWorkerPath(path) && path != kTallyByRank)
        tallyWorkers(view, &run, &threads, &walkers);
    if (n == 0) {
        if (ran != nullptr)
            *ran = path != kTallyAuto ? path : threads == 1 ? kTallyOneWorker : kTallySimple;
        return kRunDone;
    }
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
    // The threads are taken once for every pass, after the block: a call
    // refused its block has started none. Fewer than asked for, or none,
    // and the call works the way its threads allow.
    threads = takeThreads(&run, threads);
    walkers = std::min(walkers, threads);
    const Call call = {view,     &run, threads, walkers, words,
                       capacity, path, fetchAheadFor(options->fetchAhead, m)};
    TallyPath counted = kTallyRefused;
    const RunStatus status = countOnPaths(&call, counts, &found, &counted);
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

