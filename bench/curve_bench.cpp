// clusteringcurve's cost: the time to reach a half-width of 0.01 and 0.005
// at 95% in every bin (both estimands), against wedgeprobe with the draw
// count Hoeffding's bound needs for the same half-width, and against the
// exact count that clusteringstats rests on (the tally), all on every
// thread (or on --threads N), timed in turn round after round in one
// process. Logarithmic degree bins (2, 4, 8, ..., Inf), as the demo draws
// them.
//
//   curve_bench [--shared DIR] [--large] [--only TEXT] [--threads N] [--check-first]
//               [--hashed] [--rule NAME] [--versus NAME] [--by-reads]
//               [--versus-by-reads]
//
// --large adds graphs of 10^8 stored entries (ER and Chung-Lu); --only
// keeps the graphs whose name holds TEXT; --check-first begins the curve's
// rounds at the schedule's first check, without the pilot; --hashed also
// times the curve with the own count's hash sets on every graph (the
// marks' alternative where the graph is small), in turn with the rest;
// --rule names the curve's stopping rule (planned, the default, or
// geometric), --versus another rule whose curve is timed in turn with the
// rest, with its draws; --by-reads also times the curve with the tally
// weighed by reads alone, in turn with the rest; --versus-by-reads weighs
// the tally by reads in the --versus curve (the rule and weighing before
// the planned rule and the weighing by time came). Draws are those the values rest on: the planned
// rule's pilots are not among them, only in the times.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "bench_timing.h"
#include "closure/clustering_curve.h"
#include "closure/stopping_rule.h"
#include "closure/wedge_sampling.h"
#include "tally/triangle_tally.h"

namespace {

uint32_t gThreads = 1;
CurveRounds gRounds = kCurvePilotFirst;
bool gHashed = false;
CurveRule gRule = kCurveRulePlanned;
bool gVersus = false;
bool gByReads = false;
bool gVersusByReads = false;
CurveRule gVersusRule = kCurveRuleGeometric;

struct CurveRun {
    std::vector<double> value, vertices, wedges, draws, closed, low, high, seconds;
    std::vector<int32_t> method;
    std::vector<uint8_t> met;
    CurveResult result;
    explicit CurveRun(int32_t nb)
        : value(nb), vertices(nb), wedges(nb), draws(nb), closed(nb), low(nb), high(nb),
          seconds(nb), method(nb), met(nb)
    {
        result = {value.data(), vertices.data(), wedges.data(), draws.data(), closed.data(),
                  low.data(),   high.data(),     seconds.data(), method.data(), met.data()};
    }
};

void report(const BenchGraph &g, int rounds)
{
    const GraphView view = g.view();
    std::vector<double> binsep = {0};
    for (double s = 4; s <= 1 << 16; s *= 2)
        binsep.push_back(s);
    binsep.push_back(INFINITY);
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    RunControl all = singleThreadControl();
    all.threads = gThreads;
    std::vector<double> counts(view.n), fixed(nb);
    CurveRun closure(nb), local(nb);
    uint64_t seed = 1;
    for (double h : {0.01, 0.005}) {
        const int32_t hoeffding = static_cast<int32_t>(hoeffdingDraws(h, 0.95));
        auto curve = [&](CurveRun *run, CurveEstimand estimand, CurveRule rule) {
            const CurveRequest request = {h,      0.95,    INFINITY, estimand, kCurveExactWhereCheaper,
                                          seed++, gRounds, rule};
            bool spent;
            if (estimateClusteringCurve(&view, nb, binsep.data(), &request, &all, &run->result,
                                        &spent, nullptr) != kRunDone)
                std::exit(1);
        };
        std::vector<std::function<void()>> calls = {
            [&] { curve(&closure, kCurveClosure, gRule); },
            [&] { curve(&local, kCurveMeanLocal, gRule); },
            [&] {
                estimateClosureByDegree(&view, hoeffding, nb, binsep.data(), seed++, &all,
                                        fixed.data(), nullptr, nullptr);
            },
            [&] {
                if (tallyTrianglesWith(&view, counts.data(), &all, kTallyFastest, nullptr) !=
                    kRunDone)
                    std::exit(1);
            }};
        CurveRun hashed(nb);
        if (gHashed)
            calls.push_back([&] {
                curveExactCount = kCurveCountHashed;
                curve(&hashed, kCurveClosure, gRule);
                curveExactCount = kCurveCountMarkedWhereSmall;
            });
        CurveRun versus(nb);
        const size_t versusAt = calls.size();
        if (gVersus)
            calls.push_back([&] {
                curveTallyWeighing = gVersusByReads ? kCurveWeighByReads : kCurveWeighByTime;
                curve(&versus, kCurveClosure, gVersusRule);
                curveTallyWeighing = kCurveWeighByTime;
            });
        CurveRun byReads(nb);
        const size_t byReadsAt = calls.size();
        if (gByReads)
            calls.push_back([&] {
                curveTallyWeighing = kCurveWeighByReads;
                curve(&byReads, kCurveClosure, gRule);
                curveTallyWeighing = kCurveWeighByTime;
            });
        const std::vector<double> t = timeInTurn(rounds, calls);
        int32_t filled = 0, exact = 0;
        double draws = 0, versusDraws = 0, nearHalf = 0, lowest = 1, highest = 0;
        for (int32_t b = 0; b < nb; ++b) {
            if (closure.method[b] == kCurveEmpty)
                continue;
            ++filled;
            exact += closure.method[b] == kCurveExact;
            draws += closure.draws[b];
            versusDraws += versus.draws[b];
            lowest = std::min(lowest, closure.value[b]);
            highest = std::max(highest, closure.value[b]);
            nearHalf = std::max(nearHalf, 0.5 - std::fabs(closure.value[b] - 0.5));
        }
        std::printf("%-24s %10zu  +-%-5g  %2d bins (%2d exact), closures %.3f..%.3f"
                    "  curve %8.2f ms  meanLocal %8.2f ms  fixed %7d draws %8.2f ms"
                    "  exact %8.2f ms   curve/fixed %.2f  meanLocal/fixed %.2f"
                    "  curve/exact %.2f  draws/fixed %.2f\n",
                    g.name.c_str(), g.ir.size(), h, filled, exact, lowest, highest, t[0] * 1e3,
                    t[1] * 1e3, hoeffding, t[2] * 1e3, t[3] * 1e3, t[0] / t[2], t[1] / t[2],
                    t[0] / t[3], draws / (static_cast<double>(hoeffding) * filled));
        if (gHashed)
            std::printf("%-24s %10s  +-%-5g  hashed %8.2f ms  curve/hashed %.2f\n", g.name.c_str(),
                        "", h, t[4] * 1e3, t[0] / t[4]);
        if (gByReads) {
            int32_t readsExact = 0;
            for (int32_t b = 0; b < nb; ++b)
                readsExact += byReads.method[b] == kCurveExact;
            std::printf("%-24s %10s  +-%-5g  by reads %8.2f ms (%2d exact)  curve/by-reads %.2f\n",
                        g.name.c_str(), "", h, t[byReadsAt] * 1e3, readsExact,
                        t[0] / t[byReadsAt]);
        }
        if (gVersus)
            std::printf("%-24s %10s  +-%-5g  versus %8.2f ms  curve/versus %.2f  versus/fixed %.2f"
                        "  draws/versus %.2f\n",
                        g.name.c_str(), "", h, t[versusAt] * 1e3, t[0] / t[versusAt],
                        t[versusAt] / t[2], versusDraws > 0 ? draws / versusDraws : 1.0);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string shared;
    bool large = false;
    std::string only;
    gThreads = processorsAvailable();
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--shared") && i + 1 < argc)
            shared = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            gThreads = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--large"))
            large = true;
        else if (!std::strcmp(argv[i], "--check-first"))
            gRounds = kCurveCheckFirst;
        else if (!std::strcmp(argv[i], "--hashed"))
            gHashed = true;
        else if (!std::strcmp(argv[i], "--by-reads"))
            gByReads = true;
        else if (!std::strcmp(argv[i], "--versus-by-reads"))
            gVersusByReads = true;
        else if (!std::strcmp(argv[i], "--rule") && i + 1 < argc) {
            if (!curveRuleNamed(argv[++i], &gRule))
                return 2;
        } else if (!std::strcmp(argv[i], "--versus") && i + 1 < argc) {
            if (!curveRuleNamed(argv[++i], &gVersusRule))
                return 2;
            gVersus = true;
        }
    }
    std::printf("%u threads; times are medians of calls in turn\n", gThreads);
    std::vector<EdgeRecipe> recipes;
    addSharedGraphs(shared, {"facebook_combined.txt", "ca-GrQc.txt", "CA-HepTh.txt",
                             "CA-CondMat.txt.gz", "CA-HepPh.txt.gz", "email-Enron.txt.gz",
                             "Wiki-Vote.txt.gz", "p2p-Gnutella31.txt.gz", "email-Eu-core.txt.gz",
                             "soc-Slashdot0902.txt.gz"},
                    &recipes);
    recipes.push_back({"ER 1e7", [] { return erdosRenyi(500000, 5000000, 7); }});
    recipes.push_back({"Chung-Lu 1e7", [] { return chungLu(1000000, 5000000, 2.1, 9); }});
    recipes.push_back({"R-MAT s20", [] { return rmat(20, 16, 12); }});
    recipes.push_back({"communities 1e7",
                       [] { return communities(400000, 20, 2, 0.5, 2000000, 3); }});
    if (large) {
        recipes.push_back({"ER 1e8", [] { return erdosRenyi(5000000, 50000000, 7); }});
        recipes.push_back({"Chung-Lu 1e8", [] { return chungLu(10000000, 50000000, 2.1, 9); }});
    }
    for (auto &recipe : recipes) {
        if (recipe.first.find(only) == std::string::npos)
            continue;
        const BenchGraph g = buildGraph(recipe.first, recipe.second());
        // Calls of a few milliseconds move most with the machine's load:
        // their medians take more rounds.
        report(g, g.ir.size() >= 50000000 ? 3 : g.ir.size() < 2000000 ? 21 : 5);
    }
    return 0;
}
