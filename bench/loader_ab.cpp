// The reader against an earlier version of itself, in one process: each
// file read by one and then the other, in turn (which goes first turns
// with the round), on one thread and on all, and the medians compared.
// scripts/loader_ab.sh builds it with the earlier version's sources
// renamed (every public name ending in Before).
//
//   loader_ab ROUNDS FILE...
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_timing.h"
#include "bridge/run_control.h"
#include "loader/edge_reader.h"
#include "edge_reader_before.h"

namespace {

double readNow(const char *path, uint32_t threads, uint64_t *entries)
{
    const RunControl control = {threads, nullptr, nullptr};
    EdgeGraph g;
    EdgeReadError e;
    const double start = clockSeconds();
    const bool ok = readEdgeFile(path, nullptr, &control, &g, &e);
    const double took = clockSeconds() - start;
    if (!ok) {
        fprintf(stderr, "%s\n", e.message);
        exit(1);
    }
    *entries = g.jc[g.n];
    freeEdgeGraph(&g);
    return took;
}

double readBefore(const char *path, uint32_t threads, uint64_t *entries)
{
    const RunControl control = {threads, nullptr, nullptr};
    EdgeGraphBefore g;
    EdgeReadErrorBefore e;
    const double start = clockSeconds();
    const bool ok = readEdgeFileBefore(path, nullptr, &control, &g, &e);
    const double took = clockSeconds() - start;
    if (!ok) {
        fprintf(stderr, "%s\n", e.message);
        exit(1);
    }
    *entries = g.jc[g.n];
    freeEdgeGraphBefore(&g);
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: loader_ab ROUNDS FILE...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    const uint32_t all = processorsAvailable();
    printf("loader_ab: medians of %d rounds, this build and the earlier one alternating\n\n", rounds);
    printf("| file | threads | before ms | now ms | now / before |\n|---|---:|---:|---:|---:|\n");
    for (int f = 2; f < argc; ++f) {
        for (uint32_t threads : {1u, all}) {
            std::vector<double> now, before;
            uint64_t a = 0, b = 0;
            readNow(argv[f], threads, &a);  // the file cached, the pages touched once
            readBefore(argv[f], threads, &b);
            for (int r = 0; r < rounds; ++r) {
                if (r % 2 == 0) {
                    now.push_back(readNow(argv[f], threads, &a));
                    before.push_back(readBefore(argv[f], threads, &b));
                } else {
                    before.push_back(readBefore(argv[f], threads, &b));
                    now.push_back(readNow(argv[f], threads, &a));
                }
                if (a != b) {
                    fprintf(stderr, "%s: %llu entries now, %llu before\n", argv[f],
                            static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
                    return 1;
                }
            }
            const char *name = argv[f];
            for (const char *p = name; *p != '\0'; ++p)
                if (*p == '/')
                    name = p + 1;
            printf("| %s | %u | %.2f | %.2f | %.3f |\n", name, threads, 1e3 * median(before),
                   1e3 * median(now), median(now) / median(before));
            fflush(stdout);
        }
    }
    return 0;
}
