#include "entry_fixtures.h"

#include <algorithm>

mxArray *fakeGraph(size_t n, const std::vector<std::pair<size_t, size_t>> &edges, mxClassID cls)
{
    std::vector<std::vector<size_t>> columns(n);
    for (const auto &e : edges) {
        columns[e.first].push_back(e.second);
        columns[e.second].push_back(e.first);
    }
    std::vector<size_t> jc{0}, ir;
    for (auto &c : columns) {
        std::sort(c.begin(), c.end());
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    return fakeSparse(n, n, jc, ir, cls);
}
