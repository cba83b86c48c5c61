// clusteringstats' entry point in the stand-in host: the fields of a small
// graph, its own errors through the host's error function, the counts from
// the host's cornertally and the weighted local clustering from its
// edgetally, their errors passed on, and nothing left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bridge/host_bridge.h"
#include "entry_fixtures.h"
#include "tally/triangle_tally.h"

namespace {

// This tail follows each usage text in ErrorsLeaveNothingBehind, leading colon included, so a
// change to the module's wording fails the exact comparison there.
const char kCall[] = ": S = clusteringstats(G) or S = clusteringstats(G, binsep) or "
                     "S = clusteringstats(G, binsep, 'weights', METHOD)";

// A missing field is recorded as a failure and read as an empty vector, so the test goes on to its
// other checks without passing a null pointer to column().
std::vector<double> field(const mxArray *s, const char *name)
{
    const mxArray *f = mxGetField(s, 0, name);
    EXPECT_NE(f, nullptr) << name;
    return f == nullptr ? std::vector<double>() : column(f);
}

// Two triangles sharing vertex 2, a pendant vertex 5 at vertex 4 and an
// isolated vertex 6: degrees 2 2 4 2 3 1 0.
mxArray *bowTie()
{
    // The count of 7 is what gives vertex 6 a place, since no edge names it; the seven edges make
    // the degrees sum to 14.
    return fakeGraph(7, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 4}, {4, 5}});
}

// The host's functions that the module calls: error, and cornertally
// standing in for the module (the tally's counts; its own texts for a full
// matrix).
class ClusteringstatsEntry : public ::testing::Test {
protected:
    ClusteringstatsEntry()
    {
        // The three arguments are joined with bars so that a test can compare identifier, format
        // and message in one string. The identifier host:error marks an error that came through
        // this function, as against one raised directly or by a called function. The copied
        // strings are freed first because mexErrMsgIdAndTxt does not return.
        setHostFunction("error", [](int, mxArray *[], int nrhs, mxArray *prhs[]) -> int {
            EXPECT_EQ(nrhs, 3);
            char *id = mxArrayToString(prhs[0]), *format = mxArrayToString(prhs[1]);
            char *message = mxArrayToString(prhs[2]);
            const std::string raised = std::string(id) + "|" + format + "|" + message;
            mxFree(id);
            mxFree(format);
            mxFree(message);
            // The joined text holds the module's own "%s" format, so it has to be passed as an
            // argument; used as the format itself, that "%s" would be expanded.
            mexErrMsgIdAndTxt("host:error", "%s", raised.c_str());
            return 1;
        });
        // The sparse check comes before anything else because a full matrix has no column pointers
        // or row indices to build the view from.
        setHostFunction("cornertally", [](int nlhs, mxArray *plhs[], int, mxArray *prhs[]) {
            if (!mxIsSparse(prhs[0]))
                mexErrMsgIdAndTxt("cornertally:input", "expects sparse matrix: T = cornertally(G)");
            EXPECT_EQ(nlhs, 2);
            // The view borrows the index arrays of the input and copies nothing, so it is good
            // only while prhs[0] lives. The casts need a host whose mwIndex is 64 bits wide.
            const GraphView view = {static_cast<int32_t>(mxGetN(prhs[0])),
                                    reinterpret_cast<const uint64_t *>(mxGetJc(prhs[0])),
                                    reinterpret_cast<const uint64_t *>(mxGetIr(prhs[0]))};
            plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(view.n), 1, mxREAL);
            plhs[1] = mxCreateDoubleMatrix(static_cast<mwSize>(view.n), 1, mxREAL);
            EXPECT_TRUE(tallyTriangles(&view, mxGetPr(plhs[0])));
            for (int32_t k = 0; k < view.n; ++k)
                mxGetPr(plhs[1])[k] = static_cast<double>(vertexDegree(&view, k));
            return 0;
        });
    }
    // All three names are emptied, edgetally too, though only a test sets it: that function may
    // hold references to the test's locals. The destructor also runs after a failed ASSERT has
    // left the body early.
    ~ClusteringstatsEntry()
    {
        setHostFunction("error", HostFunction());
        setHostFunction("cornertally", HostFunction());
        setHostFunction("edgetally", HostFunction());
    }

    // Members are initialised in the order they are declared, so scope must stay ahead of the
    // arrays that are registered with it.
    ArrayScope scope;
    const mxArray *g = scope(bowTie());
    // Three separators make two bins: the three vertices of degree 2 fall in the first, those of
    // degrees 3 and 4 in the second.
    const mxArray *sep = scope(fakeDoubles({0, 3, INFINITY}, 1, 3));
    const mxArray *weights = scope(mxCreateString("weights"));
};

} // namespace

TEST_F(ClusteringstatsEntry, FieldsOfASmallGraph)
{
    const mxArray *bins = scope(fakeDoubles({0, 3, 4, INFINITY, 100}, 1, 5));
    ModuleCall call = callModule(1, {g, bins});
    ASSERT_FALSE(call.raised) << call.message;
    EXPECT_EQ(field(call.result, "triangles"), (std::vector<double>{1, 1, 2, 1, 1, 0, 0}));
    EXPECT_EQ(field(call.result, "degree"), (std::vector<double>{2, 2, 4, 2, 3, 1, 0}));
    // Each value is twice the triangles over d(d-1): vertex 2 has 2 triangles and degree 4, so
    // 4/12; vertex 4 has 1 and degree 3, so 2/6. Degrees below 2 give 0, not NaN.
    EXPECT_EQ(field(call.result, "local"),
              (std::vector<double>{1, 1, 4.0 / 12, 1, 2.0 / 6, 0, 0}));
    const std::vector<double> average = field(call.result, "average");
    ASSERT_EQ(average.size(), 1u);
    // The divisor is all 7 vertices, so the zeros of vertices 5 and 6 pull the average down. The
    // comparison allows for rounding, as the sum may be formed in another order.
    EXPECT_DOUBLE_EQ(average[0], (3 + 4.0 / 12 + 2.0 / 6) / 7);
    // 3 * 2 triangles over 1 + 1 + 6 + 1 + 3 connected triples.
    EXPECT_EQ(field(call.result, "transitivity"), (std::vector<double>{6.0 / 12}));
    // Bins [2, 3), [3, 4), [4, Inf) and [Inf, 100), which the scan never
    // reaches: empty, closure 0 and meanLocal NaN.
    EXPECT_EQ(field(call.result, "vertices"), (std::vector<double>{3, 1, 1, 0}));
    // Wedges are ordered pairs of neighbours, d(d-1) for each vertex: three vertices of degree 2
    // give 6, degree 3 gives 6 and degree 4 gives 12. That is twice the connected triples used for
    // the transitivity above.
    EXPECT_EQ(field(call.result, "wedges"), (std::vector<double>{6, 6, 12, 0}));
    const std::vector<double> closure = field(call.result, "closure");
    EXPECT_EQ(closure, (std::vector<double>{1, 2.0 / 6, 4.0 / 12, 0}));
    const std::vector<double> meanLocal = field(call.result, "meanLocal");
    ASSERT_EQ(meanLocal.size(), 4u);
    EXPECT_EQ(meanLocal[0], 1.0);
    EXPECT_EQ(meanLocal[1], 2.0 / 6);
    EXPECT_EQ(meanLocal[2], 4.0 / 12);
    // NaN is unequal to itself, so a comparison of whole vectors would fail here; that is why
    // meanLocal is checked element by element.
    EXPECT_TRUE(std::isnan(meanLocal[3]));
    EXPECT_TRUE(call.warningIds.empty());
    EXPECT_EQ(call.forgotten, 0);
    mxDestroyArray(call.result);

    // Without separators: the first five fields alone.
    call = callModule(1, {g});
    ASSERT_FALSE(call.raised) << call.message;
    // field() would report the missing field as a failure, so the absence is tested on mxGetField
    // directly.
    EXPECT_EQ(mxGetField(call.result, 0, "vertices"), nullptr);
    EXPECT_EQ(field(call.result, "transitivity"), (std::vector<double>{6.0 / 12}));
    mxDestroyArray(call.result);
}

TEST_F(ClusteringstatsEntry, ErrorsLeaveNothingBehind)
{
    const mxArray *onnela = scope(mxCreateString("onnela"));
    // The module's own errors, as the host's error function is asked.
    const std::string asked = "clusteringstats:input|%s|";
    const std::string usage =
        asked + "expects a sparse matrix and, optionally, bin separators" + kCall;
    const std::string weightsUsage =
        asked + "expects 'weights' and then 'onnela' or 'barrat'" + kCall;
    const std::string refused =
        asked + "bin separators must be a non-empty, full, real numeric array" + kCall;
    struct Case {
        std::vector<const mxArray *> args;
        const char *id;
        std::string message;
    };
    // The texts depend on how far the arguments can be understood. Five arguments, or three
    // without a string in the option's place, get the general usage; a misspelt option or an
    // unknown method gets the one about weights. A string as the second of only two arguments is
    // judged as separators, so "onnela" alone is refused as such.
    const Case cases[] = {
        {{}, "host:error", usage},
        {{g, sep, weights, onnela, sep}, "host:error", usage},
        {{g, sep, sep}, "host:error", usage},
        {{g, weights, scope(mxCreateString("mean"))}, "host:error", weightsUsage},
        {{g, scope(mxCreateString("weight")), onnela}, "host:error", weightsUsage},
        {{g, scope(fakeFull(mxDOUBLE_CLASS, {0, 3}))}, "host:error", refused},
        {{g, scope(fakeFull(mxDOUBLE_CLASS, {1, 3}, true))}, "host:error", refused},
        {{g, scope(fakeFull(mxLOGICAL_CLASS, {1, 3}))}, "host:error", refused},
        // The separators are refused before the graph is looked at.
        {{scope(fakeFull(mxDOUBLE_CLASS, {3, 3})), onnela}, "host:error", refused},
        // cornertally's errors are the caller's.
        {{scope(fakeFull(mxDOUBLE_CLASS, {3, 3})), sep}, "cornertally:input",
         "expects sparse matrix: T = cornertally(G)"},
    };
    for (const Case &c : cases)
        expectError(c.args, c.id, c.message.c_str());
}

TEST_F(ClusteringstatsEntry, SeparatorsAreTheFirstColumnOrTheRow)
{
    // [0 3 4 Inf] as a row, a column, the first column of a 4-by-2 matrix
    // and a 1-by-1-by-4 array.
    mxArray *matrix = scope(fakeDoubles({0, 3, 4, INFINITY, 7, 7, 7, 7}, 4, 2));
    // For an array of more than two dimensions mxGetN gives the product of all but the first, so
    // this one has the extent of a 1-by-4 row.
    mxArray *deep = scope(fakeFull(mxDOUBLE_CLASS, {1, 1, 4}));
    const double values[] = {0, 3, 4, INFINITY};
    std::memcpy(mxGetPr(deep), values, sizeof values);
    const mxArray *forms[] = {scope(fakeDoubles({0, 3, 4, INFINITY}, 1, 4)),
                              scope(fakeDoubles({0, 3, 4, INFINITY}, 4, 1)), matrix, deep};
    for (const mxArray *form : forms) {
        ModuleCall call = callModule(1, {g, form});
        ASSERT_FALSE(call.raised) << call.message;
        // Four separators make three bins. Had the 7s of the matrix's second column been read as
        // well, the result would not have these three entries.
        EXPECT_EQ(field(call.result, "vertices"), (std::vector<double>{3, 1, 1}));
        mxDestroyArray(call.result);
    }
}

TEST_F(ClusteringstatsEntry, WeightsComeFromTheHostsEdgetally)
{
    const mxArray *barrat = scope(mxCreateString("barrat"));
    std::vector<std::string> asked;
    setHostFunction("edgetally", [&](int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[]) {
        EXPECT_EQ(nlhs, 1);
        EXPECT_EQ(nrhs, 3);
        // The pointers are compared, so the caller's graph itself must be handed on, not a copy.
        EXPECT_EQ(prhs[0], g);
        char *method = mxArrayToString(prhs[2]);
        asked.push_back(method);
        mxFree(method);
        // These binary fractions add without rounding, so the results can be compared exactly: the
        // sum is 2 over 7 vertices, and the bins of sep average 1.5/3 = 0.5 and 0.5/2 = 0.25.
        plhs[0] = fakeDoubles({0.5, 0.5, 0.25, 0.5, 0.25, 0, 0}, 7, 1);
        return 0;
    });
    ModuleCall call = callModule(1, {g, sep, weights, barrat});
    ASSERT_FALSE(call.raised) << call.message;
    EXPECT_EQ(asked, (std::vector<std::string>{"barrat"}));
    EXPECT_EQ(field(call.result, "local"), (std::vector<double>{0.5, 0.5, 0.25, 0.5, 0.25, 0, 0}));
    EXPECT_EQ(field(call.result, "average"), (std::vector<double>{2.0 / 7}));
    // The means follow the weighted local; the counts stay unweighted.
    EXPECT_EQ(field(call.result, "meanLocal"), (std::vector<double>{0.5, 0.25}));
    // The second bin holds 2 + 4 closed wedges out of 6 + 12, the same as without weights.
    EXPECT_EQ(field(call.result, "closure"), (std::vector<double>{1, 6.0 / 18}));
    EXPECT_EQ(field(call.result, "transitivity"), (std::vector<double>{6.0 / 12}));
    mxDestroyArray(call.result);

    // edgetally's errors are the caller's, and nothing is left behind.
    setHostFunction("edgetally", [](int, mxArray *[], int, mxArray *[]) -> int {
        mexErrMsgIdAndTxt("edgetally:weights", "weights must not be negative");
        return 1;
    });
    expectError({g, weights, barrat}, "edgetally:weights", "weights must not be negative");
    // A function of that name that gives something else is refused.
    setHostFunction("edgetally", [](int, mxArray *plhs[], int, mxArray *[]) {
        // Two values cannot be the local clustering of seven vertices.
        plhs[0] = mxCreateDoubleMatrix(2, 1, mxREAL);
        return 0;
    });
    // The identifier is not host:error, so this error is raised directly and not through the
    // host's error function.
    expectError({g, weights, barrat}, "clusteringstats:host",
                "edgetally gave no local clustering for the graph");
    setHostFunction("edgetally", HostFunction());
}

TEST_F(ClusteringstatsEntry, TheHostsWarningsEndWithItsRemedies)
{
    // The bridge's warnings, raised from within a call as the modules do.
    setHostFunction("cornertally", [](int, mxArray *plhs[], int, mxArray *[]) {
        warnCountedNotSimple("cornertally", 3, 14, 1, 1500);
        warnDrawnNotSimple("wedgeprobe", kFoundUnpaired);
        // With no flag set this call must give no warning, which is why only two identifiers are
        // expected below.
        warnDrawnNotSimple("wedgeprobe", 0);
        // The outputs need one row for each of the seven vertices of g for the call to finish
        // normally.
        plhs[0] = mxCreateDoubleMatrix(7, 1, mxREAL);
        plhs[1] = mxCreateDoubleMatrix(7, 1, mxREAL);
        return 0;
    });
    ModuleCall call = callModule(1, {g});
    ASSERT_FALSE(call.raised) << call.message;
    ASSERT_EQ(call.warningIds,
              (std::vector<std::string>{"cornertally:notSimple", "wedgeprobe:notSimple"}));
    // The step 1501 in the expected remedy is the column count 1500 plus one: in column-major
    // order the diagonal of a 1500-by-1500 matrix lies at 1, 1502, 3003 and so on.
    EXPECT_EQ(call.warnings[0],
              "the pattern is not a simple graph (3 diagonal, 14 unpaired, 1 repeated entries); "
              "the counts follow the documented procedure for such patterns. For the triangles "
              "of the undirected graph without loops use G = spones(G(1:1500, :)); "
              "G = spones(G + G'); G(1:1501:end) = 0;");
    EXPECT_EQ(call.warnings[1],
              "the pattern is not a simple graph: the draws met an entry G(i,j) without G(j,i). "
              "The estimates count every stored entry as an edge; for the simple graph use "
              "G = G(1:size(G,2), :) | G(1:size(G,2), :)'; G(1:size(G,1)+1:end) = 0");
    mxDestroyArray(call.result);
}
