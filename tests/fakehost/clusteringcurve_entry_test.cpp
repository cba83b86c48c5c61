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

const double kInf = std::numeric_limits<double>::infinity();
const char kCallForm[] = ": [C, S] = clusteringcurve(G, binsep, Name, Value)";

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
    EXPECT_EQ(mxGetString(cell, buffer, sizeof buffer), 0);
    return buffer;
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
    expectError({g, scope(fakeFull(mxDOUBLE_CLASS, {0, 3}))}, "clusteringcurve:input",
                usage.c_str());
    expectError({g, sep, scope(text("halfwidth"))}, "clusteringcurve:input",
                message("expects Name, Value pairs after the bin separators").c_str());
    const std::string names =
        message("option names are halfwidth, confidence, seconds and estimand");
    expectError({g, sep, scope(text("draws")), scope(fakeScalar(1))}, "clusteringcurve:option",
                names.c_str());
    expectError({g, sep, scope(fakeScalar(1)), scope(fakeScalar(1))}, "clusteringcurve:option",
                names.c_str());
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
    expectError({scope(fakeSparse(5, 3, {0, 1, 1, 1}, {3})), sep}, "clusteringcurve:notSquare",
                message("expects square sparse matrix").c_str());
}

TEST(ClusteringcurveEntry, OutputsAndTheHostsStream)
{
    ArrayScope scope;
    const mxArray *g = scope(someGraph());
    const mxArray *sep = scope(fakeDoubles({0, 6, 9, 12, kInf}, 5, 1));
    const mxArray *options[] = {scope(text("halfwidth")), scope(fakeScalar(0.05)),
                                scope(text("estimand")), scope(text("meanlocal"))};
    resetHostRand(3);
    ModuleCall call = callModule(2, {g, sep, options[0], options[1], options[2], options[3]});
    ASSERT_FALSE(call.raised) << call.message;
    EXPECT_EQ(call.forgotten, 0);
    const std::vector<double> c = column(call.result);
    ASSERT_EQ(c.size(), 4u);
    const mxArray *s = call.second;
    ASSERT_NE(s, nullptr);
    const std::vector<double> interval = column(mxGetField(s, 0, "interval"));
    ASSERT_EQ(interval.size(), 8u);
    const mxArray *met = mxGetField(s, 0, "met");
    ASSERT_EQ(mxGetClassID(met), mxLOGICAL_CLASS);
    for (size_t b = 0; b < 4; ++b) {
        const std::string method = methodOf(s, b);
        EXPECT_TRUE(method == "exact" || method == "sampled" || method == "empty") << method;
        EXPECT_TRUE(mxGetLogicals(met)[b]);
        if (method != "empty") {
            EXPECT_LE(interval[b], c[b]);
            EXPECT_GE(interval[4 + b], c[b]);
        }
    }
    for (const char *name : {"vertices", "wedges", "draws", "closed", "seconds"})
        EXPECT_EQ(mxGetNumberOfElements(mxGetField(s, 0, name)), 4u) << name;
    // The same host stream gives the same curve; one output the same C.
    resetHostRand(3);
    ModuleCall again = callModule(1, {g, sep, options[0], options[1], options[2], options[3]});
    ASSERT_FALSE(again.raised);
    EXPECT_EQ(column(again.result), c);
    EXPECT_EQ(again.forgotten, 0);
    mxDestroyArray(call.result);
    mxDestroyArray(call.second);
    mxDestroyArray(again.result);
}
