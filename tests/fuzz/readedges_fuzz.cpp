// Fuzzes the reader over bytes in memory: every input ends in one of its
// errors, with the graph left empty and the message naming the file, or in
// a graph whose layout holds (ids increasing, on each side of a two-mode
// file; columns strictly increasing, no diagonal, every entry mirrored),
// the same for one thread and two, with its counts adding up; read
// directed, the same input gives the same vertices and a subset of the
// entries that covers every edge in one direction at least.
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "loader/edge_reader_internal.h"

namespace {

std::set<std::pair<uint64_t, uint64_t>> entriesOf(const EdgeGraph &g)
{
    std::set<std::pair<uint64_t, uint64_t>> entries;
    for (uint64_t v = 0; v < g.n; ++v)
        for (uint64_t k = g.jc[v]; k < g.jc[v + 1]; ++k)
            entries.insert({g.ir[k], v});
    return entries;
}

void checkGraph(const EdgeGraph &g)
{
    if (g.jc == nullptr || g.ir == nullptr || g.ids == nullptr || g.jc[0] != 0)
        std::abort();
    std::set<std::pair<uint64_t, uint64_t>> entries;
    const uint64_t left = g.info.left;
    const bool twoMode = g.info.format == kEdgeFileTwoMode;
    if (left > g.n || (!twoMode && left != 0) || (twoMode && g.n > 0 && left == 0))
        std::abort();
    if (g.info.edges != g.info.selfLoops + g.info.duplicates + g.jc[g.n] / 2 ||
        (g.jc[g.n] == 0) != (g.info.warning[0] != '\0'))
        std::abort();
    for (uint64_t v = 0; v < g.n; ++v) {
        if ((v > 0 && v != left && g.ids[v - 1] >= g.ids[v]) || g.jc[v] > g.jc[v + 1])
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
    bool fit = true;
    for (uint64_t v = 0; v < g.n; ++v)
        fit = fit && g.ids[v] > -limit && g.ids[v] < limit;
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
    // A size line may declare up to 2^31 - 1 vertices: no more than the
    // fuzzer's memory is granted.
    const EdgeReadOptions undirected = {false, uint64_t{256} << 20};
    const EdgeReadOptions directed = {true, uint64_t{256} << 20};
    EdgeGraph g, h, d;
    EdgeReadError e, f;
    const bool ok = readEdgeBytesWith(bytes, size, "fuzz.txt", &undirected, &one, &g, &e);
    const bool again = readEdgeBytesWith(bytes, size, "fuzz.txt", &undirected, &two, &h, &f);
    if (ok != again)
        std::abort();
    if (!ok) {
        if (g.jc != nullptr || g.ir != nullptr || g.ids != nullptr || g.n != 0 ||
            strncmp(e.message, "fuzz.txt", 8) != 0 || e.status != f.status ||
            strcmp(e.message, f.message) != 0 ||
            (e.status != kEdgeReadFormat && e.status != kEdgeReadCompression &&
             e.status != kEdgeReadOutOfMemory))
            std::abort();
        return 0;
    }
    checkGraph(g);
    if (!sameGraph(g, h))
        std::abort();
    if (!readEdgeBytesWith(bytes, size, "fuzz.txt", &directed, &two, &d, &f) || d.n != g.n ||
        memcmp(d.ids, g.ids, g.n * 8) != 0)
        std::abort();
    const auto all = entriesOf(g), arcs = entriesOf(d);
    for (const auto &a : arcs)
        if (all.count(a) == 0)
            std::abort();
    for (const auto &a : all)
        if (arcs.count(a) == 0 && arcs.count({a.second, a.first}) == 0)
            std::abort();
    freeEdgeGraph(&g);
    freeEdgeGraph(&h);
    freeEdgeGraph(&d);
    return 0;
}
