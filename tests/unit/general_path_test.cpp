// The paths for patterns that are not simple graphs, where the shared
// table of every path cannot show them: "by rank" must count every
// pattern it is made for, not merely refuse; the general path must hold
// its memory bound on a forward list longer than its scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "graph_fixtures.h"
#include "tally/triangle_tally.h"

namespace {

struct Ran {
    RunStatus status;
    TallyPath ran;
    std::vector<double> counts;
};

Ran tallyBy(const CscGraph &g, uint32_t threads, TallyPath path)
{
    GraphView view = g.view();
    RunControl control = threadsControl(threads);
    TallyOptions options = tallyDefaults();
    options.path = path;
    Ran r;
    r.counts.assign(view.n, -5.0);
    r.ran = kTallyAuto;
    r.status = tallyTrianglesBy(&view, r.counts.data(), &control, &options, nullptr, &r.ran);
    return r;
}

// Whether an entry without its mirror joins two vertices of equal degree:
// the one kind of pattern "by rank" leaves to the general path.
bool hasLoneTie(const CscGraph &g)
{
    std::set<std::pair<uint64_t, uint64_t>> stored;
    for (uint64_t k = 0; k + 1 < g.jc.size(); ++k)
        for (uint64_t p = g.jc[k]; p < g.jc[k + 1]; ++p)
            stored.insert({k, g.ir[p]});
    auto degree = [&](uint64_t v) { return g.jc[v + 1] - g.jc[v]; };
    for (const auto &e : stored)
        if (e.first != e.second && stored.count({e.second, e.first}) == 0 &&
            degree(e.first) == degree(e.second))
            return true;
    return false;
}

// A random graph with loops, copies and entries dropped as asked; columns
// shuffled.
CscGraph damagedGraph(std::mt19937_64 &gen, int n, bool drop, bool copies)
{
    const CscGraph g = randomGraph(n, 0.1 + static_cast<double>(gen() % 60) / 100.0, gen());
    std::vector<std::vector<uint64_t>> columns(n);
    for (int k = 0; k < n; ++k) {
        auto &c = columns[k];
        c.assign(g.ir.begin() + g.jc[k], g.ir.begin() + g.jc[k + 1]);
        if (drop && !c.empty() && gen() % 3 == 0)
            c.erase(c.begin() + gen() % c.size());
        if (gen() % 3 == 0)
            c.push_back(k);
        if (copies && !c.empty() && gen() % 2 == 0)
            c.push_back(c[gen() % c.size()]);
        std::shuffle(c.begin(), c.end(), gen);
    }
    return fromColumns(columns);
}

} // namespace

// Every mirrored pattern, and every one without copies whose unmirrored
// entries join vertices of unequal degrees, is counted by rank, with the
// general path's counts; a tie between unmirrored ends is refused.
TEST(ByRank, CountsEveryPatternItIsMadeFor)
{
    std::mt19937_64 gen(28);
    int counted = 0, refused = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const bool drop = trial % 2 == 1;
        const CscGraph g = damagedGraph(gen, 2 + static_cast<int>(gen() % 40), drop, !drop);
        const Ran general = tallyBy(g, 1, kTallyGeneral);
        ASSERT_EQ(general.ran, kTallyGeneral);
        const Ran byRank = tallyBy(g, 1, kTallyByRank);
        ASSERT_EQ(byRank.status, kRunDone);
        if (hasLoneTie(g)) {
            ASSERT_EQ(byRank.ran, kTallyRefused) << "trial " << trial;
            ++refused;
            continue;
        }
        ASSERT_EQ(byRank.ran, kTallyByRank) << "trial " << trial;
        ASSERT_EQ(byRank.counts, general.counts) << "trial " << trial;
        ++counted;
    }
    EXPECT_GT(counted, 300);
    EXPECT_GT(refused, 30);
}

// One vertex's forward list of 1000 copies of a vertex with a loop, in a
// block that holds a few hundred: the general path searches it pair by
// pair. Each of the C(1000, 2) pairs finds the loop: one for vertex 0,
// two for vertex 1.
TEST(GeneralPath, ListLongerThanItsScratchIsSearchedPairByPair)
{
    const uint64_t a = 1000;
    std::vector<std::vector<uint64_t>> columns(2);
    columns[0].assign(a, 1);
    columns[1].assign(a + 1, 0);
    columns[1].push_back(1);
    const CscGraph g = fromColumns(columns);
    const double pairs = a * (a - 1) / 2;
    for (TallyPath path : {kTallyGeneral, kTallyGeneralPairSearch, kTallyAuto})
        for (uint32_t threads : {1u, 4u}) {
            const Ran r = tallyBy(g, threads, path);
            ASSERT_EQ(r.status, kRunDone);
            EXPECT_EQ(r.counts, (std::vector<double>{pairs, 2 * pairs}))
                << tallyPathName(path) << ", " << threads << " threads";
        }
}

// Column k holds 0 .. k-1: no entry has its mirror, and no two vertices
// share a degree. Without copies "by rank" counts it; with one copy its
// lists would outgrow the block, and the call counts by the general path.
TEST(ByRank, ListsBeyondTheBlockGoToTheGeneralPath)
{
    std::vector<std::vector<uint64_t>> columns(30);
    for (uint64_t k = 0; k < columns.size(); ++k)
        for (uint64_t i = 0; i < k; ++i)
            columns[k].push_back(i);
    const CscGraph plain = fromColumns(columns);
    columns.back().push_back(0);
    const CscGraph copied = fromColumns(columns);
    const struct {
        const CscGraph *graph;
        TallyPath ran;
    } cases[] = {{&plain, kTallyByRank}, {&copied, kTallyGeneral}};
    for (const auto &c : cases) {
        const Ran automatic = tallyBy(*c.graph, 1, kTallyAuto);
        EXPECT_EQ(automatic.ran, c.ran);
        EXPECT_EQ(automatic.counts, tallyBy(*c.graph, 1, kTallyGeneral).counts);
    }
    EXPECT_EQ(tallyBy(copied, 1, kTallyByRank).ran, kTallyRefused);
}
