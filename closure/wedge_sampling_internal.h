// The sampler's parts below its one call: what clusteringcurve draws with
// (a bin's draws, the block streams, the bisection check, the guide) and
// what the tests check piece by piece. Not for the entry points or the
// Python binding, which use wedge_sampling.h alone.
#ifndef CLOSURE_WEDGE_SAMPLING_INTERNAL_H
#define CLOSURE_WEDGE_SAMPLING_INTERNAL_H

#include <cstdint>

#include "../bridge/graph_view.h"
#include "../bridge/run_control.h"
#include "degree_bins.h"
#include "wedge_sampling.h"

// One bin as its draws read it: its m vertices, and for draws weighted by
// the centres' wedges their cumulative weights (m+1: running sums of
// d(d-1), 0 first) and, when not null, their guide (as fillGuideRun writes
// it).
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

#endif
