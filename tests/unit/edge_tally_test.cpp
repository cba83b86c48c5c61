// The count from edge lists on several threads: the same counts on every
// thread count, the colour sets adding up to the whole graph, and the
// memory of a refused call released (the sanitizer builds check it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bridge/run_control.h"
#include "tally/edge_tally.h"
#include "tally/tally_internal.h"
#include "tally/triangle_tally.h"

namespace {

// Owns the endpoint arrays. list() hands out bare pointers into them, so an Edges must outlive its
// EdgeList, and its vectors must not grow while one is in use.
struct Edges {
    std::vector<int64_t> u, v;
    EdgeList list() const { return EdgeList{u.data(), v.data(), u.size()}; }
};

// A graph of hubs and a sparse rest, listed with repeats, reversals and
// self-loops, ids spread over the signed range when `spread`.
Edges randomEdges(uint64_t m, bool spread, uint32_t seed)
{
    // The seed fixes the whole sequence, so a failing graph comes back identical on the next run.
    std::mt19937_64 random(seed);
    Edges e;
    for (uint64_t i = 0; i < m; ++i) {
        int64_t a = static_cast<int64_t>(random() % 3000), b = static_cast<int64_t>(random() % 3000);
        // Every fifth draw takes its first end from ids 0 to 7 instead of 0 to 2999, so eight
        // vertices collect far more edges than the rest.
        if (i % 5 == 0)
            a = static_cast<int64_t>(random() % 8);  // the hubs
        if (spread) {
            // The product is taken unsigned because signed overflow is undefined. It wraps modulo
            // 2^64, and as the multiplier is odd, distinct ids stay distinct while many turn
            // negative.
            a = static_cast<int64_t>(static_cast<uint64_t>(a) * 0x9e3779b97f4a7c15ULL);
            b = static_cast<int64_t>(static_cast<uint64_t>(b) * 0x9e3779b97f4a7c15ULL);
        }
        e.u.push_back(a);
        // Draws 0, 97, 194 and so on become self-loops.
        e.v.push_back(i % 97 == 0 ? a : b);
        // Every seventh draw is listed again reversed. Where it was also a self-loop, as at 0 and
        // 679, this adds the plain edge between b and a instead of a repeat.
        if (i % 7 == 0) {
            e.u.push_back(b);
            e.v.push_back(a);
        }
    }
    return e;
}

struct Counted {
    std::vector<int64_t> ids;
    std::vector<uint64_t> triangles, degrees;
};

// Runs one tally and returns it in vectors, so callers have nothing to free. EXPECT is used since
// gtest's ASSERT macros need a function returning void.
Counted count(const std::vector<EdgeList> &lists, const ColourSet *set, uint32_t threads)
{
    const RunControl control{threads, nullptr, nullptr};
    EdgeTally result;
    EXPECT_EQ(tallyTrianglesFromEdges(lists.data(), static_cast<uint32_t>(lists.size()), set,
                                      &control, &result),
              kEdgeTallyDone);
    // The copies must be taken before freeEdgeTally releases the arrays.
    Counted c{std::vector<int64_t>(result.ids, result.ids + result.n),
              std::vector<uint64_t>(result.triangles, result.triangles + result.n),
              std::vector<uint64_t>(result.degrees, result.degrees + result.n)};
    freeEdgeTally(&result);
    return c;
}

TEST(EdgeTally, SameCountsOnEveryThreadCount)
{
    // Kept as a named object so that it lives through every count below; a temporary would be gone
    // at the end of this line.
    const TallyThreadsFrom lowered(64); // the tally's parallel passes on a small graph
    for (bool spread : {false, true}) {
        const Edges a = randomEdges(200000, spread, 1), b = randomEdges(50000, spread, 2);
        const std::vector<EdgeList> lists{a.list(), b.list()};
        const Counted one = count(lists, nullptr, 1);
        // Without this, empty results would agree with each other and the comparisons would prove
        // nothing.
        ASSERT_GT(one.ids.size(), 1000u);
        EXPECT_TRUE(std::is_sorted(one.ids.begin(), one.ids.end()));
        for (uint32_t threads : {2u, 4u, 7u}) {
            const Counted many = count(lists, nullptr, threads);
            EXPECT_EQ(many.ids, one.ids);
            EXPECT_EQ(many.triangles, one.triangles);
            EXPECT_EQ(many.degrees, one.degrees);
        }
    }
}

TEST(EdgeTally, ColourSetsAddUpToTheGraph)
{
    const Edges e = randomEdges(60000, true, 3);
    const std::vector<EdgeList> lists{e.list()};
    const Counted whole = count(lists, nullptr, 3);
    const uint32_t p = 5;
    std::vector<uint64_t> triangles(whole.ids.size()), degrees(whole.ids.size());
    std::vector<ColourSet> sets;
    for (uint32_t a = 0; a < p; ++a) {
        // With p = 5 the loops build 5 single colours, 10 pairs and 10 triples. A triangle's
        // corners show one, two or three distinct colours, so it belongs to exactly one of these
        // 25 sets.
        sets.push_back(ColourSet{p, 77, 1, {a, 0, 0}});
        for (uint32_t b = a + 1; b < p; ++b) {
            sets.push_back(ColourSet{p, 77, 2, {a, b, 0}});
            for (uint32_t c = b + 1; c < p; ++c)
                sets.push_back(ColourSet{p, 77, 3, {c, a, b}});
        }
    }
    for (const ColourSet &set : sets) {
        const Counted part = count(lists, &set, 3);
        for (size_t k = 0; k < part.ids.size(); ++k) {
            // A part's index k need not match the whole graph's, so the vertex is found by id. The
            // binary search relies on whole.ids being sorted.
            const size_t at = static_cast<size_t>(
                std::lower_bound(whole.ids.begin(), whole.ids.end(), part.ids[k]) -
                whole.ids.begin());
            ASSERT_EQ(whole.ids[at], part.ids[k]);
            triangles[at] += part.triangles[k];
            degrees[at] += part.degrees[k];
        }
    }
    EXPECT_EQ(triangles, whole.triangles);
    // Holds only if each edge is credited to a single set, although its two end colours also occur
    // together in larger sets.
    EXPECT_EQ(degrees, whole.degrees);
}

TEST(EdgeTally, BadColourSetsRefused)
{
    const Edges e = randomEdges(100, false, 4);
    const EdgeList list = e.list();
    // In turn: no colours at all, 256 colours, colour 1 given twice, colour 4 where the range is 0
    // to 3, and four colours claimed with room for three.
    const ColourSet bad[] = {{0, 1, 1, {0, 0, 0}}, {256, 1, 1, {0, 0, 0}}, {4, 1, 2, {1, 1, 0}},
                             {4, 1, 1, {4, 0, 0}}, {4, 1, 4, {0, 1, 2}}};
    for (const ColourSet &set : bad) {
        EdgeTally result;
        EXPECT_EQ(tallyTrianglesFromEdges(&list, 1, &set, nullptr, &result), kEdgeTallyBadColours);
        EXPECT_EQ(result.n, 0u);
        EXPECT_EQ(result.ids, nullptr);
    }
}

// Asks for a stop the first time it is polled.
bool stopAtOnce(void *) { return true; }

TEST(EdgeTally, StoppedCallReleasesEverything)
{
    const Edges e = randomEdges(300000, false, 5);
    const EdgeList list = e.list();
    const RunControl control{2, stopAtOnce, nullptr};
    EdgeTally result;
    EXPECT_EQ(tallyTrianglesFromEdges(&list, 1, nullptr, &control, &result),
              kEdgeTallyInterrupted);
    // The test never calls freeEdgeTally, so anything the interrupted call still held would show
    // up as a leak.
    EXPECT_EQ(result.ids, nullptr);
}

} // namespace
