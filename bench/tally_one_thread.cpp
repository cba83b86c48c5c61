// The tally on one thread, alone, on the benchmark's generated graphs:
// what `scripts/compare_one_thread.sh` builds twice, against this tree's
// tally and an earlier revision's, to set the two side by side. It calls
// only tallyTriangles(view, counts), which both keep.
//
//   tally_one_thread [--only TEXT] [--large]
//
// Prints one line a graph: name, entries, median seconds, and the sum of
// the counts (the two builds must agree on it).
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "bench_timing.h"
#include "tally/triangle_tally.h"

int main(int argc, char **argv)
{
    const char *only = nullptr;
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--large"))
            large = true;
    }
    struct Maker {
        const char *name;
        std::function<EdgeList()> make;
    };
    std::vector<Maker> makers = {
        {"ER 1e4", [] { return erdosRenyi(1000, 5000, 1); }},
        {"Chung-Lu 1e5", [] { return chungLu(10000, 50000, 2.1, 3); }},
        {"R-MAT s14", [] { return rmat(14, 16, 5); }},
        {"communities 1e6", [] { return communities(20000, 60, 2, 0.3, 20000, 6); }},
        {"Chung-Lu 1e6", [] { return chungLu(100000, 500000, 2.1, 4); }},
        {"ER 1e6", [] { return erdosRenyi(50000, 500000, 2); }},
    };
    if (large) {
        makers.push_back({"Chung-Lu 2.4e6", [] { return chungLu(200000, 1250000, 2.1, 8); }});
        makers.push_back({"communities 1e7",
                          [] { return communities(200000, 60, 2, 0.3, 200000, 13); }});
        makers.push_back({"R-MAT s18", [] { return rmat(18, 16, 11); }});
        makers.push_back({"Chung-Lu 1e7", [] { return chungLu(1000000, 5000000, 2.1, 9); }});
        makers.push_back({"ER 1e7", [] { return erdosRenyi(500000, 5000000, 7); }});
        makers.push_back({"Chung-Lu 1.6e7", [] { return chungLu(1000000, 8500000, 2.1, 10); }});
    }
    for (const Maker &maker : makers) {
        if (only != nullptr && std::strstr(maker.name, only) == nullptr)
            continue;
        const BenchGraph g = buildGraph(maker.name, maker.make());
        const GraphView view = g.view();
        std::vector<double> counts(g.vertices());
        const uint64_t m = g.ir.size();
        // More runs where a run is short, so that the median settles.
        const int runs = m < 100000 ? 201 : m < 2000000 ? 21 : 5;
        std::vector<double> seconds;
        for (int r = 0; r < runs; ++r) {
            bool counted = false;
            seconds.push_back(secondsOf([&] { counted = tallyTriangles(&view, counts.data()); }));
            if (!counted) {
                std::fprintf(stderr, "%s: out of memory\n", maker.name);
                return 1;
            }
        }
        double sum = 0;
        for (double c : counts)
            sum += c;
        std::printf("%s\t%llu\t%.6f\t%.0f\n", maker.name, static_cast<unsigned long long>(m),
                    median(seconds), sum);
        std::fflush(stdout);
    }
    return 0;
}
