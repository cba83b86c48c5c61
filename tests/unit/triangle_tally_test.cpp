#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graph_fixtures.h"
#include "tally/tally_internal.h"
#include "tally/triangle_tally.h"

#include <thread>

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
    // Claims 2^44 stored entries: the block cannot be had, and the tally
    // must give up before reading any row index.
    const uint64_t jc[] = {0, uint64_t{1} << 44};
    GraphView view = {1, jc, nullptr};
    double count = -1.0;
    EXPECT_FALSE(tallyTriangles(&view, &count));
    RunControl control = {8, nullptr, nullptr};
    EXPECT_EQ(tallyTrianglesWith(&view, &count, &control, kTallyGeneral, nullptr),
              kRunOutOfMemory);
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

// The documented procedure itself, written out plainly: each column split
// by swapping its backward entries with the last unexamined one, then
// every pair of forward entries tested by a search of the whole column of
// the member with the smaller degree (on equal degrees, the later one).
std::vector<double> referenceProcedure(const CscGraph &g)
{
    const int n = static_cast<int>(g.jc.size() - 1);
    auto degree = [&](uint64_t v) { return g.jc[v + 1] - g.jc[v]; };
    auto holds = [&](uint64_t column, uint64_t entry) {
        for (uint64_t p = g.jc[column]; p < g.jc[column + 1]; ++p)
            if (g.ir[p] == entry)
                return true;
        return false;
    };
    std::vector<double> counts(n, 0.0);
    for (int v = 0; v < n; ++v) {
        std::vector<uint64_t> column(g.ir.begin() + g.jc[v], g.ir.begin() + g.jc[v + 1]);
        size_t j = 0, e = column.size();
        while (j < e) {
            const uint64_t u = column[j];
            if (degree(u) < degree(v) || (degree(u) == degree(v) && u < uint64_t(v)))
                std::swap(column[j], column[--e]);
            else
                ++j;
        }
        for (size_t a = 0; a + 1 < e; ++a)
            for (size_t b = a + 1; b < e; ++b) {
                const uint64_t x = column[a], y = column[b];
                if (degree(x) < degree(y) ? holds(x, y) : holds(y, x)) {
                    counts[v] += 1;
                    counts[x] += 1;
                    counts[y] += 1;
                }
            }
    }
    return counts;
}

// What the pattern holds beyond a simple graph, from a dense count of it.
PatternCensus referenceCensus(const CscGraph &g)
{
    const size_t n = g.jc.size() - 1;
    std::vector<int> stored(n * n, 0);
    PatternCensus c = {0, 0, 0};
    for (size_t k = 0; k < n; ++k)
        for (uint64_t p = g.jc[k]; p < g.jc[k + 1]; ++p)
            if (stored[k * n + g.ir[p]]++ > 0)
                ++c.repeated;
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            if (stored[k * n + i] > 0) {
                if (i == k)
                    ++c.diagonal;
                else if (stored[i * n + k] == 0)
                    ++c.unpaired;
            }
    return c;
}

struct Tallied {
    RunStatus status;
    std::vector<double> counts;
    PatternCensus census;
    TallyPath ran;
};

Tallied tallyWith(const CscGraph &g, uint32_t threads, TallyPath path)
{
    GraphView view = g.view();
    RunControl control = {threads, nullptr, nullptr};
    Tallied t;
    t.counts.assign(view.n, -3.0);
    t.census = {99, 99, 99};
    TallyOptions options = tallyDefaults();
    options.path = path;
    t.status = tallyTrianglesBy(&view, t.counts.data(), &control, &options, &t.census, &t.ran);
    return t;
}

// Every path by name, kTallyAuto first.
std::vector<TallyPath> everyPath()
{
    std::vector<TallyPath> paths;
    for (int p = kTallyAuto; p < kTallyPaths; ++p)
        paths.push_back(static_cast<TallyPath>(p));
    return paths;
}

bool columnsAscend(const CscGraph &g)
{
    for (size_t k = 0; k + 1 < g.jc.size(); ++k)
        if (!std::is_sorted(g.ir.begin() + g.jc[k], g.ir.begin() + g.jc[k + 1]))
            return false;
    return true;
}

bool isSimpleSide(TallyPath path)
{
    return path >= kTallySimple && path <= kTallyOneWorkerBranch;
}

// Whether the call of `path` on g, whose census is `census`, did what the
// header promises: counted `expected` and said so, or refused, its counts
// left alone, exactly where the path cannot count the pattern (the simple
// paths a pattern that is not simple, the one-worker ones one with columns
// out of order too; "by rank" may refuse any pattern but a simple graph).
::testing::AssertionResult pathDid(const Tallied &t, TallyPath path, const CscGraph &g,
                                   const PatternCensus &census,
                                   const std::vector<double> &expected)
{
    const char *name = tallyPathName(path);
    if (t.status != kRunDone)
        return ::testing::AssertionFailure() << name << ": status " << t.status;
    const bool simple = censusIsSimple(&census);
    const bool oneWorker = path >= kTallyOneWorker && path <= kTallyOneWorkerBranch;
    const bool cannot = isSimpleSide(path) && (!simple || (oneWorker && !columnsAscend(g)));
    const bool mayRefuse = cannot || (path == kTallyByRank && !simple);
    if (t.ran == kTallyRefused) {
        if (!mayRefuse)
            return ::testing::AssertionFailure() << name << " refused a pattern it can count";
        for (double c : t.counts)
            if (c != -3.0)
                return ::testing::AssertionFailure() << name << " refused but wrote counts";
        return ::testing::AssertionSuccess();
    }
    if (cannot)
        return ::testing::AssertionFailure() << name << " counted a pattern it cannot";
    if (path == kTallyAuto) {
        const bool simpleRan = t.ran == kTallySimple || t.ran == kTallyOneWorker;
        if (simpleRan != simple || (!simple && t.ran != kTallyGeneral && t.ran != kTallyByRank))
            return ::testing::AssertionFailure() << "auto ran " << tallyPathName(t.ran);
    } else if (t.ran != path) {
        return ::testing::AssertionFailure() << name << " reported " << tallyPathName(t.ran);
    }
    if (t.counts != expected)
        return ::testing::AssertionFailure() << name << ": other counts";
    return ::testing::AssertionSuccess();
}

bool sameCensus(const PatternCensus &a, const PatternCensus &b)
{
    return a.diagonal == b.diagonal && a.unpaired == b.unpaired && a.repeated == b.repeated;
}

std::string describe(const PatternCensus &c)
{
    return std::to_string(c.diagonal) + " diagonal, " + std::to_string(c.unpaired) +
           " unpaired, " + std::to_string(c.repeated) + " repeated";
}

// A random pattern of one of several kinds, from a simple graph damaged in
// the given ways.
CscGraph randomPattern(std::mt19937_64 &gen, int n, bool asymmetric, bool diagonal,
                       bool shuffled, bool repeated)
{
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

// The columns of g with `change` applied to them.
CscGraph edited(const CscGraph &g,
                const std::function<void(std::vector<std::vector<uint64_t>> *)> &change)
{
    std::vector<std::vector<uint64_t>> columns(g.jc.size() - 1);
    for (size_t k = 0; k + 1 < g.jc.size(); ++k)
        columns[k].assign(g.ir.begin() + g.jc[k], g.ir.begin() + g.jc[k + 1]);
    change(&columns);
    return fromColumns(columns);
}

uint32_t allThreads()
{
    const unsigned c = std::thread::hardware_concurrency();
    return c > 0 ? c : 4;
}

} // namespace

// Every kind of damage, alone and together, on many small patterns: both
// paths give the procedure's counts, and the census what is there.
TEST(TallyPaths, EveryPatternGivesTheProcedureCounts)
{
    std::mt19937_64 gen(314);
    int simple = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int kind = trial % 16;
        const int n = 1 + static_cast<int>(gen() % 30);
        CscGraph g = randomPattern(gen, n, kind & 1, kind & 2, kind & 4, kind & 8);
        const std::vector<double> expected = referenceProcedure(g);
        const PatternCensus census = referenceCensus(g);
        simple += censusIsSimple(&census);
        for (TallyPath path : everyPath()) {
            Tallied t = tallyWith(g, 1, path);
            ASSERT_TRUE(pathDid(t, path, g, census, expected)) << "trial " << trial;
            ASSERT_TRUE(sameCensus(t.census, census))
                << "trial " << trial << ": " << describe(t.census) << " for "
                << describe(census);
        }
    }
    EXPECT_GT(simple, 200) << "simple patterns should be drawn often";
    EXPECT_LT(simple, 3800) << "damaged patterns should be drawn often";
}

// Patterns made to hit the procedure's corners: equal degrees whose tie
// decides which column is searched, copies of one entry in a forward
// list, a vertex whose forward list holds itself several times.
TEST(TallyPaths, TiesAndCopiesFollowTheProcedure)
{
    const std::vector<std::vector<std::vector<uint64_t>>> patterns = {
        {{0, 0}},                              // one vertex, two copies of its loop
        {{1, 1, 1}, {0, 0, 0}},                // one edge stored three times both ways
        {{1, 2}, {2}, {0}},                    // equal degrees, edges one way only
        {{1, 2, 2}, {0, 2}, {0, 1, 0}},        // a triangle with copies in two columns
        {{2, 1, 0}, {0, 2}, {1, 0, 2}},        // loops at 0 and 2, columns out of order
        {{1, 2, 3}, {2, 3}, {3}, {}},          // the upper triangle of K4
        {{3}, {0}, {1}, {2}},                  // a directed cycle
        {{1, 1, 2, 2}, {0, 2}, {0, 1, 1}},     // copies on both sides of a tie
    };
    for (size_t i = 0; i < patterns.size(); ++i) {
        CscGraph g = fromColumns(patterns[i]);
        for (TallyPath path : everyPath()) {
            Tallied t = tallyWith(g, 1, path);
            EXPECT_TRUE(pathDid(t, path, g, referenceCensus(g), referenceProcedure(g)))
                << "pattern " << i;
            EXPECT_TRUE(sameCensus(t.census, referenceCensus(g))) << "pattern " << i;
        }
    }
}

namespace {

// Lets small graphs (by default of 2^16 entries) run on as many threads
// as asked, for the length of a test.
struct ThreadsOnSmallGraphs {
    TallyThreadsFrom lowered;
    explicit ThreadsOnSmallGraphs(uint64_t from = uint64_t{1} << 12) : lowered(from) {}
};

} // namespace

// Large enough for threads: the counts at 1, 2, 3, 7 and all threads are
// the same, on simple graphs past every size threshold and on damaged
// patterns, and the general path's are the procedure's.
TEST(TallyThreads, EveryThreadCountGivesTheSameCounts)
{
    const ThreadsOnSmallGraphs small;
    struct Case {
        const char *name;
        CscGraph graph;
        bool checkProcedure; // against the plain procedure, where it is quick
    };
    std::mt19937_64 gen(5);
    const CscGraph sparse = sparseWithCliques(20000, 50000, 0, 0, 1);
    const CscGraph dense = sparseWithCliques(12000, 30000, 1000, 8, 2);
    const CscGraph k260 = completeGraph(260);
    std::vector<Case> cases = {
        {"sparse, rare closings", sparse, false},
        {"planted cliques, frequent closings", dense, false},
        {"many vertices, few entries", sparseWithCliques(100000, 40000, 50, 5, 3), false},
        {"K260", k260, false},
        {"K260 and a vertex with a loop",
         edited(k260, [](std::vector<std::vector<uint64_t>> *c) { c->push_back({260}); }), false},
        {"K260 with one entry stored one way",
         edited(k260, [](std::vector<std::vector<uint64_t>> *c) { (*c)[7].erase((*c)[7].begin() + 3); }),
         false},
        // Two entries below the diagonal without their mirrors, columns in
        // order: one row leads its column in rank, the other trails it, so
        // that the forward and backward entries still balance.
        {"cliques, two entries stored one way, one leading and one trailing",
         edited(dense,
                [](std::vector<std::vector<uint64_t>> *c) {
                    auto has = [&](uint64_t column, uint64_t row) {
                        return std::binary_search((*c)[column].begin(), (*c)[column].end(), row);
                    };
                    auto add = [&](uint64_t column, uint64_t row) {
                        auto &col = (*c)[column];
                        col.insert(std::lower_bound(col.begin(), col.end(), row), row);
                    };
                    uint64_t hub = 0;
                    for (uint64_t v = 0; v < c->size(); ++v)
                        if ((*c)[v].size() > (*c)[hub].size())
                            hub = v;
                    const size_t most = (*c)[hub].size();
                    uint64_t after = hub + 1, before = 0;
                    while (after < c->size() &&
                           (has(after, hub) || (*c)[after].size() + 1 >= most))
                        ++after;
                    while (before < hub && (has(hub, before) || (*c)[before].size() + 1 >= most))
                        ++before;
                    ASSERT_LT(after, c->size());
                    ASSERT_LT(before, hub);
                    add(after, hub);  // leads column `after`, which has fewer entries
                    add(hub, before); // trails the hub's column
                }),
         false},
        // Ranks above the counted degrees are sorted apart: three hubs,
        // two of one degree, over the rare-closing graph.
        {"hubs of 5000 and 6000 neighbours",
         edited(sparse,
                [](std::vector<std::vector<uint64_t>> *c) {
                    auto link = [&](uint64_t a, uint64_t b) {
                        auto &col = (*c)[a];
                        auto at = std::lower_bound(col.begin(), col.end(), b);
                        if (at == col.end() || *at != b)
                            col.insert(at, b);
                    };
                    const uint64_t hubs[3][2] = {{11, 6000}, {12, 5000}, {13, 6000}};
                    for (const auto &hub : hubs)
                        for (uint64_t i = 0; i < hub[1]; ++i) {
                            const uint64_t v = 100 + 3 * i + hub[0] % 3;
                            link(hub[0], v);
                            link(v, hub[0]);
                        }
                }),
         false},
        {"cliques, columns shuffled",
         edited(dense,
                [&](std::vector<std::vector<uint64_t>> *c) {
                    for (auto &column : *c)
                        std::shuffle(column.begin(), column.end(), gen);
                }),
         false},
        {"cliques, a third of the entries dropped, loops and copies added",
         edited(dense,
                [&](std::vector<std::vector<uint64_t>> *c) {
                    for (size_t k = 0; k < c->size(); ++k) {
                        auto &column = (*c)[k];
                        if (!column.empty() && gen() % 3 == 0)
                            column.erase(column.begin() + gen() % column.size());
                        if (gen() % 5 == 0)
                            column.push_back(k);
                        if (!column.empty() && gen() % 7 == 0)
                            column.push_back(column[gen() % column.size()]);
                        std::shuffle(column.begin(), column.end(), gen);
                    }
                }),
         true},
    };
    for (const Case &c : cases) {
        ASSERT_GE(c.graph.ir.size(), 16 * runPolicy[kWorkTallyPasses].from) << c.name << ": too small for threads";
        const Tallied one = tallyWith(c.graph, 1, kTallyFastest);
        ASSERT_EQ(one.status, kRunDone);
        EXPECT_GT(std::accumulate(one.counts.begin(), one.counts.end(), 0.0), 0.0) << c.name;
        if (c.checkProcedure) {
            EXPECT_EQ(one.counts, referenceProcedure(c.graph)) << c.name;
        }
        if (censusIsSimple(&one.census)) {
            EXPECT_EQ(one.counts, tallyWith(c.graph, 1, kTallyGeneral).counts) << c.name;
        }
        for (uint32_t threads : {2u, 3u, 7u, allThreads()})
            for (TallyPath path : everyPath()) {
                const Tallied t = tallyWith(c.graph, threads, path);
                EXPECT_TRUE(pathDid(t, path, c.graph, one.census, one.counts))
                    << c.name << ", " << threads << " threads";
                EXPECT_TRUE(sameCensus(t.census, one.census)) << c.name;
            }
    }
    // The loop's vertex has no pair; the clique's have theirs.
    const std::vector<double> withLoop = tallyWith(cases[4].graph, 5, kTallyFastest).counts;
    std::vector<double> expected(260, 259.0 * 258.0 / 2.0);
    expected.push_back(0.0);
    EXPECT_EQ(withLoop, expected);
}

namespace {

struct StopAfter {
    int asks;     // answers of no before the first yes
    bool saidYes; // a yes was given
    std::thread::id asker = std::this_thread::get_id(); // the thread that must ask
    bool elsewhere = false; // some other thread asked
};

bool stopOnceAsked(void *context)
{
    StopAfter *s = static_cast<StopAfter *>(context);
    if (std::this_thread::get_id() != s->asker)
        s->elsewhere = true;
    if (s->asks-- > 0)
        return false;
    s->saidYes = true;
    return true;
}

} // namespace

// A stop request ends either path at the next block on any thread count,
// with everything taken released (the sanitizer build checks for leaks);
// a call that was never told to stop gives its counts.
TEST(TallyThreads, StopsWhenAsked)
{
    const ThreadsOnSmallGraphs small;
    const CscGraph g = sparseWithCliques(20000, 80000, 1000, 6, 4);
    const CscGraph damaged =
        edited(g, [](std::vector<std::vector<uint64_t>> *c) { (*c)[0].push_back(0); });
    for (const CscGraph *graph : {&g, &damaged}) {
        const std::vector<double> expected = tallyWith(*graph, 1, kTallyFastest).counts;
        for (uint32_t threads : {1u, 4u})
            for (int asks : {0, 1, 3, 1000000}) {
                StopAfter stop = {asks, false};
                RunControl control = {threads, stopOnceAsked, &stop};
                GraphView view = graph->view();
                std::vector<double> counts(view.n);
                const RunStatus status = tallyTrianglesWith(&view, counts.data(), &control,
                                                            kTallyFastest, nullptr);
                const std::string where =
                    std::to_string(threads) + " threads, " + std::to_string(asks) + " asks";
                EXPECT_EQ(status, stop.saidYes ? kRunInterrupted : kRunDone) << where;
                if (asks == 0) {
                    EXPECT_EQ(status, kRunInterrupted) << where;
                }
                if (asks == 1000000) {
                    EXPECT_EQ(counts, expected) << where;
                }
            }
    }
}

// A dense graph of few vertices on one worker is asked often enough too:
// its walk reads millions of entries a rank.
TEST(TallyThreads, DenseGraphOfFewVerticesStopsWhenAsked)
{
    const CscGraph k600 = completeGraph(600);
    StopAfter stop = {3, false};
    RunControl control = {1, stopOnceAsked, &stop};
    GraphView view = k600.view();
    std::vector<double> counts(view.n);
    EXPECT_EQ(tallyTrianglesWith(&view, counts.data(), &control, kTallyFastest, nullptr),
              kRunInterrupted);
    EXPECT_TRUE(stop.saidYes);
}

namespace {

// A random pattern of one of several kinds, of 1 to 48 vertices: simple
// with columns in order or shuffled, a star, a clique, isolated vertices
// and empty columns, and damaged ones with loops, copies and entries
// stored one way.
CscGraph randomPattern(std::mt19937_64 &gen, int kind)
{
    const int n = 1 + static_cast<int>(gen() % 48);
    std::vector<std::vector<uint64_t>> c(n);
    auto addEdge = [&](int a, int b) {
        c[a].push_back(b);
        c[b].push_back(a);
    };
    const double p = (gen() % 100) / 100.0;
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    switch (kind % 4) {
    case 0: // random simple graph, some vertices left isolated
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (coin(gen) < p && a % 5 != 4 && b % 5 != 4)
                    addEdge(a, b);
        break;
    case 1: // a star with a few chords among its leaves
        for (int b = 1; b < n; ++b)
            addEdge(0, b);
        for (int a = 1; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (coin(gen) < p / 4)
                    addEdge(a, b);
        break;
    case 2: // a clique on a random subset
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if ((a * 7 + b * 3) % 4 != 0 || coin(gen) < p)
                    addEdge(a, b);
        break;
    default: // a few dense blocks
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (a / 6 == b / 6 && coin(gen) < 0.9)
                    addEdge(a, b);
        break;
    }
    for (auto &column : c)
        std::sort(column.begin(), column.end());
    const int damage = kind / 4; // 0 simple in order, 1 shuffled, 2 damaged
    if (damage >= 1)
        for (auto &column : c)
            std::shuffle(column.begin(), column.end(), gen);
    if (damage >= 2) {
        for (int k = 0; k < n; ++k) {
            auto &column = c[k];
            const uint64_t r = gen() % 6;
            if (r == 0)
                column.push_back(k);
            else if (r == 1 && !column.empty())
                column.push_back(column[gen() % column.size()]);
            else if (r == 2 && !column.empty())
                column.erase(column.begin() + gen() % column.size());
            else if (r == 3)
                column.push_back(gen() % n);
        }
        if (gen() % 2 == 0)
            for (auto &column : c)
                std::sort(column.begin(), column.end());
    }
    return fromColumns(c);
}

} // namespace

// Many small random patterns of every kind, with the threshold so low that
// a graph of a few entries runs the parallel passes: 2, 3, 7 and 16 threads
// give the one-thread counts and census on both paths, the general path
// gives the procedure's counts, and on simple patterns the two paths agree.
TEST(TallyThreads, RandomPatternsAgreeAcrossThreadCounts)
{
    const ThreadsOnSmallGraphs lowered(4); // a thread for every entry
    std::mt19937_64 gen(2026);
    int simple = 0, parallel = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int kind = trial % 12;
        const CscGraph g = randomPattern(gen, kind);
        const std::string name = "trial " + std::to_string(trial) + ", kind " +
                                 std::to_string(kind) + ", n " +
                                 std::to_string(g.jc.size() - 1) + ", m " +
                                 std::to_string(g.ir.size());
        const Tallied one = tallyWith(g, 1, kTallyFastest);
        ASSERT_EQ(one.status, kRunDone) << name;
        const Tallied general = tallyWith(g, 1, kTallyGeneral);
        ASSERT_EQ(general.status, kRunDone) << name;
        ASSERT_TRUE(sameCensus(general.census, one.census)) << name;
        if (censusIsSimple(&one.census)) {
            ++simple;
            ASSERT_EQ(one.counts, bruteForceTriangles(g)) << name;
            ASSERT_EQ(general.counts, one.counts) << name;
        } else {
            ASSERT_EQ(one.counts, general.counts) << name;
            ASSERT_EQ(general.counts, referenceProcedure(g)) << name;
        }
        parallel += g.ir.size() >= 8;
        for (uint32_t threads : {1u, 2u, 3u, 7u, 16u})
            for (TallyPath path : everyPath()) {
                const Tallied t = tallyWith(g, threads, path);
                ASSERT_TRUE(pathDid(t, path, g, one.census, one.counts))
                    << name << ", " << threads << " threads";
                ASSERT_TRUE(sameCensus(t.census, one.census)) << name << ", " << threads;
            }
    }
    // The draw reached both kinds of pattern and the threads.
    EXPECT_GT(simple, 80);
    EXPECT_GT(parallel, 150);
}

// Sparse graphs of more vertices, where the walkers' scratch fits all the
// threads with the hubs' arrays, all without them, or only some of them:
// every thread count gives the one-thread counts, with columns in order
// and shuffled.
TEST(TallyThreads, ScratchForSomeWalkersOnlyGivesTheSameCounts)
{
    const ThreadsOnSmallGraphs lowered(16);
    std::mt19937_64 gen(77);
    const struct {
        int n;
        int pairs;
        int cliques;
    } cases[] = {{3000, 1000, 20}, {3000, 4000, 40},  {3000, 9000, 60}, {3000, 20000, 80},
                 {3000, 45000, 30}, {20000, 4000, 100}, {20000, 60000, 200}, {40000, 300000, 50}};
    for (const auto &c : cases)
        for (bool shuffled : {false, true}) {
            CscGraph g = sparseWithCliques(c.n, c.pairs, c.cliques, 6, gen());
            if (shuffled)
                g = edited(g, [&](std::vector<std::vector<uint64_t>> *cols) {
                    for (auto &column : *cols)
                        std::shuffle(column.begin(), column.end(), gen);
                });
            const std::string name = "n " + std::to_string(c.n) + ", m " +
                                     std::to_string(g.ir.size()) +
                                     (shuffled ? ", shuffled" : "");
            const Tallied one = tallyWith(g, 1, kTallyGeneral);
            ASSERT_EQ(one.status, kRunDone) << name;
            ASSERT_TRUE(censusIsSimple(&one.census)) << name;
            EXPECT_GT(std::accumulate(one.counts.begin(), one.counts.end(), 0.0), 0.0) << name;
            for (uint32_t threads : {1u, 2u, 3u, 7u, 16u}) {
                const Tallied t = tallyWith(g, threads, kTallyFastest);
                ASSERT_EQ(t.status, kRunDone) << name;
                EXPECT_EQ(t.counts, one.counts) << name << ", " << threads << " threads";
                EXPECT_TRUE(sameCensus(t.census, one.census)) << name << ", " << threads;
            }
        }
}

// A stop at every ask in turn, through every pass of the parallel simple
// path (checked, and unchecked on shuffled columns) and of the general
// path: the call reports an interrupt exactly when it was told to stop,
// only the calling thread asks, a call that ran to its end gives the
// counts, and nothing taken is left (the sanitizer build checks for leaks).
TEST(TallyThreads, StopsAtEveryAskOfEveryPass)
{
    const ThreadsOnSmallGraphs lowered(64);
    std::mt19937_64 gen(31);
    const CscGraph g = sparseWithCliques(3000, 6000, 40, 6, 8);
    const CscGraph shuffled = edited(g, [&](std::vector<std::vector<uint64_t>> *c) {
        for (auto &column : *c)
            std::shuffle(column.begin(), column.end(), gen);
    });
    const CscGraph looped =
        edited(g, [](std::vector<std::vector<uint64_t>> *c) { (*c)[5].push_back(5); });
    for (const CscGraph *graph : {&g, &shuffled, &looped}) {
        const std::vector<double> expected = tallyWith(*graph, 1, kTallyFastest).counts;
        for (uint32_t threads : {1u, 2u, 5u}) {
            bool ranToEnd = false;
            for (int asks = 0; asks < 400 && !ranToEnd; ++asks) {
                StopAfter stop = {asks, false};
                RunControl control = {threads, stopOnceAsked, &stop};
                GraphView view = graph->view();
                std::vector<double> counts(view.n, -1.0);
                const RunStatus status = tallyTrianglesWith(&view, counts.data(), &control,
                                                            kTallyFastest, nullptr);
                const std::string where = std::to_string(threads) + " threads, " +
                                          std::to_string(asks) + " asks";
                ASSERT_FALSE(stop.elsewhere) << where;
                ASSERT_EQ(status, stop.saidYes ? kRunInterrupted : kRunDone) << where;
                if (!stop.saidYes) {
                    ranToEnd = true;
                    EXPECT_EQ(counts, expected) << where;
                }
            }
            EXPECT_TRUE(ranToEnd) << threads << " threads: still stopping after 400 asks";
        }
    }
}

namespace {

using Columns = std::vector<std::vector<uint64_t>>;

Columns columnsOf(const CscGraph &g)
{
    Columns c(g.jc.size() - 1);
    for (size_t k = 0; k + 1 < g.jc.size(); ++k)
        c[k].assign(g.ir.begin() + g.jc[k], g.ir.begin() + g.jc[k + 1]);
    return c;
}

// A hub joined to `leaves` vertices that hold random pairs among them.
Columns starWithPairs(int leaves, int pairs, std::mt19937_64 &gen)
{
    std::vector<Edge> edges;
    for (int i = 1; i <= leaves; ++i)
        edges.push_back({0, i});
    for (int i = 0; i < pairs; ++i) {
        const int a = 1 + static_cast<int>(gen() % leaves), b = 1 + static_cast<int>(gen() % leaves);
        if (a != b)
            edges.push_back({std::min(a, b), std::max(a, b)});
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return columnsOf(fromEdges(leaves + 1, edges));
}

} // namespace

// Columns that are not clean where the general path reads only part of
// them: a hub's column with a loop, an entry without its mirror or a copy,
// and graphs of equal degrees whose ties decide which column is searched,
// with loops, copies and missing mirrors on some of their vertices. Every
// thread count gives the procedure's counts.
TEST(TallyPaths, UncleanHubsAndTiesGiveTheProcedureCounts)
{
    const ThreadsOnSmallGraphs lowered(4);
    std::mt19937_64 gen(29);
    const std::vector<std::pair<std::string, std::function<void(Columns *)>>> damages = {
        {"a loop on vertex 0", [](Columns *c) { (*c)[0].push_back(0); }},
        {"vertex 0 without the mirror of its last entry",
         [](Columns *c) {
             const uint64_t u = (*c)[0].back();
             auto &cu = (*c)[u];
             cu.erase(std::find(cu.begin(), cu.end(), 0));
         }},
        {"a copy in vertex 0's column", [](Columns *c) { (*c)[0].push_back((*c)[0][1]); }},
        {"every loop",
         [](Columns *c) {
             for (size_t k = 0; k < c->size(); ++k)
                 (*c)[k].push_back(k);
         }},
        {"every entry twice",
         [](Columns *c) {
             for (auto &col : *c) {
                 const auto once = col;
                 col.insert(col.end(), once.begin(), once.end());
             }
         }},
        {"loops, copies and lone entries on a third of the vertices",
         [&gen](Columns *c) {
             for (size_t k = 0; k < c->size(); ++k) {
                 auto &col = (*c)[k];
                 const uint64_t pick = gen() % 9;
                 if (pick == 0)
                     col.push_back(k);
                 else if (pick == 1 && !col.empty())
                     col.push_back(col[gen() % col.size()]);
                 else if (pick == 2 && !col.empty())
                     col.erase(col.begin() + gen() % col.size());
             }
         }},
    };
    for (int trial = 0; trial < 6; ++trial) {
        // Stars (one hub above all), cliques (all degrees equal) and
        // circulants (equal degrees, triangles on some pairs only).
        std::vector<std::pair<std::string, Columns>> bases = {
            {"star", starWithPairs(40 + trial * 7, 30, gen)},
            {"K" + std::to_string(9 + trial), columnsOf(completeGraph(9 + trial))},
        };
        const int n = 20 + trial;
        std::vector<Edge> ring;
        for (int i = 0; i < n; ++i)
            for (int step : {1, 2, 5})
                ring.push_back({std::min(i, (i + step) % n), std::max(i, (i + step) % n)});
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        bases.push_back({"circulant", columnsOf(fromEdges(n, ring))});
        for (const auto &base : bases)
            for (const auto &damage : damages) {
                Columns c = base.second;
                damage.second(&c);
                if (trial % 2 == 1)
                    for (auto &col : c)
                        std::shuffle(col.begin(), col.end(), gen);
                const CscGraph g = fromColumns(c);
                const std::vector<double> expected = referenceProcedure(g);
                const std::string name =
                    base.first + ", " + damage.first + ", trial " + std::to_string(trial);
                const PatternCensus census = referenceCensus(g);
                for (uint32_t threads : {1u, 2u, 5u})
                    for (TallyPath path : everyPath()) {
                        const Tallied t = tallyWith(g, threads, path);
                        ASSERT_TRUE(pathDid(t, path, g, census, expected))
                            << name << ", " << threads << " threads";
                    }
            }
    }
}

// The table of small cases on every path by name, on one thread and with
// the parallel passes on a few entries.
TEST(TallyPaths, EveryPathOnTheSmallCases)
{
    const ThreadsOnSmallGraphs lowered(4);
    for (const TallyCase &c : tallyCases()) {
        const PatternCensus census = referenceCensus(c.graph);
        for (uint32_t threads : {1u, 3u})
            for (TallyPath path : everyPath()) {
                const Tallied t = tallyWith(c.graph, threads, path);
                EXPECT_TRUE(pathDid(t, path, c.graph, census, c.expected))
                    << c.name << ", " << threads << " threads";
                EXPECT_TRUE(sameCensus(t.census, census)) << c.name << ", " << tallyPathName(path);
            }
    }
}

TEST(TallyPaths, NamesAreStableAndFoundAgain)
{
    const struct {
        TallyPath path;
        const char *name;
    } named[] = {{kTallyAuto, "auto"}, {kTallySimple, "simple"}, {kTallyOneWorker, "one-worker"},
                 {kTallyGeneral, "general"}, {kTallyByRank, "by-rank"}};
    for (const auto &n : named)
        EXPECT_STREQ(tallyPathName(n.path), n.name);
    std::vector<std::string> seen;
    for (TallyPath path : everyPath()) {
        TallyPath found = kTallyRefused;
        ASSERT_TRUE(tallyPathByName(tallyPathName(path), &found)) << tallyPathName(path);
        EXPECT_EQ(found, path);
        seen.push_back(tallyPathName(path));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "names are distinct";
    TallyPath untouched = kTallyGeneral;
    EXPECT_FALSE(tallyPathByName("refused", &untouched)) << "only ever reported";
    EXPECT_FALSE(tallyPathByName("", &untouched));
    EXPECT_FALSE(tallyPathByName("Simple", &untouched));
    EXPECT_EQ(untouched, kTallyGeneral);
    EXPECT_STREQ(tallyPathName(kTallyRefused), "refused");
    EXPECT_STREQ(tallyPathName(static_cast<TallyPath>(-1)), "?");
}

// The fetching ahead forced on and off gives the same counts on every path.
TEST(TallyPaths, FetchingAheadChangesNoCount)
{
    const ThreadsOnSmallGraphs lowered(64);
    const CscGraph g = sparseWithCliques(3000, 6000, 40, 6, 12);
    const std::vector<double> expected = bruteForceTriangles(g);
    GraphView view = g.view();
    for (TallyChoice fetch : {kChoiceOn, kChoiceOff})
        for (uint32_t threads : {1u, 4u})
            for (TallyPath path : everyPath()) {
                TallyOptions options = {path, fetch};
                RunControl control = {threads, nullptr, nullptr};
                std::vector<double> counts(view.n, -1.0);
                TallyPath ran = kTallyRefused;
                ASSERT_EQ(tallyTrianglesBy(&view, counts.data(), &control, &options, nullptr, &ran),
                          kRunDone);
                EXPECT_NE(ran, kTallyRefused) << tallyPathName(path);
                EXPECT_EQ(counts, expected) << tallyPathName(path) << ", fetch " << fetch;
            }
}
