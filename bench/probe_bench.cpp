// wedgeprobe's costs: the per-call work apart from the draws (binning and
// bounds) against computing the degrees alone, and whole calls with 1e4
// and 1e6 draws a bin on 1, 2, 4, 8 and all threads, on generated and real
// graphs, with logarithmic degree bins.
//
//   probe_bench [--shared DIR]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "bench_timing.h"
#include "closure/degree_bins.h"
#include "closure/wedge_sampling.h"

namespace {

RunControl threads(uint32_t count)
{
    RunControl control = singleThreadControl();
    control.threads = count;
    return control;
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
    const RunControl one = threads(1);
    uint64_t seed = 1;
    auto call = [&](int32_t draws, const RunControl *control) {
        estimateClosureByDegree(&view, draws, nb, binsep.data(), seed++, control, out.data(),
                                nullptr, nullptr);
    };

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
             [&] { call(0, &one); }, [&] { call(1, &one); }});
    const double degrees = t[0], binning = t[1], overhead = t[2];
    int32_t filled = 0;
    {
        DegreeBins bins;
        if (!binVerticesByDegree(&view, nb, binsep.data(), &bins))
            std::exit(1);
        for (int32_t b = 0; b < nb; ++b)
            filled += bins.binBounds[b + 1] > bins.binBounds[b];
        releaseDegreeBins(&bins);
    }
    std::printf("%-24s %9d %10zu  %d bins filled   degrees %7.2f ms   binning %7.2f ms (%.1fx)"
                "   call with 1 draw a bin %7.2f ms (%.1fx)\n",
                g.name.c_str(), n, g.ir.size(), filled, degrees * 1e3, binning * 1e3,
                binning / degrees, overhead * 1e3, overhead / degrees);

    // Whole calls at 1, 2, 4, 8 and all threads, in turn round after round,
    // each after 0.2 s of untimed ones (bench_timing.h says why): 1e4 draws
    // a bin (a small call: threads must not cost it), 1e6 draws a bin (the
    // scaling).
    const uint32_t all = processorsAvailable();
    std::vector<uint32_t> counts = {1, 2, 4, 8};
    if (all > 8)
        counts.push_back(all);
    std::vector<RunControl> controls;
    for (uint32_t c : counts)
        controls.push_back(threads(c));
    for (int32_t draws : {10000, 1000000}) {
        std::vector<std::function<void()>> tasks;
        for (const RunControl &c : controls)
            tasks.push_back([&call, &c, draws] { call(draws, &c); });
        const std::vector<double> times = timeInTurn(draws >= 1000000 ? 3 : 11, tasks, 0.2);
        std::printf("    %8d draws a bin:", draws);
        for (size_t i = 0; i < counts.size(); ++i)
            std::printf("  %2u thr %8.2f ms (%4.1fx, %3.0f ns/draw)", counts[i], times[i] * 1e3,
                        times[0] / times[i], times[i] / (double(draws) * filled) * 1e9);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string shared;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--shared"))
            shared = argv[i + 1];
    std::vector<EdgeRecipe> recipes = {
        {"ER 1e7", [] { return erdosRenyi(500000, 5000000, 7); }},
        {"Chung-Lu 1e7", [] { return chungLu(1000000, 5000000, 2.1, 9); }},
        {"R-MAT s20", [] { return rmat(20, 16, 12); }},
    };
    addSharedGraphs(shared, {"facebook_combined.txt", "soc-Slashdot0902.txt.gz"}, &recipes);
    for (auto &recipe : recipes)
        report(buildGraph(recipe.first, recipe.second()));
    return 0;
}
