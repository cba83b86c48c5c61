// Exact clustering figures from the triangle counts, overall and by degree
// bin: what
// clusteringstats and the Python package's clustering_stats report, for
// every host; bridge/separators.h has the rule.
//
// Input: a GraphView (its degrees, the entries stored in each column, are
// the only part read) and the triangles at each vertex as doubles (exact
// integers, as the tally writes them). Every total of integers is kept in
// 64 bits, so it is exact; each ratio is then one correctly rounded
// division. Sums of doubles run in increasing vertex order.
#ifndef CLOSURE_CLUSTERING_STATS_H
#define CLOSURE_CLUSTERING_STATS_H

#include <cstdint>

#include "../bridge/graph_view.h"
#include "../bridge/separators.h"

// The figures of the whole graph.
struct ClusteringFigures {
    double average;      // the mean of local over all n vertices; NaN for none
    double transitivity; // sum of triangles / sum of d(d-1)/2; 0 without triples
};

// The local clustering of a vertex of degree d at t triangles: 2 t / (d (d
// - 1)), the fraction of its pairs of neighbours that are adjacent; 0 below
// degree 2. Inline for code that holds degrees rather than a view.
inline double localClusteringOf(uint64_t degree, double triangles)
{
    return degree < 2 ? 0.0 : 2 * triangles / static_cast<double>(degree * (degree - 1));
}

// local[v] = localClusteringOf(d, triangles[v]) at every vertex.
void localClustering(const GraphView *view, const double *triangles, double *local);

// The figures from the counts and from `local` (localClustering's, or a
// weighted local clustering of the same vertices).
ClusteringFigures clusteringFigures(const GraphView *view, const double *triangles,
                                    const double *local);

// The per-bin figures, each pointing at nb values that the caller owns.
struct BinClustering {
    uint64_t *vertices; // vertices in the bin
    uint64_t *wedges;   // ordered wedges centred there: the sum of d (d - 1)
    uint64_t *corners;  // the sum of the triangle counts at its vertices
    double *closure;    // 2 corners / wedges, the fraction wedgeprobe estimates; 0 when empty
    double *meanLocal;  // the mean of local over its vertices; NaN when empty
};

// Fills `bins` for the nb bins of the separators binsep[0 .. nb] by
// wedgeprobe's bin rule (closure/degree_bins.h). False, with nothing left
// allocated and `bins` unspecified, when the heap cannot supply the
// binning's arrays.
bool clusteringByBin(const GraphView *view, int32_t nb, const double *binsep,
                     const double *triangles, const double *local, const BinClustering *bins);

#endif
