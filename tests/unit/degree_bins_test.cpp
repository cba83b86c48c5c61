/*
 * Checks the sorting of vertices into bins by degree, on small worked cases and on random degrees
 * and separators. The graphs are made from degree lists alone; binDegrees bins one and copies the
 * result out, and binOfEach turns the lists back into a bin per vertex, which can be compared with
 * the linear scan of scanSeparators. The tests with several workers call binVerticesByDegreeIn
 * directly, check its status before reading the bins and release them after each run. Random
 * inputs come from fixed seeds, so a failing trial can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "closure/degree_bins.h"
#include "graph_fixtures.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Bin l is the range of vertices from bounds[l] up to but not including bounds[l + 1]. bounds has
// one element more than there are bins, and is empty when there were no separators at all.
struct Binned {
    std::vector<int32_t> bounds;
    std::vector<int32_t> vertices;
};

Binned binDegrees(const std::vector<uint64_t> &degrees, const std::vector<double> &binsep)
{
    CscGraph g = degreesOnly(degrees);
    GraphView view = g.view();
    DegreeBins bins;
    // The size is made signed before 1 is taken off, so an empty separator list gives -1 instead
    // of wrapping. One separator gives 0 bins.
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    EXPECT_TRUE(binVerticesByDegree(&view, nb, binsep.data(), &bins));
    Binned result;
    // Without separators there is no bound to copy, so binBounds is left unread and bounds stays
    // empty.
    if (nb >= 0)
        result.bounds.assign(bins.binBounds, bins.binBounds + nb + 1);
    result.vertices.assign(bins.binVertices, bins.binVertices + bins.binnedCount);
    // The last bound must equal the number of binned vertices; vertices in no bin are not in the
    // list.
    EXPECT_EQ(bins.binnedCount, nb >= 0 ? result.bounds[nb] : 0);
    // Both arrays have been copied by now; releasing earlier would leave the copies above reading
    // freed memory.
    releaseDegreeBins(&bins);
    return result;
}

// Bin of each vertex of the binned result, -1 for none.
std::vector<int32_t> binOfEach(size_t n, const Binned &b)
{
    std::vector<int32_t> bin(n, -1);
    // Written as l + 1 < size because size - 1 would wrap for empty bounds. Vertices that no range
    // lists keep their -1.
    for (size_t l = 0; l + 1 < b.bounds.size(); ++l)
        for (int32_t p = b.bounds[l]; p < b.bounds[l + 1]; ++p)
            bin[b.vertices[p]] = static_cast<int32_t>(l);
    return bin;
}

} // namespace

// Bin 0 takes degree 2, vertices 4 and 2; bin 1 takes degrees 3 and 4, vertices 5 and 0. Vertex 1
// (degree 1) and vertex 3 (degree 5, equal to the last separator) are left out, so the bounds end
// at 4 and not 6.
TEST(BinVerticesByDegree, WorkedExample)
{
    Binned b = binDegrees({3, 1, 2, 5, 2, 4}, {0, 3, 5});
    EXPECT_EQ(b.bounds, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(b.vertices, (std::vector<int32_t>{4, 2, 5, 0}));
}

TEST(BinVerticesByDegree, BinRule)
{
    struct Case {
        std::string name;
        std::vector<double> binsep;
        std::vector<uint64_t> degrees;
        std::vector<int32_t> bins; // per vertex, -1 for none
    };
    // A scan starts at bin 0 and moves on while the degree is at least the next separator; passing
    // the last one means no bin. With {0, 5, 3, 10}, degree 4 stops at 5 in bin 0, degree 7 passes
    // 5 and 3 and stops at 10 in bin 2, and degree 12 passes all. A comparison with NaN is false,
    // so NaN stops the scan. With {0, 4, 4, 9}, degree 4 passes both equal separators and bin 1
    // stays empty.
    const std::vector<Case> cases = {
        {"degrees 0 and 1 are never binned", {0, kInf}, {0, 1, 2}, {-1, -1, 0}},
        {"a degree equal to a separator passes it", {0, 3, 5}, {2, 3, 4, 5, 6}, {0, 1, 1, -1, -1}},
        {"s[0] is never read", {kNaN, 3, 5}, {2, 3, 4, 5}, {0, 1, 1, -1}},
        {"s[0] is never read (huge)", {1e300, 3, 5}, {2, 3, 4, 5}, {0, 1, 1, -1}},
        {"Inf last bins every degree above 1", {0, 10, kInf}, {2, 10, 1000000}, {0, 1, 1}},
        {"non-ascending: scan stops at the first separator above",
         {0, 5, 3, 10}, {4, 7, 12}, {0, 2, -1}},
        {"NaN stops every scan", {0, 3, kNaN, 10}, {2, 3, 50}, {0, 1, 1}},
        {"NaN first", {0, kNaN, 3}, {2, 3, 50}, {0, 0, 0}},
        {"equal separators", {0, 4, 4, 9}, {3, 4, 8, 9}, {0, 2, 2, -1}},
        {"fractional separators", {0, 2.5, 100}, {2, 3, 99, 100}, {0, 1, 1, -1}},
        {"one separator: no bins", {0}, {2, 3}, {-1, -1}},
        {"no separators", {}, {2, 3}, {-1, -1}},
        {"descending", {0, 100, 50, 10}, {2, 60, 200}, {0, 0, -1}},
        {"minus infinity passes everything", {0, -kInf, -kInf}, {2, 3}, {-1, -1}},
    };
    for (const Case &c : cases) {
        Binned b = binDegrees(c.degrees, c.binsep);
        EXPECT_EQ(binOfEach(c.degrees.size(), b), c.bins) << c.name;
        const int32_t nb = static_cast<int32_t>(c.binsep.size()) - 1;
        for (size_t k = 0; k < c.degrees.size(); ++k) {
            // Leaving out degrees 0 and 1 is a rule of the binning, not of the scan, so the two
            // are compared only from degree 2 up.
            if (c.degrees[k] < 2)
                continue;
            // A result of nb or more means that every separator was passed, which the table writes
            // as -1.
            int32_t scan = scanSeparators(static_cast<double>(c.degrees[k]), nb, c.binsep.data());
            EXPECT_EQ(scan < nb ? scan : -1, c.bins[k]) << c.name << ", vertex " << k;
        }
    }
}

TEST(BinVerticesByDegree, EveryBinListsItsVerticesInDecreasingOrder)
{
    std::mt19937_64 gen(5);
    std::vector<uint64_t> degrees(500);
    for (uint64_t &d : degrees)
        d = gen() % 40;
    Binned b = binDegrees(degrees, {0, 4, 8, 16, 32});
    // Starting one past the bin's first place compares neighbours only, so empty and one-vertex
    // bins need no special case. The strict comparison also rules out a vertex listed twice in a
    // bin.
    for (size_t l = 0; l + 1 < b.bounds.size(); ++l)
        for (int32_t p = b.bounds[l] + 1; p < b.bounds[l + 1]; ++p)
            EXPECT_GT(b.vertices[p - 1], b.vertices[p]);
}

// The bisection and the table of small degrees must give where the linear
// scan stops, whatever the separators hold; short and long separator
// lists (past 254 bins a vertex's bin no longer fits in a byte), degrees
// inside and beyond the table.
TEST(BinVerticesByDegree, BisectionAgreesWithTheScan)
{
    std::mt19937_64 gen(11);
    // Unordered values for style 0, with a repeated 2, a fraction, a negative and both infinities.
    // The modulus 15 used to draw from it is its length and must change with it.
    const double pool[] = {kNaN, kInf, -kInf, 0, 1, 2, 2, 3, 5, 8, 13, 2.5, -4, 1500, 3000};
    for (int trial = 0; trial < 3000; ++trial) {
        // Every 50th trial gets 250 to 269 bins, on both sides of the 254 limit; other trials with
        // remainder 4 by 5 get 33 to 52, and the rest 0 to 11. The test for 49 must come first,
        // because such trials also have remainder 4 by 5.
        const int nb = static_cast<int>(trial % 50 == 49 ? 250 + gen() % 20
                                        : trial % 5 == 4 ? 33 + gen() % 20
                                                         : gen() % 12);
        // For the sorted styles, 0.5 packs the separators into 0 to 14.5 in half steps, with many
        // repeats, while 200 spreads them up to 5800, among the large degrees.
        const double spread = trial % 2 == 0 ? 0.5 : 200.0;
        std::vector<double> binsep(nb + 1);
        const int style = trial % 3; // 0 any, 1 sorted, 2 sorted with NaN inserted
        for (double &s : binsep)
            s = style == 0 ? pool[gen() % 15] : static_cast<double>(gen() % 30) * spread;
        // The first separator stays out of the sort because it is not read. NaN goes in only
        // afterwards, since std::sort needs a consistent ordering and NaN does not have one.
        if (style > 0)
            std::sort(binsep.begin() + 1, binsep.end());
        // The place is between 1 and nb, so NaN always lands on a separator that a scan can meet.
        // The check on nb also avoids a modulus by zero.
        if (style == 2 && nb > 0)
            binsep[1 + gen() % nb] = kNaN;
        std::vector<uint64_t> degrees(30 + gen() % 8);
        // About a quarter of the degrees range up to 5999 and the rest stay below 18, so both
        // large and small degrees occur, including the unbinned 0 and 1.
        for (uint64_t &d : degrees)
            d = gen() % 4 == 0 ? gen() % 6000 : gen() % 18;
        Binned b = binDegrees(degrees, binsep);
        std::vector<int32_t> bins = binOfEach(degrees.size(), b);
        for (size_t k = 0; k < degrees.size(); ++k) {
            int32_t scan = scanSeparators(static_cast<double>(degrees[k]), nb, binsep.data());
            int32_t expected = degrees[k] > 1 && scan < nb ? scan : -1;
            ASSERT_EQ(bins[k], expected) << "trial " << trial << ", vertex " << k;
        }
        for (int l = 0; l < nb; ++l)
            for (int32_t p = b.bounds[l] + 1; p < b.bounds[l + 1]; ++p)
                ASSERT_GT(b.vertices[p - 1], b.vertices[p]) << "trial " << trial;
    }
}

// Even without vertices the bounds hold one element more than there are bins, all 0, so each bin
// reads as an empty range.
TEST(BinVerticesByDegree, EmptyGraph)
{
    Binned b = binDegrees({}, {0, 2, 4});
    EXPECT_EQ(b.bounds, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(b.vertices.empty());
}

// On several threads the vertices go in runs of 32768, each run's places
// fixed by the counts of the runs before it: the list must be the one of
// a single pass, with vertices in no bin (degree 0 or 1, or past the last
// separator) in every run and a short last run.
TEST(BinVerticesByDegree, SameListOnThreads)
{
    std::mt19937_64 gen(5);
    // That is 197609 vertices: six full runs of 32768 and a last one of 1001.
    std::vector<uint64_t> degrees(3 * 65536 + 1001);
    // One degree in eight may reach 2999, past the last separator at 2000; the others stay below
    // 12.
    for (uint64_t &d : degrees)
        d = gen() % 8 == 0 ? gen() % 3000 : gen() % 12;
    const CscGraph g = degreesOnly(degrees);
    const GraphView view = g.view();
    const std::vector<double> binsep = {0, 3, 6, 1100, 2000};
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    const Binned one = binDegrees(degrees, binsep);
    RunControl control = singleThreadControl();
    control.threads = 4;
    RunCall call(&control);
    // The worker count is passed explicitly, so several workers are tried although binningThreads
    // would choose one for a graph of this size.
    for (uint32_t workers : {2u, 4u}) {
        DegreeBins bins;
        const RunStatus status =
            binVerticesByDegreeIn(&view, nb, binsep.data(), &call, workers, &bins);
        // Stops the test here on any other status, before the arrays of bins are read.
        ASSERT_EQ(status, kRunDone);
        EXPECT_EQ(std::vector<int32_t>(bins.binBounds, bins.binBounds + nb + 1), one.bounds)
            << workers << " workers";
        EXPECT_EQ(std::vector<int32_t>(bins.binVertices, bins.binVertices + bins.binnedCount),
                  one.vertices)
            << workers << " workers";
        releaseDegreeBins(&bins);
    }
    EXPECT_EQ(binningThreads(&view, nb, &call), 1u) << "fewer than 2^18 vertices";
}

// The counting pass's sums of each bin (wedges, entries, widest degree)
// against those summed over the bin's listed vertices, on one thread and
// in runs on several; with hubs past the table of small degrees, a count
// not a multiple of four, vertices in no bin, and more bins than a byte
// holds.
TEST(BinVerticesByDegree, SumsOfEachBinOnAnyThreadCount)
{
    std::mt19937_64 gen(11);
    // That is 69539 vertices: two full runs of 32768 and a rest of 4003, which leaves a remainder
    // of 3 by four.
    std::vector<uint64_t> degrees(2 * 32768 + 4003);
    for (uint64_t &d : degrees)
        d = gen() % 16 == 0 ? gen() % 5000 : gen() % 20;
    const CscGraph g = degreesOnly(degrees);
    const GraphView view = g.view();
    std::vector<double> many = {0};
    // Gives the separators 5, 8, and so on to 902, so 300 bins: degrees 2 to 4 in the first, three
    // degrees in each later one, and degrees from 902 up in none.
    for (int i = 1; i <= 300; ++i)
        many.push_back(2.0 + 3.0 * i);
    // In the second list bin 0 is empty, as each binned degree passes 2, and so is bin 2, as a
    // degree that passes 40 also passes 9. Degree 50 therefore lands in bin 3, and degrees from
    // 3000 up in bin 4.
    const std::vector<std::vector<double>> separators = {
        {0, 3, 6, 1100, 2000}, {0, 2, 40, 9, 3000, kInf}, many};
    RunControl control = singleThreadControl();
    control.threads = 4;
    RunCall call(&control);
    for (const std::vector<double> &binsep : separators) {
        const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
        for (uint32_t workers : {1u, 2u, 4u}) {
            DegreeBins bins;
            // The starting value 7 shows whether the call sets every sum itself: a bin left
            // untouched, or added to without clearing, would not match, and empty bins must come
            // back as 0.
            std::vector<uint64_t> wedges(nb, 7), entries(nb, 7), widest(nb, 7);
            BinDegreeSums sums = {wedges.data(), entries.data(), widest.data()};
            ASSERT_EQ(binVerticesByDegreeIn(&view, nb, binsep.data(), &call, workers, &bins, &sums),
                      kRunDone);
            for (int32_t b = 0; b < nb; ++b) {
                // Summed again from the listed vertices: a degree of 5 adds 20 wedges and 5
                // entries. The widest degree of an empty bin stays 0.
                uint64_t w = 0, e = 0, most = 0;
                for (int32_t p = bins.binBounds[b]; p < bins.binBounds[b + 1]; ++p) {
                    const uint64_t d = degrees[bins.binVertices[p]];
                    w += d * (d - 1);
                    e += d;
                    most = std::max(most, d);
                }
                EXPECT_EQ(wedges[b], w) << nb << " bins, " << workers << " workers, bin " << b;
                EXPECT_EQ(entries[b], e) << nb << " bins, " << workers << " workers, bin " << b;
                EXPECT_EQ(widest[b], most) << nb << " bins, " << workers << " workers, bin " << b;
            }
            // Released only after the loop over the bins, which still reads binBounds and
            // binVertices.
            releaseDegreeBins(&bins);
        }
    }
}
