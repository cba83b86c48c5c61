// edgetally's entry point in the stand-in host: the result's pattern, the
// weighted form, and errors that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "entry_fixtures.h"

namespace {

// expectError compares whole messages, so these must match the module's text to the letter. kInput
// is a complete message, while kCall is only the ending shared by the errors of the weighted form.
const char kInput[] = "expects sparse matrix as input: E = edgetally(G)";
const char kCall[] = ": C = edgetally(G, 'weights', METHOD)";

// The caller must destroy the array, so the calls below hand it to an ArrayScope. Characters are
// converted one by one because mxChar is 16 bits wide in one build and 8 in the other.
mxArray *text(const char *s)
{
    const size_t n = std::strlen(s);
    mxArray *a = fakeFull(mxCHAR_CLASS, {1, n});
    mxChar *chars = mxGetChars(a);
    for (size_t k = 0; k < n; ++k)
        chars[k] = static_cast<mxChar>(s[k]);
    return a;
}

std::vector<double> stored(const mxArray *sparse)
{
    // The last entry of jc is the number of entries in use. The value array can be longer, since
    // mxCreateSparse keeps at least one slot.
    const size_t count = mxGetJc(sparse)[mxGetN(sparse)];
    return std::vector<double>(mxGetPr(sparse), mxGetPr(sparse) + count);
}

} // namespace

TEST(EdgetallyEntry, TheResultHasTheGraphsPatternAndSize)
{
    // Two triangles sharing vertex 2 and a pendant vertex 5, in a matrix
    // with one row more than it has columns.
    ArrayScope scope;
    const mxArray *g = scope(fakeSparse(
        7, 6, {0, 2, 4, 9, 11, 13, 14}, {1, 2, 0, 2, 0, 1, 3, 4, 5, 2, 4, 2, 3, 2}));
    ModuleCall call = callModule(1, {g});
    // A raised call leaves result null, and the queries below would dereference it.
    ASSERT_FALSE(call.raised) << call.message;
    ASSERT_TRUE(mxIsSparse(call.result));
    EXPECT_EQ(mxGetM(call.result), 7u);
    EXPECT_EQ(mxGetN(call.result), 6u);
    for (size_t k = 0; k <= 6; ++k)
        EXPECT_EQ(mxGetJc(call.result)[k], mxGetJc(g)[k]);
    for (size_t p = 0; p < 14; ++p)
        EXPECT_EQ(mxGetIr(call.result)[p], mxGetIr(g)[p]);
    // Each value counts the triangles on that entry's edge. The zeros at positions 8 and 13 are
    // the two copies of edge 2-5, which lies in no triangle but must stay stored.
    EXPECT_EQ(stored(call.result),
              (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}));
    EXPECT_TRUE(call.warningIds.empty());
    EXPECT_EQ(call.forgotten, 0);
    mxDestroyArray(call.result);
}

TEST(EdgetallyEntry, WeightedClusteringOfLogicalAndDoubleGraphs)
{
    ArrayScope scope;
    const std::vector<std::pair<size_t, size_t>> edges = {{0, 1}, {1, 2}, {0, 2}, {2, 3}};
    for (mxClassID cls : {mxDOUBLE_CLASS, mxLOGICAL_CLASS})
        for (const char *method : {"onnela", "barrat"}) {
            // fakeSparse sets every value byte to 1, so logical weights are true and double ones
            // about 7.7e-304: equal, but so small that the product of two underflows to zero.
            ModuleCall call = callModule(
                1, {scope(fakeGraph(4, edges, cls)), scope(text("weights")), scope(text(method))});
            ASSERT_FALSE(call.raised) << call.message;
            // Equal weights: the unweighted coefficients 1, 1, 1/3, 0.
            const std::vector<double> local = column(call.result);
            ASSERT_EQ(local.size(), 4u);
            EXPECT_EQ(local[0], 1.0);
            EXPECT_EQ(local[1], 1.0);
            // Vertex 2 has neighbours 0, 1 and 3, which form three pairs, and only 0-1 is an edge.
            EXPECT_NEAR(local[2], 1.0 / 3, 1e-15);
            EXPECT_EQ(local[3], 0.0);
            mxDestroyArray(call.result);
        }
}

TEST(EdgetallyEntry, ArgumentAndWeightErrorsLeaveNothingBehind)
{
    ArrayScope scope;
    mxArray *g = scope(fakeGraph(3, {{0, 1}, {1, 2}, {0, 2}}));
    const mxArray *weights = scope(text("weights"));
    const std::string methodError =
        std::string("expects 'weights' and then 'onnela' or 'barrat'") + kCall;
    // g can serve every call in this test, because callModule destroys only arrays made during the
    // call.
    expectError({}, "edgetally:input", kInput);
    expectError({g, g}, "edgetally:input", kInput);
    expectError({scope(fakeFull(mxDOUBLE_CLASS, {3, 3}))}, "edgetally:input", kInput);
    expectError({g, weights, scope(text("mean"))}, "edgetally:input", methodError.c_str());
    expectError({g, scope(text("weight")), scope(text("onnela"))}, "edgetally:input",
                methodError.c_str());
    expectError({g, weights, scope(fakeScalar(1))}, "edgetally:input", methodError.c_str());
    const mxArray *single = scope(fakeGraph(3, {{0, 1}, {1, 2}, {0, 2}}, mxSINGLE_CLASS));
    expectError({single, weights, scope(text("onnela"))}, "edgetally:input",
                (std::string("weights must be a real double or logical sparse matrix") + kCall)
                    .c_str());
    // G(3, 1) (column 0, second entry) negative, then NaN: each named.
    mxGetPr(g)[1] = -0.5;
    expectError({g, weights, scope(text("barrat"))}, "edgetally:weights",
                (std::string("weights must not be negative: G(3, 1) is -0.5") + kCall).c_str());
    // NaN does not compare less than zero, so a test for negative weights alone would let it pass.
    mxGetPr(g)[1] = NAN;
    expectError({g, weights, scope(text("barrat"))}, "edgetally:weights",
                (std::string("weights must be finite: G(3, 1) is nan") + kCall).c_str());
}

TEST(EdgetallyEntry, NotSimplePatternsWarnAfterTheCounts)
{
    ArrayScope scope;
    // The triangle with edge 1-2 stored only in column 1 and a loop at 0.
    const mxArray *g = scope(fakeSparse(3, 3, {0, 3, 5, 6}, {0, 1, 2, 0, 2, 0}));
    ModuleCall call = callModule(1, {g});
    ASSERT_FALSE(call.raised) << call.message;
    // In stored order: the loop (0, 0) counts nothing, and every other entry counts the one
    // triangle, even (2, 1), whose mirror (1, 2) is absent.
    EXPECT_EQ(stored(call.result), (std::vector<double>{0, 1, 1, 1, 1, 1}));
    ASSERT_EQ(call.warningIds, (std::vector<std::string>{"edgetally:notSimple"}));
    EXPECT_NE(call.warnings[0].find("1 diagonal, 1 unpaired, 0 repeated"), std::string::npos)
        << call.warnings[0];
    mxDestroyArray(call.result);
}

TEST(EdgetallyEntry, AnInterruptEndsTheCallHoldingNothing)
{
    ArrayScope scope;
    const mxArray *g = scope(fakeGraph(3, {{0, 1}, {1, 2}, {0, 2}}));
    setHostInterrupt([] { return true; });
    expectError({g}, "edgetally:interrupted", "interrupted");
    // The interrupt function outlives the test and would end later calls too. expectError makes
    // only EXPECT checks, so this line is reached even when one fails.
    setHostInterrupt([] { return false; });
}
