#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graph_fixtures.h"
#include "tally/triangle_measures.h"

namespace {

// The undirected simple graph a pattern stands for, dense: every
// off-diagonal entry an edge both ways.
std::vector<std::vector<int>> undirected(const CscGraph &g)
{
    const int n = static_cast<int>(g.jc.size()) - 1;
    std::vector<std::vector<int>> a(n, std::vector<int>(n, 0));
    for (int j = 0; j < n; ++j)
        for (uint64_t p = g.jc[j]; p < g.jc[j + 1]; ++p) {
            const int i = static_cast<int>(g.ir[p]);
            if (i != j)
                a[i][j] = a[j][i] = 1;
        }
    return a;
}

std::vector<double> edgeTally(const CscGraph &g, uint32_t threads, PatternCensus *census)
{
    const GraphView view = g.view();
    std::vector<double> E(g.ir.size(), -7.0);
    const RunControl control{threads, nullptr, nullptr};
    EXPECT_EQ(tallyEdgeTriangles(&view, E.data(), &control, census), kRunDone);
    return E;
}

struct PatternCase {
    std::string name;
    CscGraph graph;
    PatternCensus census; // diagonal, unpaired, repeated
};

// Degree 0 and 1 vertices, unsorted columns, one-way, repeated and
// diagonal entries: each read as the undirected graph of its edges.
std::vector<PatternCase> patternCases()
{
    return {
        {"no vertices", fromColumns({}), {0, 0, 0}},
        {"isolated vertices", fromColumns({{}, {}, {}}), {0, 0, 0}},
        {"triangle with a pendant vertex", fromEdges(4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}}),
         {0, 0, 0}},
        {"K5", completeGraph(5), {0, 0, 0}},
        {"two triangles sharing an edge",
         fromEdges(4, {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}}), {0, 0, 0}},
        {"unsorted columns", fromColumns({{2, 1}, {2, 0}, {1, 0}}), {0, 0, 0}},
        {"triangle with a diagonal entry", fromColumns({{1, 0, 2}, {0, 2}, {0, 1}}), {1, 0, 0}},
        {"triangle with a one-way edge", fromColumns({{1, 2}, {0, 2}, {0}}), {0, 1, 0}},
        {"K4 with a repeated entry", fromColumns({{1, 2, 3, 2}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}}),
         {0, 0, 1}},
        {"one-way cycle", fromColumns({{2}, {0}, {1}}), {0, 3, 0}},
        // The one-way entry at the end of lower degree: its mirror would
        // be the backward entry, so no backward entry misses its own.
        {"triangle with an edge stored at its pendant end only",
         fromColumns({{1, 2}, {0, 2}, {0, 1}, {2}}), {0, 1, 0}},
    };
}

// Every stored entry (i, j), i != j, holds the triangles at its edge: the
// paths of length two from i to j in the undirected graph; a diagonal
// entry holds 0.
void expectEdgeCounts(const CscGraph &g, const std::vector<double> &E)
{
    const auto a = undirected(g);
    const int n = static_cast<int>(a.size());
    for (int j = 0; j < n; ++j)
        for (uint64_t p = g.jc[j]; p < g.jc[j + 1]; ++p) {
            const int i = static_cast<int>(g.ir[p]);
            double closed = 0;
            for (int k = 0; k < n && i != j; ++k)
                closed += a[i][k] * a[k][j];
            EXPECT_EQ(E[p], closed) << "entry (" << i << ", " << j << ")";
        }
}

TEST(EdgeTriangles, EveryEntryCountsTheTrianglesOfItsEdge)
{
    std::vector<PatternCase> cases = patternCases();
    cases.push_back({"random 60 vertices", randomGraph(60, 0.2, 5), {0, 0, 0}});
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(c.name);
        PatternCensus census;
        const std::vector<double> E = edgeTally(c.graph, 1, &census);
        EXPECT_EQ(census.diagonal, c.census.diagonal);
        EXPECT_EQ(census.unpaired, c.census.unpaired);
        EXPECT_EQ(census.repeated, c.census.repeated);
        expectEdgeCounts(c.graph, E);
    }
}

// Weights by entry for a pattern; symmetric where the pattern is.
std::vector<double> weightsFor(const CscGraph &g, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> draw(0.1, 3.0);
    const int n = static_cast<int>(g.jc.size()) - 1;
    std::vector<std::vector<double>> w(n, std::vector<double>(n, 0));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            w[i][j] = w[j][i] = draw(random);
    std::vector<double> values(g.ir.size());
    for (int j = 0; j < n; ++j)
        for (uint64_t p = g.jc[j]; p < g.jc[j + 1]; ++p)
            values[p] = w[g.ir[p]][j];
    return values;
}

// Both formulas straight from their definitions, over vertex triples.
void referenceWeighted(const CscGraph &g, const std::vector<double> &values,
                       std::vector<double> *onnela, std::vector<double> *barrat)
{
    const auto a = undirected(g);
    const int n = static_cast<int>(a.size());
    std::vector<std::vector<double>> w(n, std::vector<double>(n, 0));
    double most = 0;
    for (int j = 0; j < n; ++j)
        for (uint64_t p = g.jc[j]; p < g.jc[j + 1]; ++p)
            if (static_cast<int>(g.ir[p]) != j) {
                w[g.ir[p]][j] = w[j][g.ir[p]] = values[p];
                most = std::max(most, values[p]);
            }
    onnela->assign(n, 0);
    barrat->assign(n, 0);
    for (int v = 0; v < n; ++v) {
        double k = 0, s = 0, geometric = 0, arithmetic = 0;
        for (int j = 0; j < n; ++j) {
            k += a[v][j];
            s += w[v][j];
            for (int h = 0; h < n; ++h)
                if (a[v][j] && a[v][h] && a[j][h]) {
                    geometric += std::cbrt(w[v][j] * w[v][h] * w[j][h] / (most * most * most));
                    arithmetic += (w[v][j] + w[v][h]) / 2;
                }
        }
        if (k >= 2 && geometric > 0) {
            (*onnela)[v] = geometric / (k * (k - 1));
            (*barrat)[v] = arithmetic / (s * (k - 1));
        }
    }
}

TEST(WeightedClustering, BothFormulasAgreeWithTheirDefinitions)
{
    std::vector<PatternCase> cases = patternCases();
    cases.push_back({"random 50 vertices", randomGraph(50, 0.3, 9), {0, 0, 0}});
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(c.name);
        const GraphView view = c.graph.view();
        const std::vector<double> values = weightsFor(c.graph, 3);
        std::vector<double> onnela, barrat;
        referenceWeighted(c.graph, values, &onnela, &barrat);
        const int n = view.n;
        for (WeightMethod method : {kWeightOnnela, kWeightBarrat}) {
            std::vector<double> local(n, -7.0);
            WeightFault fault;
            PatternCensus census;
            ASSERT_EQ(tallyWeightedClustering(&view, values.data(), method, local.data(),
                                              nullptr, &census, &fault),
                      kRunDone);
            ASSERT_EQ(fault.kind, kWeightsFine);
            EXPECT_EQ(census.diagonal + census.unpaired + census.repeated,
                      c.census.diagonal + c.census.unpaired + c.census.repeated);
            const std::vector<double> &expected = method == kWeightOnnela ? onnela : barrat;
            for (int v = 0; v < n; ++v)
                EXPECT_NEAR(local[v], expected[v], 1e-13) << "vertex " << v;
        }
    }
}

TEST(WeightedClustering, EqualWeightsGiveTheUnweightedCoefficient)
{
    // K4 with a pendant vertex on vertex 0: 1 for vertices 1-3, 3/6 for 0.
    // K40: each vertex's sums run past 2, into the high word of the exact
    // sums, and its edges' 38 triangles times a weight of 1 past 2^64.
    const struct {
        const char *name;
        CscGraph graph;
        std::vector<double> expected;
    } cases[] = {
        {"K4 and a pendant vertex",
         fromEdges(5, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {0, 4}}),
         {0.5, 1, 1, 1, 0}},
        {"K40", completeGraph(40), std::vector<double>(40, 1.0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GraphView view = c.graph.view();
        const std::vector<double> values(c.graph.ir.size(), 2.5);
        for (WeightMethod method : {kWeightOnnela, kWeightBarrat}) {
            std::vector<double> local(view.n);
            WeightFault fault;
            ASSERT_EQ(tallyWeightedClustering(&view, values.data(), method, local.data(),
                                              nullptr, nullptr, &fault),
                      kRunDone);
            EXPECT_EQ(local, c.expected);
        }
    }
}

// Both formulas are unchanged when every weight is scaled, down to a
// largest weight whose reciprocal is past the largest double.
TEST(WeightedClustering, ScaledWeightsGiveTheSameValues)
{
    const CscGraph g = fromEdges(5, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {0, 4}});
    const std::vector<double> values = weightsFor(g, 17);
    std::vector<double> onnela, barrat;
    referenceWeighted(g, values, &onnela, &barrat);
    const GraphView view = g.view();
    for (double scale : {1e300, 1e-300, 1e-310}) {
        std::vector<double> scaled(values);
        for (double &v : scaled)
            v *= scale;
        for (WeightMethod method : {kWeightOnnela, kWeightBarrat}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", method " << method);
            std::vector<double> local(view.n, -7.0);
            WeightFault fault;
            ASSERT_EQ(tallyWeightedClustering(&view, scaled.data(), method, local.data(),
                                              nullptr, nullptr, &fault),
                      kRunDone);
            ASSERT_EQ(fault.kind, kWeightsFine);
            const std::vector<double> &expected = method == kWeightOnnela ? onnela : barrat;
            for (int v = 0; v < view.n; ++v)
                EXPECT_NEAR(local[v], expected[v], 1e-9) << "vertex " << v;
        }
    }
}

TEST(WeightedClustering, TheFirstBadWeightIsNamed)
{
    const CscGraph g = completeGraph(3); // columns {1,2} {0,2} {0,1}
    const double nan = std::nan("");
    struct Case {
        std::string name;
        std::vector<double> values;
        WeightFaultKind kind;
        int32_t row, column;
        std::string text;
    } cases[] = {
        {"negative", {1, 1, 1, -2, 1, 1}, kWeightNegative, 2, 1,
         "weights must not be negative: G(3, 2) is -2"},
        {"NaN before a negative", {1, nan, 1, -2, 1, 1}, kWeightNotFinite, 2, 0,
         "weights must be finite: G(3, 1) is nan"},
        {"infinite", {1, 1, 1, 1, 1, INFINITY}, kWeightNotFinite, 1, 2,
         "weights must be finite: G(2, 3) is inf"},
        // G(3, 2) is read first, in column 2.
        {"unequal mirrors", {1, 2, 1, 3, 2, 1}, kWeightUnequal, 1, 2,
         "weights must be symmetric: G(2, 3) is 1, G(3, 2) 3"},
    };
    const GraphView view = g.view();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> local(3);
        WeightFault fault;
        ASSERT_EQ(tallyWeightedClustering(&view, c.values.data(), kWeightOnnela, local.data(),
                                          nullptr, nullptr, &fault),
                  kRunDone);
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.row, c.row);
        EXPECT_EQ(fault.column, c.column);
        char text[256];
        describeWeightFault(&fault, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
    }
}

// A directed graph from its arcs (from, to): G(from, to) stored in column to.
CscGraph fromArcs(int n, const std::vector<Edge> &arcs)
{
    std::vector<std::vector<uint64_t>> columns(n);
    for (const Edge &arc : arcs)
        columns[arc.second].push_back(static_cast<uint64_t>(arc.first));
    return fromColumns(columns);
}

// The four kinds at every vertex by the matrix products, over every
// ordered pair of other vertices.
void referenceKinds(const CscGraph &g, std::vector<double> kinds[4])
{
    const int n = static_cast<int>(g.jc.size()) - 1;
    std::vector<std::vector<int>> a(n, std::vector<int>(n, 0));
    for (int j = 0; j < n; ++j)
        for (uint64_t p = g.jc[j]; p < g.jc[j + 1]; ++p)
            if (static_cast<int>(g.ir[p]) != j)
                a[g.ir[p]][j] = 1;
    for (int t = 0; t < 4; ++t)
        kinds[t].assign(n, 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                kinds[0][i] += a[i][j] * a[j][k] * a[k][i]; // A^3
                kinds[1][i] += a[i][j] * a[k][j] * a[k][i]; // A A' A
                kinds[2][i] += a[j][i] * a[j][k] * a[k][i]; // A' A A
                kinds[3][i] += a[i][j] * a[j][k] * a[i][k]; // A A A'
            }
}

struct Directed {
    std::vector<double> field[6];
};

Directed directedTally(const CscGraph &g, uint32_t threads, PatternCensus *census)
{
    const GraphView view = g.view();
    Directed d;
    for (auto &f : d.field)
        f.assign(view.n, -7.0);
    const DirectedTally result{d.field[0].data(), d.field[1].data(), d.field[2].data(),
                               d.field[3].data(), d.field[4].data(), d.field[5].data()};
    const RunControl control{threads, nullptr, nullptr};
    EXPECT_EQ(tallyDirectedTriangles(&view, &result, &control, census), kRunDone);
    return d;
}

CscGraph randomDigraph(int n, double p, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::bernoulli_distribution arc(p);
    std::vector<Edge> arcs;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j && arc(random))
                arcs.push_back({i, j});
    return fromArcs(n, arcs);
}

TEST(DirectedTriangles, FourKindsAgainstTheMatrixProducts)
{
    struct Case {
        std::string name;
        CscGraph graph;
        std::vector<double> local; // empty: not checked by hand
    } cases[] = {
        {"no vertices", fromArcs(0, {}), {}},
        {"cycle", fromArcs(3, {{0, 1}, {1, 2}, {2, 0}}), {0.5, 0.5, 0.5}},
        // 0 -> 1, 0 -> 2, 1 -> 2: vertex 0 out, 1 middle, 2 in.
        {"transitive", fromArcs(3, {{0, 1}, {0, 2}, {1, 2}}), {0.5, 0.5, 0.5}},
        // Every arc both ways: 2 of each kind, dt = 4, db = 2: 8 / 8.
        {"reciprocated triangle",
         fromArcs(3, {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1}}), {1, 1, 1}},
        {"triangle with a pendant and a lone vertex",
         fromArcs(5, {{0, 1}, {1, 2}, {2, 0}, {3, 0}}), {}},
        {"one reciprocated edge", fromArcs(4, {{0, 1}, {1, 0}, {1, 2}, {2, 0}, {0, 3}}), {}},
        {"random 40 vertices", randomDigraph(40, 0.15, 11), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PatternCensus census;
        const Directed d = directedTally(c.graph, 1, &census);
        EXPECT_TRUE(censusIsSimpleDirected(&census));
        std::vector<double> kinds[4];
        referenceKinds(c.graph, kinds);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(d.field[t], kinds[t]) << "kind " << t;
        for (size_t v = 0; v < d.field[4].size(); ++v)
            EXPECT_EQ(d.field[4][v], kinds[0][v] + kinds[1][v] + kinds[2][v] + kinds[3][v]);
        if (!c.local.empty()) {
            EXPECT_EQ(d.field[5], c.local);
        }
    }
}

TEST(DirectedTriangles, DiagonalAndRepeatsAreDroppedAndCounted)
{
    // The cycle 0 -> 1 -> 2 -> 0 with a loop at 1 and 1 -> 2 stored twice.
    const CscGraph g = fromColumns({{2}, {0, 1}, {1, 1}});
    PatternCensus census;
    const Directed d = directedTally(g, 1, &census);
    EXPECT_EQ(census.diagonal, 1u);
    EXPECT_EQ(census.repeated, 1u);
    EXPECT_EQ(d.field[0], (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(d.field[5], (std::vector<double>{0.5, 0.5, 0.5}));
}

// Patterns that a directed graph's columns may hold beside its arcs, read
// in place where the columns ascend and by the sorted sides where they do
// not: the kinds against the matrix products, the census by hand, and
// every field the same with the columns read in place and without.
TEST(DirectedTriangles, DiagonalCopiesAndOrderAreReadTheSameOnEveryPath)
{
    struct Case {
        std::string name;
        CscGraph graph;
        PatternCensus census; // diagonal, unpaired (in-only neighbours), repeated
    } cases[] = {
        // 0 <-> 1, 0 <-> 2 both ways, 2 -> 1 one way; a loop at 1 between rows.
        {"diagonal between rows", fromColumns({{1, 2}, {0, 1, 2}, {0}}), {1, 1, 0}},
        // 1 -> 0 and 2 -> 1 stored twice side by side, the loop at 2 twice.
        {"copies side by side", fromColumns({{1, 1, 2}, {2, 2}, {0, 2, 2}}), {1, 2, 3}},
        // The cycle 1 -> 2 -> 3 -> 1, a loop at 1, a vertex without edges.
        {"cycle beside a lone vertex", fromColumns({{}, {1, 3}, {1}, {2}}), {1, 3, 0}},
        // Every arc both ways, the columns descending, 2 -> 0 twice apart.
        {"unsorted columns", fromColumns({{2, 1, 2}, {2, 0}, {1, 0}}), {0, 0, 1}},
        // The cycle 0 -> 2 -> 1 -> 0 and 2 <-> 3, a loop at 1.
        {"unsorted with a loop", fromColumns({{1}, {2, 1}, {3, 0}, {2}}), {1, 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PatternCensus census;
        const Directed d = directedTally(c.graph, 1, &census);
        EXPECT_EQ(census.diagonal, c.census.diagonal);
        EXPECT_EQ(census.unpaired, c.census.unpaired);
        EXPECT_EQ(census.repeated, c.census.repeated);
        std::vector<double> kinds[4];
        referenceKinds(c.graph, kinds);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(d.field[t], kinds[t]) << "kind " << t;
        measuresPathsOff = kPathDirectedFromColumns;
        PatternCensus sorted;
        const Directed without = directedTally(c.graph, 1, &sorted);
        measuresPathsOff = 0;
        EXPECT_EQ(sorted.diagonal, census.diagonal);
        EXPECT_EQ(sorted.unpaired, census.unpaired);
        EXPECT_EQ(sorted.repeated, census.repeated);
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(without.field[f], d.field[f]) << "field " << f;
    }
}

class ThreadsFromSmallGraphs : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = runPolicy[kWorkMeasureBlocks];
        runPolicy[kWorkMeasureBlocks].from = 1;
        savedFrom = measuresFewClosingFrom;
        measuresFewClosingFrom = 0;
    }
    void TearDown() override
    {
        runPolicy[kWorkMeasureBlocks] = saved;
        measuresFewClosingFrom = savedFrom;
    }
    WorkPolicy saved = {0, 0};
    uint64_t savedFrom = 0;
};

// Graphs of many blocks, so that several workers share every pass.
TEST_F(ThreadsFromSmallGraphs, EveryMeasureIsTheSameOnAnyThreadCount)
{
    const CscGraph g = randomGraph(3000, 0.02, 21);
    const CscGraph digraph = randomDigraph(3000, 0.01, 22);
    const std::vector<double> values = weightsFor(g, 23);
    const GraphView view = g.view();
    for (uint32_t threads : {2u, 7u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(edgeTally(g, threads, nullptr), edgeTally(g, 1, nullptr));
        const Directed one = directedTally(digraph, 1, nullptr);
        const Directed many = directedTally(digraph, threads, nullptr);
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(many.field[f], one.field[f]);
        for (WeightMethod method : {kWeightOnnela, kWeightBarrat}) {
            std::vector<double> local[2];
            for (int run = 0; run < 2; ++run) {
                local[run].assign(view.n, -7.0);
                const RunControl control{run == 0 ? 1u : threads, nullptr, nullptr};
                WeightFault fault;
                ASSERT_EQ(tallyWeightedClustering(&view, values.data(), method,
                                                  local[run].data(), &control, nullptr, &fault),
                          kRunDone);
            }
            // Bit for bit, not to a tolerance.
            EXPECT_EQ(0, std::memcmp(local[0].data(), local[1].data(),
                                     sizeof(double) * local[0].size()));
        }
    }
}

// The passes of several workers find what one finds in every pattern.
TEST_F(ThreadsFromSmallGraphs, EveryPatternIsReadAsOnOneThread)
{
    for (const PatternCase &c : patternCases()) {
        SCOPED_TRACE(c.name);
        PatternCensus census;
        const std::vector<double> E = edgeTally(c.graph, 3, &census);
        EXPECT_EQ(census.diagonal, c.census.diagonal);
        EXPECT_EQ(census.unpaired, c.census.unpaired);
        EXPECT_EQ(census.repeated, c.census.repeated);
        EXPECT_EQ(E, edgeTally(c.graph, 1, nullptr));
    }
}

// A triangle at the end of a path: of its edges, 3 close a triangle and
// `tail` do not. With `oneWay`, the path's last edge is stored in the
// column of its lower end only.
CscGraph triangleOnAPath(int tail, bool oneWay)
{
    const int n = tail + 3;
    std::vector<std::vector<uint64_t>> columns(n);
    auto join = [&](int i, int j) {
        columns[j].push_back(i);
        columns[i].push_back(j);
    };
    join(0, 1);
    join(0, 2);
    join(1, 2);
    for (int v = 2; v + 1 < n; ++v)
        join(v, v + 1);
    if (oneWay)
        columns[n - 1].clear();
    for (auto &column : columns)
        std::sort(column.begin(), column.end());
    return fromColumns(columns);
}

// Where few edges close a triangle, the counted ones write their backward
// entries from the forward side, and a pattern that is not a simple graph
// is found only once the edges are counted: every entry against the
// triangles at its edge, on one worker and on several.
TEST_F(ThreadsFromSmallGraphs, FewClosingEdgesGiveBothEntriesTheirCount)
{
    std::vector<PatternCase> cases = patternCases();
    cases.push_back({"triangle on a path", triangleOnAPath(60, false), {0, 0, 0}});
    cases.push_back({"triangle on a path, one end one-way", triangleOnAPath(60, true),
                     {0, 1, 0}});
    cases.push_back({"sparse random", randomGraph(3000, 0.001, 7), {0, 0, 0}});
    for (const PatternCase &c : cases) {
        for (uint32_t threads : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            PatternCensus census;
            const std::vector<double> E = edgeTally(c.graph, threads, &census);
            EXPECT_EQ(census.unpaired, c.census.unpaired);
            expectEdgeCounts(c.graph, E);
        }
    }
}

// Every measure, on one worker and on several, as one record to compare.
struct AllMeasures {
    std::vector<double> edges, onnela, barrat;
    Directed directed;
};

AllMeasures allMeasures(const CscGraph &g, const CscGraph &digraph,
                        const std::vector<double> &values, uint32_t threads)
{
    AllMeasures all;
    all.edges = edgeTally(g, threads, nullptr);
    const GraphView view = g.view();
    const RunControl control{threads, nullptr, nullptr};
    for (WeightMethod method : {kWeightOnnela, kWeightBarrat}) {
        std::vector<double> &local = method == kWeightOnnela ? all.onnela : all.barrat;
        local.assign(view.n, -7.0);
        WeightFault fault;
        EXPECT_EQ(tallyWeightedClustering(&view, values.data(), method, local.data(), &control,
                                          nullptr, &fault),
                  kRunDone);
    }
    all.directed = directedTally(digraph, threads, nullptr);
    return all;
}

// Each path turned off leaves every value as it was, bit for bit: on a
// sparse graph and a dense one (where most walked entries close a
// triangle), each on one and on several workers.
TEST_F(ThreadsFromSmallGraphs, EveryPathGivesTheSameValues)
{
    const struct {
        const char *name;
        uint32_t path;
    } paths[] = {{"columns in place", kPathColumnsInPlace},
                 {"mirrors swept", kPathMirrorsSwept},
                 {"weights read forward", kPathWeightsReadForward},
                 {"plain adds", kPathPlainAdds},
                 {"every entry", kPathEveryEntry},
                 {"hub edges", kPathHubEdges},
                 {"directed from columns", kPathDirectedFromColumns},
                 {"mirrors where closed", kPathMirrorsWhereClosed},
                 {"directed arcs", kPathDirectedArcs}};
    const CscGraph graphs[] = {randomGraph(2000, 0.02, 41), randomGraph(300, 0.6, 42)};
    const CscGraph digraphs[] = {randomDigraph(2000, 0.01, 43), randomDigraph(300, 0.4, 44)};
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> values = weightsFor(graphs[k], 45);
        for (uint32_t threads : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << "graph " << k << ", " << threads << " threads");
            const AllMeasures all = allMeasures(graphs[k], digraphs[k], values, threads);
            for (const auto &path : paths) {
                SCOPED_TRACE(path.name);
                measuresPathsOff = path.path;
                const AllMeasures without = allMeasures(graphs[k], digraphs[k], values, threads);
                measuresPathsOff = 0;
                EXPECT_EQ(without.edges, all.edges);
                EXPECT_EQ(0, std::memcmp(without.onnela.data(), all.onnela.data(),
                                         sizeof(double) * all.onnela.size()));
                EXPECT_EQ(0, std::memcmp(without.barrat.data(), all.barrat.data(),
                                         sizeof(double) * all.barrat.size()));
                for (int f = 0; f < 6; ++f)
                    EXPECT_EQ(without.directed.field[f], all.directed.field[f]);
            }
        }
    }
}

bool alwaysStop(void *) { return true; }

TEST_F(ThreadsFromSmallGraphs, AStopRequestEndsEveryMeasure)
{
    const CscGraph g = randomGraph(2000, 0.02, 31);
    const GraphView view = g.view();
    const std::vector<double> values = weightsFor(g, 32);
    for (uint32_t threads : {1u, 4u}) {
        const RunControl control{threads, alwaysStop, nullptr};
        std::vector<double> out(g.ir.size());
        EXPECT_EQ(tallyEdgeTriangles(&view, out.data(), &control, nullptr), kRunInterrupted);
        WeightFault fault;
        EXPECT_EQ(tallyWeightedClustering(&view, values.data(), kWeightBarrat, out.data(),
                                          &control, nullptr, &fault),
                  kRunInterrupted);
        double *f = out.data();
        const DirectedTally result{f, f, f, f, f, f};
        EXPECT_EQ(tallyDirectedTriangles(&view, &result, &control, nullptr), kRunInterrupted);
    }
}

} // namespace
