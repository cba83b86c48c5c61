// The shapes that once made the tally lose: where threads cost a call time,
// where a peer led, and patterns whose general path ran far longer than
// their simple graph. Each comparison is timed in rounds, the methods
// alternating in one process, with the median over the rounds.
#include "hard_shapes.h"

extern "C" {
#include <GraphBLAS.h>
}

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "peers.h"
#include "tally/triangle_tally.h"

namespace {

using Count = std::function<void(std::vector<double> *)>;

// Median seconds of each method over `rounds` rounds, the methods taking
// turns within a round; `agree` is cleared where a method's counts differ
// from the first method's.
std::vector<double> alternate(const std::vector<Count> &methods, size_t n, int rounds,
                              std::vector<bool> *agree)
{
    // rounds must be at least 1, since the median of no times is undefined.
    std::vector<std::vector<double>> times(methods.size());
    std::vector<double> reference, counts;
    agree->assign(methods.size(), true);
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < methods.size(); ++i) {
            // Reset outside the timed call, so that clearing costs no method any time and none
            // starts from the counts of the one before.
            counts.assign(n, 0.0);
            times[i].push_back(secondsOf([&] { methods[i](&counts); }));
            // The reference is the first method's first result. Its later rounds are compared too,
            // so even the first method loses its flag if it does not repeat itself. The comparison
            // is exact, without a tolerance.
            if (i == 0 && reference.empty())
                reference = counts;
            if (counts != reference)
                (*agree)[i] = false;
        }
    std::vector<double> medians;
    for (const std::vector<double> &t : times)
        medians.push_back(median(t));
    return medians;
}

// Joins the columns as they are, neither sorted nor merged, so that damage done to them survives;
// buildGraph would repair it. jc already starts with a 0, so one push per column gives the extra
// end pointer.
BenchGraph fromColumns(const std::string &name, const std::vector<std::vector<uint64_t>> &columns)
{
    BenchGraph g;
    g.name = name;
    for (const std::vector<uint64_t> &c : columns) {
        g.ir.insert(g.ir.end(), c.begin(), c.end());
        g.jc.push_back(g.ir.size());
    }
    return g;
}

// The inverse of fromColumns. The functions below take a graph apart with it, change single
// columns and join them again, which spares them from moving the pointers by hand.
std::vector<std::vector<uint64_t>> columnsOf(const BenchGraph &g)
{
    std::vector<std::vector<uint64_t>> columns(g.vertices());
    for (size_t k = 0; k < g.vertices(); ++k)
        columns[k].assign(g.ir.begin() + g.jc[k], g.ir.begin() + g.jc[k + 1]);
    return columns;
}

// Vertices 0 to a - 1 form one side and a to a + b - 1 the other. For 2000 and 2000 that is
// 4,000,000 edges, or 8,000,000 entries, without a single triangle.
EdgeList completeBipartite(uint32_t a, uint32_t b)
{
    EdgeList e;
    e.n = a + b;
    for (uint32_t i = 0; i < a; ++i)
        for (uint32_t j = 0; j < b; ++j) {
            e.u.push_back(i);
            e.v.push_back(a + j);
        }
    return e;
}

// Gives k(k - 1)/2 edges, each once with the smaller end first: 4,498,500 for k = 3000.
EdgeList complete(uint32_t k)
{
    EdgeList e;
    e.n = k;
    for (uint32_t i = 0; i < k; ++i)
        for (uint32_t j = i + 1; j < k; ++j) {
            e.u.push_back(i);
            e.v.push_back(j);
        }
    return e;
}

EdgeList disjointCliques(uint32_t copies, uint32_t k)
{
    EdgeList e;
    // Clique c owns the vertices c * k to c * k + k - 1. 250,000 copies of K5 make 1,250,000
    // vertices and 2,500,000 edges.
    e.n = copies * k;
    for (uint32_t c = 0; c < copies; ++c)
        for (uint32_t i = 0; i < k; ++i)
            for (uint32_t j = i + 1; j < k; ++j) {
                e.u.push_back(c * k + i);
                e.v.push_back(c * k + j);
            }
    return e;
}

// A hub joined to every other vertex, and as many random pairs among them.
EdgeList starWithPairs(uint32_t leaves, uint64_t seed)
{
    EdgeList e;
    e.n = leaves + 1;
    std::mt19937_64 gen(seed);
    // The range starts at 1, so the hub, vertex 0, is never drawn. Each pair of distinct leaves
    // closes a triangle with the hub; loops and repeats among the draws are left for buildGraph to
    // remove.
    std::uniform_int_distribution<uint32_t> leaf(1, leaves);
    for (uint32_t i = 1; i <= leaves; ++i) {
        e.u.push_back(0);
        e.v.push_back(i);
        e.u.push_back(leaf(gen));
        e.v.push_back(leaf(gen));
    }
    return e;
}

// The loop goes to the end of its column, so besides the diagonal the rows may fall out of order:
// column 0 of a triangle turns from {1, 2} into {1, 2, 0}.
BenchGraph withFullDiagonal(const BenchGraph &g)
{
    std::vector<std::vector<uint64_t>> columns = columnsOf(g);
    for (size_t k = 0; k < columns.size(); ++k)
        columns[k].push_back(k);
    return fromColumns(g.name + " and every loop", columns);
}

BenchGraph withLoopAt(const BenchGraph &g, uint64_t vertex)
{
    std::vector<std::vector<uint64_t>> columns = columnsOf(g);
    // Appended, not inserted in order. On vertex 0 of a star the loop comes after every larger row
    // number.
    columns[vertex].push_back(vertex);
    return fromColumns(g.name + " and a loop on it", columns);
}

// The mirror of the vertex's first entry taken away: its column is no
// longer its row.
BenchGraph withoutMirrorOf(const BenchGraph &g, uint64_t vertex)
{
    std::vector<std::vector<uint64_t>> columns = columnsOf(g);
    // The vertex needs at least one entry, and that entry's mirror must be stored. For the hub of
    // a star the first entry is 1, so 0 leaves column 1 while column 0 still lists 1.
    std::vector<uint64_t> &c = columns[columns[vertex].front()];
    c.erase(std::find(c.begin(), c.end(), vertex));
    return fromColumns(g.name + " and one of its entries unmirrored", columns);
}

// Every entry stored twice, as a raw compressed-column build of a list that
// holds each pair in both directions twice leaves it.
BenchGraph withEveryEntryTwice(const BenchGraph &g)
{
    std::vector<std::vector<uint64_t>> columns = columnsOf(g);
    for (std::vector<uint64_t> &c : columns) {
        const size_t d = c.size();
        c.resize(2 * d);
        // Runs from the back because it widens in place: {4, 7, 9} fills slots 4 and 5, then 2 and
        // 3, then 0 and 1. From the front, writing slot 1 would destroy the 7 before it was read.
        // Copies end up side by side, so a sorted column stays sorted.
        for (size_t i = d; i-- > 0;)
            c[2 * i] = c[2 * i + 1] = c[i];
    }
    return fromColumns(g.name + " with every entry twice", columns);
}

uint32_t machineThreads()
{
    // The library may answer 0 where it cannot tell the number, and one thread is then assumed.
    const unsigned c = std::thread::hardware_concurrency();
    return c > 0 ? c : 1;
}

void runThreadShapes(int rounds, const std::string &only)
{
    const uint32_t all = machineThreads();
    struct Shape {
        const char *name;
        std::function<EdgeList()> make;
    };
    // The shapes hold functions rather than graphs, so a shape that the name filter skips is never
    // built, and one graph is held at a time.
    const std::vector<Shape> shapes = {
        {"K2000,2000", [] { return completeBipartite(2000, 2000); }},
        {"2e7 vertices 2e5", [] { return erdosRenyi(20000000, 100000, 21); }},
        {"250000 K5", [] { return disjointCliques(250000, 5); }},
    };
    std::printf("Threads: cornertally on 1 and %u threads against GraphBLAS on as many (C<A> = "
                "A*A' by dot products, C<A> = A*A by rows) and igraph (one thread), median of %d rounds alternating in one process, seconds; "
                "'!' marks counts that differ.\n",
                all, rounds);
    std::printf("%-18s %10s %10s %10s %10s %10s %10s %10s %8s\n", "graph", "vertices",
                "entries", "ours 1t", "ours all", "GrB AA'", "GrB AA", "igraph", "all/1t");
    for (const Shape &shape : shapes) {
        if (std::string(shape.name).find(only) == std::string::npos)
            continue;
        BenchGraph g = buildGraph(shape.name, shape.make());
        // Preparing happens here, before the rounds, and so stays out of the times.
        Count grbAll = prepareGraphBlas(g, static_cast<int>(all));
        Count ig;
        for (const Peer &p : peers())
            if (std::string(p.name) == "igraph")
                ig = p.prepare(g);
        // GraphBLAS's thread count is global: its count sets it.
        std::vector<Count> methods = {
            prepareOursThreads(g, 1), prepareOursThreads(g, all),
            [&](std::vector<double> *c) {
                GxB_Global_Option_set(GxB_GLOBAL_NTHREADS, static_cast<int>(all));
                grbAll(c);
            },
            prepareGraphBlasByRows(g, static_cast<int>(all)), ig};
        std::vector<bool> agree;
        // The order of the methods fixes the table's columns and the ratio: index 0, one thread,
        // is the reference for the counts and the divisor, and index 1 is all threads.
        const std::vector<double> t = alternate(methods, g.vertices(), rounds, &agree);
        std::printf("%-18s %10zu %10zu", shape.name, g.vertices(), g.ir.size());
        for (size_t i = 0; i < t.size(); ++i)
            std::printf(" %9.4f%s", t[i], agree[i] ? " " : "!");
        // Below 1 the threads pay off: 0.05 s on all against 0.20 s on one prints 0.25x.
        std::printf(" %7.2fx\n", t[1] / t[0]);
        std::fflush(stdout);
    }
}

// Every loop, with the columns shuffled: each column sorted in full by the
// census.
BenchGraph withShuffledLoops(const BenchGraph &g)
{
    std::vector<std::vector<uint64_t>> columns = columnsOf(g);
    // The fixed seed gives the same shuffled columns in every run, so times from separate runs
    // concern the same pattern.
    std::mt19937_64 gen(3);
    for (size_t k = 0; k < columns.size(); ++k) {
        columns[k].push_back(k);
        std::shuffle(columns[k].begin(), columns[k].end(), gen);
    }
    return fromColumns(g.name + " and every loop, columns shuffled", columns);
}

// A tally by the named path on the given threads; *ran receives the path
// that counted.
Count byPath(const BenchGraph &g, TallyPath path, uint32_t threads, TallyPath *ran)
{
    // The graph is held by reference and ran as a bare pointer, so both must outlive the returned
    // function. The view is made anew in each call and points into the graph's own vectors.
    return [&g, path, threads, ran](std::vector<double> *c) {
        c->resize(g.vertices());
        GraphView view = g.view();
        RunControl control = singleThreadControl();
        control.threads = threads;
        TallyOptions options = tallyDefaults();
        options.path = path;
        tallyTrianglesBy(&view, c->data(), &control, &options, nullptr, ran);
    };
}

// Each damaged pattern by every path that counts it, by name, and its
// simple graph, on one thread and on all.
void runUncleanShapes(int rounds, const std::string &only)
{
    // The simple graph is kept beside its damage because it is timed too, as the yardstick for
    // what the damage costs.
    struct Shape {
        BenchGraph simple;
        std::function<BenchGraph(const BenchGraph &)> damage;
    };
    std::vector<Shape> shapes;
    for (uint32_t leaves : {100000u, 1000000u}) {
        const BenchGraph star = buildGraph("star " + std::to_string(leaves), starWithPairs(leaves, 31));
        // Vertex 0 is the hub, so this damage and the next both concern the column joined to every
        // other vertex.
        shapes.push_back({star, [](const BenchGraph &g) { return withLoopAt(g, 0); }});
        shapes.push_back({star, [](const BenchGraph &g) { return withoutMirrorOf(g, 0); }});
    }
    shapes.push_back({buildGraph("K3000", complete(3000)), withFullDiagonal});
    const BenchGraph er = buildGraph("ER 1e7", erdosRenyi(500000, 5000000, 7));
    shapes.push_back({er, withEveryEntryTwice});
    shapes.push_back({er, withFullDiagonal});
    shapes.push_back({er, withShuffledLoops});
    shapes.push_back({buildGraph("Chung-Lu 1e6", chungLu(100000, 500000, 2.1, 4)),
                      withEveryEntryTwice});
    // Auto must stay first: alternate compares the other counts with those of the first method,
    // and the last column divides its time. The heading and the rows walk this array in the same
    // order.
    const TallyPath paths[] = {kTallyAuto, kTallyGeneral, kTallyByRank,
                               kTallyGeneralCensusBisection};
    std::printf("Patterns that are not simple graphs by each path by name, and their simple "
                "graph: median of %d rounds alternating in one process, seconds, the path "
                "that ran after each; '!' marks counts that differ from auto's.\n",
                rounds);
    std::printf("%-50s %10s %7s", "pattern", "entries", "threads");
    for (TallyPath path : paths)
        std::printf(" %24s", tallyPathName(path));
    std::printf(" %10s %8s\n", "simple s", "auto/simple");
    for (const Shape &shape : shapes) {
        // The damage gives the pattern its final name, so it has to be applied before the filter
        // can look at it.
        const BenchGraph damaged = shape.damage(shape.simple);
        if (damaged.name.find(only) == std::string::npos)
            continue;
        for (uint32_t threads : {1u, machineThreads()}) {
            // Sized once and not grown afterwards, since each method keeps a pointer to its own
            // element.
            std::vector<TallyPath> ran(std::size(paths), kTallyRefused);
            std::vector<Count> methods;
            for (size_t i = 0; i < std::size(paths); ++i)
                methods.push_back(byPath(damaged, paths[i], threads, &ran[i]));
            methods.push_back(prepareOursThreads(shape.simple, threads)); // its counts differ
            std::vector<bool> agree;
            const std::vector<double> t = alternate(methods, damaged.vertices(), rounds, &agree);
            // The simple graph was added last and took its turn in the same rounds. It can share
            // the length of the counts because these kinds of damage leave the number of vertices
            // unchanged.
            const double simple = t.back();
            std::printf("%-50s %10zu %7u", damaged.name.c_str(), damaged.ir.size(), threads);
            for (size_t i = 0; i < std::size(paths); ++i) {
                // A path that refused the pattern goes without the mark, whatever its counts; the
                // name printed beside the time shows the refusal.
                const bool same = agree[i] || ran[i] == kTallyRefused;
                // Names are cut or padded to 14 characters to keep the columns in line.
                std::printf(" %9.4f%s %-14.14s", t[i], same ? " " : "!", tallyPathName(ran[i]));
            }
            // 0.30 s for auto against 0.10 s for the simple graph prints 3.00x.
            std::printf(" %10.4f %7.2fx\n", simple, t[0] / simple);
            std::fflush(stdout);
        }
    }
}

} // namespace

// The filter is matched against the names in each table, and an empty one keeps every shape.
// "loop" selects nothing in the first table, and in the second the patterns with one loop or all
// of them.
void runHardShapes(int rounds, const std::string &only)
{
    runThreadShapes(rounds, only);
    runUncleanShapes(rounds, only);
}
