// wedgeprobe's costs: the per-call work apart from the draws (binning and
// bounds) against computing the degrees alone, and nanoseconds per draw in
// each logarithmic degree bin, on generated and real graphs.
//
//   probe_bench [--shared DIR]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "closure/wedge_sampling.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double timeMedian(int runs, F f)
{
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        f();
        t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return median(t);
}

// Medians of several tasks timed in turn, round after round, so that a
// busy phase of the machine weighs on all of them alike.
std::vector<double> timeInTurn(int rounds, const std::vector<std::function<void()>> &tasks)
{
    std::vector<std::vector<double>> t(tasks.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < tasks.size(); ++i) {
            auto start = Clock::now();
            tasks[i]();
            t[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    std::vector<double> medians;
    for (auto &v : t)
        medians.push_back(median(v));
    return medians;
}

void report(const BenchGraph &g)
{
    GraphView view = g.view();
    const int32_t n = view.n;
    std::vector<double> binsep = {0};
    for (double s = 4; s <= 65536; s *= 4)
        binsep.push_back(s);
    binsep.push_back(INFINITY);
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    std::vector<double> out(nb);
    RandomSource source;
    seedRandomSource(&source, 1);

    // The floor: one pass over the column starts into a fresh double array.
    // The per-call work apart from the draws: binning alone (no draws), and
    // with one draw a bin, which adds the weights and guide of every bin.
    volatile double sink = 0;
    const std::vector<double> t = timeInTurn(
        15, {[&] {
                 double *d = static_cast<double *>(std::malloc(sizeof(double) * (n + 1u)));
                 for (int32_t k = 0; k < n; ++k)
                     d[k] = static_cast<double>(view.jc[k + 1] - view.jc[k]);
                 sink = sink + d[n / 2];
                 std::free(d);
             },
             [&] { estimateClosureByDegree(&view, 0, nb, binsep.data(), out.data(), &source); },
             [&] { estimateClosureByDegree(&view, 1, nb, binsep.data(), out.data(), &source); }});
    const double degrees = t[0], binning = t[1], overhead = t[2];
    std::printf("%-24s %9d %10zu   degrees %7.2f ms   binning %7.2f ms (%.1fx)"
                "   call with 1 draw a bin %7.2f ms (%.1fx)\n",
                g.name.c_str(), n, g.ir.size(), degrees * 1e3, binning * 1e3, binning / degrees,
                overhead * 1e3, overhead / degrees);

    DegreeBins bins;
    if (!binVerticesByDegree(&view, nb, binsep.data(), &bins))
        std::exit(1);
    std::vector<double> cum(bins.binnedCount + 1u);
    std::vector<int32_t> guide(bins.binnedCount + 1u);
    const int32_t draws = 1000000;
    int32_t filled = 0;
    for (int32_t b = 0; b < nb; ++b)
        filled += bins.binBounds[b + 1] > bins.binBounds[b];
    // As the estimator decides for a call with this many draws a bin.
    const bool listsAscend = listsWorthBisecting(&view, static_cast<uint64_t>(draws) * filled);
    std::printf("    ns per draw by bin:");
    for (int32_t b = 0; b < nb; ++b) {
        if (bins.binBounds[b + 1] == bins.binBounds[b])
            continue;
        const double t = timeMedian(3, [&] {
            sampleBinClosure(&view, &bins, b, draws, cum.data(), guide.data(), listsAscend,
                             &source, out.data());
        });
        std::printf("  [%g,%g) %.0f", b == 0 ? 2.0 : binsep[b], binsep[b + 1], t / draws * 1e9);
    }
    std::printf("\n");
    releaseDegreeBins(&bins);
}

} // namespace

int main(int argc, char **argv)
{
    std::string shared;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--shared"))
            shared = argv[i + 1];
    std::vector<std::pair<std::string, std::function<EdgeList()>>> recipes = {
        {"ER 1e7", [] { return erdosRenyi(500000, 5000000, 7); }},
        {"Chung-Lu 1e7", [] { return chungLu(1000000, 5000000, 2.1, 9); }},
        {"R-MAT s20", [] { return rmat(20, 16, 12); }},
    };
    for (const char *file : {"facebook_combined.txt", "soc-Slashdot0902.txt.gz"}) {
        std::string path = shared + "/" + file;
        if (!shared.empty() && access(path.c_str(), R_OK) == 0)
            recipes.push_back({file, [path] {
                                 EdgeList e;
                                 readEdgeFile(path, &e);
                                 return e;
                             }});
    }
    for (auto &recipe : recipes)
        report(buildGraph(recipe.first, recipe.second()));
    return 0;
}
