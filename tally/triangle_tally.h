// Exact per-vertex triangle counts of an undirected graph.
//
// Input: a GraphView of a simple undirected graph (symmetric pattern, empty
// diagonal, row indices below n, fewer than 2^31 vertices and entries). Other
// patterns are counted too, by the same fixed procedure, with results that
// depend on which column holds which entry.
//
// Idea: order the vertices by (degree, index). Each vertex keeps only the
// neighbours that do not come before it (its forward neighbours) and tests
// every pair of them for adjacency; an adjacent pair closes a triangle, which
// adds one to each of its three corners. Every triangle is found once, at its
// first corner in the order.
//
// Why it is fast: a forward neighbour has at least the vertex's degree, so no
// vertex has more than sqrt(jc[n]) forward neighbours, hubs included. A
// simple graph (columns strictly increasing, no diagonal, symmetric: one
// O(n + m) check decides) is relabelled by the order into 32-bit forward
// lists, and each triangle is found by stamping the forward list of its
// first corner and walking the forward lists of the second. Any other
// pattern takes the general path: every pair of forward neighbours tested
// by a linear search of the list of the member with the smaller degree.
// On a simple graph both paths give the same counts. The caller's arrays
// are only read. Working memory: 2n + jc[n] words of 64 bits, taken once.
#ifndef TALLY_TRIANGLE_TALLY_H
#define TALLY_TRIANGLE_TALLY_H

#include "../bridge/graph_view.h"

// Writes the triangle count of every vertex into counts[0 .. n-1]. Returns
// false, having released everything it took and left counts unspecified,
// when the heap cannot supply the working memory.
bool tallyTriangles(const GraphView *view, double *counts);

enum TallyPath {
    kTallyFastest, // the simple-graph path where it applies
    kTallyByPairs  // the general path for every input
};

// tallyTriangles with the path chosen: lets tests and benchmarks hold the
// two paths against each other.
bool tallyTrianglesWith(const GraphView *view, double *counts, TallyPath path);

// True when every column is strictly increasing, holds no diagonal entry,
// and the pattern is symmetric: one pass over the entries. `cursor` (n
// words) is scratch.
bool patternIsSimpleSymmetric(const GraphView *view, uint32_t *cursor);

// Splits every column of `rows` (a copy of view->ir) in place into its
// forward part followed by its backward part. forwardEnds[v] holds jc[v+1]
// on entry and the end of v's forward part on return.
void orderForwardNeighbors(const GraphView *view, const uint64_t *degrees,
                           uint64_t *rows, uint64_t *forwardEnds);

// Tests every pair of vertex's forward neighbours for adjacency in `work`
// (the view over the ordered copy) and counts each triangle found at its
// three corners.
void tallyVertexTriangles(const GraphView *work, const uint64_t *forwardList,
                          int32_t forwardCount, int32_t vertex, double *counts);

#endif
