// wedgeprobe's entry point in the stand-in host: argument decoding, errors,
// seeding from the host's stream, and the host's arrays on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "entry_fixtures.h"

namespace {

const char kUsage[] = "expects sparse matrix, #samples, and bin separators as input";
const double kInf = std::numeric_limits<double>::infinity();

mxArray *someGraph()
{
    // Each pair an edge with probability 3/16, by a fixed linear congruence:
    // degrees around 7 with a spread, and closures strictly between 0 and 1.
    std::vector<std::pair<size_t, size_t>> edges;
    uint64_t x = 12345;
    for (size_t a = 0; a < 40; ++a)
        for (size_t b = a + 1; b < 40; ++b) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            if ((x >> 60) < 3)
                edges.push_back({a, b});
        }
    return fakeGraph(40, edges);
}

std::vector<double> probe(const std::vector<const mxArray *> &args, uint64_t seed = 5)
{
    resetHostRand(seed);
    ModuleCall call = callModule(1, args);
    EXPECT_FALSE(call.raised) << call.message;
    EXPECT_EQ(call.forgotten, 0) << "the host's rand result was not destroyed";
    if (call.raised)
        return {};
    EXPECT_EQ(mxGetN(call.result), 1u);
    std::vector<double> v = column(call.result);
    mxDestroyArray(call.result);
    return v;
}

} // namespace

TEST(WedgeprobeEntry, ArgumentErrors)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *sep = scope(fakeDoubles({0, 4, kInf}, 1, 3));
    const mxArray *draws = scope(fakeScalar(10));
    expectError({g, sep}, "wedgeprobe:input", kUsage);
    expectError({g, sep, draws, draws}, "wedgeprobe:input", kUsage);
    expectError({scope(fakeFull(mxDOUBLE_CLASS, {3, 3})), sep, draws}, "wedgeprobe:input", kUsage);
    const mxArray *unreadable[] = {
        scope(fakeFull(mxDOUBLE_CLASS, {0, 3})),     scope(fakeFull(mxDOUBLE_CLASS, {1, 0})),
        scope(fakeFull(mxCHAR_CLASS, {1, 3})),       scope(fakeFull(mxLOGICAL_CLASS, {1, 3})),
        scope(fakeFull(mxCELL_CLASS, {1, 3})),       scope(fakeFull(mxSTRUCT_CLASS, {1, 1})),
        scope(fakeFull(mxFUNCTION_CLASS, {1, 1})),   scope(fakeFull(mxDOUBLE_CLASS, {1, 3}, true)),
        scope(fakeSparse(1, 3, {0, 1, 2, 3}, {0, 0, 0}))};
    for (const mxArray *bad : unreadable) {
        expectError({g, bad, draws}, "wedgeprobe:input", kUsage);
        expectError({g, sep, bad}, "wedgeprobe:input", kUsage);
    }
    for (double d : {std::nan(""), kInf, -kInf, 2147483648.0, -2147483649.0, 1e10})
        expectError({g, sep, scope(fakeScalar(d))}, "wedgeprobe:input", kUsage);
    expectError({scope(fakeSparse(5, 3, {0, 1, 1, 1}, {3})), sep, draws}, "wedgeprobe:notSquare",
                "expects square sparse matrix");
    expectError({scope(fakeSparse(1, size_t{1} << 31, {0}, {}, mxDOUBLE_CLASS, false, true)), sep,
                 draws},
                "wedgeprobe:tooLarge",
                "graph too large: needs fewer than 2^31 vertices and stored entries");
}

TEST(WedgeprobeEntry, SeparatorShapes)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *draws = scope(fakeScalar(50));
    struct Shape {
        std::vector<size_t> dims;
        size_t bins;
    };
    const Shape shapes[] = {{{1, 5}, 4}, {{5, 1}, 4}, {{3, 4}, 2}, {{1, 1}, 0}, {{1, 1, 4}, 3}};
    for (const Shape &s : shapes) {
        mxArray *sep = scope(fakeFull(mxDOUBLE_CLASS, s.dims));
        EXPECT_EQ(probe({g, sep, draws}).size(), s.bins);
    }
}

TEST(WedgeprobeEntry, NumericClassesAreReadByValue)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    std::vector<double> expected = probe({g, scope(fakeDoubles({0, 4, 8, 1000}, 1, 4)),
                                          scope(fakeScalar(300))});
    mxArray *sep = scope(fakeFull(mxINT16_CLASS, {1, 4}));
    int16_t *s = static_cast<int16_t *>(mxGetData(sep));
    s[0] = 0, s[1] = 4, s[2] = 8, s[3] = 1000;
    mxArray *drawsSingle = scope(fakeFull(mxSINGLE_CLASS, {1, 1}));
    *static_cast<float *>(mxGetData(drawsSingle)) = 300.5f;
    EXPECT_EQ(probe({g, sep, drawsSingle}), expected);
    mxArray *drawsByte = scope(fakeFull(mxUINT8_CLASS, {1, 1}));
    *static_cast<uint8_t *>(mxGetData(drawsByte)) = 44;
    EXPECT_EQ(probe({g, sep, drawsByte}), probe({g, sep, scope(fakeScalar(44))}));
}

TEST(WedgeprobeEntry, DrawCountsAndSeeding)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *sep = scope(fakeDoubles({0, 6, 1000, kInf}, 1, 4));
    std::vector<double> a = probe({g, sep, scope(fakeScalar(100.9))});
    EXPECT_EQ(a, probe({g, sep, scope(fakeDoubles({100, 3, 2}, 1, 3))}));
    EXPECT_NE(a, probe({g, sep, scope(fakeScalar(100))}, 6)) << "another host draw, other values";
    std::vector<double> none = probe({g, sep, scope(fakeScalar(0.5))});
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]) && none[2] == 0.0);
    std::vector<double> negative = probe({g, sep, scope(fakeScalar(-3.7))});
    EXPECT_TRUE(std::signbit(negative[0]) && negative[0] == 0.0 && !std::signbit(negative[2]));
}

TEST(WedgeprobeEntry, AShadowingRandCannotBreakTheCall)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *sep = scope(fakeDoubles({0, kInf}, 1, 2));
    const mxArray *draws = scope(fakeScalar(100));
    setHostRand([] { return nullptr; });  // an empty array
    ModuleCall call = callModule(1, {g, sep, draws});
    setHostRand([] { return fakeFull(mxCHAR_CLASS, {1, 4}); });
    ModuleCall text = callModule(1, {g, sep, draws});
    resetHostRand(1);
    ASSERT_FALSE(call.raised);
    ASSERT_FALSE(text.raised);
    EXPECT_EQ(call.forgotten + text.forgotten, 0);
    mxDestroyArray(call.result);
    mxDestroyArray(text.result);
}
