/*
 * Builds symmetric sparse graphs from edge lists, reads results back as vectors and checks module
 * calls that must fail. congruentialGraph only draws an edge list and leaves the matrix to
 * fakeGraph, while expectError goes through callModule and compares live array counts.
 */
#include "entry_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

mxArray *fakeGraph(size_t n, const std::vector<std::pair<size_t, size_t>> &edges, mxClassID cls)
{
    std::vector<std::vector<size_t>> columns(n);
    for (const auto &e : edges) {
        columns[e.first].push_back(e.second);
        columns[e.second].push_back(e.first);
    }
    std::vector<size_t> jc{0}, ir;
    for (auto &c : columns) {
        // Rows must ascend within a column. Edges 0-1 and 1-2 give jc 0, 1, 3, 4.
        std::sort(c.begin(), c.end());
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    return fakeSparse(n, n, jc, ir, cls);
}

std::vector<double> column(const mxArray *a)
{
    std::vector<double> v(mxGetNumberOfElements(a));
    for (size_t k = 0; k < v.size(); ++k)
        v[k] = fakeElement(a, k);
    return v;
}

void expectError(const std::vector<const mxArray *> &args, const char *id, const char *message)
{
    // Taken after the arguments were built, so they do not count as left behind.
    const long before = liveArrays();
    ModuleCall call = callModule(1, args);
    EXPECT_TRUE(call.raised);
    EXPECT_EQ(call.id, id);
    EXPECT_EQ(call.message, message);
    EXPECT_EQ(liveArrays(), before) << "an error path left an array behind";
}

mxArray *congruentialGraph(size_t n, uint64_t seed)
{
    std::vector<std::pair<size_t, size_t>> edges;
    uint64_t x = seed;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top four bits run from 0 to 15, and 0, 1 and 2 make an edge.
            if ((x >> 60) < 3)
                edges.push_back({a, b});
        }
    return fakeGraph(n, edges);
}
