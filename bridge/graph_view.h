// Read-only view of an undirected graph held as a zero-based compressed
// sparse column matrix: vertex k is column k, and the row indices stored in
// column k (positions jc[k] .. jc[k+1]-1 of ir) are its neighbours.
//
// The view borrows its arrays for one call and never writes through them.
// Numeric values are not part of it: a stored entry is an edge whatever its
// value. The algorithms hold vertex numbers and list positions in 32-bit
// signed integers, so a graph must have fewer than 2^31 vertices and fewer
// than 2^31 stored entries, and every row index must be below n; the entry
// points establish both with the checks below before any algorithm runs.
#ifndef BRIDGE_GRAPH_VIEW_H
#define BRIDGE_GRAPH_VIEW_H

// The sources are C++11 (MSVC reports an older __cplusplus whatever it
// compiles as, and never compiles an older one).
#if __cplusplus < 201103L && !defined(_MSC_VER)
#error "tritally needs C++11 or later: add -std=c++11 to the compiler's flags"
#endif

#include <cstdint>

struct GraphView {
    int32_t n;           // number of vertices (columns)
    const uint64_t *jc;  // n+1 column starts
    const uint64_t *ir;  // jc[n] row indices, column after column
};

// Number of entries stored in column k, a diagonal entry included.
inline uint64_t vertexDegree(const GraphView *g, int32_t k)
{
    return g->jc[k + 1] - g->jc[k];
}

// Largest vertex count and stored-entry count the algorithms accept.
const uint64_t kMaxGraphCount = (uint64_t{1} << 31) - 1;

// The message of a graph beyond that limit, in every host.
const char kGraphTooLargeText[] =
    "graph too large: needs fewer than 2^31 vertices and stored entries";

// True when a graph of `columns` columns and `entries` stored entries fits
// the 32-bit counters of the algorithms.
inline bool fitsGraphLimits(uint64_t columns, uint64_t entries)
{
    return columns <= kMaxGraphCount && entries <= kMaxGraphCount;
}

// True when every one of the `count` row indices is below n. Only a matrix
// with more rows than columns can fail this, so callers scan only then.
bool rowIndicesBelow(const uint64_t *ir, uint64_t count, uint64_t n);

// True when every column strictly increases, holds no diagonal entry and
// the pattern is symmetric: a simple graph whose arrays are also those of
// its transpose. False too when the check's working memory cannot be had.
bool columnsAreMirrored(const GraphView *view);

#endif
