#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "closure/degree_bins.h"
#include "closure/random_source.h"
#include "closure/wedge_sampling_internal.h"
#include "graph_fixtures.h"
#include "tally/triangle_tally.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Everything one call gives.
struct Estimate {
    std::vector<double> values, vertices, wedges, draws, closed;
    uint32_t findings = 0;
};

Estimate estimateAll(const CscGraph &g, const std::vector<double> &binsep, int32_t nsamples,
                     uint64_t seed, uint32_t threads = 1)
{
    GraphView view = g.view();
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    const size_t bins = nb > 0 ? nb : 0;
    Estimate e;
    e.values.assign(bins, 777.0);
    e.vertices.assign(bins, 777.0);
    e.wedges = e.draws = e.closed = e.vertices;
    BinStatistics statistics = {e.vertices.data(), e.wedges.data(), e.draws.data(),
                                e.closed.data()};
    const RunControl control = threadsControl(threads);
    EXPECT_EQ(estimateClosureByDegree(&view, nsamples, nb, binsep.data(), seed, &control,
                                      e.values.data(), &statistics, &e.findings),
              kRunDone);
    return e;
}

// The values alone, as a call with one output asks for them.
std::vector<double> estimate(const CscGraph &g, const std::vector<double> &binsep,
                             int32_t nsamples, uint64_t seed = 42, uint32_t threads = 1)
{
    GraphView view = g.view();
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    std::vector<double> out(nb > 0 ? nb : 0, 777.0);
    const RunControl control = threadsControl(threads);
    EXPECT_EQ(estimateClosureByDegree(&view, nsamples, nb, binsep.data(), seed, &control,
                                      out.data(), nullptr, nullptr),
              kRunDone);
    return out;
}

bool sameValues(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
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

// The documented procedure, one draw at a time: bins by the linear scan,
// each bin's vertices in decreasing number, cumulative weights, the centre
// by bisection, the pair decoded from the rest of t, the closure test by a
// plain search of the end of smaller degree (y's list on equal degrees).
// Draws come from the blocks' streams, numbered over the non-empty bins.
std::vector<double> drawByDraw(const CscGraph &g, const std::vector<double> &binsep,
                               int32_t nsamples, uint64_t seed)
{
    GraphView view = g.view();
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    std::vector<double> degree(view.n), out(nb, 0.0);
    for (int32_t v = 0; v < view.n; ++v)
        degree[v] = static_cast<double>(vertexDegree(&view, v));
    uint64_t filled = 0;
    for (int32_t b = 0; b < nb; ++b) {
        std::vector<int32_t> vertices;
        for (int32_t v = view.n - 1; v >= 0; --v)
            if (degree[v] > 1 && scanSeparators(degree[v], nb, binsep.data()) == b)
                vertices.push_back(v);
        const int32_t m = static_cast<int32_t>(vertices.size());
        if (m == 0)
            continue;
        std::vector<double> cum(m + 1, 0.0);
        for (int32_t i = 0; i < m; ++i)
            cum[i + 1] = (degree[vertices[i]] - 1.0) * degree[vertices[i]] + cum[i];
        int64_t closed = 0;
        RandomSource source;
        for (int64_t s = 0; s < nsamples; ++s) {
            if (s % kDrawsPerBlock == 0)
                seedBlockSource(&source, seed, filled * blocksPerBin(nsamples) + s / kDrawsPerBlock);
            const double t = unitFromBits(nextRandom64(&source)) * cum[m];
            int32_t lo = 0, hi = m;
            while (lo < hi - 1) {
                const int32_t mid = (lo + hi) / 2;
                (cum[mid] > t ? hi : lo) = mid;
            }
            const int32_t v = vertices[lo];
            const double d = degree[v];
            const double rest = t - cum[lo];
            const int32_t p1 = static_cast<int32_t>(std::min(std::floor(rest / (d - 1)), d - 1));
            int32_t p2 = static_cast<int32_t>(std::min(std::floor(rest - p1 * (d - 1)), d - 2));
            p2 += p2 >= p1;
            const uint64_t *list = view.ir + view.jc[v];
            const uint64_t x = list[p1], y = list[p2];
            const uint64_t searched = degree[y] > degree[x] ? x : y;
            const uint64_t sought = searched == x ? y : x;
            const uint64_t *begin = view.ir + view.jc[searched];
            const uint64_t *end = view.ir + view.jc[searched + 1];
            closed += std::find(begin, end, sought) != end;
        }
        out[b] = static_cast<double>(closed) / nsamples;
        ++filled;
    }
    return out;
}

// A graph of 2^21 entries or more, so that its ascending lists are
// bisected when the draws are many: degrees from 2 to a few hundred.
CscGraph largeGraph(uint64_t seed)
{
    std::mt19937_64 gen(seed);
    const int n = 60000;
    std::vector<Edge> edges;
    while (edges.size() < 1100000) {
        const int a = static_cast<int>(gen() % n);
        // Low vertex numbers are hubs: the far end is drawn from a skewed range.
        const int b = static_cast<int>(gen() % (1 + gen() % n));
        if (a != b)
            edges.push_back({a, b});
    }
    return fromEdges(n, edges);
}

} // namespace

TEST(RandomSource, ReferenceValuesAndBlockStreams)
{
    RandomSource source = {{1, 2, 3, 4}};
    EXPECT_EQ(nextRandom64(&source), 11520u); // xoshiro256** from state 1, 2, 3, 4
    seedRandomSource(&source, 0);
    EXPECT_EQ(source.state[0], 0xe220a8397b1dcdafULL); // splitmix64 from 0
    EXPECT_LT(unitFromBits(~uint64_t{0}), 1.0);
    EXPECT_EQ(unitFromBits(0), 0.0);
    EXPECT_EQ(unitFromBits(uint64_t{1} << 63), 0.5);
    // Neighbouring blocks and seeds share no state word.
    RandomSource a, b, c;
    seedBlockSource(&a, 7, 0);
    seedBlockSource(&b, 7, 1);
    seedBlockSource(&c, 8, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_NE(a.state[i], b.state[j]);
            EXPECT_NE(a.state[i], c.state[j]);
        }
}

// The counters that step through draws hold the whole signed 32-bit range:
// the blocks of a bin cover exactly its draws, each within a block's size.
TEST(DrawBlocks, CoverEveryCountToTheTopOfTheRange)
{
    const int32_t top = std::numeric_limits<int32_t>::max();
    for (int32_t nsamples : {1, kDrawsPerBlock - 1, kDrawsPerBlock, kDrawsPerBlock + 1,
                             top - kDrawsPerBlock, top - 32, top - 31, top - 1, top}) {
        const uint64_t blocks = blocksPerBin(nsamples);
        ASSERT_EQ(blocks, (static_cast<uint64_t>(nsamples) + kDrawsPerBlock - 1) / kDrawsPerBlock);
        int64_t covered = 0;
        for (uint64_t b = 0; b < blocks; ++b) {
            const int32_t draws = drawsInBlock(nsamples, b);
            ASSERT_GT(draws, 0) << nsamples << ", block " << b;
            ASSERT_LE(draws, kDrawsPerBlock) << nsamples << ", block " << b;
            ASSERT_TRUE(draws == kDrawsPerBlock || b + 1 == blocks) << nsamples << ", block " << b;
            covered += draws;
        }
        EXPECT_EQ(covered, nsamples);
    }
    for (int32_t nsamples : {0, -1, std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(blocksPerBin(nsamples), 0u) << nsamples;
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
    // Bins: [2, 3) holds vertices 1 and 2, [3, Inf) is empty.
    const Estimate none = estimateAll(path, {0, 3, kInf}, 0, 3);
    EXPECT_TRUE(std::isnan(none.values[0]));
    EXPECT_EQ(none.values[1], 0.0);
    const Estimate negative = estimateAll(path, {0, 3, kInf}, -3, 3);
    EXPECT_EQ(negative.values[0], 0.0);
    EXPECT_TRUE(std::signbit(negative.values[0]));
    EXPECT_FALSE(std::signbit(negative.values[1]));
    for (const Estimate *e : {&none, &negative}) {
        // The counts stand without draws: two vertices of degree 2.
        EXPECT_EQ(e->vertices, (std::vector<double>{2, 0}));
        EXPECT_EQ(e->wedges, (std::vector<double>{4, 0}));
        EXPECT_EQ(e->draws, (std::vector<double>{0, 0}));
        EXPECT_EQ(e->closed, (std::vector<double>{0, 0}));
    }
    EXPECT_TRUE(estimate(path, {0}, 10).empty());
}

// The counts against the degrees, and P = closed / draws in every bin.
TEST(EstimateClosure, StatisticsMatchTheDegreesAndTheValues)
{
    const CscGraph g = randomGraph(300, 0.05, 8);
    const GraphView view = g.view();
    const std::vector<double> binsep = {0, 2, 12, 16, 20, 1000, kInf};
    const Estimate e = estimateAll(g, binsep, 5000, 11);
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    std::vector<double> vertices(nb, 0.0), wedges(nb, 0.0);
    for (int32_t v = 0; v < view.n; ++v) {
        const double d = static_cast<double>(vertexDegree(&view, v));
        const int32_t bin = scanSeparators(d, nb, binsep.data());
        if (d > 1 && bin < nb) {
            vertices[bin] += 1;
            wedges[bin] += d * (d - 1);
        }
    }
    EXPECT_EQ(e.vertices, vertices);
    EXPECT_EQ(e.wedges, wedges);
    int filled = 0;
    for (int32_t b = 0; b < nb; ++b) {
        const bool empty = vertices[b] == 0;
        filled += !empty;
        EXPECT_EQ(e.draws[b], empty ? 0.0 : 5000.0) << "bin " << b;
        EXPECT_EQ(e.values[b], empty ? 0.0 : e.closed[b] / e.draws[b]) << "bin " << b;
    }
    EXPECT_GE(filled, 3) << "the fixture should fill several bins";
    EXPECT_TRUE(sameValues(e.values, estimate(g, binsep, 5000, 11)))
        << "asking for the counts changes no value";
}

TEST(EstimateClosure, SameValuesOnEveryThreadCount)
{
    const CscGraph g = communityGraph(2000, 10);
    const std::vector<double> binsep = {0, 30, 40, 50, kInf};
    // 60000 draws a bin: enough to start threads.
    const Estimate one = estimateAll(g, binsep, 60000, 21, 1);
    for (uint32_t threads : {3u, processorsAvailable(), 16u}) {
        const Estimate many = estimateAll(g, binsep, 60000, 21, threads);
        EXPECT_TRUE(sameValues(many.values, one.values)) << threads << " threads";
        EXPECT_EQ(many.closed, one.closed) << threads << " threads";
        EXPECT_EQ(many.wedges, one.wedges) << threads << " threads";
    }
    EXPECT_FALSE(sameValues(estimate(g, binsep, 60000, 22, 3), one.values)) << "another seed";
}

TEST(EstimateClosure, AnEmptyBinChangesNoOtherBin)
{
    const CscGraph g = randomGraph(200, 0.08, 8);
    // Bin 0 ([2, 2)) and the last bin ([1000, Inf)) are empty; blocks of
    // several bins, with a partial block at each bin's end.
    const int32_t draws = 3 * kDrawsPerBlock + 17;
    std::vector<double> shifted = estimate(g, {0, 2, 14, 18, 1000, kInf}, draws, 17, 4);
    EXPECT_EQ(shifted[0], 0.0);
    EXPECT_EQ(shifted[4], 0.0);
    std::vector<double> plain = estimate(g, {0, 14, 18, 1000}, draws, 17, 1);
    EXPECT_TRUE(sameValues(std::vector<double>(shifted.begin() + 1, shifted.end() - 1), plain));
}

// The guide (many draws), the bisection (few), whole and partial blocks:
// the draws of the documented procedure, on simple and other patterns.
TEST(EstimateClosure, MakesTheDrawsOfTheOneDrawReference)
{
    // 6000 vertices of closure near 0.3, nearly all in one bin: up to 186
    // draws go by bisection there, more by the guide.
    const CscGraph g = communityGraph(6000, 0);
    const std::vector<double> binsep = {0, 16, 64, kInf};
    for (int32_t nsamples : {1, 5, 33, 150, 500, 4000, 2 * kDrawsPerBlock + 3})
        EXPECT_TRUE(sameValues(estimate(g, binsep, nsamples, 9, 2),
                               drawByDraw(g, binsep, nsamples, 9)))
            << nsamples << " draws";
    // Loops, a repeat and an entry without its mirror: every stored entry
    // counts in its column's degree and list.
    const CscGraph odd = fromColumns({{0, 1, 2}, {0, 2, 2, 3}, {0, 1}, {1, 2, 3, 0}, {3}});
    for (int32_t nsamples : {7, 5000})
        EXPECT_TRUE(sameValues(estimate(odd, {0, 3, kInf}, nsamples, 4),
                               drawByDraw(odd, {0, 3, kInf}, nsamples, 4)))
            << nsamples << " draws";
}

// A guide filled in runs is the guide filled at once, whatever the runs'
// length, and each bucket's start lies in the stretch of the vertex it
// names. Weights of wide and narrow stretches, so that some buckets start
// in one stretch and some stretches hold no bucket's start.
TEST(CentreGuide, RunsFillTheGuideOfOnePass)
{
    std::mt19937_64 gen(8);
    const int32_t m = 3001;
    std::vector<double> cum(m + 1, 0.0);
    for (int32_t i = 0; i < m; ++i) {
        const double d = gen() % 16 == 0 ? 300 + gen() % 2000 : 2 + gen() % 9;
        cum[i + 1] = cum[i] + d * (d - 1);
    }
    const double total = cum[m];
    std::vector<int32_t> whole(m + 1, -1);
    fillGuideRun(cum.data(), m, total, 0, 0.0, m, total, whole.data());
    for (int32_t j = 0; j < m; ++j) {
        const double start = total / m * j;
        ASSERT_GE(whole[j], 0);
        ASSERT_LT(whole[j], m);
        EXPECT_LE(cum[whole[j]], start * (1 + 1e-12)) << "bucket " << j;
        EXPECT_GT(cum[whole[j] + 1], start * (1 - 1e-12)) << "bucket " << j;
    }
    for (int32_t run : {1, 7, 64, 1000}) {
        std::vector<int32_t> guide(m + 1, -1);
        for (int32_t from = 0; from < m; from += run) {
            const int32_t to = std::min(m, from + run);
            fillGuideRun(cum.data(), m, total, from, cum[from], to, cum[to], guide.data());
        }
        EXPECT_EQ(std::vector<int32_t>(guide.begin(), guide.end() - 1),
                  std::vector<int32_t>(whole.begin(), whole.end() - 1))
            << "runs of " << run;
    }
}

// A bin of more than 32768 vertices has its weights and guide built in
// runs, on several threads: the draws and the wedge totals must be those
// of one pass over the bin, with the guide (many draws) and without.
TEST(EstimateClosure, BinsOfManyVerticesDrawAsInOnePass)
{
    std::mt19937_64 gen(31);
    const int n = 150000;
    std::vector<Edge> edges;
    for (int e = 0; e < 3 * n; ++e) {
        const int a = static_cast<int>(gen() % n), b = static_cast<int>(gen() % n);
        if (a != b)
            edges.push_back({a, b});
    }
    const CscGraph g = fromEdges(n, edges);
    const GraphView view = g.view();
    const std::vector<double> binsep = {0, 6, kInf};
    std::vector<double> wedges(2, 0.0);
    std::vector<int> members(2, 0);
    for (int32_t v = 0; v < view.n; ++v) {
        const uint64_t d = vertexDegree(&view, v);
        if (d > 1) {
            wedges[d >= 6] += static_cast<double>(d * (d - 1));
            ++members[d >= 6];
        }
    }
    ASSERT_GT(members[1], 65536) << "a bin of several runs";
    for (int32_t nsamples : {100, 5000}) {
        const std::vector<double> reference = drawByDraw(g, binsep, nsamples, 12);
        for (uint32_t threads : {1u, 4u}) {
            const Estimate e = estimateAll(g, binsep, nsamples, 12, threads);
            EXPECT_TRUE(sameValues(e.values, reference)) << nsamples << " draws, " << threads;
            EXPECT_EQ(e.wedges, wedges) << nsamples << " draws, " << threads;
        }
    }
}

TEST(EstimateClosure, AgreesWithExactValuesWithinHoeffdingBound)
{
    const CscGraph g = communityGraph(600, 6);
    const std::vector<double> binsep = {0, 8, 12, 16, 20, 24, 28, kInf};
    const int32_t nsamples = 200000;
    // P(|error| >= eps) <= 2 exp(-2 N eps^2) = 1e-9 for each bin.
    const double eps = std::sqrt(std::log(2.0 / 1e-9) / (2.0 * nsamples));
    std::vector<double> sampled = estimate(g, binsep, nsamples, 7, processorsAvailable());
    std::vector<double> exact = exactClosure(g, binsep);
    int nonEmpty = 0;
    for (size_t b = 0; b < exact.size(); ++b) {
        EXPECT_NEAR(sampled[b], exact[b], eps) << "bin " << b;
        nonEmpty += exact[b] > 0;
    }
    EXPECT_GE(nonEmpty, 5) << "the fixture should fill most bins";
}

// On a graph beyond the caches with draws enough, ascending lists are
// bisected: every draw must close exactly when the linear search says so,
// repeated entries in the lists included. A descending column keeps the
// linear search, with the same answers.
TEST(EstimateClosure, BisectedListsAnswerAsTheLinearSearch)
{
    const CscGraph simple = largeGraph(3);
    std::vector<std::vector<uint64_t>> columns(simple.jc.size() - 1);
    for (size_t k = 0; k < columns.size(); ++k) {
        columns[k].assign(simple.ir.begin() + simple.jc[k], simple.ir.begin() + simple.jc[k + 1]);
        if (k % 7 == 0 && !columns[k].empty()) // a repeat, the column still ascending
            columns[k].insert(columns[k].begin() + columns[k].size() / 2,
                              columns[k][columns[k].size() / 2]);
    }
    const CscGraph g = fromColumns(columns);
    const GraphView view = g.view();
    ASSERT_GE(view.jc[view.n], uint64_t{1} << 21);
    const std::vector<double> binsep = {0, 40, 80, 160, kInf};
    const RunControl four = threadsControl(4);
    const int32_t nsamples = 20000;
    ASSERT_TRUE(listsWorthBisecting(&view, 4u * nsamples, &four));
    EXPECT_TRUE(sameValues(estimate(g, binsep, nsamples, 5, 4), drawByDraw(g, binsep, nsamples, 5)));

    ASSERT_GE(columns[5].size(), 32u) << "a list long enough to be bisected";
    std::swap(columns[5][0], columns[5][1]);
    const CscGraph unordered = fromColumns(columns);
    const GraphView unorderedView = unordered.view();
    ASSERT_FALSE(listsWorthBisecting(&unorderedView, 4u * nsamples, &four));
    EXPECT_TRUE(sameValues(estimate(unordered, binsep, nsamples, 5, 4),
                           drawByDraw(unordered, binsep, nsamples, 5)));
}

// The lists are bisected only on graphs beyond the caches, only when the
// draws repay the pass that finds them ascending, and only if every list
// long enough to be bisected does, wherever in the entries one descends.
TEST(EstimateClosure, BisectsOnlyLargeAscendingGraphsWithDrawsEnough)
{
    const uint64_t columns = 2048, length = 1536; // 3 * 2^20 entries, three check blocks
    CscGraph g;
    for (uint64_t k = 0; k < columns; ++k) {
        for (uint64_t i = 0; i < length; ++i)
            g.ir.push_back(i);
        g.jc.push_back(g.ir.size());
    }
    const uint64_t enough = g.ir.size() / 64;
    for (uint32_t threads : {1u, 3u}) {
        const RunControl control = threadsControl(threads);
        GraphView view = g.view();
        EXPECT_TRUE(listsWorthBisecting(&view, enough, &control));
        EXPECT_FALSE(listsWorthBisecting(&view, enough - 1, &control));
        // A descent at the start, at a check block's edge, at the end.
        for (uint64_t at : {uint64_t{1}, uint64_t{1} << 20, g.ir.size() - 1}) {
            CscGraph bad = g;
            std::swap(bad.ir[at], bad.ir[at - 1]);
            view = bad.view();
            EXPECT_FALSE(listsWorthBisecting(&view, enough, &control)) << "descent at " << at;
        }
    }
    // Short columns are always searched linearly: one that descends
    // changes nothing.
    CscGraph shortDescent = g;
    for (uint64_t i : {uint64_t{2}, uint64_t{1}, uint64_t{0}})
        shortDescent.ir.push_back(i);
    shortDescent.jc.push_back(shortDescent.ir.size());
    const GraphView shortView = shortDescent.view();
    const RunControl two = threadsControl(2);
    EXPECT_TRUE(listsWorthBisecting(&shortView, enough, &two));

    const CscGraph small = communityGraph(600, 6);
    const GraphView smallView = small.view();
    const RunControl one = singleThreadControl();
    EXPECT_FALSE(listsWorthBisecting(&smallView, uint64_t{1} << 40, &one));
}

TEST(EstimateClosure, FindsWhatTheDrawsMeetOfAPatternNotSimple)
{
    struct Case {
        const char *what;
        CscGraph g;
        uint32_t findings;
    };
    const Case cases[] = {
        {"simple graph", communityGraph(200, 30), 0},
        {"a loop at every vertex of a triangle", fromColumns({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}),
         kFoundDiagonal},
        {"a repeat in the only centre's list", fromColumns({{1, 1}, {0}, {}}), kFoundRepeat},
        // Vertex 0 lists 1, 2, 3, none of which lists it.
        {"a star stored one way", fromColumns({{1, 2, 3}, {}, {}, {}}), kFoundUnpaired},
    };
    for (const Case &c : cases) {
        for (uint32_t threads : {1u, 4u}) {
            const Estimate e = estimateAll(c.g, {0, kInf}, 40000, 3, threads);
            EXPECT_EQ(e.findings, c.findings) << c.what << ", " << threads << " threads";
        }
    }
}

TEST(EstimateClosure, StopsWhenAskedAndHoldsNothing)
{
    const CscGraph k4 = completeGraph(4);
    const GraphView view = k4.view();
    const double binsep[] = {0, kInf};
    for (uint32_t threads : {1u, 4u}) {
        // The stop request comes on its third question.
        int asked = 0;
        RunControl control = threadsControl(threads);
        control.context = &asked;
        control.stopRequested = [](void *context) { return ++*static_cast<int *>(context) >= 3; };
        double out = 777.0;
        EXPECT_EQ(estimateClosureByDegree(&view, std::numeric_limits<int32_t>::max(), 1, binsep,
                                          1, &control, &out, nullptr, nullptr),
                  kRunInterrupted)
            << threads << " threads";
        EXPECT_GE(asked, 3);
    }
}

TEST(ClosureErrors, StandardErrorAndWilsonInterval)
{
    const double z = kWilsonZ95;
    struct Case {
        double closed, draws;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {0, 100}, {100, 100}, {37, 100}, {1, 3},
                          {5000, 10000}, {123456, 1000000}, {1, 2147483647.0}};
    for (const Case &c : cases) {
        double low, high;
        wilsonInterval(c.closed, c.draws, z, &low, &high);
        const double p = c.closed / c.draws;
        EXPECT_LE(0.0, low);
        EXPECT_LE(low, p);
        EXPECT_LE(p, high);
        EXPECT_LE(high, 1.0);
        // Each end x of the Wilson interval solves (p - x)^2 = z^2 x (1 - x) / n.
        for (double x : {low, high})
            EXPECT_NEAR((p - x) * (p - x), z * z * x * (1 - x) / c.draws, 1e-12)
                << c.closed << " of " << c.draws << ", end " << x;
        EXPECT_DOUBLE_EQ(closureStandardError(c.closed, c.draws),
                         std::sqrt(p * (1 - p) / c.draws));
    }
    // No draw: no estimate of the error.
    for (double draws : {0.0, -3.0}) {
        double low = 0, high = 0;
        wilsonInterval(0, draws, z, &low, &high);
        EXPECT_TRUE(std::isnan(low) && std::isnan(high)) << draws;
        EXPECT_TRUE(std::isnan(closureStandardError(0, draws))) << draws;
    }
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
