// The exact clustering figures, the separator rule and the warnings for a
// pattern that is not a simple graph, as every host reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/not_simple.h"
#include "closure/clustering_stats.h"
#include "graph_fixtures.h"

namespace {

const double kInf = INFINITY;

// Holds one element per bin in each vector. It owns the storage that clusteringByBin fills through
// raw pointers, so a test can keep the results after the call.
struct Figures {
    std::vector<uint64_t> vertices, wedges, corners;
    std::vector<double> closure, meanLocal;
};

// Runs clusteringByBin over binsep.size() - 1 bins and returns what it wrote. binsep must hold at
// least one separator, because the bin count is computed in an unsigned type and would wrap on an
// empty list.
Figures byBin(const CscGraph &g, const std::vector<double> &binsep,
              const std::vector<double> &triangles, const std::vector<double> &local)
{
    const size_t nb = binsep.size() - 1;
    Figures f{std::vector<uint64_t>(nb), std::vector<uint64_t>(nb), std::vector<uint64_t>(nb),
              std::vector<double>(nb), std::vector<double>(nb)};
    // These pointers lead straight into the vectors of f, so f must not be resized between here
    // and the call. Each vector already has nb elements, one for each bin the call may write.
    const BinClustering out = {f.vertices.data(), f.wedges.data(), f.corners.data(),
                               f.closure.data(), f.meanLocal.data()};
    const GraphView view = g.view();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot be used in a function that returns Figures.
    EXPECT_TRUE(clusteringByBin(&view, static_cast<int32_t>(nb), binsep.data(), triangles.data(),
                                local.data(), &out));
    return f;
}

} // namespace

TEST(ClusteringStats, SeparatorsAreTheRowOrTheFirstColumn)
{
    struct Case {
        uint64_t rows, elements, count;
    };
    // A single row takes all its elements as separators; otherwise the count is the number of
    // rows, as 4 for 12 elements in 4 rows. The 3-by-0 case shows that zero elements give 0 even
    // though there are 3 rows.
    const Case cases[] = {
        {1, 5, 5},   // a row
        {5, 5, 5},   // a column
        {4, 12, 4},  // the first column of a 4-by-3 matrix
        {1, 12, 12}, // 1-by-3-by-4: every element
        {0, 0, 0},   // empty
        {3, 0, 0},   // 3-by-0: empty too
    };
    for (const Case &c : cases)
        EXPECT_EQ(separatorCount(c.rows, c.elements), c.count) << c.rows << " rows";
    // At least one separator is needed, and the upper limit is inclusive: kMaxGraphCount itself
    // still fits and one more does not.
    EXPECT_FALSE(separatorCountFits(0));
    EXPECT_TRUE(separatorCountFits(1));
    EXPECT_TRUE(separatorCountFits(kMaxGraphCount));
    EXPECT_FALSE(separatorCountFits(kMaxGraphCount + 1));
}

// The degrees are 2, 2, 4, 2, 3, 1, 0 and the triangles at each vertex 1, 1, 2, 1, 1, 0, 0. A
// local figure is 2t / (d(d - 1)), so vertex 2 gets 4/12 and vertex 4 gets 2/6, while vertices 5
// and 6, with no pair of neighbours, get 0 instead of 0/0.
TEST(ClusteringStats, FiguresOfTwoTrianglesAndAPendant)
{
    // Triangles {0, 1, 2} and {2, 3, 4}, a pendant 5 at 4 and a lone 6.
    const CscGraph g = fromEdges(7, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 4}, {4, 5}});
    const GraphView view = g.view();
    const std::vector<double> triangles = bruteForceTriangles(g);
    std::vector<double> local(7);
    localClustering(&view, triangles.data(), local.data());
    EXPECT_EQ(local, (std::vector<double>{1, 1, 4.0 / 12, 1, 2.0 / 6, 0, 0}));
    const ClusteringFigures figures = clusteringFigures(&view, triangles.data(), local.data());
    // The expected sum adds the terms in another order than vertex order, so the last bits may
    // differ; the closer comparison is kept for figures that come from one division.
    EXPECT_DOUBLE_EQ(figures.average, (3 + 4.0 / 12 + 2.0 / 6) / 7);
    EXPECT_EQ(figures.transitivity, 0.5); // 3 * 2 triangles over 12 triples

    // [2, 3), [3, 4), [4, Inf) and one the scan never reaches.
    const Figures f = byBin(g, {0, 3, 4, kInf, 100}, triangles, local);
    // Bin 0 holds vertices 0, 1 and 3, bin 1 vertex 4 and bin 2 vertex 2; vertices 5 and 6, of
    // degree 1 and 0, are in no bin. Wedges are ordered pairs, d(d - 1) per vertex, so the 24 here
    // are twice the 12 triples above. Corners sum the triangles at the bin's vertices, and closure
    // is 2 * corners / wedges, as 2 * 2 / 12 in bin 2.
    EXPECT_EQ(f.vertices, (std::vector<uint64_t>{3, 1, 1, 0}));
    EXPECT_EQ(f.wedges, (std::vector<uint64_t>{6, 6, 12, 0}));
    EXPECT_EQ(f.corners, (std::vector<uint64_t>{3, 1, 2, 0}));
    EXPECT_EQ(f.closure[0], 1.0);
    EXPECT_EQ(f.closure[1], 2.0 / 6);
    EXPECT_EQ(f.closure[2], 4.0 / 12);
    EXPECT_EQ(f.closure[3], 0.0) << "an empty bin's closure is 0";
    EXPECT_EQ(f.meanLocal[1], 2.0 / 6);
    EXPECT_TRUE(std::isnan(f.meanLocal[3])) << "an empty bin's mean is NaN";
}

TEST(ClusteringStats, NoVerticesNoTriples)
{
    const CscGraph none;
    const GraphView empty = none.view();
    // With no vertices there is nothing to read from the two arrays, so null is accepted for both.
    // The average over zero vertices is NaN, but transitivity without triples is defined as 0.
    const ClusteringFigures figures = clusteringFigures(&empty, nullptr, nullptr);
    EXPECT_TRUE(std::isnan(figures.average));
    EXPECT_EQ(figures.transitivity, 0.0);
    // A path of two edges and a lone edge: no triangle, one triple.
    const CscGraph path = fromEdges(5, {{0, 1}, {1, 2}, {3, 4}});
    const GraphView view = path.view();
    // One array serves as both triangles and local figures, since both are 0 at every vertex of a
    // graph without triangles.
    const std::vector<double> zero(5, 0.0);
    EXPECT_EQ(clusteringFigures(&view, zero.data(), zero.data()).transitivity, 0.0);
    EXPECT_EQ(clusteringFigures(&view, zero.data(), zero.data()).average, 0.0);
}

TEST(ClusteringStats, MeansSumInIncreasingVertexOrder)
{
    // Every vertex of a cycle has degree 2 and so one bin; summed from
    // vertex 0 the tiny values vanish into the first, summed the other way
    // they add up first. The hosts' own sums (accumarray, numpy's bincount)
    // run from vertex 0, and so do both means.
    const int n = 64;
    std::vector<Edge> edges;
    for (int v = 0; v < n; ++v)
        edges.push_back({v, (v + 1) % n});
    const CscGraph cycle = fromEdges(n, edges);
    const GraphView view = cycle.view();
    // 1e-17 is below half the spacing of doubles just above 1, so each addition to 1.0 is lost.
    // The 63 tiny values added first make 6.3e-16, enough to change the sum, and dividing by 64 is
    // exact and keeps the difference visible.
    std::vector<double> local(n, 1e-17);
    local[0] = 1.0;
    const std::vector<double> triangles(n, 0.0);
    double ascending = 0.0;
    for (double value : local)
        ascending += value;
    // Checks the premise first: if the tiny values survived in this sum, the comparisons below
    // would no longer show the order of summation.
    ASSERT_EQ(ascending, 1.0);
    EXPECT_EQ(byBin(cycle, {0, kInf}, triangles, local).meanLocal[0], ascending / n);
    EXPECT_EQ(clusteringFigures(&view, triangles.data(), local.data()).average, ascending / n);
}

TEST(NotSimpleText, CountedFindingsEndWithTheHostsRemedy)
{
    char text[kNotSimpleTextSize];
    // The counts are passed as diagonal, unpaired, repeated, and three different numbers make a
    // swap show in the text. The remedy string closes the message exactly as given.
    describeCountedNotSimple(3, 14, 1, "S = simple(A)", text, sizeof text);
    EXPECT_STREQ(text, "the pattern is not a simple graph (3 diagonal, 14 unpaired, 1 repeated "
                       "entries); the counts follow the documented procedure for such patterns. "
                       "For the triangles of the undirected graph without loops use S = simple(A)");
    // Eight bytes leave room for seven characters and the terminator, hence the expected length of
    // 7.
    char shortText[8];
    describeCountedNotSimple(3, 14, 1, "S = simple(A)", shortText, sizeof shortText);
    EXPECT_EQ(std::strlen(shortText), 7u) << "cut short and terminated";
}

TEST(NotSimpleText, DrawnFindingsNameWhatTheDrawsMet)
{
    // met is the phrase expected for the findings; null means that no finding was set and the text
    // must be empty.
    struct Case {
        uint32_t findings;
        const char *met;
    };
    // Findings are flags that can be combined. The phrases come in the order diagonal, repeat,
    // unpaired, with "and" before the last and a comma between the first two of three.
    const Case cases[] = {
        {0, nullptr},
        {kFoundDiagonal, "a diagonal entry (a vertex listed as its own neighbour)"},
        {kFoundUnpaired, "an entry G(i,j) without G(j,i)"},
        {kFoundDiagonal | kFoundRepeat,
         "a diagonal entry (a vertex listed as its own neighbour) and a vertex listed twice in "
         "one column"},
        {kFoundDiagonal | kFoundRepeat | kFoundUnpaired,
         "a diagonal entry (a vertex listed as its own neighbour), a vertex listed twice in one "
         "column and an entry G(i,j) without G(j,i)"},
    };
    for (const Case &c : cases) {
        char text[kNotSimpleTextSize];
        describeDrawnNotSimple(c.findings, "S = simple(A)", text, sizeof text);
        // The null test must come before the concatenation, since a std::string cannot be extended
        // with a null pointer.
        const std::string expected =
            c.met == nullptr ? ""
                             : std::string("the pattern is not a simple graph: the draws met ") +
                                   c.met +
                                   ". The estimates count every stored entry as an edge; for "
                                   "the simple graph use S = simple(A)";
        EXPECT_EQ(text, expected) << c.findings;
    }
}
