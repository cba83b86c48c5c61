// A driver, not a test: the tally of a graph of very many vertices, most of
// them isolated, with a few thousand planted triangles at vertices spread
// over the whole index range, on 1 and several threads and on both paths.
// Prints any vertex whose count differs from the planted one.
// Built and run from the top of the tree (log2 of n, then threads):
//   g++ -O2 -std=c++17 -pthread -I. tests/drivers/tally_wide_graph.cpp
//     tally/triangle_tally.cpp bridge/run_control.cpp bridge/graph_view.cpp
//     -o build/tally_wide_graph; build/tally_wide_graph 27 8
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
#include <algorithm>

#include "tally/triangle_tally.h"

int main(int argc, char **argv)
{
    const int logN = argc > 1 ? std::atoi(argv[1]) : 26;
    const uint32_t threads = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 8;
    const uint64_t n = uint64_t{1} << logN;
    const uint64_t triangles = 60000; // 360000 entries: past the thread threshold
    std::mt19937_64 gen(9);
    // Disjoint triangles on distinct random vertices, plus a K5 at the top
    // of the index range.
    std::vector<uint32_t> picked;
    while (picked.size() < 3 * triangles) {
        uint32_t v = static_cast<uint32_t>(gen() % (n - 8));
        picked.push_back(v);
        if (picked.size() % 4096 == 0) {
            std::sort(picked.begin(), picked.end());
            picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        }
    }
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    std::shuffle(picked.begin(), picked.end(), gen);
    std::vector<double> expected(n, 0.0);
    std::vector<std::pair<uint64_t, uint64_t>> entries; // (column, row)
    for (uint64_t t = 0; t + 3 <= picked.size() && t / 3 < triangles; t += 3)
        for (int a = 0; a < 3; ++a) {
            expected[picked[t + a]] = 1;
            for (int b = 0; b < 3; ++b)
                if (a != b)
                    entries.push_back({picked[t + a], picked[t + b]});
        }
    for (uint64_t a = n - 5; a < n; ++a) {
        expected[a] = 6;
        for (uint64_t b = n - 5; b < n; ++b)
            if (a != b)
                entries.push_back({a, b});
    }
    std::sort(entries.begin(), entries.end());
    std::vector<uint64_t> jc(n + 1, 0), ir(entries.size());
    for (auto &e : entries)
        ++jc[e.first + 1];
    for (uint64_t v = 0; v < n; ++v)
        jc[v + 1] += jc[v];
    for (size_t i = 0; i < entries.size(); ++i)
        ir[i] = entries[i].second;
    GraphView view = {static_cast<int32_t>(n), jc.data(), ir.data()};
    std::vector<double> counts(n);
    int bad = 0;
    for (uint32_t t : {1u, threads})
        for (TallyPath path : {kTallyFastest, kTallyGeneral}) {
            RunControl control = {t, nullptr, nullptr};
            PatternCensus census;
            std::fill(counts.begin(), counts.end(), -1.0);
            const RunStatus s = tallyTrianglesWith(&view, counts.data(), &control, path, &census);
            uint64_t wrong = 0;
            for (uint64_t v = 0; v < n; ++v)
                wrong += counts[v] != expected[v];
            std::printf("n 2^%d, m %zu, %u threads, path %d: status %d, census %llu %llu %llu, "
                        "%llu wrong\n",
                        logN, ir.size(), t, static_cast<int>(path), static_cast<int>(s),
                        (unsigned long long)census.diagonal, (unsigned long long)census.unpaired,
                        (unsigned long long)census.repeated, (unsigned long long)wrong);
            bad += s != kRunDone || wrong != 0 || !censusIsSimple(&census);
        }
    return bad != 0;
}
