#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "closure/degree_bins.h"
#include "closure/random_source.h"
#include "closure/wedge_sampling.h"
#include "graph_fixtures.h"
#include "tally/triangle_tally.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

std::vector<double> estimate(const CscGraph &g, const std::vector<double> &binsep,
                             int32_t nsamples, RandomSource *source)
{
    GraphView view = g.view();
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    std::vector<double> out(nb > 0 ? nb : 0, 777.0);
    EXPECT_TRUE(estimateClosureByDegree(&view, nsamples, nb, binsep.data(), out.data(), source));
    return out;
}

std::vector<double> estimate(const CscGraph &g, const std::vector<double> &binsep,
                             int32_t nsamples, uint64_t seed = 42)
{
    RandomSource source;
    seedRandomSource(&source, seed);
    return estimate(g, binsep, nsamples, &source);
}

RandomSource advanced(uint64_t seed, int steps)
{
    RandomSource source;
    seedRandomSource(&source, seed);
    for (int i = 0; i < steps; ++i)
        nextRandom64(&source);
    return source;
}

bool sameState(const RandomSource &a, const RandomSource &b)
{
    return std::memcmp(a.state, b.state, sizeof a.state) == 0;
}

// Exact closed-wedge fraction per bin from the triangle counts: each
// triangle at v closes two ordered wedges centred at v.
std::vector<double> exactClosure(const CscGraph &g, const std::vector<double> &binsep)
{
    GraphView view = g.view();
    std::vector<double> triangles(view.n);
    EXPECT_TRUE(tallyTriangles(&view, triangles.data()));
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    std::vector<double> closed(nb, 0.0), wedges(nb, 0.0);
    for (int32_t v = 0; v < view.n; ++v) {
        double d = static_cast<double>(vertexDegree(&view, v));
        int32_t bin = scanSeparators(d, nb, binsep.data());
        if (d > 1 && bin < nb) {
            closed[bin] += 2 * triangles[v];
            wedges[bin] += d * (d - 1);
        }
    }
    for (int32_t b = 0; b < nb; ++b)
        closed[b] = wedges[b] > 0 ? closed[b] / wedges[b] : 0.0;
    return closed;
}

// Dense overlapping communities of 40 vertices, edges between them with
// probability `across` per mille: a spread of closure values.
CscGraph communityGraph(int n, unsigned across)
{
    std::vector<Edge> edges;
    std::mt19937_64 gen(2024);
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            bool sameCommunity = a / 40 == b / 40 || (a + 20) / 40 == (b + 20) / 40;
            if (gen() % 1000 < (sameCommunity ? 300u : across))
                edges.push_back({a, b});
        }
    return fromEdges(n, edges);
}

// One draw at a time, by bisection, the closure test by a plain search:
// the reference for the batched sampler, which finds its centres through
// a guide table when the draws are many and by bisection when they are few.
std::vector<double> drawByDraw(const CscGraph &g, const std::vector<double> &binsep,
                               int32_t nsamples, uint64_t seed)
{
    GraphView view = g.view();
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    DegreeBins bins;
    EXPECT_TRUE(binVerticesByDegree(&view, nb, binsep.data(), &bins));
    std::vector<double> degree(view.n), out(nb, 0.0);
    for (int32_t v = 0; v < view.n; ++v)
        degree[v] = static_cast<double>(vertexDegree(&view, v));
    RandomSource source;
    seedRandomSource(&source, seed);
    for (int32_t b = 0; b < nb; ++b) {
        const int32_t *vertices = bins.binVertices + bins.binBounds[b];
        const int32_t m = bins.binBounds[b + 1] - bins.binBounds[b];
        if (m == 0)
            continue;
        std::vector<double> cum(m + 1, 0.0);
        for (int32_t i = 0; i < m; ++i)
            cum[i + 1] = (degree[vertices[i]] - 1.0) * degree[vertices[i]] + cum[i];
        int closed = 0;
        for (int32_t s = 0; s < nsamples; ++s) {
            const double t = unitFromBits(nextRandom64(&source)) * cum[m];
            const WedgeDraw w = locateWedge(cum.data(), m, vertices, degree.data(), t);
            const uint64_t *list = view.ir + view.jc[vertices[w.listPosition]];
            const uint64_t x = list[w.p1], y = list[w.p2];
            const uint64_t searched = degree[y] > degree[x] ? x : y;
            const uint64_t sought = searched == x ? y : x;
            const uint64_t *begin = view.ir + view.jc[searched];
            closed += std::find(begin, view.ir + view.jc[searched + 1], sought) !=
                      view.ir + view.jc[searched + 1];
        }
        out[b] = static_cast<double>(closed) / nsamples;
    }
    releaseDegreeBins(&bins);
    return out;
}

// Every bin sampled in turn from one source, as the estimator does, with
// the closure test allowed to bisect the lists or not.
std::vector<double> sampleEveryBin(const CscGraph &g, const std::vector<double> &binsep,
                                   int32_t nsamples, uint64_t seed, bool listsAscend)
{
    GraphView view = g.view();
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    DegreeBins bins;
    EXPECT_TRUE(binVerticesByDegree(&view, nb, binsep.data(), &bins));
    std::vector<double> cum(bins.binnedCount + 1u), out(nb);
    std::vector<int32_t> guide(bins.binnedCount + 1u);
    RandomSource source;
    seedRandomSource(&source, seed);
    for (int32_t b = 0; b < nb; ++b)
        sampleBinClosure(&view, &bins, b, nsamples, cum.data(), guide.data(), listsAscend,
                         &source, out.data());
    releaseDegreeBins(&bins);
    return out;
}

} // namespace

TEST(RandomSource, ReferenceValuesAndRange)
{
    RandomSource source = {{1, 2, 3, 4}};
    EXPECT_EQ(nextRandom64(&source), 11520u); // xoshiro256** from state 1, 2, 3, 4
    seedRandomSource(&source, 0);
    EXPECT_EQ(source.state[0], 0xe220a8397b1dcdafULL); // splitmix64 from 0
    EXPECT_LT(unitFromBits(~uint64_t{0}), 1.0);
    EXPECT_EQ(unitFromBits(0), 0.0);
    EXPECT_EQ(unitFromBits(uint64_t{1} << 63), 0.5);
    EXPECT_FALSE(sameState(advanced(1, 3), advanced(2, 3)));
}

TEST(LocateWedge, DecodeTable)
{
    // Bin {5, 0} of degrees 4 and 3: cumulative weights 0, 12, 18.
    const double cumWeight[] = {0, 12, 18};
    const int32_t vertices[] = {5, 0};
    const double degree[] = {3, 1, 2, 5, 2, 4};
    struct Row {
        double t;
        int32_t listPosition, p1, p2;
    };
    const Row rows[] = {{0, 0, 0, 1},    {2.0, 0, 0, 3},  {8.5, 0, 2, 3}, {9.0, 0, 3, 0},
                        {12.0, 1, 0, 1}, {16.5, 1, 2, 0}, {17.9, 1, 2, 1}};
    for (const Row &r : rows) {
        WedgeDraw w = locateWedge(cumWeight, 2, vertices, degree, r.t);
        EXPECT_EQ(w.listPosition, r.listPosition) << "t = " << r.t;
        EXPECT_EQ(w.p1, r.p1) << "t = " << r.t;
        EXPECT_EQ(w.p2, r.p2) << "t = " << r.t;
    }
    // The top value t = W stays inside the last centre's list.
    WedgeDraw top = locateWedge(cumWeight, 2, vertices, degree, 18.0);
    EXPECT_EQ(top.listPosition, 1);
    EXPECT_TRUE(top.p1 >= 0 && top.p1 < 3 && top.p2 >= 0 && top.p2 < 3 && top.p1 != top.p2);
}

// The guide must find the bisection's centre for every t, the stretch
// boundaries and the top value included, however skewed the weights.
TEST(GuidedCentre, AgreesWithTheBisection)
{
    std::mt19937_64 gen(99);
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t m = 1 + static_cast<int32_t>(gen() % 60);
        std::vector<int32_t> vertices(m);
        std::vector<double> degree(m), cum(m + 1, 0.0);
        for (int32_t i = 0; i < m; ++i) {
            vertices[i] = i;
            degree[i] = 2 + static_cast<double>(gen() % (trial % 3 == 0 ? 5000 : 9));
            cum[i + 1] = (degree[i] - 1.0) * degree[i] + cum[i];
        }
        std::vector<int32_t> guide(m + 1);
        buildCentreGuide(cum.data(), m, guide.data());
        std::vector<double> ts(cum.begin(), cum.end());
        for (int k = 0; k < 200; ++k)
            ts.push_back(unitFromBits(gen()) * cum[m]);
        ts.push_back(std::nextafter(cum[m], 0.0));
        for (double t : ts) {
            const WedgeDraw expected = locateWedge(cum.data(), m, vertices.data(), degree.data(), t);
            ASSERT_EQ(guidedCentre(cum.data(), m, guide.data(), t), expected.listPosition)
                << "trial " << trial << ", t = " << t;
        }
    }
}

TEST(EstimateClosure, SmallGraphs)
{
    const CscGraph path = fromEdges(3, {{0, 1}, {1, 2}});
    const CscGraph star = fromEdges(5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
    EXPECT_EQ(estimate(path, {0, kInf}, 50), (std::vector<double>{0.0}));
    EXPECT_EQ(estimate(completeGraph(3), {0, kInf}, 50), (std::vector<double>{1.0}));
    EXPECT_EQ(estimate(completeGraph(4), {0, kInf}, 50), (std::vector<double>{1.0}));
    EXPECT_EQ(estimate(star, {0, 2, kInf}, 50), (std::vector<double>{0.0, 0.0}));
    // A lone degree-2 centre draws the same two ends every time: the apex of
    // a triangle whose other corners carry pendant vertices.
    const CscGraph kite = fromEdges(5, {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 4}});
    EXPECT_EQ(estimate(kite, {0, 3}, 50), (std::vector<double>{1.0}));
}

TEST(EstimateClosure, CountsThatDrawNothing)
{
    const CscGraph path = fromEdges(4, {{0, 1}, {1, 2}, {2, 3}});
    RandomSource source;
    seedRandomSource(&source, 3);
    // Bins: [2, 3) holds vertices 1 and 2, [3, Inf) is empty.
    std::vector<double> none = estimate(path, {0, 3, kInf}, 0, &source);
    EXPECT_TRUE(std::isnan(none[0]));
    EXPECT_EQ(none[1], 0.0);
    std::vector<double> negative = estimate(path, {0, 3, kInf}, -3, &source);
    EXPECT_EQ(negative[0], 0.0);
    EXPECT_TRUE(std::signbit(negative[0]));
    EXPECT_FALSE(std::signbit(negative[1]));
    EXPECT_TRUE(sameState(source, advanced(3, 0))) << "no value may be taken";
    EXPECT_TRUE(estimate(path, {0}, 10).empty());
}

TEST(EstimateClosure, TakesExactlyNsamplesPerNonEmptyBin)
{
    const CscGraph g = randomGraph(40, 0.2, 8);
    RandomSource source;
    seedRandomSource(&source, 17);
    // Bin 0 ([2, 2)) and the last bin ([1000, Inf)) are empty.
    std::vector<double> shifted = estimate(g, {0, 2, 6, 9, 1000, kInf}, 25, &source);
    EXPECT_TRUE(sameState(source, advanced(17, 3 * 25)));
    EXPECT_EQ(shifted[0], 0.0);
    EXPECT_EQ(shifted[4], 0.0);
    // An empty bin in front leaves the others' values unchanged.
    std::vector<double> plain = estimate(g, {0, 6, 9, 1000}, 25, 17);
    EXPECT_EQ(std::vector<double>(shifted.begin() + 1, shifted.end() - 1), plain);
}

TEST(EstimateClosure, MakesTheDrawsOfTheOneDrawReference)
{
    // 6000 vertices of closure near 0.3, nearly all in one bin: up to 186
    // draws go by bisection there, more by the guide.
    const CscGraph g = communityGraph(6000, 0);
    const std::vector<double> binsep = {0, 16, 64, kInf};
    for (int32_t nsamples : {1, 5, 33, 150, 500, 4000})
        EXPECT_EQ(estimate(g, binsep, nsamples, 9), drawByDraw(g, binsep, nsamples, 9))
            << nsamples << " draws";
}

TEST(EstimateClosure, AgreesWithExactValuesWithinHoeffdingBound)
{
    const CscGraph g = communityGraph(600, 6);
    const std::vector<double> binsep = {0, 8, 12, 16, 20, 24, 28, kInf};
    const int32_t nsamples = 200000;
    // P(|error| >= eps) <= 2 exp(-2 N eps^2) = 1e-9 for each bin.
    const double eps = std::sqrt(std::log(2.0 / 1e-9) / (2.0 * nsamples));
    std::vector<double> sampled = estimate(g, binsep, nsamples, 7);
    std::vector<double> exact = exactClosure(g, binsep);
    int nonEmpty = 0;
    for (size_t b = 0; b < exact.size(); ++b) {
        EXPECT_NEAR(sampled[b], exact[b], eps) << "bin " << b;
        nonEmpty += exact[b] > 0;
    }
    EXPECT_GE(nonEmpty, 5) << "the fixture should fill most bins";
}

// Lists of 30 to 120 entries, some with repeated entries, searched by
// bisection: every draw must close exactly when the linear search says so.
TEST(EstimateClosure, BisectedListsAnswerAsTheLinearSearch)
{
    const CscGraph simple = communityGraph(1500, 30);
    std::vector<std::vector<uint64_t>> columns(simple.jc.size() - 1);
    for (size_t k = 0; k < columns.size(); ++k) {
        columns[k].assign(simple.ir.begin() + simple.jc[k], simple.ir.begin() + simple.jc[k + 1]);
        if (k % 7 == 0 && !columns[k].empty()) // a repeat, the column still ascending
            columns[k].insert(columns[k].begin() + columns[k].size() / 2,
                              columns[k][columns[k].size() / 2]);
    }
    const CscGraph g = fromColumns(columns);
    const GraphView view = g.view();
    ASSERT_TRUE(columnsNeverDecrease(&view));
    const std::vector<double> binsep = {0, 40, 50, 60, 70, kInf};
    for (int32_t nsamples : {7, 3000}) {
        const std::vector<double> linear = drawByDraw(g, binsep, nsamples, 5);
        EXPECT_EQ(sampleEveryBin(g, binsep, nsamples, 5, true), linear) << nsamples << " draws";
        EXPECT_EQ(sampleEveryBin(g, binsep, nsamples, 5, false), linear) << nsamples << " draws";
    }
}

// The lists are bisected only on graphs beyond the caches, only when the
// draws repay the pass that finds them ascending, and only if they do.
TEST(EstimateClosure, BisectsOnlyLargeAscendingGraphsWithDrawsEnough)
{
    const uint64_t columns = 2048, length = 1024; // 2^21 entries
    CscGraph g;
    for (uint64_t k = 0; k < columns; ++k) {
        for (uint64_t i = 0; i < length; ++i)
            g.ir.push_back(i);
        g.jc.push_back(g.ir.size());
    }
    GraphView view = g.view();
    const uint64_t enough = g.ir.size() / 64;
    EXPECT_TRUE(listsWorthBisecting(&view, enough));
    EXPECT_FALSE(listsWorthBisecting(&view, enough - 1));
    std::swap(g.ir[g.ir.size() - 1], g.ir[g.ir.size() - 2]);
    view = g.view();
    EXPECT_FALSE(listsWorthBisecting(&view, enough));

    const CscGraph small = communityGraph(600, 6);
    const GraphView smallView = small.view();
    EXPECT_FALSE(listsWorthBisecting(&smallView, uint64_t{1} << 40));
}

TEST(TruncateDrawCount, TowardZeroWithinInt32)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        bool ok;
        int32_t count;
    };
    const Case cases[] = {{100.9, true, 100},      {0.5, true, 0},
                          {-3.7, true, -3},        {2147483647.9, true, 2147483647},
                          {-2147483648.9, true, INT32_MIN},
                          {2147483648.0, false, 0}, {-2147483649.0, false, 0},
                          {1e10, false, 0},        {nan, false, 0},
                          {kInf, false, 0},        {-kInf, false, 0}};
    for (const Case &c : cases) {
        int32_t count = 99;
        EXPECT_EQ(truncateDrawCount(c.value, &count), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(count, c.count) << c.value;
        }
    }
}
