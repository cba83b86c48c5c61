#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "graph_fixtures.h"
#include "tally/triangle_tally.h"

namespace {

std::vector<double> tally(const CscGraph &g)
{
    GraphView view = g.view();
    std::vector<double> counts(g.jc.size() - 1, -7.0);
    EXPECT_TRUE(tallyTriangles(&view, counts.data()));
    return counts;
}

struct TallyCase {
    std::string name;
    CscGraph graph;
    std::vector<double> expected;
};

std::vector<TallyCase> tallyCases()
{
    return {
        {"no vertices", fromColumns({}), {}},
        {"isolated vertices", fromColumns({{}, {}, {}}), {0, 0, 0}},
        {"path", fromEdges(3, {{0, 1}, {1, 2}}), {0, 0, 0}},
        {"star", fromEdges(5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}), {0, 0, 0, 0, 0}},
        {"four-cycle", fromEdges(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}), {0, 0, 0, 0}},
        {"triangle", completeGraph(3), {1, 1, 1}},
        {"K4", completeGraph(4), {3, 3, 3, 3}},
        {"K5", completeGraph(5), {6, 6, 6, 6, 6}},
        {"two triangles sharing vertex 2",
         fromEdges(5, {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}, {2, 4}}), {1, 1, 2, 1, 1}},
        {"triangle with a pendant vertex",
         fromEdges(4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}}), {1, 1, 1, 0}},
        {"unsorted columns", fromColumns({{2, 1}, {2, 0}, {1, 0}}), {1, 1, 1}},
        // A self entry stays forward and pairs with every other forward
        // neighbour: the path 0-1-2 with an entry at (0,0).
        {"path with a diagonal entry", fromColumns({{0, 1}, {0, 2}, {1}}), {2, 1, 0}},
        // Edge 1-2 stored only in column 1: the test at vertex 0 searches
        // column 2 (the smaller degree), where it is missing.
        {"triangle with a one-sided edge", fromColumns({{1, 2}, {0, 2}, {0}}), {0, 0, 0}},
        // K4 with edge 2-3 stored only in column 3: vertex 0 finds triangle
        // 0-1-3 in column 3, vertex 2 finds 2-0-1; triangles 0-2-3 and 1-2-3
        // are missed because vertex 3 is not a forward neighbour of 2.
        {"K4 with a one-sided edge",
         fromColumns({{1, 2, 3}, {0, 2, 3}, {0, 1}, {0, 1, 2}}), {2, 2, 1, 1}},
    };
}

} // namespace

TEST(TallyTriangles, CountsOfSmallGraphs)
{
    for (const TallyCase &c : tallyCases())
        EXPECT_EQ(tally(c.graph), c.expected) << c.name;
}

TEST(TallyTriangles, MatchesBruteForceOnRandomGraphs)
{
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        CscGraph g = randomGraph(60, 0.05 + 0.02 * seed, seed);
        EXPECT_EQ(tally(g), bruteForceTriangles(g)) << "seed " << seed;
    }
}

TEST(TallyTriangles, LeavesInputUntouchedAndRepeats)
{
    CscGraph g = randomGraph(80, 0.2, 99);
    const CscGraph before = g;
    std::vector<double> first = tally(g);
    EXPECT_EQ(g.jc, before.jc);
    EXPECT_EQ(g.ir, before.ir);
    std::vector<double> second(first.size(), 12345.0); // stale values are overwritten
    GraphView view = g.view();
    ASSERT_TRUE(tallyTriangles(&view, second.data()));
    EXPECT_EQ(first, second);
}

TEST(TallyTriangles, ReportsWorkingMemoryThatTheHeapCannotSupply)
{
    // Claims 2^44 stored entries: the work copy cannot be had, and the
    // tally must give up before reading any row index.
    const uint64_t jc[] = {0, uint64_t{1} << 44};
    GraphView view = {1, jc, nullptr};
    double count = -1.0;
    EXPECT_FALSE(tallyTriangles(&view, &count));
}

TEST(OrderForwardNeighbors, EqualDegreesGoByIndex)
{
    // K4: vertex 1's list 0 2 3 becomes 3 2 0, forward part 3 2.
    CscGraph g = completeGraph(4);
    std::vector<uint64_t> degrees(4, 3), ends(g.jc.begin() + 1, g.jc.end());
    std::vector<uint64_t> rows = g.ir;
    GraphView view = g.view();
    orderForwardNeighbors(&view, degrees.data(), rows.data(), ends.data());
    EXPECT_EQ(std::vector<uint64_t>(rows.begin() + 3, rows.begin() + 6),
              (std::vector<uint64_t>{3, 2, 0}));
    EXPECT_EQ(ends[1] - g.jc[1], 2u);
    EXPECT_EQ(ends, (std::vector<uint64_t>{3, 5, 7, 9})) << "forward counts 3, 2, 1, 0";
}

TEST(OrderForwardNeighbors, BackwardEntriesSwapWithTheLastUnexamined)
{
    // Vertex 5 of degree 5 stores b1 f1 f2 b2 f3 = 0 1 2 3 4, where 0 and 3
    // have degree 1 (backward) and 1, 2, 4 degree 9 (forward).
    CscGraph g = fromColumns({{}, {}, {}, {}, {}, {0, 1, 2, 3, 4}});
    std::vector<uint64_t> degrees = {1, 9, 9, 1, 9, 5};
    std::vector<uint64_t> ends(g.jc.begin() + 1, g.jc.end());
    std::vector<uint64_t> rows = g.ir;
    GraphView view = g.view();
    orderForwardNeighbors(&view, degrees.data(), rows.data(), ends.data());
    EXPECT_EQ(rows, (std::vector<uint64_t>{4, 1, 2, 3, 0})) << "f3 f1 f2 b2 b1";
    EXPECT_EQ(ends[5], 3u);
}

namespace {

bool isSimpleSymmetric(const CscGraph &g)
{
    GraphView view = g.view();
    std::vector<uint32_t> matched(view.n + 1);
    return patternIsSimpleSymmetric(&view, matched.data());
}

std::vector<double> tallyBy(const CscGraph &g, TallyPath path)
{
    GraphView view = g.view();
    std::vector<double> counts(view.n, -1.0);
    EXPECT_TRUE(tallyTrianglesWith(&view, counts.data(), path));
    return counts;
}

// A random pattern of one of several kinds, from a simple graph damaged in
// the given ways.
CscGraph randomPattern(std::mt19937_64 &gen, bool asymmetric, bool diagonal, bool shuffled,
                       bool repeated)
{
    const int n = 1 + static_cast<int>(gen() % 40);
    const double p = static_cast<double>(gen() % 100) / 100.0;
    CscGraph g = randomGraph(n, p, gen());
    std::vector<std::vector<uint64_t>> columns(n);
    for (int k = 0; k < n; ++k)
        columns[k].assign(g.ir.begin() + g.jc[k], g.ir.begin() + g.jc[k + 1]);
    for (int k = 0; k < n; ++k) {
        auto &c = columns[k];
        if (asymmetric && !c.empty() && gen() % 3 == 0)
            c.erase(c.begin() + gen() % c.size());
        if (diagonal && gen() % 3 == 0)
            c.insert(c.begin() + gen() % (c.size() + 1), k);
        if (repeated && !c.empty() && gen() % 3 == 0)
            c.insert(c.begin() + gen() % (c.size() + 1), c[gen() % c.size()]);
        if (shuffled)
            std::shuffle(c.begin(), c.end(), gen);
    }
    return fromColumns(columns);
}

} // namespace

TEST(SimplePatternCheck, RecognisesEachDamage)
{
    const CscGraph k4 = completeGraph(4);
    EXPECT_TRUE(isSimpleSymmetric(k4));
    EXPECT_TRUE(isSimpleSymmetric(fromColumns({})));
    EXPECT_TRUE(isSimpleSymmetric(fromColumns({{}, {}})));
    EXPECT_FALSE(isSimpleSymmetric(fromColumns({{1, 2}, {0, 2}, {0}}))) << "one-sided edge";
    EXPECT_FALSE(isSimpleSymmetric(fromColumns({{0, 1}, {0}}))) << "diagonal";
    EXPECT_FALSE(isSimpleSymmetric(fromColumns({{2, 1}, {0, 2}, {0, 1}}))) << "unsorted";
    EXPECT_FALSE(isSimpleSymmetric(fromColumns({{1, 1}, {0, 0}}))) << "repeated";
    // Same row counts as column counts, yet not symmetric: 0->1, 1->2, 2->0.
    EXPECT_FALSE(isSimpleSymmetric(fromColumns({{1}, {2}, {0}}))) << "a directed cycle";
    // Column 1 is empty, but the entry after it, column 2's 0, reads as
    // the 0 that column 0 sends to 1, as well as to 2.
    EXPECT_FALSE(isSimpleSymmetric(fromColumns({{1, 2}, {}, {0}}))) << "a send past its column";
}

TEST(TallyPaths, FastPathAgreesWithThePairTestOnEveryPattern)
{
    std::mt19937_64 gen(314);
    int simple = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int kind = trial % 16;
        CscGraph g = randomPattern(gen, kind & 1, kind & 2, kind & 4, kind & 8);
        simple += isSimpleSymmetric(g);
        ASSERT_EQ(tallyBy(g, kTallyFastest), tallyBy(g, kTallyByPairs)) << "trial " << trial;
    }
    EXPECT_GT(simple, 200) << "the fast path should be taken often";
    EXPECT_LT(simple, 3800) << "the general path should be taken often";
}

// Sparse graphs, where few walked entries close a triangle, are walked
// with a branch on the stamps; dense ones with the stamps added. Both
// against the pairs.
TEST(TallyPaths, SparseAndDenseWalksAgree)
{
    for (double p : {0.002, 0.004, 0.3}) {
        CscGraph g = randomGraph(p < 0.1 ? 3000 : 300, p, 77);
        ASSERT_TRUE(isSimpleSymmetric(g));
        EXPECT_EQ(tallyBy(g, kTallyFastest), tallyBy(g, kTallyByPairs)) << "p = " << p;
    }
}

namespace {

// Random pairs among n vertices plus planted cliques, so that the share of
// walked entries closing a triangle ranges from tiny to large.
CscGraph sparseWithCliques(int n, int pairs, int cliques, int cliqueSize, uint64_t seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_int_distribution<int> vertex(0, n - 1);
    std::vector<Edge> edges;
    for (int i = 0; i < pairs; ++i)
        edges.push_back({vertex(gen), vertex(gen)});
    for (int c = 0; c < cliques; ++c) {
        std::vector<int> members;
        for (int i = 0; i < cliqueSize; ++i)
            members.push_back(vertex(gen));
        for (int a = 0; a < cliqueSize; ++a)
            for (int b = a + 1; b < cliqueSize; ++b)
                edges.push_back({members[a], members[b]});
    }
    for (Edge &e : edges)
        if (e.first > e.second)
            std::swap(e.first, e.second);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [](const Edge &e) { return e.first == e.second; }),
                edges.end());
    return fromEdges(n, edges);
}

} // namespace

// Graphs past the cache-sized thresholds take other layouts (lists packed,
// entries fetched ahead, bit marks for many vertices): each against the
// pairs.
TEST(TallyPaths, LargeGraphLayoutsAgree)
{
    struct Case {
        const char *name;
        int n, pairs, cliques, cliqueSize;
    };
    const Case cases[] = {
        {"in cache, lists left in place", 2000, 8000, 40, 6},
        {"in cache, lists packed", 6000, 70000, 300, 6},
        {"fetched ahead, stamps, rare closings", 30000, 150000, 0, 0},
        {"fetched ahead, bits, rare closings", 70000, 150000, 50, 5},
        {"fetched ahead, frequent closings", 30000, 100000, 3000, 8},
        {"fetched ahead, bits, frequent closings", 70000, 60000, 4000, 9},
    };
    for (const Case &c : cases) {
        CscGraph g = sparseWithCliques(c.n, c.pairs, c.cliques, c.cliqueSize, 99);
        ASSERT_TRUE(isSimpleSymmetric(g)) << c.name;
        const std::vector<double> fast = tallyBy(g, kTallyFastest);
        EXPECT_EQ(fast, tallyBy(g, kTallyByPairs)) << c.name;
        EXPECT_GT(std::accumulate(fast.begin(), fast.end(), 0.0), 0.0) << c.name;
    }
}
