// The triangle measures against cornertally's own tally on the same graph,
// on one thread and on all: edge counts and weighted clustering on the
// undirected benchmark graphs, directed triangles on a directed graph whose
// symmetrised pattern is the benchmark graph, and on the shared directed
// graphs as read. The calls alternate within each round, in one process,
// and each figure is the median of its rounds.
//
//   measures_bench [--shared DIR] [--rounds K] [--only NAME] [--path PATH]
//
// --only keeps the graphs whose names contain NAME; --path PATH times each
// measure with the named path and without it instead (alternating), as
// the median times and their ratio.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_graphs.h"
#include "bench/bench_timing.h"
#include "bridge/run_control.h"
#include "tally/triangle_measures.h"
#include "tally/triangle_tally.h"

namespace {

// The directed graph: every edge of g one way (either way alike) with
// probability 0.7, both ways otherwise.
BenchGraph oriented(const BenchGraph &g, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> draw(0, 1);
    const uint64_t n = g.vertices();
    std::vector<std::vector<uint64_t>> columns(n);
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t p = g.jc[j]; p < g.jc[j + 1]; ++p) {
            const uint64_t i = g.ir[p];
            if (i >= j)
                continue;
            const double u = draw(random);
            if (u < 0.35 || u >= 0.7)
                columns[j].push_back(i); // i -> j
            if (u >= 0.35)
                columns[i].push_back(j); // j -> i
        }
    BenchGraph d;
    d.name = g.name + " directed";
    for (uint64_t j = 0; j < n; ++j) {
        d.ir.insert(d.ir.end(), columns[j].begin(), columns[j].end());
        d.jc.push_back(d.ir.size());
    }
    return d;
}

// The directed pattern of an edge list as read: G(u, v) for each line
// u v, stored in column v, repeats merged and loops dropped.
BenchGraph asRead(const std::string &name, const EdgeList &e)
{
    std::vector<std::vector<uint64_t>> columns(e.n);
    for (size_t k = 0; k < e.u.size(); ++k)
        if (e.u[k] != e.v[k])
            columns[e.v[k]].push_back(e.u[k]);
    BenchGraph d;
    d.name = name + " as read";
    for (auto &column : columns) {
        std::sort(column.begin(), column.end());
        column.erase(std::unique(column.begin(), column.end()), column.end());
        d.ir.insert(d.ir.end(), column.begin(), column.end());
        d.jc.push_back(d.ir.size());
    }
    return d;
}

// The paths by name (tally/triangle_measures.h).
const std::pair<const char *, uint32_t> kPaths[] = {
    {"columns-in-place", kPathColumnsInPlace},
    {"mirrors-swept", kPathMirrorsSwept},
    {"weights-read-forward", kPathWeightsReadForward},
    {"plain-adds", kPathPlainAdds},
    {"every-entry", kPathEveryEntry},
    {"hub-edges", kPathHubEdges},
    {"directed-from-columns", kPathDirectedFromColumns},
    {"mirrors-where-closed", kPathMirrorsWhereClosed},
    {"directed-arcs", kPathDirectedArcs},
};

// `read`: the directed graph that directedtally takes, where one was read;
// else one oriented from g.
void report(const BenchGraph &g, int rounds, uint32_t all, uint32_t path,
            const BenchGraph *read = nullptr)
{
    const GraphView view = g.view();
    const uint64_t m = g.ir.size();
    std::vector<double> counts(g.vertices()), edges(m), local(g.vertices());
    std::vector<double> weights(m);
    {
        // Symmetric weights from each edge's endpoints.
        for (uint64_t j = 0; j < g.vertices(); ++j)
            for (uint64_t p = g.jc[j]; p < g.jc[j + 1]; ++p) {
                const uint64_t lo = std::min<uint64_t>(g.ir[p], j);
                const uint64_t hi = std::max<uint64_t>(g.ir[p], j);
                weights[p] = 0.5 + static_cast<double>((lo * 2654435761u + hi) % 1000) / 1000.0;
            }
    }
    const BenchGraph d = read != nullptr ? *read : oriented(g, 5);
    const GraphView directed = d.view();
    std::vector<double> fields(6 * g.vertices());
    double *f = fields.data();
    const uint64_t n = g.vertices();
    const DirectedTally result{f, f + n, f + 2 * n, f + 3 * n, f + 4 * n, f + 5 * n};
    for (uint32_t threads : {1u, all}) {
        const RunControl control{threads, nullptr, nullptr};
        const char *names[] = {"cornertally", "edgetally", "onnela", "barrat", "directedtally"};
        std::vector<std::function<void()>> calls = {
            [&] { tallyTrianglesWith(&view, counts.data(), &control, kTallyFastest, nullptr); },
            [&] { tallyEdgeTriangles(&view, edges.data(), &control, nullptr); },
            [&] {
                WeightFault fault;
                tallyWeightedClustering(&view, weights.data(), kWeightOnnela, local.data(),
                                        &control, nullptr, &fault);
            },
            [&] {
                WeightFault fault;
                tallyWeightedClustering(&view, weights.data(), kWeightBarrat, local.data(),
                                        &control, nullptr, &fault);
            },
            [&] { tallyDirectedTriangles(&directed, &result, &control, nullptr); },
        };
        if (path != 0) {
            std::printf("%-26s %2u threads, with/without the path:", g.name.c_str(), threads);
            for (size_t k = 1; k < calls.size(); ++k) {
                std::vector<double> with, without;
                for (int r = 0; r < rounds; ++r) {
                    measuresPathsOff = 0;
                    with.push_back(secondsOf(calls[k]));
                    measuresPathsOff = path;
                    without.push_back(secondsOf(calls[k]));
                }
                measuresPathsOff = 0;
                const double a = median(with), b = median(without);
                std::printf(" %s %.4f/%.4f s %.2f", names[k], a, b, a / b);
            }
            std::printf("\n");
            std::fflush(stdout);
            continue;
        }
        const std::vector<double> best = timeInTurn(rounds, calls);
        std::printf("%-26s %9llu entries %2u threads:", g.name.c_str(),
                    static_cast<unsigned long long>(m), threads);
        std::printf(" cornertally %.4f s", best[0]);
        for (size_t k = 1; k < calls.size(); ++k)
            std::printf(", %s %.2fx", names[k], best[k] / best[0]);
        std::printf("\n");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string shared;
    int rounds = 5;
    std::string only;
    uint32_t path = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        if (!std::strcmp(argv[i], "--path")) {
            for (const auto &named : kPaths)
                if (!std::strcmp(argv[i + 1], named.first))
                    path = named.second;
            if (path == 0) {
                std::fprintf(stderr, "measures_bench: no path %s\n", argv[i + 1]);
                return 2;
            }
        }
        if (!std::strcmp(argv[i], "--shared"))
            shared = argv[i + 1];
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
    }
    const uint32_t all = processorsAvailable();
    std::vector<EdgeRecipe> recipes = {
        {"ER 1e6", [] { return erdosRenyi(100000, 500000, 3); }},
        {"ER 1e7", [] { return erdosRenyi(500000, 5000000, 7); }},
        {"Chung-Lu 1e7", [] { return chungLu(1000000, 5000000, 2.1, 9); }},
        {"R-MAT s18", [] { return rmat(18, 16, 12); }},
        {"communities 1e7", [] { return communities(200000, 60, 2, 0.3, 200000, 13); }},
    };
    addSharedGraphs(shared, {"facebook_combined.txt", "soc-Slashdot0902.txt.gz", "CA-HepPh.txt.gz"},
                    &recipes);
    std::printf("each measure's time as a multiple of cornertally's on the same graph, "
                "median of %d alternating rounds\n", rounds);
    for (auto &recipe : recipes)
        if (recipe.first.find(only) != std::string::npos)
            report(buildGraph(recipe.first, recipe.second()), rounds, all, path);
    // The shared directed graphs as read, cornertally on their symmetrised
    // patterns.
    for (const char *file : {"Wiki-Vote.txt.gz", "soc-Slashdot0902.txt.gz", "p2p-Gnutella31.txt.gz"}) {
        EdgeList e;
        const std::string name = std::string(file) + " as read";
        if (shared.empty() || name.find(only) == std::string::npos ||
            !readEdgeFile(shared + "/" + file, &e))
            continue;
        const BenchGraph d = asRead(file, e);
        BenchGraph g = buildGraph(name, e);
        g.name = name;
        report(g, rounds, all, path, &d);
    }
    return 0;
}
