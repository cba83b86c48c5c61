// Degree binning: sorts the vertices of degree 2 or more into bins by a list
// of separators s[0] .. s[nb], with one vertex list laid out bin after bin.
//
// Bin rule: starting at j = 0, j advances while j < nb and d >= s[j+1]; the
// vertex goes to bin j, or to no bin when j reaches nb. s[0] is never read,
// and a NaN separator stops every scan where it stands.
//
// The rule is evaluated by bisection over the running maximum of the
// separators (NaN read as +Inf), which stops at the same place as the scan
// for any separators; when they already never decrease, the separators
// themselves serve. A vertex costs log2(nb) comparisons however long the
// list, and a table holds the result for the small degrees that most
// vertices have.
//
// A counting sort lays the bins out; each bin is filled from its end while
// the vertices are visited upward, so every bin lists its vertices in
// decreasing vertex number. The sampler's choice of centre depends on it.
// The counting pass keeps each vertex's bin in a byte (a word past 254
// bins), freed before the call returns; no degree array is kept.
//
// Paths, the cases that show them probe_bench's binning (figures in
// docs/performance.md):
//
// | path                          | taken when              | bought |
// |-------------------------------|-------------------------|--------|
// | table of small degrees' bins  | degree below 1024       | a lookup in place of a scan a vertex |
// | branch-free count of the keys | 32 separators or fewer  | no mispredicted scan exits |
// | bisection of the keys         | more than 32            | log2(nb) steps, not nb |
// | bins kept in a byte a vertex  | fewer than 255 bins     | the rule evaluated once a vertex, not again to place it |
// | running maximum as the keys   | separators not ascending | the scan's answer by bisection (no speed) |
// | runs of 32768 on threads      | kWorkBinningVertices, fewer than 255 bins | the binning on every thread; runs |
// |                               |                         | short enough to share among them |
//
// On threads each run of vertices counts its bins, and its places follow
// from the counts of the runs before it: the list is the one of a single
// pass, every bin still in decreasing vertex number.
#ifndef CLOSURE_DEGREE_BINS_H
#define CLOSURE_DEGREE_BINS_H

#include <cstdint>

#include "../bridge/graph_view.h"
#include "../bridge/run_control.h"

struct DegreeBins {
    int32_t *binBounds;    // nb+1 (1 when nb < 0): bin starts, then binnedCount
    int32_t *binVertices;  // binnedCount vertex numbers, grouped by bin, and spares
    int32_t binnedCount;
};

// Fills `bins`. Returns false, with nothing left allocated, when the heap
// cannot supply the arrays.
bool binVerticesByDegree(const GraphView *view, int32_t nb, const double *binsep,
                         DegreeBins *bins);

// The threads the binning of the graph's vertices into nb bins takes: one
// where the vertices are few (kWorkBinningVertices), or the bins too many
// for a byte a vertex.
uint32_t binningThreads(const GraphView *view, int32_t nb, const RunCall *call);

// The same binning on `workers` of the call's threads (the calling thread
// alone with one), the list as on one thread; kRunDone, kRunOutOfMemory
// or kRunInterrupted, with nothing left allocated but on kRunDone.
RunStatus binVerticesByDegreeIn(const GraphView *view, int32_t nb, const double *binsep,
                                RunCall *call, uint32_t workers, DegreeBins *bins);

// What the counting pass can sum for each bin as it reads each degree, nb
// values each, the caller's: the ordered wedges (the sum of d(d-1)), the
// entries (the sum of d) and the widest degree. Exact 64-bit sums, the
// same on any thread count.
struct BinDegreeSums {
    uint64_t *wedges;
    uint64_t *entries;
    uint64_t *widest;
};

// The binning above that also fills `sums` (when not null): the curve's
// planning without a pass of its own over the bins.
RunStatus binVerticesByDegreeIn(const GraphView *view, int32_t nb, const double *binsep,
                                RunCall *call, uint32_t workers, DegreeBins *bins,
                                BinDegreeSums *sums);

void releaseDegreeBins(DegreeBins *bins);

#endif
