// Small graphs in compressed-column form for the unit tests.
#ifndef TESTS_UNIT_GRAPH_FIXTURES_H
#define TESTS_UNIT_GRAPH_FIXTURES_H

#include <cstdint>
#include <utility>
#include <vector>

#include "bridge/graph_view.h"
#include "bridge/run_control.h"

struct CscGraph {
    std::vector<uint64_t> jc{0};
    std::vector<uint64_t> ir;
    GraphView view() const
    {
        return {static_cast<int32_t>(jc.size() - 1), jc.data(), ir.data()};
    }
};

using Edge = std::pair<int, int>;

// Columns exactly as given, entries in the given order.
CscGraph fromColumns(const std::vector<std::vector<uint64_t>> &columns);
// The symmetric pattern of an undirected edge list, columns ascending.
CscGraph fromEdges(int n, const std::vector<Edge> &edges);
CscGraph completeGraph(int m);
// Random simple graph: each pair an edge with probability p.
CscGraph randomGraph(int n, double p, uint64_t seed);
// Column starts of a graph with the given degrees; no row indices, for code
// that reads only the degrees.
CscGraph degreesOnly(const std::vector<uint64_t> &degrees);

// The bin rule of the degree binning as its plain linear scan: j advances
// from 0 while j < nb and degree >= binsep[j+1]; nb means no bin.
int32_t scanSeparators(double degree, int32_t nb, const double *binsep);

// Triangles at each vertex by testing every vertex triple in a dense
// adjacency matrix; for simple symmetric graphs.
std::vector<double> bruteForceTriangles(const CscGraph &g);

// A run on the given number of threads without a stop request.
RunControl threadsControl(uint32_t threads);

#endif
