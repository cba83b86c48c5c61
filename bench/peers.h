// The per-vertex triangle counts of the peers the tally is measured
// against, each split into a setup (building the peer's own graph) and the
// count itself.
#ifndef BENCH_PEERS_H
#define BENCH_PEERS_H

#include <functional>
#include <vector>

#include "bench_graphs.h"

struct Peer {
    const char *name;
    // Builds what the count needs; returns the count to time, which fills
    // the per-vertex triangle counts.
    std::function<std::function<void(std::vector<double> *)>(const BenchGraph &)> prepare;
};

// The classic stamp method on the degree-ordered 64-bit work copy.
void plainStampTally(const GraphView *view, double *counts);

std::vector<Peer> peers();

// cornertally's count on the given number of threads.
std::function<void(std::vector<double> *)> prepareOursThreads(const BenchGraph &g,
                                                              uint32_t threads);
// GraphBLAS's count (C<A> = A*A' with PLUS_PAIR, then row sums) on the
// given number of threads.
std::function<void(std::vector<double> *)> prepareGraphBlas(const BenchGraph &g, int threads);
// GraphBLAS's count in its other masked form, C<A> = A*A by rows (the
// pattern is symmetric), then row sums: the faster of the two on some
// shapes.
std::function<void(std::vector<double> *)> prepareGraphBlasByRows(const BenchGraph &g,
                                                                  int threads);

#endif
