// Fuzzes the reader over bytes in memory: every input ends in one of its
// errors, with the graph left empty and the message naming the file, or in
// a graph whose layout holds (ids increasing, columns strictly increasing,
// no diagonal, every entry mirrored), the same for one thread and two.
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "loader/edge_reader.h"

namespace {

void checkGraph(const EdgeGraph &g)
{
    if (g.jc == nullptr || g.ir == nullptr || g.ids == nullptr || g.jc[0] != 0)
        std::abort();
    std::set<std::pair<uint64_t, uint64_t>> entries;
    for (uint64_t v = 0; v < g.n; ++v) {
        if ((v > 0 && g.ids[v - 1] >= g.ids[v]) || g.jc[v] > g.jc[v + 1])
            std::abort();
        for (uint64_t k = g.jc[v]; k < g.jc[v + 1]; ++k) {
            if (g.ir[k] >= g.n || g.ir[k] == v || (k > g.jc[v] && g.ir[k - 1] >= g.ir[k]))
                std::abort();
            entries.insert({g.ir[k], v});
        }
    }
    for (const auto &e : entries)
        if (entries.count({e.second, e.first}) == 0)
            std::abort();
    const int64_t limit = int64_t{1} << 53;
    const bool fit = g.n == 0 || (g.ids[0] > -limit && g.ids[g.n - 1] < limit);
    if (g.idsFitDouble != fit)
        std::abort();
}

bool sameGraph(const EdgeGraph &a, const EdgeGraph &b)
{
    return a.n == b.n && memcmp(a.jc, b.jc, (a.n + 1) * 8) == 0 &&
           memcmp(a.ir, b.ir, a.jc[a.n] * 8) == 0 && memcmp(a.ids, b.ids, a.n * 8) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const RunControl one = {1, nullptr, nullptr};
    const RunControl two = {2, nullptr, nullptr};
    EdgeGraph g, h;
    EdgeReadError e, f;
    const bool ok = readEdgeBytes(bytes, size, "fuzz.txt", &one, &g, &e);
    const bool again = readEdgeBytes(bytes, size, "fuzz.txt", &two, &h, &f);
    if (ok != again)
        std::abort();
    if (!ok) {
        if (g.jc != nullptr || g.ir != nullptr || g.ids != nullptr || g.n != 0 ||
            strncmp(e.message, "fuzz.txt", 8) != 0 || e.status != f.status ||
            strcmp(e.message, f.message) != 0 ||
            (e.status != kEdgeReadFormat && e.status != kEdgeReadCompression))
            std::abort();
        return 0;
    }
    checkGraph(g);
    if (!sameGraph(g, h))
        std::abort();
    freeEdgeGraph(&g);
    freeEdgeGraph(&h);
    return 0;
}
