/*
 * Builds small compressed-column graphs and slow, plain reference answers for tests to compare
 * with. Edge lists, complete and random graphs pass through fromEdges, which mirrors and sorts
 * them, and then fromColumns, which lays the columns end to end. degreesOnly bypasses both and
 * fills only the column starts.
 */
#include "graph_fixtures.h"

#include <algorithm>
#include <random>

CscGraph fromColumns(const std::vector<std::vector<uint64_t>> &columns)
{
    CscGraph g;
    for (const auto &column : columns) {
        g.ir.insert(g.ir.end(), column.begin(), column.end());
        // jc already holds the leading 0, so each push is one column's end and the next one's
        // start: columns {1}, {0, 1} give 0, 1, 3.
        g.jc.push_back(g.ir.size());
    }
    return g;
}

CscGraph fromEdges(int n, const std::vector<Edge> &edges)
{
    std::vector<std::vector<uint64_t>> columns(n);
    for (const Edge &e : edges) {
        columns[e.first].push_back(e.second);
        columns[e.second].push_back(e.first);
    }
    for (auto &column : columns)
        std::sort(column.begin(), column.end());
    return fromColumns(columns);
}

CscGraph completeGraph(int m)
{
    std::vector<Edge> edges;
    for (int a = 0; a < m; ++a)
        for (int b = a + 1; b < m; ++b)
            edges.push_back({a, b});
    return fromEdges(m, edges);
}

CscGraph randomGraph(int n, double p, uint64_t seed)
{
    std::mt19937_64 gen(seed);
    std::bernoulli_distribution coin(p);
    std::vector<Edge> edges;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (coin(gen))
                edges.push_back({a, b});
    return fromEdges(n, edges);
}

CscGraph degreesOnly(const std::vector<uint64_t> &degrees)
{
    CscGraph g;
    // Degrees 2, 0, 3 give starts 0, 2, 2, 5; ir stays empty, so nothing may follow them into it.
    for (uint64_t d : degrees)
        g.jc.push_back(g.jc.back() + d);
    return g;
}

std::vector<double> bruteForceTriangles(const CscGraph &g)
{
    const int n = static_cast<int>(g.jc.size() - 1);
    std::vector<char> adjacent(static_cast<size_t>(n) * n, 0);
    for (int k = 0; k < n; ++k)
        for (uint64_t p = g.jc[k]; p < g.jc[k + 1]; ++p)
            adjacent[static_cast<size_t>(k) * n + g.ir[p]] = 1;
    std::vector<double> counts(n, 0.0);
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            if (!adjacent[static_cast<size_t>(a) * n + b])
                continue;
            // With a < b < c each triangle is met once, then credited to all three corners.
            for (int c = b + 1; c < n; ++c)
                if (adjacent[static_cast<size_t>(a) * n + c] &&
                    adjacent[static_cast<size_t>(b) * n + c]) {
                    counts[a] += 1;
                    counts[b] += 1;
                    counts[c] += 1;
                }
        }
    return counts;
}

int32_t scanSeparators(double degree, int32_t nb, const double *binsep)
{
    int32_t j = 0;
    // Testing j < nb first keeps the read within binsep[nb]; binsep[0] is never read, so a degree
    // below it still gets bin 0.
    while (j < nb && degree >= binsep[j + 1])
        ++j;
    return j;
}

RunControl threadsControl(uint32_t threads)
{
    RunControl control = singleThreadControl();
    control.threads = threads;
    return control;
}
