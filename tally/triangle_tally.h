// Exact per-vertex triangle counts of an undirected graph.
//
// Input: a GraphView (row indices below n, fewer than 2^31 vertices and
// entries). A simple graph (symmetric pattern, empty diagonal, no entry
// twice in a column) gets its triangle counts. Any other pattern gets the
// counts of the documented procedure: vertices in (degree, index) order,
// each column split in place into forward and backward parts by swapping
// every backward entry with the last unexamined one, every pair of forward
// entries tested by searching the whole column of the member with the
// smaller degree (on equal degrees, that of the later entry) for the other,
// and each pair found adds one to the vertex and to both members.
//
// Idea: every triangle is found once, at its first corner in the order, by
// marking that corner's forward list and walking the forward lists of its
// forward neighbours. A forward neighbour has at least the vertex's degree,
// so no forward list of a simple graph is longer than sqrt(jc[n]).
//
// The work is cut into blocks that the call's threads take in turn (see
// bridge/run_control.h), each of about the same work whatever the degrees,
// so that no block holds up a stop or leaves threads idle; the counts do
// not depend on the thread count. The caller's arrays are only read.
// Working memory: one block of 8*(2n + jc[n] + 1) bytes plus n bytes for
// each thread beyond the first that walks the lists (rounded up to whole
// words; a walking thread for every 2^16 stored entries at most) and 256
// bytes of room for tiny graphs.
//
// Patterns that are not simple graphs cost a few times their simple
// graph. On one worker, unless an entry without its mirror joins two
// vertices of equal degree, they are counted by rank as the simple graph
// is, copies as weights and loops in closed form. Otherwise loops and
// copies are counted from the forward lists as the simple graph's pairs
// are, and a column holding an entry without its mirror is read only in
// its forward part and its backward entries of equal degree, so that no
// hub's degree multiplies the work.
#ifndef TALLY_TRIANGLE_TALLY_H
#define TALLY_TRIANGLE_TALLY_H

#include <cstddef>

#include "../bridge/graph_view.h"
#include "../bridge/run_control.h"

// What the check of the pattern found. Entries are counted by position:
// a repeated entry counts once among the diagonal or unpaired positions,
// and its further copies among the repeats.
struct PatternCensus {
    uint64_t diagonal; // vertices whose column holds the vertex itself
    uint64_t unpaired; // off-diagonal positions (i, j) stored without (j, i)
    uint64_t repeated; // copies of an entry beyond the first in its column
};

// True when the census found nothing: the pattern is a simple graph,
// whatever the order of the entries within the columns.
bool censusIsSimple(const PatternCensus *census);

// The call form of the host function, which its input errors end with.
const char kCornertallyCall[] = "T = cornertally(G)";

// The paths of the tally. kTallyAuto chooses by the pattern and the
// threads; any other value forces that path, which then runs whatever the
// threads (the one-worker paths and "by rank" on one thread). The values
// from kTallyAuto to kTallyPaths - 1 are the paths, each with a stable name
// (tallyPathName); kTallyRefused is only ever reported. Each row: when the
// call chooses the path, what it buys over the simpler one it stands for,
// and the benchmark that shows it (tally_bench --paths, both alternating
// in one process; the figures are in docs/performance.md).
enum TallyPath {
    kTallyAuto = 0,
    kTallyFastest = kTallyAuto,
    // "simple": more than one worker and a pattern that passes the check
    // (symmetric, empty diagonal, no repeats; columns in any order). The
    // graph relabelled by rank into packed 32-bit forward lists, walked on
    // the call's threads, each rank's entries tested with a bit a rank
    // where few of the worker's walked entries close a triangle, else with
    // the marks: the sparse graphs' walk from the bits in cache, the dense
    // ones' without a branch. Against "simple-marks": ER 1e7 on all
    // threads; against "simple-bits": R-MAT s18 on all threads. The
    // highest ranks' gains gathered apart (tally_bench --paths
    // simple,simple/-hubs): R-MAT s18 on all threads.
    kTallySimple,
    kTallySimpleBits,  // "simple-bits": the same, every rank with the bits
    kTallySimpleMarks, // "simple-marks": the same, every rank with the marks
    // "one-worker": one worker (one thread asked, or fewer vertices and
    // entries than the threads' threshold) and a simple graph with
    // ascending columns. The check by cursors in place of bisections and
    // stamps by rank, none of the parallel passes' cost: against "simple"
    // on one thread, every graph of the benchmark. Each rank's walk adds
    // the stamp test without a branch where closings are frequent, and
    // branches where they are rare: against "one-worker-stamps", ER 1e4.
    // Where the lists are not fetched ahead, a frequent-closing rank's
    // highest rank is left out of its walk (tally_bench --paths
    // one-worker,one-worker/-highest): Chung-Lu 1e5.
    kTallyOneWorker,
    kTallyOneWorkerStamps, // "one-worker-stamps": every rank with the stamp added
    kTallyOneWorkerBranch, // "one-worker-branch": every rank with the stamp and a branch
    // "general": any other pattern, on more than one worker or where "by
    // rank" cannot count it. The documented procedure over the forward
    // lists; a forward list longer than the scratch holds by the pair
    // search, which keeps the memory bound on patterns of many copies.
    // Its census, on one worker, meets each entry at a cursor into its
    // mirror's column: against "general-census-bisection", ER 1e7 with
    // every loop on one thread. The census sorts only what is out of
    // order, a column in order copied and one whose last entry alone is
    // out of place shifted: star 1e6 with a hub loop. A column with loops
    // or copies, every entry mirrored, is read in its forward part alone:
    // K3000 with every loop, against reading it as the next; one with an
    // entry unmirrored in its forward part and its backward entries of its
    // own degree: star 1e6 with a hub entry unmirrored, against the whole
    // column. Its column reads fetch ahead: ER 1e7 with every entry twice.
    kTallyGeneral,
    kTallyGeneralPairSearch,      // "general-pair-search": every list by the pair search
    kTallyGeneralCensusBisection, // "general-census-bisection": the census by
                                  // bisection on one worker too
    // "by-rank": one worker, a pattern that is not simple without an entry
    // unmirrored between two vertices of equal degree, and room for its
    // lists. The general path's counts at the simple path's cost: lists
    // relabelled by rank, copies as weights, loops in closed form:
    // against "general" on one thread, every shape of tally_bench --hard.
    // A pattern without copies walks its lists without their weights,
    // in half the words: K3000 with every loop.
    kTallyByRank,
    kTallyPaths,                // the number of values above
    kTallyRefused = kTallyPaths // a forced path could not count the pattern
};

// The passes that can fetch ahead (the walks and the layouts of the simple
// paths, the general path's reads of columns) do so from 2^18 stored entries, where the arrays outgrow the
// caches: against fetchAhead = kChoiceOff below (tally_bench --paths
// simple,simple/-fetch), ER 1e7 and communities 1e7, on one thread and all.
// Whether a pass-level choice is made by the call or forced on or off.
enum TallyChoice { kChoiceAuto = 0, kChoiceOn, kChoiceOff };

// What the caller asks of a tally.
struct TallyOptions {
    TallyPath path;         // kTallyAuto or the path to run
    TallyChoice fetchAhead; // fetching ahead in the passes that can
};

// The default options: the call chooses everything.
TallyOptions tallyDefaults();

// The path's stable name ("auto", "simple", "one-worker", "general", ...;
// "refused" for kTallyRefused, "?" for no value of the enum).
const char *tallyPathName(TallyPath path);

// The path of the given name; false when no path has it.
bool tallyPathByName(const char *name, TallyPath *path);

// Writes the triangle count of every vertex into counts[0 .. n-1] and,
// when census is not null, what the pattern check found, by the path the
// options name (null: tallyDefaults()). *ran (when not null) receives the
// path that counted. A forced path that cannot count the pattern writes no
// count and returns kRunDone with *ran = kTallyRefused, the census taken:
// the simple paths refuse a pattern that is not a simple graph, the
// one-worker paths also one with a column out of order, "by rank" what it
// cannot count (see above). Otherwise as tallyTrianglesWith.
RunStatus tallyTrianglesBy(const GraphView *view, double *counts, const RunControl *control,
                           const TallyOptions *options, PatternCensus *census, TallyPath *ran);

// Writes the triangle count of every vertex into counts[0 .. n-1] and,
// when census is not null, what the pattern check found. Returns kRunDone;
// kRunOutOfMemory, having taken nothing, when the heap cannot supply the
// working memory; kRunInterrupted when the control asked to stop. On
// anything but kRunDone the counts are unspecified and everything taken
// has been released. Path as in tallyTrianglesBy; a forced path that
// refuses leaves the counts unspecified.
RunStatus tallyTrianglesWith(const GraphView *view, double *counts, const RunControl *control,
                             TallyPath path, PatternCensus *census);

// The fastest path on one thread; false when the heap cannot supply the
// working memory.
bool tallyTriangles(const GraphView *view, double *counts);

#endif
