// Graphs for the benchmarks: seeded generators and an edge-list reader, all
// giving the symmetric simple pattern in compressed-column form.
#ifndef BENCH_BENCH_GRAPHS_H
#define BENCH_BENCH_GRAPHS_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bridge/graph_view.h"

struct BenchGraph {
    std::string name;
    std::vector<uint64_t> jc{0};
    std::vector<uint64_t> ir;
    GraphView view() const
    {
        return {static_cast<int32_t>(jc.size() - 1), jc.data(), ir.data()};
    }
    uint64_t vertices() const { return jc.size() - 1; }
};

struct EdgeList {
    uint32_t n = 0;
    std::vector<uint32_t> u, v;
};

// Symmetric simple pattern: loops dropped, repeats merged, columns sorted.
BenchGraph buildGraph(const std::string &name, const EdgeList &edges);

// Near G(n, m): m pairs of endpoints drawn uniformly and independently,
// with replacement. buildGraph drops the loops and merges the repeats, so
// the graph has slightly fewer than m edges (about m^2/n^2 repeats and m/n
// loops: 9,952 entries in place of 10,000 for n = 1,000, m = 5,000); the
// benchmarks' tables give the counts they measured.
EdgeList erdosRenyi(uint32_t n, uint64_t m, uint64_t seed);
// Chung-Lu: endpoints drawn in proportion to weights (i+1)^(-1/(gamma-1)).
EdgeList chungLu(uint32_t n, uint64_t m, double gamma, uint64_t seed);
// R-MAT with a=0.57, b=0.19, c=0.19, vertex numbers shuffled.
EdgeList rmat(int scale, uint64_t edgeFactor, uint64_t seed);
// Overlapping dense communities: each vertex joins `memberships` random
// communities of about `size` vertices, pairs inside one are edges with
// probability p, plus m background edges.
EdgeList communities(uint32_t n, uint32_t size, int memberships, double p,
                     uint64_t background, uint64_t seed);
// Whitespace-separated pairs, '#' and '%' comment lines, plain or gzip.
bool readEdgeFile(const std::string &path, EdgeList *edges);

// A benchmark graph by name, made or read when it is timed.
typedef std::pair<std::string, std::function<EdgeList()>> EdgeRecipe;

// Appends a recipe for each of `files` that can be read in `folder`;
// none where the folder is empty.
void addSharedGraphs(const std::string &folder, std::initializer_list<const char *> files,
                     std::vector<EdgeRecipe> *recipes);

// One entry removed, so that the pattern is no longer symmetric.
BenchGraph withoutOneEntry(const BenchGraph &g);

// One more vertex, isolated but for a loop: one stray entry that makes the
// pattern not a simple graph.
BenchGraph withStrayLoop(const BenchGraph &g);

// Edge list u < v of the graph, 32-bit, for the host benchmark.
bool writeEdgeBinary(const BenchGraph &g, const std::string &path);

#endif
