#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "closure/clustering_curve.h"
#include "closure/degree_bins.h"
#include "closure/stopping_rule.h"
#include "closure/wedge_sampling.h"
#include "graph_fixtures.h"
#include "loader/edge_reader.h"
#include "tally/triangle_tally.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

struct Curve {
    std::vector<double> value, vertices, wedges, draws, closed, low, high, seconds;
    std::vector<int32_t> method;
    std::vector<uint8_t> met;
    bool budgetSpent = false;
    uint32_t findings = 0;
    RunStatus status = kRunDone;
};

struct Options {
    double halfwidth = 0.02;
    double confidence = 0.95;
    double seconds = kInf;
    CurveEstimand estimand = kCurveClosure;
    CurvePath path = kCurveExactWhereCheaper;
    uint64_t seed = 7;
    CurveRounds rounds = kCurvePilotFirst;
    CurveRule rule = kCurveRulePlanned;
    uint32_t threads = 1;
};

// The stopping rules and, for the geometric one, how its rounds begin.
struct Way {
    CurveRule rule;
    CurveRounds rounds;
};
const Way kWays[] = {{kCurveRulePlanned, kCurvePilotFirst},
                     {kCurveRulePlanned, kCurveCheckFirst},
                     {kCurveRuleGeometric, kCurvePilotFirst},
                     {kCurveRuleGeometric, kCurveCheckFirst}};

Curve curveOf(const GraphView &view, const std::vector<double> &binsep, const Options &o,
              const RunControl *control = nullptr)
{
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    Curve c;
    c.value.assign(nb > 0 ? nb : 0, 777.0);
    c.vertices = c.wedges = c.draws = c.closed = c.low = c.high = c.seconds = c.value;
    c.method.assign(c.value.size(), -1);
    c.met.assign(c.value.size(), 9);
    CurveResult result = {c.value.data(), c.vertices.data(), c.wedges.data(), c.draws.data(),
                          c.closed.data(), c.low.data(),     c.high.data(),   c.seconds.data(),
                          c.method.data(), c.met.data()};
    const CurveRequest request = {o.halfwidth, o.confidence, o.seconds, o.estimand,
                                  o.path,      o.seed,       o.rounds,     o.rule};
    const RunControl threads = threadsControl(o.threads);
    c.status = estimateClusteringCurve(&view, nb, binsep.data(), &request,
                                       control != nullptr ? control : &threads, &result,
                                       &c.budgetSpent, &c.findings);
    return c;
}

// The exact per-bin values, as the exact statistics form them: closure
// from the summed triangles, meanLocal as the local values summed in
// increasing vertex order over the bin's vertex count.
struct Exact {
    std::vector<double> closure, meanLocal, vertices, wedges;
};

Exact exactValues(const GraphView &view, const std::vector<double> &binsep)
{
    std::vector<double> triangles(view.n);
    EXPECT_TRUE(tallyTriangles(&view, triangles.data()));
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    Exact e;
    e.closure.assign(nb, 0.0);
    e.meanLocal.assign(nb, 0.0);
    e.vertices.assign(nb, 0.0);
    e.wedges.assign(nb, 0.0);
    std::vector<double> closed(nb, 0.0);
    for (int32_t v = 0; v < view.n; ++v) {
        const double d = static_cast<double>(vertexDegree(&view, v));
        if (d < 2)
            continue;
        const int32_t b = scanSeparators(d, nb, binsep.data());
        if (b >= nb)
            continue;
        e.vertices[b] += 1;
        e.wedges[b] += d * (d - 1);
        closed[b] += 2 * triangles[v];
        e.meanLocal[b] += 2 * triangles[v] / (d * (d - 1));
    }
    for (int32_t b = 0; b < nb; ++b) {
        e.closure[b] = e.vertices[b] > 0 ? closed[b] / e.wedges[b] : 0.0;
        e.meanLocal[b] = e.vertices[b] > 0 ? e.meanLocal[b] / e.vertices[b] : NAN;
    }
    return e;
}

// Cliques of 3 to 12 vertices with each inner pair kept at probability q,
// joined by random edges: bins whose closures spread from near 0 to near 1.
CscGraph communityGraph(int32_t n, double q, int32_t across, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<Edge> edges;
    for (int32_t start = 0; start < n;) {
        const int32_t size = 3 + static_cast<int32_t>(random() % 10);
        const int32_t end = start + size < n ? start + size : n;
        for (int32_t a = start; a < end; ++a)
            for (int32_t b = a + 1; b < end; ++b)
                if (std::uniform_real_distribution<double>(0, 1)(random) < q)
                    edges.push_back({a, b});
        start = end;
    }
    for (int32_t i = 0; i < across; ++i) {
        const int a = static_cast<int>(random() % n), b = static_cast<int>(random() % n);
        if (a != b)
            edges.push_back({a, b});
    }
    return fromEdges(n, edges);
}

// The graph with the duplicates fromEdges keeps merged: each column's
// entries once, ascending.
CscGraph simplified(const CscGraph &g)
{
    std::vector<std::vector<uint64_t>> columns(g.jc.size() - 1);
    for (size_t k = 0; k + 1 < g.jc.size(); ++k) {
        columns[k].assign(g.ir.begin() + g.jc[k], g.ir.begin() + g.jc[k + 1]);
        std::sort(columns[k].begin(), columns[k].end());
        columns[k].erase(std::unique(columns[k].begin(), columns[k].end()), columns[k].end());
    }
    return fromColumns(columns);
}

// The smallest count x with P(X < x) <= 1e-9 for X binomial(n, p): a run
// with fewer covered bins than x fails by chance less than once in 1e9
// runs when the coverage is p.
int64_t binomialFloor(int64_t n, double p)
{
    double below = 0.0;
    for (int64_t x = 0; x <= n; ++x) {
        const double logPmf = std::lgamma(n + 1.0) - std::lgamma(x + 1.0) -
                              std::lgamma(n - x + 1.0) + x * std::log(p) +
                              (n - x) * std::log1p(-p);
        if (below + std::exp(logPmf) > 1e-9)
            return x;
        below += std::exp(logPmf);
    }
    return n;
}

TEST(StoppingRule, ClopperPearsonReferenceValues)
{
    // The beta quantiles that define the interval, from an independent
    // implementation of the beta distribution.
    struct Case {
        uint64_t closed, draws;
        double level, low, high;
    } cases[] = {
        {0, 10, 0.05, 0.0, 0.3084971078187608},
        {10, 10, 0.05, 0.6915028921812392, 1.0},
        {5, 10, 0.05, 0.18708602844739855, 0.8129139715526015},
        {1, 100, 0.05, 0.00025314603297742064, 0.054459385392080645},
        {50, 100, 0.01, 0.36886143735892407, 0.6311385626410759},
    };
    for (const Case &c : cases) {
        double low, high;
        clopperPearson(c.closed, c.draws, c.level, &low, &high);
        EXPECT_NEAR(low, c.low, 1e-9) << c.closed << "/" << c.draws;
        EXPECT_NEAR(high, c.high, 1e-9) << c.closed << "/" << c.draws;
        // Each bound leaves exactly level/2 beyond it.
        if (c.closed > 0 && c.closed < c.draws) {
            EXPECT_NEAR(incompleteBeta(low, c.closed, c.draws - c.closed + 1), c.level / 2, 1e-9);
            EXPECT_NEAR(incompleteBeta(1 - high, c.draws - c.closed, c.closed + 1), c.level / 2,
                        1e-9);
        }
    }
}

TEST(StoppingRule, SchedulesSpendTheMissProbabilityOnceAndEndAtHoeffdingsCount)
{
    const double halfwidths[] = {0.5, 0.1, 0.02, 0.01, 0.005, 0.001};
    const double confidences[] = {0.5, 0.9, 0.95, 0.99, 0.999999};
    for (double h : halfwidths) {
        for (double c : confidences) {
            CheckSchedule s;
            planChecks(h, c, kCurveDrawsPerBlock, &s);
            ASSERT_GE(s.checks, 1);
            ASSERT_LE(s.checks, kMostChecks);
            double spent = 0.0;
            for (int32_t k = 0; k < s.checks; ++k) {
                spent += s.level[k];
                if (k + 1 < s.checks) {
                    EXPECT_EQ(s.draws[k] % kCurveDrawsPerBlock, 0u);
                }
                if (k > 0) {
                    EXPECT_GT(s.draws[k], s.draws[k - 1]);
                }
            }
            EXPECT_LE(spent, (1 - c) * (1 + 1e-12)) << h << " " << c;
            const uint64_t hoeffding = hoeffdingDraws(h, c);
            EXPECT_EQ(s.draws[s.checks - 1], hoeffding);
            // The last check meets the half-width whatever the draws gave.
            const uint64_t n = s.draws[s.checks - 1];
            for (uint64_t k : {uint64_t{0}, n / 3, n / 2, (n + 1) / 2, n}) {
                double low, high;
                clopperPearson(k, n, s.level[s.checks - 1], &low, &high);
                EXPECT_TRUE(withinHalfwidth(k, n, low, high, h)) << h << " " << c << " " << k;
            }
        }
    }
}

// A bin's own checks, planned from the shared first check's draws or from
// a block never checked: they and any check looked at spend no more than
// the miss probability, the fresh draws
// and the pilot's together end at Hoeffding's count, the last check meets
// the half-width for every outcome, and the main check comes sooner for a
// pilot far from 1/2 than for one near it.
TEST(StoppingRule, OwnSchedulesFitTheSharedOneAndEndWithinHoeffdingsCount)
{
    const double halfwidths[] = {0.02, 0.01, 0.005, 0.001};
    const double confidences[] = {0.5, 0.9, 0.95, 0.999999};
    for (double h : halfwidths) {
        for (double c : confidences) {
            CheckSchedule shared;
            planChecks(h, c, kCurveDrawsPerBlock, &shared);
            ASSERT_GT(shared.checks, 1) << h << " " << c;
          for (bool firstSpent : {true, false}) {
            const uint64_t pilot = firstSpent ? shared.draws[0] : kCurveDrawsPerBlock;
            uint64_t mainNear = 0, mainFar = 0;
            for (uint64_t closed : {uint64_t{0}, pilot / 20, pilot / 2, pilot}) {
                CheckSchedule own;
                ASSERT_TRUE(planOwnChecks(&shared, h, kCurveDrawsPerBlock, closed, pilot,
                                          firstSpent, &own))
                    << h << " " << c << " " << closed;
                ASSERT_GE(own.checks, 1);
                ASSERT_LE(own.checks, kMostChecks);
                double spent = firstSpent ? shared.level[0] : 0.0;
                for (int32_t k = 0; k < own.checks; ++k) {
                    spent += own.level[k];
                    EXPECT_GT(own.level[k], 0.0);
                    if (k + 1 < own.checks) {
                        EXPECT_EQ(own.draws[k] % kCurveDrawsPerBlock, 0u);
                    }
                    if (k > 0) {
                        EXPECT_GT(own.draws[k], own.draws[k - 1]);
                    }
                }
                EXPECT_LE(spent, (1 - c) * (1 + 1e-12)) << h << " " << c << " " << closed;
                const uint64_t n = own.draws[own.checks - 1];
                EXPECT_EQ(n + pilot, hoeffdingDraws(h, c));
                for (uint64_t k : {uint64_t{0}, n / 3, n / 2, (n + 1) / 2, n}) {
                    double low, high;
                    clopperPearson(k, n, own.level[own.checks - 1], &low, &high);
                    EXPECT_TRUE(withinHalfwidth(k, n, low, high, h)) << h << " " << c << " " << k;
                }
                if (closed == pilot / 2)
                    mainNear = own.draws[0];
                if (closed == pilot / 20)
                    mainFar = own.draws[0];
            }
            EXPECT_LT(mainFar, mainNear) << h << " " << c;
          }
        }
    }
    // A shared schedule of one check leaves nothing to plan.
    CheckSchedule one;
    planChecks(0.5, 0.95, kCurveDrawsPerBlock, &one);
    CheckSchedule own;
    EXPECT_EQ(one.checks, 1);
    EXPECT_FALSE(planOwnChecks(&one, 0.5, kCurveDrawsPerBlock, 0, one.draws[0], true, &own));
}

// The coverage promised, under the data-dependent stop, over bins of a
// real graph and generated ones drawn afresh at each seed.
TEST(ClusteringCurve, CoverageUnderTheStoppingRule)
{
    std::vector<CscGraph> graphs;
    for (uint64_t seed = 1; seed <= 3; ++seed)
        graphs.push_back(simplified(communityGraph(4000, 0.3 + 0.3 * seed, 3000, seed)));
    EdgeGraph facebook;
    EdgeReadError error;
    const std::string path = std::string(TRITALLY_SOURCE_DIR) + "/data/facebook_combined.txt";
    ASSERT_TRUE(readEdgeFile(path.c_str(), "facebook", nullptr, &facebook, &error));
    const std::vector<double> binsep = {0, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 25, 32,
                                        40, 50, 64, 80, 100, 128, 160, 200, 256, 400, kInf};
    for (double confidence : {0.9, 0.95}) {
        for (CurveEstimand estimand : {kCurveClosure, kCurveMeanLocal}) {
          for (const Way &way : kWays) {
            int64_t bins = 0, covered = 0;
            for (uint64_t seed = 1; bins < 2000; ++seed) {
                for (size_t g = 0; g <= graphs.size(); ++g) {
                    const GraphView view =
                        g < graphs.size()
                            ? graphs[g].view()
                            : GraphView{static_cast<int32_t>(facebook.n), facebook.jc, facebook.ir};
                    Options o;
                    // At 0.02 the geometric rule's pilot block is short of
                    // the first check, which it then may skip; at 0.03 it is
                    // the first check. The planned rule plans at 0.02, from
                    // the pilot's block or from the first check.
                    o.halfwidth =
                        way.rule == kCurveRulePlanned || way.rounds == kCurvePilotFirst ? 0.02
                                                                                        : 0.03;
                    o.confidence = confidence;
                    o.estimand = estimand;
                    o.path = kCurveSampledOnly;
                    o.rounds = way.rounds;
                    o.rule = way.rule;
                    o.seed = seed * 1000 + g;
                    const Curve c = curveOf(view, binsep, o);
                    ASSERT_EQ(c.status, kRunDone);
                    const Exact e = exactValues(view, binsep);
                    const std::vector<double> &exact =
                        estimand == kCurveClosure ? e.closure : e.meanLocal;
                    for (size_t b = 0; b < exact.size(); ++b) {
                        if (c.method[b] != kCurveSampled)
                            continue;
                        EXPECT_TRUE(c.met[b]);
                        ++bins;
                        covered += c.low[b] <= exact[b] && exact[b] <= c.high[b];
                    }
                }
            }
            std::printf("coverage at %.2f, estimand %d, rule %d, rounds %d: %lld of %lld bins\n",
                        confidence, static_cast<int>(estimand), static_cast<int>(way.rule),
                        static_cast<int>(way.rounds),
                        static_cast<long long>(covered), static_cast<long long>(bins));
            EXPECT_GE(covered, binomialFloor(bins, confidence - 0.01))
                << covered << " of " << bins << " at " << confidence << " estimand "
                << estimand << " rule " << way.rule << " rounds " << way.rounds;
          }
        }
    }
    freeEdgeGraph(&facebook);
}

TEST(ClusteringCurve, ExactBinsEqualTheExactStatistics)
{
    const CscGraph g = simplified(communityGraph(600, 0.7, 500, 11));
    const GraphView view = g.view();
    const std::vector<double> binsep = {0, 3, 5, 8, 12, 20, kInf};
    const Exact e = exactValues(view, binsep);
    for (CurveEstimand estimand : {kCurveClosure, kCurveMeanLocal}) {
        for (CurvePath path : {kCurveExactOnly, kCurveExactWhereCheaper}) {
            for (uint32_t threads : {1u, 4u}) {
                Options o;
                o.estimand = estimand;
                o.path = path;
                o.halfwidth = 0.001; // every bin here is cheaper to count
                o.threads = threads;
                const Curve c = curveOf(view, binsep, o);
                ASSERT_EQ(c.status, kRunDone);
                const std::vector<double> &exact =
                    estimand == kCurveClosure ? e.closure : e.meanLocal;
                for (size_t b = 0; b < exact.size(); ++b) {
                    ASSERT_EQ(c.method[b], e.vertices[b] > 0 ? kCurveExact : kCurveEmpty);
                    if (e.vertices[b] == 0)
                        continue;
                    EXPECT_EQ(c.value[b], exact[b]) << "bin " << b;
                    EXPECT_EQ(c.low[b], exact[b]);
                    EXPECT_EQ(c.high[b], exact[b]);
                    EXPECT_EQ(c.vertices[b], e.vertices[b]);
                    EXPECT_EQ(c.wedges[b], e.wedges[b]);
                    EXPECT_EQ(c.draws[b], 0.0);
                    EXPECT_TRUE(c.met[b]);
                }
            }
        }
    }
}

// A large bin drawn beside small bins counted on their own (not from the
// graph's tally): the counted bins equal the exact values.
TEST(ClusteringCurve, SmallBinsCountedBesideDrawnOnes)
{
    std::vector<Edge> edges;
    const CscGraph base = simplified(communityGraph(60000, 0.5, 120000, 21));
    for (int32_t v = 0; v < base.view().n; ++v)
        for (uint64_t p = base.jc[v]; p < base.jc[v + 1]; ++p)
            if (static_cast<uint64_t>(v) < base.ir[p])
                edges.push_back({v, static_cast<int>(base.ir[p])});
    // Two hubs of 40 and 60 leaves among the first vertices, their own bins.
    for (int leaf = 1; leaf <= 60; ++leaf) {
        edges.push_back({0, leaf * 7});
        if (leaf <= 40)
            edges.push_back({1, leaf * 11});
    }
    const CscGraph g = simplified(fromEdges(60000, edges));
    const std::vector<double> binsep = {0, 30, 50, kInf};
    const Exact e = exactValues(g.view(), binsep);
    // The graph is small enough for the marks; the hash sets are asked for.
    for (CurveCount count : {kCurveCountMarkedWhereSmall, kCurveCountHashed}) {
        curveExactCount = count;
        for (CurveEstimand estimand : {kCurveClosure, kCurveMeanLocal}) {
            Options o;
            o.estimand = estimand;
            o.halfwidth = 0.01;
            const Curve c = curveOf(g.view(), binsep, o);
            ASSERT_EQ(c.status, kRunDone);
            EXPECT_EQ(c.method[0], kCurveSampled);
            const std::vector<double> &exact =
                estimand == kCurveClosure ? e.closure : e.meanLocal;
            for (size_t b = 1; b < exact.size(); ++b) {
                ASSERT_EQ(c.method[b], kCurveExact) << b << " count " << count;
                EXPECT_EQ(c.value[b], exact[b]) << b << " count " << count;
            }
        }
    }
    curveExactCount = kCurveCountMarkedWhereSmall;
}

// The bins' own count, by marks and by hash sets, sees in the lists it
// reads a diagonal entry, a repeated entry and an entry without its
// mirror, and both count the same closed wedges.
TEST(ClusteringCurve, OwnCountsReportPatternsThatAreNotSimple)
{
    struct Case {
        const char *name;
        std::vector<std::vector<uint64_t>> columns;
        uint32_t bit;
    } cases[] = {
        {"diagonal", {{0, 1, 2}, {0, 2}, {0, 1}}, kFoundDiagonal},
        {"repeat", {{1, 1, 2}, {0, 2}, {0, 1}}, kFoundRepeat},
        {"one way", {{1, 2}, {2}, {0, 1}}, kFoundUnpaired},
        {"simple", {{1, 2}, {0, 2}, {0, 1}}, 0},
    };
    for (const Case &c : cases) {
        const CscGraph g = fromColumns(c.columns);
        std::vector<double> closed;
        for (CurveCount count : {kCurveCountMarkedWhereSmall, kCurveCountHashed}) {
            curveExactCount = count;
            const Curve curve = curveOf(g.view(), {0, 2, kInf}, Options());
            ASSERT_EQ(curve.status, kRunDone);
            ASSERT_EQ(curve.method[1], kCurveExact) << c.name;
            EXPECT_EQ(curve.findings, c.bit) << c.name << " count " << count;
            closed.push_back(curve.closed[1]);
        }
        EXPECT_EQ(closed[0], closed[1]) << c.name;
    }
    curveExactCount = kCurveCountMarkedWhereSmall;
}

TEST(ClusteringCurve, EmptyBinsAndNoBins)
{
    const CscGraph g = completeGraph(5); // every degree 4
    const Curve c = curveOf(g.view(), {0, 3, 10, 20}, Options());
    ASSERT_EQ(c.status, kRunDone);
    EXPECT_EQ(c.method, (std::vector<int32_t>{kCurveEmpty, kCurveExact, kCurveEmpty}));
    EXPECT_EQ(c.value[0], 0.0);
    EXPECT_EQ(c.value[1], 1.0);
    EXPECT_TRUE(std::isnan(c.low[0]) && std::isnan(c.high[2]));
    Options local;
    local.estimand = kCurveMeanLocal;
    EXPECT_TRUE(std::isnan(curveOf(g.view(), {0, 3, 10, 20}, local).value[0]));
    for (const std::vector<double> &binsep : {std::vector<double>{0}, std::vector<double>{}}) {
        const Curve none = curveOf(g.view(), binsep, Options());
        EXPECT_EQ(none.status, kRunDone);
        EXPECT_TRUE(none.value.empty());
    }
    const CscGraph empty = fromColumns({});
    EXPECT_EQ(curveOf(empty.view(), {0, 2, kInf}, Options()).method[0], kCurveEmpty);
}

// Draws and decisions do not depend on the threads, and every bin meets
// the half-width when no budget is set.
TEST(ClusteringCurve, SameResultsOnAnyThreadCount)
{
    const CscGraph g = simplified(communityGraph(20000, 0.5, 40000, 5));
    const std::vector<double> binsep = {0, 3, 4, 6, 8, 12, 16, kInf};
    for (CurvePath path : {kCurveSampledOnly, kCurveExactWhereCheaper}) {
        for (CurveEstimand estimand : {kCurveClosure, kCurveMeanLocal}) {
          for (const Way &way : kWays) {
            Options o;
            o.path = path;
            o.estimand = estimand;
            o.rounds = way.rounds;
            o.rule = way.rule;
            o.halfwidth = 0.005;
            const Curve one = curveOf(g.view(), binsep, o);
            o.threads = 4;
            const Curve four = curveOf(g.view(), binsep, o);
            ASSERT_EQ(one.status, kRunDone);
            ASSERT_EQ(four.status, kRunDone);
            EXPECT_EQ(std::memcmp(one.value.data(), four.value.data(),
                                  sizeof(double) * one.value.size()),
                      0);
            EXPECT_EQ(one.draws, four.draws);
            EXPECT_EQ(one.closed, four.closed);
            EXPECT_EQ(one.method, four.method);
            for (size_t b = 0; b < one.met.size(); ++b) {
                EXPECT_TRUE(one.met[b]);
                if (one.method[b] == kCurveSampled) {
                    EXPECT_LE(one.value[b] - one.low[b], o.halfwidth);
                    EXPECT_LE(one.high[b] - one.value[b], o.halfwidth);
                }
            }
            o.seed = 8;
            if (path == kCurveSampledOnly) {
                EXPECT_NE(curveOf(g.view(), binsep, o).closed, one.closed);
            }
          }
        }
    }
}

// With the policy's thresholds lowered, a small graph reaches the threaded
// binning and bins' sums that run before the rounds under the caller's
// stop alone, and the graph's tally taken within the call on its threads:
// every output but the times the same as on one thread.
TEST(ClusteringCurve, SameResultsWithThreadedBinningAndTally)
{
    const CscGraph g = simplified(communityGraph(70000, 0.5, 140000, 3));
    const std::vector<double> binsep = {0, 3, 4, 6, 8, 12, 16, kInf};
    const WorkKind lowered[] = {kWorkBinningVertices, kWorkTallyPasses, kWorkTallyWalks};
    WorkPolicy saved[3];
    for (int k = 0; k < 3; ++k) {
        saved[k] = runPolicy[lowered[k]];
        runPolicy[lowered[k]] = WorkPolicy{0, runPolicy[lowered[k]].perThread / 64};
    }
    for (CurvePath path : {kCurveExactOnly, kCurveExactWhereCheaper}) {
        for (CurveEstimand estimand : {kCurveClosure, kCurveMeanLocal}) {
            Options o;
            o.path = path;
            o.estimand = estimand;
            o.halfwidth = 0.01;
            const Curve one = curveOf(g.view(), binsep, o);
            ASSERT_EQ(one.status, kRunDone);
            for (uint32_t threads : {3u, 8u}) {
                o.threads = threads;
                const Curve many = curveOf(g.view(), binsep, o);
                ASSERT_EQ(many.status, kRunDone);
                EXPECT_EQ(std::memcmp(one.value.data(), many.value.data(),
                                      sizeof(double) * one.value.size()),
                          0)
                    << threads;
                EXPECT_EQ(one.vertices, many.vertices);
                EXPECT_EQ(one.wedges, many.wedges);
                EXPECT_EQ(one.draws, many.draws);
                EXPECT_EQ(one.closed, many.closed);
                EXPECT_EQ(std::memcmp(one.low.data(), many.low.data(),
                                      sizeof(double) * one.low.size()),
                          0);
                EXPECT_EQ(std::memcmp(one.high.data(), many.high.data(),
                                      sizeof(double) * one.high.size()),
                          0);
                EXPECT_EQ(one.method, many.method);
                EXPECT_EQ(one.met, many.met);
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        runPolicy[lowered[k]] = saved[k];
}

// A bin near 0 stops at a fraction of the draws of a fixed call with
// Hoeffding's count; none takes more.
TEST(ClusteringCurve, BinsFarFromOneHalfStopEarly)
{
    const CscGraph g = randomGraph(3000, 0.01, 3);
    Options o;
    o.path = kCurveSampledOnly;
    o.halfwidth = 0.01;
    const Curve c = curveOf(g.view(), {0, 20, 30, 40, kInf}, o);
    const double hoeffding = static_cast<double>(hoeffdingDraws(0.01, 0.95));
    for (size_t b = 0; b < c.draws.size(); ++b) {
        if (c.method[b] != kCurveSampled)
            continue;
        EXPECT_LT(c.draws[b], hoeffding / 3) << b;
    }
}

TEST(ClusteringCurve, TheBudgetMarksTheBinsShortOfTheHalfwidth)
{
    const CscGraph g = simplified(communityGraph(20000, 0.5, 40000, 6));
    Options o;
    o.path = kCurveSampledOnly;
    o.seconds = 1e-12; // spent before the first round ends
    o.halfwidth = 0.001;
    const Curve c = curveOf(g.view(), {0, 3, 6, kInf}, o);
    ASSERT_EQ(c.status, kRunDone);
    EXPECT_TRUE(c.budgetSpent);
    for (size_t b = 0; b < c.met.size(); ++b) {
        EXPECT_FALSE(c.met[b]);
        EXPECT_EQ(c.draws[b], 0.0);
        EXPECT_TRUE(std::isnan(c.value[b]));
        EXPECT_EQ(c.low[b], 0.0);
        EXPECT_EQ(c.high[b], 1.0);
    }
    // A budget that does not run out leaves no mark.
    o.seconds = 1e6;
    o.halfwidth = 0.05;
    const Curve ample = curveOf(g.view(), {0, 3, 6, kInf}, o);
    EXPECT_FALSE(ample.budgetSpent);
    for (uint8_t met : ample.met)
        EXPECT_TRUE(met);
}

bool stopAtOnce(void *) { return true; }

TEST(ClusteringCurve, StopsWhenAsked)
{
    const CscGraph g = simplified(communityGraph(5000, 0.5, 5000, 9));
    for (uint32_t threads : {1u, 4u}) {
        RunControl control = threadsControl(threads);
        control.stopRequested = stopAtOnce;
        Options o;
        o.halfwidth = 0.001;
        for (CurvePath path : {kCurveSampledOnly, kCurveExactOnly, kCurveExactWhereCheaper})
        {
            o.path = path;
            EXPECT_EQ(curveOf(g.view(), {0, 3, 6, kInf}, o, &control).status, kRunInterrupted);
        }
    }
}

bool stopAtTheLimit(void *context)
{
    int *asksLeft = static_cast<int *>(context);
    return --*asksLeft < 0;
}

// A stop asked for during the rounds, after the binning (whose asks come
// first), ends the call as one asked for at once: interrupted, not a
// budget spent, whatever the passes under way.
TEST(ClusteringCurve, StopsWhenAskedDuringTheRounds)
{
    const CscGraph g = simplified(communityGraph(5000, 0.5, 5000, 9));
    // On one thread the call asks before every block, thousands of times
    // here; on several once a pass, and more only as the machine is slow.
    for (uint32_t threads : {1u, 4u}) {
        for (int asks : threads == 1 ? std::vector<int>{3, 12, 5000} : std::vector<int>{3, 5}) {
            int asksLeft = asks;
            RunControl control = threadsControl(threads);
            control.stopRequested = stopAtTheLimit;
            control.context = &asksLeft;
            Options o;
            o.path = kCurveSampledOnly;
            o.halfwidth = 0.001;
            o.seconds = 1e6;
            const Curve c = curveOf(g.view(), {0, 3, 6, kInf}, o, &control);
            EXPECT_EQ(c.status, kRunInterrupted) << threads << " threads, " << asks;
            EXPECT_FALSE(c.budgetSpent);
        }
    }
}

TEST(ClusteringCurve, CountsAndDrawsReportPatternsThatAreNotSimple)
{
    struct Case {
        const char *name;
        std::vector<std::vector<uint64_t>> columns;
        uint32_t bit;
    } cases[] = {
        {"diagonal", {{0, 1, 2}, {0, 2}, {0, 1}}, kFoundDiagonal},
        {"repeat", {{1, 1, 2}, {0, 2}, {0, 1}}, kFoundRepeat},
        {"one way", {{1, 2}, {2}, {0, 1}}, kFoundUnpaired},
    };
    for (const Case &c : cases) {
        const CscGraph g = fromColumns(c.columns);
        for (CurvePath path : {kCurveExactOnly, kCurveSampledOnly}) {
            Options o;
            o.path = path;
            const Curve curve = curveOf(g.view(), {0, 2, kInf}, o);
            ASSERT_EQ(curve.status, kRunDone);
            if (path == kCurveExactOnly || c.bit != kFoundUnpaired) {
                EXPECT_NE(curve.findings & c.bit, 0u) << c.name << " path " << path;
            }
        }
        const CscGraph simple = completeGraph(4);
        EXPECT_EQ(curveOf(simple.view(), {0, 2, kInf}, Options()).findings, 0u);
    }
}

TEST(ClusteringCurve, RequestChecks)
{
    struct Case {
        double halfwidth, confidence, seconds;
        const char *reason; // its start; null for a request that is used
    } cases[] = {
        {0.01, 0.95, kInf, nullptr},
        {1e-4, 0.5, 1e-9, nullptr},
        {0.5, 0.999999, 1, nullptr},
        {0, 0.95, kInf, "halfwidth"},
        {0.6, 0.95, kInf, "halfwidth"},
        {NAN, 0.95, kInf, "halfwidth"},
        {0.01, 1.0, kInf, "confidence"},
        {0.01, 0.4, kInf, "confidence"},
        {0.01, NAN, kInf, "confidence"},
        {0.01, 0.95, 0, "seconds"},
        {0.01, 0.95, -1, "seconds"},
        {0.01, 0.95, NAN, "seconds"},
    };
    for (const Case &c : cases) {
        const char *reason = checkCurveRequest(c.halfwidth, c.confidence, c.seconds);
        if (c.reason == nullptr)
            EXPECT_EQ(reason, nullptr);
        else
            EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << reason;
    }
    CurveEstimand estimand;
    EXPECT_TRUE(curveEstimandNamed("closure", &estimand) && estimand == kCurveClosure);
    EXPECT_TRUE(curveEstimandNamed("meanLocal", &estimand) && estimand == kCurveMeanLocal);
    EXPECT_FALSE(curveEstimandNamed("mean", &estimand));
}

} // namespace
