// Every heap request of the algorithms refused in turn, through the
// wrapped heap calls of heap_watch.h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bridge/index_arrays.h"
#include "closure/clustering_curve.h"
#include "closure/wedge_sampling.h"
#include "graph_fixtures.h"
#include "tally/triangle_measures.h"
#include "tally/tally_internal.h"
#include "tally/triangle_tally.h"
#include "heap_watch.h"

namespace {

// What one watched run gives back: the call's own verdict, the number of heap requests the watch
// counted, and what the watch still held once the call had returned, which must be zero whether
// the call succeeded or failed.
struct Outcome {
    bool succeeded;
    long requests;
    long leaked;
};

// Runs the call under a fresh watch with request number `refuse` refused, counting from 0; a value
// of -1 matches no request, so the whole call is granted.
template <typename Call>
Outcome watchCall(long refuse, Call call)
{
    // The counts live in one shared object, so they are cleared before each run; otherwise
    // requests and held memory from the previous run would carry over into this one.
    watch = HeapWatch();
    watch.refuse = refuse;
    // Watching goes on last and off straight after the call, so that heap use by the test itself,
    // such as building failure messages, is neither counted nor refused.
    watch.watching = true;
    const bool succeeded = call();
    watch.watching = false;
    return {succeeded, watch.requests, watch.held};
}

// Runs the call once to count its requests, then once with each of them
// refused: every refused run must report failure and hold nothing.
template <typename Call>
void refuseEachRequest(const char *what, Call call)
{
    // The loop below relies on the call making the same requests each time it runs: a full run
    // with 5 requests leads to refusals of 0, 1, 2, 3 and 4. A call whose requests varied between
    // runs could finish without reaching request k and would then be reported as a wrong success.
    const Outcome full = watchCall(-1, call);
    ASSERT_TRUE(full.succeeded) << what;
    ASSERT_EQ(full.leaked, 0) << what;
    // With no requests counted the loop would not run at all and the test would pass without
    // having refused anything.
    ASSERT_GT(full.requests, 0) << what;
    for (long k = 0; k < full.requests; ++k) {
        const Outcome refused = watchCall(k, call);
        // Non-fatal checks, so one badly handled request does not hide the later ones; the index
        // in the message tells which request to look at.
        EXPECT_FALSE(refused.succeeded) << what << ": request " << k << " refused";
        EXPECT_EQ(refused.leaked, 0) << what << ": request " << k << " refused";
    }
}

} // namespace

TEST(AllocationFailure, EstimatorReleasesEverythingWhateverRequestFails)
{
    const CscGraph g = randomGraph(300, 0.05, 17);
    const GraphView view = g.view();
    struct Case {
        const char *what;
        std::vector<double> binsep;
        int32_t draws;
    };
    const double inf = INFINITY;
    std::vector<double> manyBins(300, 0.0); // 299 bins: 2, 3, ..., 300
    for (size_t i = 1; i < manyBins.size(); ++i)
        manyBins[i] = static_cast<double>(i + 1);
    const std::vector<Case> cases = {
        {"ascending separators, many draws (guide tables)", {0, 4, 16, 64, inf}, 20000},
        {"separators out of order (their running maximum)", {0, 16, 4, 64, inf}, 10},
        {"no draws", {0, 4, 16, inf}, 0},
        {"more bins than a byte holds", manyBins, 5},
    };
    for (const Case &c : cases) {
        // Neighbouring separators bound a bin, so there is one bin fewer than separators: {0, 4,
        // 16, 64, inf} has five separators and four bins, while manyBins has 300 separators and
        // 299 bins, past the 255 a byte can hold.
        const int32_t nb = static_cast<int32_t>(c.binsep.size()) - 1;
        std::vector<double> out(nb);
        std::vector<double> vertices(nb), wedges(nb), draws(nb), closed(nb);
        // The statistics hold bare pointers into the vectors above, which are sized before the
        // watch starts and must outlive every run.
        BinStatistics statistics = {vertices.data(), wedges.data(), draws.data(), closed.data()};
        const RunControl control = singleThreadControl();
        refuseEachRequest(c.what, [&] {
            return estimateClosureByDegree(&view, c.draws, nb, c.binsep.data(), 3, &control,
                                           out.data(), &statistics, nullptr) == kRunDone;
        });
    }
}

TEST(AllocationFailure, TallyReleasesEverythingWhenItsBlockIsRefused)
{
    const CscGraph g = randomGraph(200, 0.1, 5);
    const GraphView view = g.view();
    std::vector<double> counts(200);
    refuseEachRequest("tally", [&] { return tallyTriangles(&view, counts.data()); });
}

// On several threads too: with its block refused the call reports that
// the heap could not supply it, having started nothing and holding nothing;
// with it granted, the counts are those of one thread.
TEST(AllocationFailure, TallyOnThreadsReportsItsRefusedBlock)
{
    // Not used by name again: it is kept for its lifetime, which covers both threaded calls below.
    const TallyThreadsFrom lowered(64);
    const CscGraph g = randomGraph(200, 0.1, 5);
    const GraphView view = g.view();
    std::vector<double> one(200), counts(200);
    ASSERT_TRUE(tallyTriangles(&view, one.data()));
    for (uint32_t threads : {2u, 7u}) {
        const RunControl control = {threads, nullptr, nullptr};
        // Kept outside the lambda because an Outcome says only that the call failed, while this
        // test also needs the reason to be kRunOutOfMemory.
        RunStatus status = kRunDone;
        const Outcome refused = watchCall(0, [&] {
            status = tallyTrianglesWith(&view, counts.data(), &control, kTallyFastest, nullptr);
            return status == kRunDone;
        });
        EXPECT_EQ(status, kRunOutOfMemory) << threads << " threads";
        EXPECT_EQ(refused.leaked, 0) << threads << " threads";
        const Outcome granted = watchCall(-1, [&] {
            return tallyTrianglesWith(&view, counts.data(), &control, kTallyFastest, nullptr) ==
                   kRunDone;
        });
        EXPECT_TRUE(granted.succeeded) << threads << " threads";
        EXPECT_EQ(granted.leaked, 0) << threads << " threads";
        // Compared for exact equality, with no tolerance for a different order of summing.
        EXPECT_EQ(counts, one) << threads << " threads";
    }
}

// The curve on each of its paths: the bins' own count and draws, and the
// graph's tally.
TEST(AllocationFailure, CurveReleasesEverythingWhateverRequestFails)
{
    const CscGraph g = randomGraph(300, 0.05, 19);
    const GraphView view = g.view();
    const std::vector<double> binsep = {0, 10, 14, 18, INFINITY};
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    std::vector<double> value(nb), vertices(nb), wedges(nb), draws(nb), closed(nb), low(nb),
        high(nb), seconds(nb);
    std::vector<int32_t> method(nb);
    std::vector<uint8_t> met(nb);
    CurveResult result = {value.data(), vertices.data(), wedges.data(), draws.data(),
                          closed.data(), low.data(),     high.data(),   seconds.data(),
                          method.data(), met.data()};
    const RunControl control = singleThreadControl();
    for (CurvePath path : {kCurveExactWhereCheaper, kCurveSampledOnly, kCurveExactOnly}) {
        for (CurveEstimand estimand : {kCurveClosure, kCurveMeanLocal}) {
          for (CurveRule rule : {kCurveRulePlanned, kCurveRuleGeometric}) {
            // The time budget is infinite, so the clock cannot cut a run short and change which
            // requests it makes.
            const CurveRequest request = {0.01, 0.95, INFINITY, estimand, path, 5,
                                          kCurvePilotFirst, rule};
            refuseEachRequest("curve", [&] {
                bool spent;
                return estimateClusteringCurve(&view, nb, binsep.data(), &request, &control,
                                               &result, &spent, nullptr) == kRunDone;
            });
          }
        }
    }
}

TEST(AllocationFailure, TriangleMeasuresReleaseEverythingWhateverRequestFails)
{
    // A one-way entry and a diagonal one among the triangles.
    CscGraph g = randomGraph(200, 0.08, 41);
    // Row 0 in the first stored entry is a diagonal entry if column 0 has any entries. The row it
    // replaces loses its partner too: if it was r, the entry for row 0 in column r no longer has a
    // mirror.
    g.ir[0] = 0;
    const GraphView view = g.view();
    const uint64_t m = g.ir.size();
    std::vector<double> values(m, 1.5), out(m);
    const RunControl control = singleThreadControl();
    refuseEachRequest("edge triangles", [&] {
        return tallyEdgeTriangles(&view, out.data(), &control, nullptr) == kRunDone;
    });
    for (WeightMethod method : {kWeightOnnela, kWeightBarrat})
        refuseEachRequest("weighted clustering", [&] {
            WeightFault fault;
            return tallyWeightedClustering(&view, values.data(), method, out.data(), &control,
                                           nullptr, &fault) == kRunDone;
        });
    std::vector<double> fields(6 * 200);
    double *f = fields.data();
    // Six outputs of 200 values each, cut from one block of 1200: the last starts at 1000 and ends
    // where the block does.
    const DirectedTally result{f, f + 200, f + 400, f + 600, f + 800, f + 1000};
    refuseEachRequest("directed triangles", [&] {
        return tallyDirectedTriangles(&view, &result, &control, nullptr) == kRunDone;
    });
}

TEST(AllocationFailure, WideningReleasesEverythingWhateverRequestFails)
{
    const CscGraph g = randomGraph(200, 0.05, 5);
    // Narrowed to 32-bit copies; `arrays` only points at them, so they must stay alive and
    // unresized through both rounds.
    const std::vector<int32_t> indptr(g.jc.begin(), g.jc.end()), indices(g.ir.begin(), g.ir.end());
    const IndexArrays arrays{indptr.data(), indptr.size(), indices.data(), indices.size(), false};
    for (bool rows : {true, false}) {
        refuseEachRequest(rows ? "starts and rows" : "starts alone", [&] {
            IndexGraph graph;
            if (loadIndexArrays(&arrays, 1, rows, &graph) != kIndexOk)
                return false;  // nothing to free: the watch sees a leak
            // Released while still being watched; otherwise the fully granted run would end with
            // memory held and fail the leak check before any request was refused.
            releaseIndexGraph(&graph);
            return true;
        });
    }
}
