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
// Paths, each kept because it paid on the benchmark graphs (the figures
// are in docs/performance.md):
//
// | path                          | taken when                             | bought |
// |-------------------------------|----------------------------------------|--------|
// | blocks on several threads     | by the run layer's table               | the draws on every thread |
// |                               | (kWorkDrawsInCache, ...BeyondCache)    |        |
// | guide table for the centre    | draws >= bin vertices / 32             | most of a bisection per draw |
// | bisected closure test         | >= 2^21 entries, draws >= entries / 64, | a search of the longer list |
// |                               | lists of 32 or more ascending          | by halves, not a walk of it |
// | draws in batches of 32        | always                                 | independent misses overlap |
// | ends fetched a stage ahead    | always                                 | the ends' misses overlap the |
// |                               |                                        | draws before them |
// | searched lists fetched a      | always                                 | the same for the lists the |
// | stage ahead                   |                                        | closure test reads |
// | one call's threads for all    | any pass taking several threads        | threads woken, not started, |
// | its passes                    |                                        | for each pass |
// | weights and guide in runs of  | 2^16 binned vertices or more, several  | one big bin's weights on every |
// | 32768 vertices, two passes    | threads                                | thread |
// | centre by rejection, no       | drawBinWedges unweighted with a        | no weights to build for the |
// | weights (clusteringcurve)     | maxWeight: the curve's bins whose mean | curve's bins of like degrees |
// |                               | d(d-1) is a quarter of the widest's    |        |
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
#include "../bridge/not_simple.h"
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

// The standard error and the 95% Wilson interval of each of nb bins from
// its closed draws and draws: stderrs[b], low[b * stride], high[b * stride].
void fillClosureErrors(int32_t nb, const double *closed, const double *draws, double *stderrs,
                       double *low, double *high, size_t stride);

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
