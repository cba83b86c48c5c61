// clusteringcurve's entry point in the stand-in host: arguments and
// options, their errors with the call form, the two outputs, seeding from
// the host's stream, and the host's arrays on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "entry_fixtures.h"

namespace {

// Serves both as the last separator, which leaves the top bin open, and as an option value:
// seconds accepts it, while halfwidth refuses it and confidence and seconds refuse its negative.
const double kInf = std::numeric_limits<double>::infinity();
// Ends the messages about arguments and options only. The interrupt and size-limit tests expect
// their text without it, so those go around message().
const char kCallForm[] = ": [C, S] = clusteringcurve(G, binsep, Name, Value)";

// The string is returned by value. Take c_str() within the same full expression or keep the string
// in a named variable first, as usage and names are, or the pointer dangles.
std::string message(const char *reason)
{
    return std::string(reason) + kCallForm;
}

mxArray *someGraph()
{
    return congruentialGraph(60, 987);
}

mxArray *text(const char *value)
{
    return mxCreateString(value);
}

std::string methodOf(const mxArray *s, size_t b)
{
    const mxArray *cell = mxGetCell(mxGetField(s, 0, "method"), b);
    char buffer[16];
    // The buffer holds 15 characters and the terminator. The check is not fatal, so a failed read
    // is reported and the function still returns what the buffer holds.
    EXPECT_EQ(mxGetString(cell, buffer, sizeof buffer), 0);
    return buffer;
}

// C of a call that must succeed, with the host's stream at `seed`.
std::vector<double> curve(const std::vector<const mxArray *> &args, uint64_t seed = 5)
{
    // Reseeding before the call puts any two curves taken with the same seed at the same point of
    // the host's stream, which the bit-for-bit comparisons below rely on.
    resetHostRand(seed);
    ModuleCall call = callModule(1, args);
    // A fatal ASSERT needs a function returning void, so this one reports the error and then
    // leaves early with an empty vector. Callers that check the size or the values then fail as
    // well, without the result of a raised call being read.
    EXPECT_FALSE(call.raised) << call.id << ": " << call.message;
    EXPECT_EQ(call.forgotten, 0);
    if (call.raised)
        return {};
    // The values are copied out before the array is destroyed.
    std::vector<double> c = column(call.result);
    mxDestroyArray(call.result);
    return c;
}

} // namespace

TEST(ClusteringcurveEntry, ArgumentAndOptionErrors)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *sep = scope(fakeDoubles({0, 4, kInf}, 1, 3));
    const std::string usage = message("expects sparse matrix and bin separators as input");
    expectError({g}, "clusteringcurve:input", usage.c_str());
    expectError({scope(fakeFull(mxDOUBLE_CLASS, {3, 3})), sep}, "clusteringcurve:input",
                usage.c_str());
    // Separators with no element are refused, whereas a single separator is accepted elsewhere in
    // these tests and gives zero bins.
    expectError({g, scope(fakeFull(mxDOUBLE_CLASS, {0, 3}))}, "clusteringcurve:input",
                usage.c_str());
    // A name without its value is an error of the argument list, so it carries the input
    // identifier and not the option one.
    expectError({g, sep, scope(text("halfwidth"))}, "clusteringcurve:input",
                message("expects Name, Value pairs after the bin separators").c_str());
    const std::string names =
        message("option names are halfwidth, confidence, seconds and estimand");
    expectError({g, sep, scope(text("draws")), scope(fakeScalar(1))}, "clusteringcurve:option",
                names.c_str());
    // A name that is not text ends in the same message as an unknown name.
    expectError({g, sep, scope(fakeScalar(1)), scope(fakeScalar(1))}, "clusteringcurve:option",
                names.c_str());
    // Each row breaks one option by its range, its size or its type. The row spelled HalfWidth
    // expects halfwidth's own error and not the list of names, which shows that names match in any
    // case.
    struct Case {
        const char *name;
        mxArray *value;
        const char *reason;
    } cases[] = {
        {"halfwidth", fakeScalar(0), "halfwidth must be a real number from 1e-4 to 0.5"},
        {"halfwidth", fakeDoubles({0.1, 0.1}, 1, 2),
         "halfwidth must be a real number from 1e-4 to 0.5"},
        {"HalfWidth", text("0.1"), "halfwidth must be a real number from 1e-4 to 0.5"},
        {"confidence", fakeScalar(1), "confidence must be a real number from 0.5 to 0.999999"},
        {"seconds", fakeScalar(-1), "seconds must be a positive real number or Inf"},
        {"estimand", text("mean"), "estimand must be 'closure' or 'meanLocal'"},
        {"estimand", fakeScalar(1), "estimand must be 'closure' or 'meanLocal'"},
    };
    for (const Case &c : cases)
        expectError({g, sep, scope(text(c.name)), scope(c.value)}, "clusteringcurve:option",
                    message(c.reason).c_str());
    // The arrays are well formed for 5 by 3, with one entry at row 3 of column 0, so the shape is
    // the only thing left to refuse.
    expectError({scope(fakeSparse(5, 3, {0, 1, 1, 1}, {3})), sep}, "clusteringcurve:notSquare",
                message("expects square sparse matrix").c_str());
}

TEST(ClusteringcurveEntry, OutputsAndTheHostsStream)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    // Five separators bound four bins, hence the sizes of 4 checked below.
    const mxArray *sep = scope(fakeDoubles({0, 6, 9, 12, kInf}, 5, 1));
    // The estimand is spelled in lower case here, so the call succeeds only if option values match
    // in any case too.
    const mxArray *options[] = {scope(text("halfwidth")), scope(fakeScalar(0.05)),
                                scope(text("estimand")), scope(text("meanlocal"))};
    resetHostRand(3);
    ModuleCall call = callModule(2, {g, sep, options[0], options[1], options[2], options[3]});
    // Fatal, because everything below reads the result.
    ASSERT_FALSE(call.raised) << call.message;
    EXPECT_EQ(call.forgotten, 0);
    const std::vector<double> c = column(call.result);
    ASSERT_EQ(c.size(), 4u);
    const mxArray *s = call.second;
    ASSERT_NE(s, nullptr);
    const std::vector<double> interval = column(mxGetField(s, 0, "interval"));
    // Two values for each of the four bins, stored by column: the lower ends at 0 to 3, the upper
    // ends at 4 to 7. Bin 1, for example, has its ends at 1 and 5.
    ASSERT_EQ(interval.size(), 8u);
    const mxArray *met = mxGetField(s, 0, "met");
    ASSERT_EQ(mxGetClassID(met), mxLOGICAL_CLASS);
    for (size_t b = 0; b < 4; ++b) {
        const std::string method = methodOf(s, b);
        EXPECT_TRUE(method == "exact" || method == "sampled" || method == "empty") << method;
        EXPECT_TRUE(mxGetLogicals(met)[b]);
        // Only a bin with something in it must have its estimate inside its interval.
        if (method != "empty") {
            EXPECT_LE(interval[b], c[b]);
            EXPECT_GE(interval[4 + b], c[b]);
        }
    }
    for (const char *name : {"vertices", "wedges", "draws", "closed", "seconds"})
        EXPECT_EQ(mxGetNumberOfElements(mxGetField(s, 0, name)), 4u) << name;
    // The same host stream gives the same curve; one output the same C.
    resetHostRand(3);
    // The stream is set back first because the call above may have drawn from it. Asking for one
    // output in place of two must not change C by a single value.
    ModuleCall again = callModule(1, {g, sep, options[0], options[1], options[2], options[3]});
    ASSERT_FALSE(again.raised);
    EXPECT_EQ(column(again.result), c);
    EXPECT_EQ(again.forgotten, 0);
    mxDestroyArray(call.result);
    mxDestroyArray(call.second);
    mxDestroyArray(again.result);
}

// The separators in any shape give one bin between each two, and in any
// numeric class their values; option values in any numeric class theirs.
TEST(ClusteringcurveEntry, SeparatorShapesAndClassesAreReadByValue)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    struct Shape {
        std::vector<size_t> dims;
        size_t bins;
    };
    // The bins are one fewer than the length of the first dimension above 1: 3 by 4 gives 2 and
    // not 11, 1 by 1 by 4 gives 3, and a lone separator gives none.
    const Shape shapes[] = {{{1, 5}, 4}, {{5, 1}, 4}, {{3, 4}, 2}, {{1, 1}, 0}, {{1, 1, 4}, 3}};
    for (const Shape &s : shapes)
        EXPECT_EQ(curve({g, scope(fakeFull(mxDOUBLE_CLASS, s.dims))}).size(), s.bins);
    // The last separator is finite because the same values are repeated below in int16, which has
    // no infinity.
    const std::vector<double> expected = curve({g, scope(fakeDoubles({0, 4, 8, 1000}, 1, 4))});
    mxArray *sep = scope(fakeFull(mxINT16_CLASS, {1, 4}));
    int16_t *s = static_cast<int16_t *>(mxGetData(sep));
    s[0] = 0, s[1] = 4, s[2] = 8, s[3] = 1000;
    EXPECT_TRUE(sameBits(curve({g, sep}), expected));
    // 0.25 is exact in single and in double precision, so both classes hand over the same number
    // and identical bits can be demanded. A value such as 0.1 would differ after the conversion.
    mxArray *wide = scope(fakeFull(mxSINGLE_CLASS, {1, 1}));
    *static_cast<float *>(mxGetData(wide)) = 0.25f;
    EXPECT_TRUE(sameBits(curve({g, sep, scope(text("halfwidth")), wide}),
                         curve({g, sep, scope(text("halfwidth")), scope(fakeScalar(0.25))})));
}

// Non-finite and extreme option values end in the option's own error;
// the extremes the options allow run.
TEST(ClusteringcurveEntry, NonFiniteAndExtremeOptions)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *sep = scope(fakeDoubles({0, 6, kInf}, 1, 3));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows sit on and just past the limits: 9.9e-5 is below the smallest halfwidth, 0.5 is
    // allowed for both halfwidth and confidence, and 4.9e-324, the smallest positive double, still
    // counts as a positive time.
    struct Case {
        const char *name;
        double value;
        const char *reason; // null: the call runs
    } cases[] = {
        {"halfwidth", nan, "halfwidth must be a real number from 1e-4 to 0.5"},
        {"halfwidth", kInf, "halfwidth must be a real number from 1e-4 to 0.5"},
        {"halfwidth", 9.9e-5, "halfwidth must be a real number from 1e-4 to 0.5"},
        {"halfwidth", 0.5, nullptr},
        {"confidence", nan, "confidence must be a real number from 0.5 to 0.999999"},
        {"confidence", -kInf, "confidence must be a real number from 0.5 to 0.999999"},
        {"confidence", 0.999999, nullptr},
        {"confidence", 0.5, nullptr},
        {"seconds", nan, "seconds must be a positive real number or Inf"},
        {"seconds", -kInf, "seconds must be a positive real number or Inf"},
        {"seconds", kInf, nullptr},
        {"seconds", 1e300, nullptr},
        {"seconds", 4.9e-324, nullptr},
    };
    for (const Case &c : cases) {
        const std::vector<const mxArray *> args = {g, sep, scope(text(c.name)),
                                                   scope(fakeScalar(c.value))};
        if (c.reason != nullptr) {
            expectError(args, "clusteringcurve:option", message(c.reason).c_str());
            continue;
        }
        // Only the number of bins is checked, since the options may change the values. A call that
        // raises comes back empty and fails here.
        EXPECT_EQ(curve(args).size(), 2u) << c.name << " " << c.value;
    }
}

// The pattern is the graph whatever the class of its values; an empty
// graph and a lone vertex give empty bins; claimed sizes beyond the
// 32-bit limits are refused before any read.
TEST(ClusteringcurveEntry, GraphClassesShapesAndLimits)
{
    ArrayScope scope;
    // Two triangles that share vertex 2. The other four vertices have degree 2 and their one wedge
    // is closed, so the bin from 0 to 3 gives 1. Vertex 2 has degree 4 and 6 wedges, of which 2
    // are closed, so the open bin gives 1/3.
    const std::vector<std::pair<size_t, size_t>> edges = {{0, 1}, {1, 2}, {0, 2}, {2, 3},
                                                          {3, 4}, {2, 4}};
    const mxArray *sep = scope(fakeDoubles({0, 3, kInf}, 1, 3));
    const std::vector<double> expected = {1, 1.0 / 3};
    EXPECT_EQ(curve({scope(fakeGraph(5, edges)), sep}), expected);
    EXPECT_EQ(curve({scope(fakeGraph(5, edges, mxLOGICAL_CLASS)), sep}), expected);
    // The same pattern is copied out as plain arrays to build it again with other arguments. The
    // running size of ir closes each column in jc.
    std::vector<size_t> jc = {0}, ir;
    {
        const mxArray *g = scope(fakeGraph(5, edges));
        for (size_t k = 0; k < 5; ++k) {
            for (mwIndex p = mxGetJc(g)[k]; p < mxGetJc(g)[k + 1]; ++p)
                ir.push_back(static_cast<size_t>(mxGetIr(g)[p]));
            jc.push_back(ir.size());
        }
    }
    EXPECT_EQ(curve({scope(fakeSparse(5, 5, jc, ir, mxDOUBLE_CLASS, true)), sep}), expected);
    // Bins without wedges give 0, not NaN, and there are still as many as the separators ask for.
    EXPECT_EQ(curve({scope(fakeSparse(0, 0, {0}, {})), sep}), (std::vector<double>{0, 0}));
    EXPECT_EQ(curve({scope(fakeSparse(1, 1, {0, 0}, {})), sep}), (std::vector<double>{0, 0}));
    const char *tooLarge = "graph too large: needs fewer than 2^31 vertices and stored entries";
    // The first value past the limit, as the message asks for fewer than 2^31.
    const size_t big = size_t{1} << 31;
    // This graph is not square either, so the expected identifier also fixes the order of the
    // checks: size before shape.
    expectError({scope(fakeSparse(1, big, {0}, {}, mxDOUBLE_CLASS, false, true)), sep},
                "clusteringcurve:tooLarge", tooLarge);
    expectError({scope(fakeSparse(1, 1, {0, big}, {}, mxDOUBLE_CLASS, false, true)), sep},
                "clusteringcurve:tooLarge", tooLarge);
}

// A host rand that returns nothing usable cannot break the call.
TEST(ClusteringcurveEntry, AShadowingRandCannotBreakTheCall)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *sep = scope(fakeDoubles({0, kInf}, 1, 2));
    setHostRand([] { return nullptr; });
    ModuleCall call = callModule(1, {g, sep});
    setHostRand([] { return fakeFull(mxCHAR_CLASS, {1, 4}); });
    ModuleCall text = callModule(1, {g, sep});
    resetHostRand(1);
    ASSERT_FALSE(call.raised) << call.message;
    ASSERT_FALSE(text.raised) << text.message;
    EXPECT_EQ(call.forgotten + text.forgotten, 0);
    mxDestroyArray(call.result);
    mxDestroyArray(text.result);
}

// Ctrl-C during a long call, on one thread and several, with one output or
// both: the module's error, no array left, and the next call runs.
TEST(ClusteringcurveEntry, InterruptEndsTheCallAndTheNextOneRuns)
{
    ArrayScope scope;
    const mxArray *g = scope(congruentialGraph(400, 11));
    const mxArray *sep = scope(fakeDoubles({0, kInf}, 1, 2));
    // The smallest halfwidth allowed asks for the most work, so that the call lasts long enough to
    // be interrupted.
    const mxArray *narrow[] = {scope(text("halfwidth")), scope(fakeScalar(1e-4))};
    for (const char *threads : {"1", "4"}) {
        // Lives to the end of the loop body, so the call made after the interrupts runs under the
        // same thread setting.
        ThreadSetting setting(threads);
        for (int nlhs : {1, 2}) {
            int asked = 0;
            // The first two questions get no and the third yes, so the stop arrives once the call
            // is under way and not at its first check.
            setHostInterrupt([&asked] { return ++asked > 2; });
            const long before = liveArrays();
            ModuleCall call = callModule(nlhs, {g, sep, narrow[0], narrow[1]});
            // Removed at once, because the function refers to the local counter and would
            // otherwise also stop the next call.
            setHostInterrupt(nullptr);
            EXPECT_TRUE(call.raised) << threads << " threads";
            EXPECT_EQ(call.id, "clusteringcurve:interrupted");
            EXPECT_EQ(call.message, "interrupted");
            EXPECT_EQ(liveArrays(), before) << "an interrupted call left an array behind";
        }
        // Four vertices all joined to each other: every wedge is closed, so the single bin is
        // exactly 1 whatever the stopped calls did before.
        EXPECT_EQ(curve({scope(fakeGraph(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}})),
                         sep}),
                  (std::vector<double>{1}));
    }
}
