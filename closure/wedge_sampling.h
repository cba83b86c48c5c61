// Closed-wedge fraction per degree bin, by wedge sampling.
//
// A wedge is a centre v with an ordered pair of distinct neighbours (x, y);
// it is closed when x and y are adjacent. Vertex v centres d(v)(d(v)-1)
// ordered wedges. For each non-empty bin the sampler lays the centres' wedge
// counts out as cumulative weights W, draws t uniformly in [0, W), finds the
// centre and decodes the pair of list positions from the rest of t, so one
// 53-bit draw picks one wedge with probability 1/W. The bin's value is the
// fraction of closed draws, an unbiased estimate of closed wedges over all
// wedges centred in the bin.
//
// Each bin's draws are cut into blocks of kDrawsPerBlock, numbered over the
// draws the call makes, bin after bin, empty bins taking no number. Block b
// draws from its own stream, derived from the call's seed and b alone, so
// the values depend on the seed and never on the threads that run the
// blocks, and a bin that takes no draws changes no other bin's values.
//
// Paths, each kept because it paid on the benchmark graphs; the cases
// that show it are probe_bench's (and curve_bench's for the last), their
// figures in docs/performance.md:
//
// | path                          | taken when                             | bought |
// |-------------------------------|----------------------------------------|--------|
// | blocks on several threads     | 8192 draws a thread in cache, 2048     | the draws' scaling: 1e6 draws |
// |                               | beyond (2^21 entries or more)          | a bin on every thread |
// | guide table for the centre    | draws >= bin vertices / 32             | most of a bisection per draw |
// | bisected closure test         | >= 2^21 entries, draws >= entries / 64, | most of a draw's time where |
// |                               | lists of 32 or more ascending          | lists are long: R-MAT s20, Chung-Lu 1e7 |
// | draws in batches of 32        | always                                 | independent misses overlap |
// | ends fetched a stage ahead    | always                                 | the misses of the ends: ER 1e7 most, |
// |                               |                                        | Chung-Lu and R-MAT too, 1 and all threads |
// | searched lists fetched a      | always                                 | the misses of the closure test: |
// | stage ahead                   |                                        | ER 1e7, 1e6 draws a bin, 1 and all threads |
// | one pool for the call's passes | any pass taking several threads       | threads started once a call, not |
// |                               |                                        | once a pass: ER 1e7, 1 draw a bin |
// | weights and guide in runs of  | 2^16 binned vertices or more, several  | the one big bin's weights on every |
// | 32768 vertices, two passes    | threads                                | thread: ER 1e7; runs of 32768 beat 65536 |
// | centre by rejection, no       | drawBinWedges unweighted with a        | the pass that builds the bins' |
// | weights (clusteringcurve)     | maxWeight: the curve's bins whose mean | cumulative weights: the curve's |
// |                               | d(d-1) is a quarter of the widest's    | closure on ER 1e8 at +-0.01 (curve_bench) |
//
// Where a bin's weights and guide take several threads, its vertices go
// in runs: a first pass sums each run, the sums before a run give its
// offset, and a second pass writes its weights and the guide buckets its
// vertices start, so the weights are the exact 64-bit sums of one pass
// and the guide the same. On one thread a bin is built in one pass, as
// the second pass would read the weights again.
//
// Checks of the pattern cost almost nothing because they look only at what
// the draws read: an end equal to its centre (a diagonal entry), two ends
// equal (a repeated entry), and in one draw of 256 whether the list the
// closure test searched holds the centre (an entry without its mirror).
#ifndef CLOSURE_WEDGE_SAMPLING_H
#define CLOSURE_WEDGE_SAMPLING_H

#include <cstddef>
#include <cstdint>

#include "../bridge/graph_view.h"
#include "../bridge/run_control.h"
#include "random_source.h"

// Per-bin counts of a call, each pointing at nb doubles that the caller
// owns; filled only when the caller asks for them.
struct BinStatistics {
    double *vertices; // vertices in the bin
    double *wedges;   // wedges centred in the bin: the sum of d(d-1)
    double *draws;    // draws made in the bin: 0 when empty or the count is not positive
    double *closed;   // draws that found a closed wedge
};

// What the draws saw of a pattern that is not a simple graph: bits of the
// findings word.
enum PatternFinding {
    kFoundDiagonal = 1u, // a vertex listed as its own neighbour
    kFoundRepeat = 2u,   // a vertex listed twice in one list
    kFoundUnpaired = 4u  // an entry (u, v) whose mirror (v, u) is missing
};

// Estimates the closed-wedge fraction of each of the nb bins into
// out[0 .. nb-1]: 0.0 for an empty bin, NaN for a non-empty bin when
// nsamples is 0 and -0.0 when it is negative. The draws come from streams
// derived from `seed`; the control gives the threads and the stop request.
// statistics, when not null, receives the per-bin counts; findings, when
// not null, the PatternFinding bits of what the draws met. Returns
// kRunDone, kRunOutOfMemory or kRunInterrupted, with nothing left
// allocated; out is complete only with kRunDone.
RunStatus estimateClosureByDegree(const GraphView *view, int32_t nsamples, int32_t nb,
                                  const double *binsep, uint64_t seed, const RunControl *control,
                                  double *out, BinStatistics *statistics, uint32_t *findings);

// The draw count of a host argument: value truncated toward zero. False for
// NaN, infinities and truncations outside the signed 32-bit range.
bool truncateDrawCount(double value, int32_t *count);

// z of the two-sided 95% normal interval.
const double kWilsonZ95 = 1.959963984540054;

// The standard error sqrt(p(1-p)/draws) of p = closed / draws; NaN when
// no draw was made.
double closureStandardError(double closed, double draws);

// The Wilson score interval of closed successes in `draws` trials at
// normal quantile z, into low and high; both NaN when no draw was made.
void wilsonInterval(double closed, double draws, double z, double *low, double *high);

// The text of the warning for the findings (PatternFinding bits), into
// text (at most `size` bytes, terminated): what the draws met, that the
// estimates stand as computed, and how to get the simple graph. Empty when
// findings is 0.
void describeNotSimple(uint32_t findings, char *text, size_t size);

// The call form of the host function, which its input errors and the
// warning below end with.
const char kWedgeprobeCall[] = "P = wedgeprobe(G, binsep, nsamples)";

// Whether a call's arguments look swapped: one separator (which makes no
// bin, so the result is empty) and a draw count of several elements, as
// wedgeprobe(G, 1e5, [2 4 8 Inf]) has. When they do, the warning's text,
// which gives the call form, goes into text (at most `size` bytes,
// terminated). The call itself stands as made.
bool describeArgumentOrder(uint64_t separators, uint64_t drawElements, char *text,
                           size_t size);

#endif
