// The clustering-by-degree curve to a stated precision: each degree bin
// (wedgeprobe's bins) drawn until its interval is within the half-width
// at the confidence asked, or counted exactly where that is cheaper.
//
// Estimands, per bin:
//   closure    closed wedges over all wedges centred in the bin, a wedge
//              drawn alike among them (wedgeprobe's value)
//   meanLocal  the mean of the bin's vertices' local clustering, a vertex
//              drawn uniformly from the bin, then one of its wedges
// Either way a draw is closed with the probability of the bin's value, so
// a bin's closed draws are binomial and the stopping rule of
// stopping_rule.h applies as it stands.
//
// The call goes in rounds. In each, every bin still short of the
// half-width is weighed: the draws it would still need (from its estimate
// so far, or the schedule's first count before any) against the cost of
// its exact value, the entries an exact count reads for its vertices (a
// vertex's list and its neighbours' lists). A bin whose exact value costs
// less is counted exactly; the others draw on to the check their estimate
// so far says they stop at (stopping_rule.h). A
// bin's exact cost is summed over its vertices where they are few, and
// estimated from a fixed sample of them otherwise, so that weighing costs
// a few lists a bin; a bin whose own lists, read twice, already cost more
// than the most draws it may take is not weighed at all. Before the first
// round a bin's own count is weighed at the first check's draws, the least
// it could need, and on graphs below the pilot's bound the tally at the
// last check's, the most, so that a small graph whose tally costs less
// than a fixed-draw call is counted at once, before any draw it would
// waste; on larger ones the tally too at the first check's, so that the
// first round's estimates weigh it (soc-Slashdot0902 at +-0.005).
//
// Paths, chosen by CurvePath (the host calls use the first):
// | path                 | taken when             | bought |
// |----------------------|------------------------|--------|
// | exact where cheaper  | the default            | bins of few wedges, or with few neighbours' entries, at no draws |
// | sampled only         | asked (tests, benchmark) | the sampler and the stopping rule alone |
// | exact only           | asked (tests, benchmark) | every bin from the graph's tally |
//
// The closure's draws take a centre in proportion to its wedges: by
// rejection (a vertex drawn uniformly, kept with probability
// d(d-1)/(w(w-1)), w the bin's widest degree) where that keeps one in four
// or better, as in bins of a factor of two in degree, and the bin has more
// vertices than the rejections of the most draws it may take, which saves
// the bin's cumulative weights (ER 1e8); else by those weights, as
// wedgeprobe draws, whose draws cost less than rejected ones where the bin
// is small (email-Enron).
//
// Draws come in blocks of kCurveDrawsPerBlock; block j of bin b draws from
// a stream derived from the seed, b and j alone, and a round's decisions
// are made on the calling thread from whole rounds, so the results depend
// on the seed and never on the thread count. A time budget that runs out
// drops the round under way: each bin keeps what its last whole check or
// exact count gave.
//
// A round is one pass: the runs of the bins counted on their own vertices
// first, then the blocks of the bins drawing, so that a bin of a few hubs
// is counted on one thread while the others draw and the threads wake
// once for both; the block that ends a bin's round forms its interval at
// the check, so that the checks too run on the pass's threads. The bins'
// wedges, entries and widest degrees, which the planning weighs, come
// from the binning's counting pass (degree_bins.h).
//
// Exact values come from one of two counts, chosen each round:
// | count               | taken when                      | bought |
// |---------------------|---------------------------------|--------|
// | the bins' vertices  | the bins to count read less     | a few small bins of a large graph |
// |                     | than the whole graph's tally    | without its tally |
// | the graph's tally   | the bins still drawing would    | every bin at once, at the tally's |
// |                     | take longer, counted or drawn,  | speed (many bins of a small graph) |
// |                     | each on its policy's threads    |                                    |
// |                     | (tallyTakesLess, CurveWeighing) |                                    |
// The benchmark (bench/curve_bench.cpp, docs/performance.md) shows both:
// the bins' own count on ER 1e8, whose top bin it counts while the tally
// would take 17 times the call; the tally on the shared graphs at
// +-0.01 and +-0.005, where the own counts of the same bins read several
// times more (ca-GrQc on one thread among them).
// The tally's values are those of the exact statistics for any pattern;
// the bins' own count equals them on a simple graph.
//
// The bins' count holds each vertex's neighbours in marks, a word for
// every vertex of the graph for each thread, where the graph has at most
// 2^16 vertices, else in a small hash set, a table of twice the largest
// degree counted (rounded up to a power of two) for each thread
// (CurveCount below), and reads every neighbour's list once, so that the
// count also sees, in the lists it reads, a diagonal entry, a repeated
// entry and an entry without its mirror.
#ifndef CLOSURE_CLUSTERING_CURVE_H
#define CLOSURE_CLUSTERING_CURVE_H

#include <cstdint>

#include "../bridge/graph_view.h"
#include "../bridge/run_control.h"

enum CurveEstimand {
    kCurveClosure = 0,
    kCurveMeanLocal = 1
};

// How the rounds begin, chosen by CurveRounds (the host calls use the
// first):
// | rounds         | taken when             | bought |
// |----------------|------------------------|--------|
// (Under the planned rule the pilot's block is thrown away once it has
// planned the bin's checks: CurveRule.)
// | pilot first    | the default, on graphs | one round of draws on the pool fewer: a block a bin |
// |                | of fewer than 2^19     | drawn on the calling thread picks the check each bin |
// |                | entries                | draws to first and weighs it again, counted or drawn |
// |                |                        | (curve_bench, the shared graphs at +-0.01) |
// | check first    | asked (tests, benchmark) | every bin's first round to the schedule's first check |
enum CurveRounds {
    kCurvePilotFirst = 0,
    kCurveCheckFirst = 1
};

// Which stopping rule the draws keep (stopping_rule.h), chosen by
// CurveRule (the host calls use the first):
// | rule      | taken when                 | bought |
// |-----------|----------------------------|--------|
// | planned   | the default, where         | each bin's own checks from a pilot thrown away: |
// |           | Hoeffding's count is at    | its main check at z of about 2.2 in place of 2.8 |
// |           | least kPlannedFromDraws    | and at the count it needs, not the next of a shared |
// |           |                            | schedule (curve_bench, bins far from 1/2). The pilot |
// |           |                            | is the pilot-first round's block where that runs, |
// |           |                            | else the shared first check's draws, which a bin |
// |           |                            | near 0 or 1 stops at |
// | geometric | asked (tests, benchmark),  | the shared schedule, no pilot to pay; its rounds |
// |           | or fewer draws than that   | as CurveRounds says |
enum CurveRule {
    kCurveRulePlanned = 0,
    kCurveRuleGeometric = 1
};

// Hoeffding's counts below which the planned rule gives way to the
// geometric one: there a pilot of a block is a large part of any bin's
// draws.
const uint64_t kPlannedFromDraws = 2048;

// The rule of its name ("planned" or "geometric"); false for any other.
bool curveRuleNamed(const char *name, CurveRule *rule);

enum CurvePath {
    kCurveExactWhereCheaper = 0,
    kCurveSampledOnly = 1,
    kCurveExactOnly = 2
};

// How the bins' own count holds a vertex's neighbours, chosen by
// curveExactCount (the host calls use the first):
// | count                | taken when               | bought |
// |----------------------|--------------------------|--------|
// | marks where small    | the default, graphs of   | a mark a vertex of the graph for each worker, |
// |                      | at most 2^16 vertices    | never cleared: a probe is one read, not a hash |
// |                      |                          | (CA-HepTh at +-0.01 and +-0.005) |
// | hash sets            | larger graphs, or asked  | a table of the counted vertex's degree alone |
// |                      | (tests, benchmark)       | (ER 1e8) |
enum CurveCount {
    kCurveCountMarkedWhereSmall = 0,
    kCurveCountHashed = 1
};

// The own count's way, a variable so that a test or the benchmark can ask
// for the hash sets on a small graph; nothing else writes it.
extern CurveCount curveExactCount;

// What a bin's value came from.
enum CurveMethod {
    kCurveEmpty = 0,   // no vertex in the bin
    kCurveExact = 1,   // counted: an interval of zero width
    kCurveSampled = 2  // drawn: the interval of the stopping rule
};

// The call form of the host function, which its input errors end with.
const char kClusteringcurveCall[] = "[C, S] = clusteringcurve(G, binsep, Name, Value)";

struct CurveRequest {
    double halfwidth;    // as checkCurveRequest accepts it
    double confidence;
    double seconds;      // the budget; +Inf for none
    CurveEstimand estimand;
    CurvePath path;
    uint64_t seed;
    CurveRounds rounds;  // the geometric rule's
    CurveRule rule;
};

// The per-bin results, each pointing at nb values that the caller owns.
struct CurveResult {
    double *value;    // the estimate: 0 (closure) or NaN (meanLocal) for an empty bin,
                      // NaN for a bin the budget left without a value
    double *vertices; // vertices in the bin
    double *wedges;   // ordered wedges centred in the bin, the sum of d(d-1)
    double *draws;    // draws that the value rests on (0 for exact and empty bins)
    double *closed;   // closed draws; for an exact bin the closed wedges counted
    double *low;      // the interval: [value, value] for exact bins, NaN for empty ones
    double *high;
    double *seconds;  // time spent on the bin, summed over the threads
    int32_t *method;  // CurveMethod
    uint8_t *met;     // 1 when the interval is within the half-width (exact and empty bins too)
};

// Draws per block of a bin's draws; every check's count but the last is a
// multiple.
const int32_t kCurveDrawsPerBlock = 256;

// Entry reads of an exact count that cost as much as one draw (a draw is
// a few misses, a read of the count a probe of a small table), as timed
// on one thread on the benchmark graphs.
const uint64_t kEntryReadsPerDraw = 10;

// What the whole graph's tally is weighed at, in such reads a stored
// entry, on one thread: two to five on the benchmark graphs (more only on
// graphs of a few huge hubs, whose tally the draws never come near).
const uint64_t kTallyReadsPerEntry = 4;

// The tally and the bins' counts and draws are weighed by their time: the
// reads of each over the threads the run layer's policy (runPolicy) gives
// it, the tally one thread below a few hundred thousand entries where the
// draws take many. The threads are those of a call of this many, not the
// caller's, so that the choice, which changes the results, never depends
// on the thread count; on fewer threads a choice so made may be slower
// than the other, never slower than the fixed-draw call.
const uint32_t kWeighedThreads = 16;

// How the tally is weighed against the bins' counts and draws, chosen by
// curveTallyWeighing (the host calls use the first):
// | weighing  | taken when               | bought |
// |-----------|--------------------------|--------|
// | by time   | the default              | draws on every thread where the tally would run on |
// |           |                          | one (the shared graphs at +-0.005 on 15 threads) |
// | by reads  | asked (benchmark)        | the reads alone, the tally at kReadsPerEntryAlone |
enum CurveWeighing {
    kCurveWeighByTime = 0,
    kCurveWeighByReads = 1
};

// The tally's reads an entry under the weighing by reads, a weight that
// stands for a call on many threads.
const uint64_t kReadsPerEntryAlone = 16;

// The weighing, a variable so that the benchmark can time the other; nothing
// else writes it.
extern CurveWeighing curveTallyWeighing;

// Null when the options can be used, else the reason, a text for the
// error message: "halfwidth must be ...", "confidence must be ...",
// "seconds must be ...".
const char *checkCurveRequest(double halfwidth, double confidence, double seconds);

// The estimand of its name ("closure" or "meanLocal", as given); false for
// any other text.
bool curveEstimandNamed(const char *name, CurveEstimand *estimand);

// The curve of the nb bins of `binsep` (wedgeprobe's rule) into `result`.
// Returns kRunDone (the budget may have run out: *budgetSpent says so),
// kRunOutOfMemory or kRunInterrupted, with nothing left allocated.
// findings, when not null, receives the PatternFinding bits of what the
// draws and the counts met.
RunStatus estimateClusteringCurve(const GraphView *view, int32_t nb, const double *binsep,
                                  const CurveRequest *request, const RunControl *control,
                                  CurveResult *result, bool *budgetSpent, uint32_t *findings);

#endif
