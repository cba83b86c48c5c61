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
// vertex has more than sqrt(jc[n]) forward neighbours, hubs included; and the
// adjacency test scans only the list of the pair member with the smaller
// degree. The caller's arrays are only read: the split works on a copy.
// Working memory: 2n + jc[n] words of 64 bits, taken once.
#ifndef TALLY_TRIANGLE_TALLY_H
#define TALLY_TRIANGLE_TALLY_H

#include "../bridge/graph_view.h"

// Writes the triangle count of every vertex into counts[0 .. n-1]. Returns
// false, having released everything it took and left counts unspecified,
// when the heap cannot supply the working memory.
bool tallyTriangles(const GraphView *view, double *counts);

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
