// directedtally's entry point in the stand-in host: the struct it returns,
// its warning, and errors that leave nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "entry_fixtures.h"

namespace {

const char kInput[] = "expects sparse matrix as input: D = directedtally(G)";

} // namespace

TEST(DirectedtallyEntry, TheFieldsOfACycleWithAnEdgeOut)
{
    // 0 -> 1 -> 2 -> 0 and 0 -> 3: G(i, j) in column j.
    ArrayScope scope;
    // Column 0 holds row 2 for the edge 2 -> 0, columns 1 and 3 both hold row 0, and column 2
    // holds row 1.
    const mxArray *g = scope(fakeSparse(4, 4, {0, 1, 2, 3, 4}, {2, 0, 1, 0}));
    ModuleCall call = callModule(1, {g});
    ASSERT_FALSE(call.raised) << call.message;
    const char *names[] = {"cycle", "middle", "in", "out", "total", "local"};
    // The rows follow the order of names. Vertex 0 has one edge in and two out, so its single
    // triangle is set against 3 * 2 = 6; vertices 1 and 2 have two edges each, giving 1/2.
    const std::vector<double> expected[] = {{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                            {0, 0, 0, 0}, {1, 1, 1, 0}, {1.0 / 6, 0.5, 0.5, 0}};
    for (int k = 0; k < 6; ++k) {
        const mxArray *field = mxGetField(call.result, 0, names[k]);
        // The assertion ends the test before column() could be given a null field.
        ASSERT_NE(field, nullptr) << names[k];
        EXPECT_EQ(column(field), expected[k]) << names[k];
    }
    EXPECT_TRUE(call.warningIds.empty());
    EXPECT_EQ(call.forgotten, 0);
    mxDestroyArray(call.result);
}

TEST(DirectedtallyEntry, LoopsAndRepeatsWarn)
{
    ArrayScope scope;
    // The cycle with a loop at 1 and 1 -> 2 stored twice.
    const mxArray *g = scope(fakeSparse(3, 3, {0, 1, 3, 5}, {2, 0, 1, 1, 1}));
    ModuleCall call = callModule(1, {g});
    ASSERT_FALSE(call.raised) << call.message;
    // Neither the loop nor the second copy of 1 -> 2 adds to the counts, which stay those of the
    // plain cycle.
    EXPECT_EQ(column(mxGetField(call.result, 0, "cycle")), (std::vector<double>{1, 1, 1}));
    ASSERT_EQ(call.warningIds, (std::vector<std::string>{"directedtally:notSimple"}));
    EXPECT_NE(call.warnings[0].find("1 diagonal, 1 repeated"), std::string::npos);
    mxDestroyArray(call.result);
}

TEST(DirectedtallyEntry, ErrorsLeaveNothingBehind)
{
    ArrayScope scope;
    const mxArray *g = scope(fakeGraph(3, {{0, 1}, {1, 2}, {0, 2}}));
    expectError({}, "directedtally:input", kInput);
    expectError({g, g}, "directedtally:input", kInput);
    expectError({scope(fakeFull(mxDOUBLE_CLASS, {3, 3}))}, "directedtally:input", kInput);
    // Row index 4 is not below the column count of 3, so it names no vertex.
    expectError({scope(fakeSparse(5, 3, {0, 1, 1, 1}, {4}))}, "directedtally:notSquare",
                "expects square sparse matrix: D = directedtally(G)");
    // The graph is valid, so the interrupt alone can end this call. The hook is replaced
    // afterwards, or later calls would be stopped too.
    setHostInterrupt([] { return true; });
    expectError({g}, "directedtally:interrupted", "interrupted");
    setHostInterrupt([] { return false; });
}
