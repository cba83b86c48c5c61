// Closed-wedge fraction per degree bin, by wedge sampling.
//
// A wedge is a centre v with an ordered pair of distinct neighbours (x, y);
// it is closed when x and y are adjacent. Vertex v centres d(v)(d(v)-1)
// ordered wedges. For each non-empty bin the sampler lays the centres' wedge
// counts out as cumulative weights W, draws t uniformly in [0, W), finds the
// centre by bisection and decodes the pair of list positions from the rest
// of t, so one 53-bit draw picks one wedge with probability 1/W. The bin's
// value is the fraction of closed draws, an unbiased estimate of closed
// wedges over all wedges centred in the bin.
//
// Why it is fast: the centre is the one a bisection over the bin's weights
// would find, reached in a step or two from a guide table with one bucket a
// vertex when the draws are many enough to pay for the table, by the
// bisection itself when they are few; then one search of the shorter of
// the two end lists: a bisection when the draws are many enough to repay
// one pass that finds every column ascending (as the hosts keep them),
// which on large graphs reads a few lines of the list in place of most of
// it; a linear search otherwise. Nothing is allocated per bin or per draw.
// Exactly nsamples random values are taken per non-empty bin, bins in
// increasing order, none for an empty bin.
#ifndef CLOSURE_WEDGE_SAMPLING_H
#define CLOSURE_WEDGE_SAMPLING_H

#include <cstdint>

#include "../bridge/graph_view.h"
#include "degree_bins.h"
#include "random_source.h"

// Estimates the closed-wedge fraction of each of the nb bins into
// out[0 .. nb-1]: 0.0 for an empty bin, NaN for a non-empty bin when
// nsamples is 0 and -0.0 when it is negative. Returns false, with nothing
// left allocated, when the heap cannot supply the working arrays.
bool estimateClosureByDegree(const GraphView *view, int32_t nsamples, int32_t nb,
                             const double *binsep, double *out, RandomSource *source);

// Draws nsamples wedges in bin `bin` and stores the closed fraction in
// out[bin]. cumWeight and guide have room for the bin's vertex count plus
// one. listsAscend, true only when no column of the view decreases, lets
// the closure test bisect the lists.
void sampleBinClosure(const GraphView *view, const DegreeBins *bins, int32_t bin,
                      int32_t nsamples, double *cumWeight, int32_t *guide, bool listsAscend,
                      RandomSource *source, double *out);

// A drawn wedge: the centre's position in the bin's vertex list and the two
// distinct positions p1, p2 in the centre's neighbour list.
struct WedgeDraw {
    int32_t listPosition;
    int32_t p1;
    int32_t p2;
};

// Decodes t in [0, cumWeight[m]] into a wedge of the bin whose m vertices
// are `vertices`: the centre by bisection over the weights, then the pair.
// Any t, the top one included, lands inside the lists.
WedgeDraw locateWedge(const double *cumWeight, int32_t m, const int32_t *vertices,
                      const double *vertexDegree, double t);

// The pair of the wedge that t selects at the centre in list position
// `centre`.
WedgeDraw decodeWedge(const double *cumWeight, int32_t centre, const int32_t *vertices,
                      const double *vertexDegree, double t);

// guide[j] (room for m + 1) is the vertex whose stretch holds the start of
// the j-th of m equal buckets of [0, cumWeight[m]); guidedCentre finds from
// it the same centre as the bisection, for any t in [0, cumWeight[m]].
void buildCentreGuide(const double *cumWeight, int32_t m, int32_t *guide);
int32_t guidedCentre(const double *cumWeight, int32_t m, const int32_t *guide, double t);

// Whether a call with `draws` draws in all should let the closure test
// bisect the lists: the graph is beyond the caches, the draws repay one
// pass over its entries, and that pass finds no column decreasing.
bool listsWorthBisecting(const GraphView *view, uint64_t draws);

// The draw count of a host argument: value truncated toward zero. False for
// NaN, infinities and truncations outside the signed 32-bit range.
bool truncateDrawCount(double value, int32_t *count);

#endif
