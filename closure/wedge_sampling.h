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
#include "degree_bins.h"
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

// One bin as its draws read it: its m vertices, and for draws weighted by
// the centres' wedges their cumulative weights (m+1: running sums of d(d-1), 0 first) and, when not null, their guide (as fillGuideRun writes it).
struct BinDraws {
    const GraphView *view;
    const int32_t *vertices;
    int32_t m;
    const double *cumWeight;
    const int32_t *guide;
    bool listsAscend; // the closure test may bisect (listsWorthBisecting)
    double maxWeight; // for unweighted draws: 0, or at least every d(d-1) of the bin
};

// Draws `count` wedges of the bin from `source` and returns how many are
// closed, ORing the PatternFinding bits of what they met into *findings.
// Weighted: each wedge of the bin alike (a centre in proportion to its
// wedges), what wedgeprobe draws; else a centre uniformly among the bin's
// vertices, then one of its wedges, so that a closed draw has the
// probability of the bin's mean local clustering. Unweighted with a
// maxWeight, each centre so drawn is kept with probability
// d(d-1) / maxWeight and drawn again otherwise: again each wedge of the
// bin alike, without the cumulative weights, at maxWeight over the mean
// d(d-1) vertex draws a wedge. The draws come in the
// order that wedgeprobe's blocks take them.
uint64_t drawBinWedges(const BinDraws *bin, bool weighted, RandomSource *source, int32_t count,
                       uint32_t *findings);

// Draws per block of a bin's draws.
const int32_t kDrawsPerBlock = 1024;

// Blocks that one non-empty bin's nsamples draws take: none when nsamples
// is not positive.
uint64_t blocksPerBin(int32_t nsamples);

// Draws of block `blockInBin` of a bin with nsamples draws: kDrawsPerBlock
// except in the last block, which takes what is left.
int32_t drawsInBlock(int32_t nsamples, uint64_t blockInBin);

// The stream of block `block` of a call seeded with `seed`.
void seedBlockSource(RandomSource *source, uint64_t seed, uint64_t block);

// Whether a call with `draws` draws in all should let the closure test
// bisect the lists: the graph is beyond the caches, the draws repay one
// pass over its entries, and that pass finds no column decreasing among
// those long enough to be bisected. The pass runs on the control's
// threads; false when it was stopped.
bool listsWorthBisecting(const GraphView *view, uint64_t draws, const RunControl *control);

// The same on the threads of a call under way.
bool listsWorthBisectingIn(const GraphView *view, uint64_t draws, RunCall *call);

// The guide of a bin's m cumulative weights (cumWeight[0] = 0 up to the
// total W = cumWeight[m]): guide[j] (room for m + 1) is the list position
// of the vertex whose stretch [cumWeight[i], cumWeight[i+1]) holds the
// start of the j-th of m equal buckets of [0, W). This fills the buckets
// that the stretches of vertices from .. to-1 start in; a bin's vertices
// cut into consecutive runs so fill every bucket once, run by run. The
// weights at the run's ends and the total come apart, as the runs that
// write them may still be running; only cumWeight[from+1 .. to-1] is
// read.
void fillGuideRun(const double *cumWeight, int32_t m, double total, int32_t from,
                  double fromWeight, int32_t to, double toWeight, int32_t *guide);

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
