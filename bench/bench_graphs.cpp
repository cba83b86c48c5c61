/*
 * Makes benchmark graphs in two steps: a seeded generator or the file reader fills an EdgeList,
 * which may hold loops and repeated pairs, and buildGraph turns it into symmetric compressed
 * columns with sorted rows. Column k is ir[jc[k]] up to ir[jc[k + 1]], so jc has one entry more
 * than there are vertices. The functions that damage a pattern work on a copy and must keep jc in
 * step with ir.
 */
#include "bench_graphs.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <unordered_map>

BenchGraph buildGraph(const std::string &name, const EdgeList &edges)
{
    const uint32_t n = edges.n;
    // Counts sit one place to the right, so that the running sum leaves the start of column k in
    // degree[k]. Edges 0-1 and 1-2 on three vertices count as {0, 1, 2, 1} and sum to {0, 1, 3,
    // 4}.
    std::vector<uint64_t> degree(n + 1, 0);
    for (size_t e = 0; e < edges.u.size(); ++e) {
        if (edges.u[e] != edges.v[e]) {
            ++degree[edges.u[e] + 1];
            ++degree[edges.v[e] + 1];
        }
    }
    std::partial_sum(degree.begin(), degree.end(), degree.begin());
    // The next free slot of each column. It is a copy because the loop below advances it, while
    // the sort still needs the untouched starts in degree.
    std::vector<uint64_t> fill(degree.begin(), degree.end() - 1);
    std::vector<uint32_t> rows(degree[n]);
    for (size_t e = 0; e < edges.u.size(); ++e) {
        if (edges.u[e] != edges.v[e]) {
            rows[fill[edges.u[e]]++] = edges.v[e];
            rows[fill[edges.v[e]]++] = edges.u[e];
        }
    }
    BenchGraph g;
    g.name = name;
    g.jc.assign(n + 1, 0);
    g.ir.reserve(rows.size());
    for (uint32_t k = 0; k < n; ++k) {
        auto first = rows.begin() + degree[k], last = rows.begin() + degree[k + 1];
        std::sort(first, last);
        // A pair given twice, or once in each direction, shows up here as equal neighbours.
        // Merging shortens the column, so jc is rebuilt from the length of ir and not copied from
        // degree.
        last = std::unique(first, last);
        g.ir.insert(g.ir.end(), first, last);
        g.jc[k + 1] = g.ir.size();
    }
    return g;
}

EdgeList erdosRenyi(uint32_t n, uint64_t m, uint64_t seed)
{
    std::mt19937_64 gen(seed);
    EdgeList e;
    e.n = n;
    for (uint64_t i = 0; i < m; ++i) {
        // n must be above 0 whenever m is, since the remainder divides by it.
        e.u.push_back(static_cast<uint32_t>(gen() % n));
        e.v.push_back(static_cast<uint32_t>(gen() % n));
    }
    return e;
}

EdgeList chungLu(uint32_t n, uint64_t m, double gamma, uint64_t seed)
{
    std::mt19937_64 gen(seed);
    std::vector<double> cumulative(n);
    double total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // For gamma = 2.1 the exponent is about -0.909: vertex 0 weighs 1, vertex 1 about 0.53,
        // and the sums begin 1, 1.53. gamma must be above 1 for the weights to fall.
        total += std::pow(i + 1.0, -1.0 / (gamma - 1.0));
        cumulative[i] = total;
    }
    std::uniform_real_distribution<double> uniform(0.0, total);
    auto draw = [&]() {
        // Picks the first sum above the draw, so index i comes up in proportion to its weight: a
        // draw of 1.2 against 1, 1.53 gives index 1. The min keeps a draw that rounds up to the
        // total from running past the last vertex.
        auto it = std::upper_bound(cumulative.begin(), cumulative.end(), uniform(gen));
        return static_cast<uint32_t>(std::min<size_t>(it - cumulative.begin(), n - 1));
    };
    // Without the shuffle the heaviest vertices would have the lowest numbers. It takes its random
    // numbers before the edges do, so moving it changes the graph a seed gives.
    std::vector<uint32_t> shuffle(n);
    std::iota(shuffle.begin(), shuffle.end(), 0);
    std::shuffle(shuffle.begin(), shuffle.end(), gen);
    EdgeList e;
    e.n = n;
    for (uint64_t i = 0; i < m; ++i) {
        e.u.push_back(shuffle[draw()]);
        e.v.push_back(shuffle[draw()]);
    }
    return e;
}

EdgeList rmat(int scale, uint64_t edgeFactor, uint64_t seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // scale must lie between 0 and 31 for the shift to be defined; 20 gives 1,048,576 vertices.
    const uint32_t n = uint32_t{1} << scale;
    std::vector<uint32_t> shuffle(n);
    std::iota(shuffle.begin(), shuffle.end(), 0);
    std::shuffle(shuffle.begin(), shuffle.end(), gen);
    EdgeList e;
    e.n = n;
    const uint64_t m = edgeFactor * n;
    for (uint64_t i = 0; i < m; ++i) {
        uint32_t u = 0, v = 0;
        for (int bit = 0; bit < scale; ++bit) {
            double r = uniform(gen);
            // Each draw picks one quadrant and so one bit of both ends: 0.3 sets neither, 0.6 only
            // v's, 0.8 only u's and 0.97 both.
            bool right = r >= 0.57 && (r < 0.76 || r >= 0.95); // b or d
            bool down = r >= 0.76;                              // c or d
            u |= static_cast<uint32_t>(down) << bit;
            v |= static_cast<uint32_t>(right) << bit;
        }
        e.u.push_back(shuffle[u]);
        e.v.push_back(shuffle[v]);
    }
    return e;
}

EdgeList communities(uint32_t n, uint32_t size, int memberships, double p,
                     uint64_t background, uint64_t seed)
{
    std::mt19937_64 gen(seed);
    // For 400,000 vertices, size 20 and 2 memberships this is 20,000 * 2 = 40,000 communities,
    // which share 800,000 places, 20 each on average. At least one is kept, as the count is a
    // divisor below.
    const uint32_t count = std::max<uint32_t>(1, n / size * memberships);
    std::vector<std::vector<uint32_t>> members(count);
    for (uint32_t v = 0; v < n; ++v)
        for (int k = 0; k < memberships; ++k)
            members[gen() % count].push_back(v);
    std::bernoulli_distribution coin(p);
    EdgeList e;
    e.n = n;
    for (const auto &c : members)
        for (size_t a = 0; a < c.size(); ++a)
            for (size_t b = a + 1; b < c.size(); ++b)
                if (coin(gen)) {
                    e.u.push_back(c[a]);
                    e.v.push_back(c[b]);
                }
    for (uint64_t i = 0; i < background; ++i) {
        e.u.push_back(static_cast<uint32_t>(gen() % n));
        e.v.push_back(static_cast<uint32_t>(gen() % n));
    }
    return e;
}

bool readEdgeFile(const std::string &path, EdgeList *edges)
{
    gzFile file = gzopen(path.c_str(), "rb"); // reads plain files as they are
    if (file == nullptr)
        return false;
    std::unordered_map<uint64_t, uint32_t> ids;
    auto idOf = [&](uint64_t raw) {
        // Numbers the ids from 0 in order of first sight: the lines "7 9" and "9 4" become 0 1 and
        // 1 2. An id seen before keeps its number, since emplace leaves an existing key alone.
        auto it = ids.emplace(raw, static_cast<uint32_t>(ids.size())).first;
        return it->second;
    };
    char line[4096];
    while (gzgets(file, line, sizeof line) != nullptr) {
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '#' || *p == '%')
            continue;
        unsigned long long a, b;
        if (std::sscanf(p, "%llu %llu", &a, &b) == 2) {
            edges->u.push_back(idOf(a));
            edges->v.push_back(idOf(b));
        }
    }
    gzclose(file);
    // Only ids that occur in a pair are counted. Numbering restarts at 0 in each call while pairs
    // are appended, so the list passed in should be empty.
    edges->n = static_cast<uint32_t>(ids.size());
    return true;
}

BenchGraph withoutOneEntry(const BenchGraph &g)
{
    BenchGraph h = g;
    h.name = g.name + " minus one entry";
    // Drop the first entry of the column holding the most entries.
    uint32_t best = 0;
    for (uint32_t k = 0; k < g.vertices(); ++k)
        if (g.jc[k + 1] - g.jc[k] > g.jc[best + 1] - g.jc[best])
            best = k;
    if (h.ir.empty())
        return h;
    // The mirror entry stays, which breaks the symmetry. Columns {1}, {0, 2}, {1} become {1}, {2},
    // {1}, and jc goes from {0, 1, 3, 4} to {0, 1, 2, 3}, as each start after the shortened column
    // moves down by one.
    h.ir.erase(h.ir.begin() + h.jc[best]);
    for (uint32_t k = best + 1; k <= g.vertices(); ++k)
        --h.jc[k];
    return h;
}

BenchGraph withStrayLoop(const BenchGraph &g)
{
    BenchGraph h = g;
    h.name = g.name + " and a loop";
    // The new vertex takes the number g.vertices(), one past the last, so the stray entry is its
    // own diagonal.
    h.ir.push_back(g.vertices());
    h.jc.push_back(h.ir.size());
    return h;
}

bool writeEdgeBinary(const BenchGraph &g, const std::string &path)
{
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const uint32_t header[2] = {static_cast<uint32_t>(g.vertices()), 0};
    std::fwrite(header, sizeof header, 1, out);
    std::vector<uint32_t> pair(2);
    // Each edge is stored in both of its columns; taking only rows above k writes it once and
    // leaves loops out.
    for (uint32_t k = 0; k < g.vertices(); ++k)
        for (uint64_t p = g.jc[k]; p < g.jc[k + 1]; ++p)
            if (g.ir[p] > k) {
                pair[0] = k;
                pair[1] = static_cast<uint32_t>(g.ir[p]);
                std::fwrite(pair.data(), sizeof(uint32_t), 2, out);
            }
    return std::fclose(out) == 0;
}

void addSharedGraphs(const std::string &folder, std::initializer_list<const char *> files,
                     std::vector<EdgeRecipe> *recipes)
{
    if (folder.empty())
        return;
    for (const char *file : files) {
        const std::string path = folder + "/" + file;
        if (!std::ifstream(path).good())
            continue;
        // The file is only probed here and read when the recipe runs. The path is captured by
        // value because the recipe outlives this loop.
        recipes->push_back({file, [path] {
                                EdgeList e;
                                readEdgeFile(path, &e);
                                return e;
                            }});
    }
}
