// wedgeprobe's entry point in the stand-in host: argument decoding, errors,
// seeding from the host's stream, the second output, threads, interrupts,
// the pattern warning, and the host's arrays on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "entry_fixtures.h"

namespace {

// Every wedgeprobe:input case in ArgumentErrors expects this one text, whichever argument is at
// fault, so rewording the module's message means changing it here.
const char kUsage[] =
    "expects sparse matrix, #samples, and bin separators as input: "
    "P = wedgeprobe(G, binsep, nsamples)";
const double kInf = std::numeric_limits<double>::infinity();

// Returns a new array on each call from the same two fixed arguments. Callers pass it to an
// ArrayScope.
mxArray *someGraph()
{
    // Degrees around 7 with a spread, and closures strictly between 0 and 1.
    return congruentialGraph(40, 12345);
}

// Makes a one-output call and returns its column as a plain vector, so tests can compare runs with
// ==. The checks are EXPECTs because gtest's ASSERT macros return void and cannot be used in a
// function returning a value; a raised error therefore yields an empty vector.
std::vector<double> probe(const std::vector<const mxArray *> &args, uint64_t seed = 5)
{
    // The module takes its seed from the host's stream, so the stream restarts before each call.
    // Without this, two probes with equal arguments would start from different host draws and the
    // equality tests below would fail.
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
    // One entry for each way to be unreadable: no rows, no columns, char, logical, cell, struct,
    // function handle, complex and sparse. The loop puts each in the separator's place and then in
    // the draw count's, so both arguments follow the same rule.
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
    // The draw count must fit a signed 32-bit integer. 2147483648 is one above the largest and
    // -2147483649 one below the smallest, while 2147483647 is accepted in the interrupt test
    // further down.
    for (double d : {std::nan(""), kInf, -kInf, 2147483648.0, -2147483649.0, 1e10})
        expectError({g, sep, scope(fakeScalar(d))}, "wedgeprobe:input", kUsage);
    expectError({scope(fakeSparse(5, 3, {0, 1, 1, 1}, {3})), sep, draws}, "wedgeprobe:notSquare",
                "expects square sparse matrix: P = wedgeprobe(G, binsep, nsamples)");
    // A 1-by-2^31 matrix is not square either, so expecting tooLarge here also fixes the order of
    // the checks: size first, then shape.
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
    // A single row counts its columns and anything else counts its rows, and n separators make n -
    // 1 bins. So 3-by-4 reads 3 separators and gives 2 bins, a scalar gives none, and 1-by-1-by-4
    // counts as one row of 4 because mxGetN multiplies all dimensions after the first.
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
    // The reference run in doubles. The runs below repeat it with the same default seed, so a
    // difference can come only from how the arguments are decoded.
    std::vector<double> expected = probe({g, scope(fakeDoubles({0, 4, 8, 1000}, 1, 4)),
                                          scope(fakeScalar(300))});
    mxArray *sep = scope(fakeFull(mxINT16_CLASS, {1, 4}));
    int16_t *s = static_cast<int16_t *>(mxGetData(sep));
    s[0] = 0, s[1] = 4, s[2] = 8, s[3] = 1000;
    // 300.5 is exact in single precision and must truncate to the 300 draws of the reference run.
    mxArray *drawsSingle = scope(fakeFull(mxSINGLE_CLASS, {1, 1}));
    *static_cast<float *>(mxGetData(drawsSingle)) = 300.5f;
    EXPECT_EQ(probe({g, sep, drawsSingle}), expected);
    mxArray *drawsByte = scope(fakeFull(mxUINT8_CLASS, {1, 1}));
    *static_cast<uint8_t *>(mxGetData(drawsByte)) = 44;
    // 44 in one byte must equal 44 in a double; reading eight bytes from the uint8 array would
    // give some other count.
    EXPECT_EQ(probe({g, sep, drawsByte}), probe({g, sep, scope(fakeScalar(44))}));
}

TEST(WedgeprobeEntry, DrawCountsAndSeeding)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *sep = scope(fakeDoubles({0, 6, 1000, kInf}, 1, 4));
    // 100.9 truncates to 100, and only the first element of a longer draw count is used, so this
    // run and the one with {100, 3, 2} must agree exactly.
    std::vector<double> a = probe({g, sep, scope(fakeScalar(100.9))});
    EXPECT_EQ(a, probe({g, sep, scope(fakeDoubles({100, 3, 2}, 1, 3))}));
    EXPECT_NE(a, probe({g, sep, scope(fakeScalar(100))}, 6)) << "another host draw, other values";
    // 0.5 truncates to no draws. The first two bins hold vertices and become 0 / 0, which is NaN.
    // No vertex of a 40-vertex graph reaches degree 1000, so the last bin is empty and stays 0.
    std::vector<double> none = probe({g, sep, scope(fakeScalar(0.5))});
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]) && none[2] == 0.0);
    // -3.7 truncates to -3, which draws nothing but still divides: 0 closed over -3 is -0.0. The
    // empty last bin skips the division and keeps a positive zero, hence the signbit checks, since
    // -0.0 == 0.0.
    std::vector<double> negative = probe({g, sep, scope(fakeScalar(-3.7))});
    EXPECT_TRUE(std::signbit(negative[0]) && negative[0] == 0.0 && !std::signbit(negative[2]));
}

// The host's rand can be replaced by a user's own function. Results that hold no usable number,
// first none at all and then text, must neither raise an error nor be left undestroyed.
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
    // Comes before the ASSERTs, which leave the test when they fail, so that later tests do not
    // run with the replaced rand.
    resetHostRand(1);
    ASSERT_FALSE(call.raised);
    ASSERT_FALSE(text.raised);
    EXPECT_EQ(call.forgotten + text.forgotten, 0);
    mxDestroyArray(call.result);
    mxDestroyArray(text.result);
}

namespace {

// Copies of both outputs that outlive the host's arrays. interval is an nb-by-2 matrix stored by
// column: the low end of bin b is at [b] and the high end at [nb + b].
struct TwoOutputs {
    std::vector<double> P;
    std::vector<double> vertices, wedges, draws, closed, stderrs, interval;
    std::vector<std::string> warnings;
};

// Checks a field's presence and shape before copying it, with the field's name in the failure
// text. The array still belongs to the struct, so it is not destroyed here.
std::vector<double> field(const mxArray *s, const char *name, size_t rows, size_t columns)
{
    const mxArray *f = mxGetField(s, 0, name);
    EXPECT_NE(f, nullptr) << name;
    if (f == nullptr)
        return {};
    EXPECT_EQ(mxGetM(f), rows) << name;
    EXPECT_EQ(mxGetN(f), columns) << name;
    return column(f);
}

TwoOutputs probeTwo(const std::vector<const mxArray *> &args, uint64_t seed = 5)
{
    resetHostRand(seed);
    // The arguments exist already and are part of this count. Once both outputs are destroyed the
    // count must return to it, which catches temporaries the module kept as well as fields not
    // freed with their struct.
    const long before = liveArrays();
    ModuleCall call = callModule(2, args);
    TwoOutputs out;
    EXPECT_FALSE(call.raised) << call.message;
    EXPECT_EQ(call.forgotten, 0);
    if (call.raised || call.second == nullptr) {
        ADD_FAILURE() << "no second output";
        return out;
    }
    out.P = column(call.result);
    const size_t nb = out.P.size();
    out.vertices = field(call.second, "vertices", nb, 1);
    out.wedges = field(call.second, "wedges", nb, 1);
    out.draws = field(call.second, "draws", nb, 1);
    out.closed = field(call.second, "closed", nb, 1);
    // stderr is a macro in the C library's headers, so the member needs another name than the
    // field.
    out.stderrs = field(call.second, "stderr", nb, 1);
    out.interval = field(call.second, "interval", nb, 2);
    out.warnings = call.warningIds;
    mxDestroyArray(call.result);
    mxDestroyArray(call.second);
    EXPECT_EQ(liveArrays(), before) << "the outputs hold every array the call made";
    return out;
}

} // namespace

TEST(WedgeprobeEntry, SecondOutputHoldsTheBinsCounts)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    // Bin 0 ([2, 2)) and the last bin are empty.
    const mxArray *sep = scope(fakeDoubles({0, 2, 6, 9, 1000, kInf}, 1, 6));
    // Six separators give five bins. Bin 0 covers degrees below 2, which have no pair of
    // neighbours to draw, and bin 4 starts at 1000, beyond the graph's 40 vertices.
    const TwoOutputs two = probeTwo({g, sep, scope(fakeScalar(400))});
    EXPECT_TRUE(sameBits(two.P, probe({g, sep, scope(fakeScalar(400))})))
        << "a second output changes no value";
    ASSERT_EQ(two.P.size(), 5u);
    for (size_t b = 0; b < 5; ++b) {
        const bool empty = two.vertices[b] == 0;
        EXPECT_EQ(empty, b == 0 || b == 4) << "bin " << b;
        EXPECT_EQ(two.draws[b], empty ? 0.0 : 400.0) << "bin " << b;
        if (empty) {
            EXPECT_EQ(two.wedges[b], 0.0);
            EXPECT_EQ(two.P[b], 0.0);
            // With five bins the high ends start at index 5. An empty bin has a value of 0 but no
            // error estimate, so all three are NaN.
            EXPECT_TRUE(std::isnan(two.stderrs[b]) && std::isnan(two.interval[b]) &&
                        std::isnan(two.interval[5 + b]))
                << "bin " << b;
            continue;
        }
        const double p = two.closed[b] / two.draws[b];
        EXPECT_EQ(two.P[b], p) << "bin " << b;
        // A vertex of degree d has d(d - 1) ordered wedges, and a counted vertex has d of at least
        // 2, hence at least 2 wedges each.
        EXPECT_GE(two.wedges[b], 2 * two.vertices[b]) << "bin " << b;
        // The binomial standard error: with 200 of 400 closed, p is 0.5 and the error is sqrt(0.25
        // / 400) = 0.025.
        EXPECT_DOUBLE_EQ(two.stderrs[b], std::sqrt(p * (1 - p) / 400)) << "bin " << b;
        EXPECT_TRUE(two.interval[b] <= p && p <= two.interval[5 + b]) << "bin " << b;
    }
    // No draws: the counts stand, the errors are NaN in every bin.
    const TwoOutputs none = probeTwo({g, sep, scope(fakeScalar(0))});
    for (size_t b = 0; b < 5; ++b) {
        EXPECT_EQ(none.draws[b], 0.0);
        // Wedges come from the degrees alone, so they match the run with 400 draws.
        EXPECT_EQ(none.wedges[b], two.wedges[b]);
        EXPECT_TRUE(std::isnan(none.stderrs[b]) && std::isnan(none.interval[b]) &&
                    std::isnan(none.interval[5 + b]));
    }
    // No bins: empty fields of the right shapes.
    const TwoOutputs noBins = probeTwo({g, scope(fakeScalar(0)), scope(fakeScalar(10))});
    // One separator bounds no bin. The 0-by-1 and 0-by-2 shapes of the fields were already checked
    // inside probeTwo, where nb was 0.
    EXPECT_TRUE(noBins.P.empty() && noBins.interval.empty());
}

TEST(WedgeprobeEntry, SameResultOnEveryThreadCount)
{
    ArrayScope scope;
    // Blocks of 20 vertices are fully joined, and about 2 in 11 of the other pairs are added. A
    // degree is therefore near 19 + 380 * 2 / 11, about 88, which is why the separators sit at 80
    // and 90.
    std::vector<std::pair<size_t, size_t>> edges;
    for (size_t a = 0; a < 400; ++a)
        for (size_t b = a + 1; b < 400; ++b)
            if ((a * 7 + b * 13) % 11 < 2 || a / 20 == b / 20)
                edges.push_back({a, b});
    const mxArray *g = scope(fakeGraph(400, edges));
    const mxArray *sep = scope(fakeDoubles({0, 80, 90, kInf}, 1, 4));
    const mxArray *draws = scope(fakeScalar(50000));
    TwoOutputs one;
    {
        // The braces end this setting before the loop makes its own.
        ThreadSetting setting("1");
        one = probeTwo({g, sep, draws});
    }
    for (const char *threads : {"3", "16"}) {
        ThreadSetting setting(threads);
        const TwoOutputs many = probeTwo({g, sep, draws});
        EXPECT_TRUE(sameBits(many.P, one.P)) << threads << " threads";
        EXPECT_TRUE(sameBits(many.interval, one.interval)) << threads << " threads";
    }
    // Unset: the processors available.
    EXPECT_TRUE(sameBits(probeTwo({g, sep, draws}).P, one.P));
}

TEST(WedgeprobeEntry, InterruptedAtTheTopOfTheDrawRange)
{
    ArrayScope scope;
    const mxArray *k4 = scope(fakeGraph(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
    const mxArray *sep = scope(fakeDoubles({0, kInf}, 1, 2));
    // The largest accepted draw count. It keeps the call busy long enough for the host to be asked
    // about an interrupt several times.
    const mxArray *top = scope(fakeScalar(2147483647.0));
    for (const char *threads : {"1", "4"}) {
        ThreadSetting setting(threads);
        int asked = 0;
        // Says no twice and yes from the third question on, so the interrupt lands after work has
        // begun and not at the first check.
        setHostInterrupt([&asked] { return ++asked > 2; });
        for (int nlhs : {1, 2}) {
            // Each call starts counting afresh; otherwise the two-output call would be stopped at
            // its first question.
            asked = 0;
            const long before = liveArrays();
            ModuleCall call = callModule(nlhs, {k4, sep, top});
            EXPECT_TRUE(call.raised) << threads << " threads";
            EXPECT_EQ(call.id, "wedgeprobe:interrupted");
            EXPECT_EQ(call.message, "interrupted");
            EXPECT_EQ(liveArrays(), before) << "an interrupted call left an array behind";
        }
        // The callback holds a reference to asked, which ends with this loop pass, so it must be
        // removed here.
        setHostInterrupt(nullptr);
    }
}

TEST(WedgeprobeEntry, WarnsWhenTheDrawsMeetAPatternNotSimple)
{
    ArrayScope scope;
    const mxArray *sep = scope(fakeDoubles({0, kInf}, 1, 2));
    const mxArray *draws = scope(fakeScalar(2000));
    struct Case {
        const char *what;
        mxArray *g;
        bool warns;
    };
    // The warning depends on what the draws meet, not on a scan of the whole pattern. In the
    // one-way star, column 0 has three entries and can be drawn from, but the columns of its
    // neighbours are empty, so the return entries are missing.
    const Case cases[] = {
        {"simple graph", scope(someGraph()), false},
        {"a loop at each corner of a triangle",
         scope(fakeSparse(3, 3, {0, 3, 6, 9}, {0, 1, 2, 0, 1, 2, 0, 1, 2})), true},
        // Degree 1 everywhere: nothing is drawn, so nothing is seen.
        {"a directed cycle", scope(fakeSparse(3, 3, {0, 1, 2, 3}, {1, 2, 0})), false},
        {"a star stored one way", scope(fakeSparse(4, 4, {0, 3, 3, 3, 3}, {1, 2, 3})), true},
    };
    for (const Case &c : cases) {
        for (int nlhs : {1, 2}) {
            resetHostRand(3);
            ModuleCall call = callModule(nlhs, {c.g, sep, draws});
            ASSERT_FALSE(call.raised) << c.what << ": " << call.message;
            if (c.warns) {
                // An ASSERT, because the lines below index the first warning.
                ASSERT_EQ(call.warningIds.size(), 1u) << c.what;
                EXPECT_EQ(call.warningIds[0], "wedgeprobe:notSimple") << c.what;
                EXPECT_NE(call.warnings[0].find("not a simple graph"), std::string::npos);
                // The advice must work when pasted: the | with the transpose makes the pattern
                // symmetric, and the step of size(G,1)+1 walks the diagonal, elements 1, 5 and 9
                // of a 3-by-3 matrix, to clear the loops.
                EXPECT_NE(call.warnings[0].find(
                              "; for the simple graph use G = G(1:size(G,2), :) | "
                              "G(1:size(G,2), :)'; G(1:size(G,1)+1:end) = 0"),
                          std::string::npos)
                    << call.warnings[0];
            } else {
                EXPECT_TRUE(call.warningIds.empty()) << c.what;
            }
            mxDestroyArray(call.result);
            mxDestroyArray(call.second);
        }
    }
}

TEST(WedgeprobeEntry, WarnsWhenTheSeparatorsAndTheDrawCountLookSwapped)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    struct Case {
        const char *what;
        mxArray *sep, *draws;
        size_t bins;
        bool warns;
    };
    // The warning needs both signs of a swap: a single separator and more than one draw count.
    // Either alone is a legal call and stays silent.
    const Case cases[] = {
        {"wedgeprobe(G, 1e5, [2 4 8 Inf])", scope(fakeScalar(1e5)),
         scope(fakeDoubles({2, 4, 8, kInf}, 1, 4)), 0, true},
        {"draw count a 2-by-2 matrix", scope(fakeScalar(3)),
         scope(fakeDoubles({2, 4, 8, 16}, 2, 2)), 0, true},
        {"one separator, one draw count", scope(fakeScalar(3)), scope(fakeScalar(50)), 0, false},
        {"separators first, two draw counts", scope(fakeDoubles({0, 4, kInf}, 1, 3)),
         scope(fakeDoubles({50, 60}, 1, 2)), 2, false},
        {"separators a column", scope(fakeDoubles({0, 4, kInf}, 3, 1)),
         scope(fakeScalar(50)), 2, false},
    };
    for (const Case &c : cases) {
        resetHostRand(3);
        ModuleCall call = callModule(1, {g, c.sep, c.draws});
        ASSERT_FALSE(call.raised) << c.what << ": " << call.message;
        // The warning does not stop the call. A swapped call still returns, with the zero bins its
        // one separator gives.
        EXPECT_EQ(mxGetM(call.result), c.bins) << c.what;
        if (c.warns) {
            ASSERT_EQ(call.warningIds.size(), 1u) << c.what;
            EXPECT_EQ(call.warningIds[0], "wedgeprobe:argumentOrder") << c.what;
            EXPECT_NE(call.warnings[0].find("The call form is: P = wedgeprobe(G, binsep, nsamples)"),
                      std::string::npos)
                << call.warnings[0];
        } else {
            EXPECT_TRUE(call.warningIds.empty()) << c.what;
        }
        mxDestroyArray(call.result);
    }
}
