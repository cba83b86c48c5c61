// Per-vertex triangle counts: cornertally's tally against the plain stamp
// method, igraph and GraphBLAS, on generated and real graphs, in one run on
// one machine. Each method runs in a child process of its own, so that its
// peak resident memory beyond the loaded graph can be read, and is timed
// apart from building its own graph structure. Every method's counts are
// checked against cornertally's.
//
//   tally_bench [--quick] [--shared DIR] [--export DIR] [--timeout SECONDS] [--only TEXT]
//               [--scaling [--no-graphblas]] [--stray] [--hard]
//   tally_bench --paths NAME[/PART...],... [--threads N,...|all] [--rounds R] [--quick] [--only TEXT]
//
// --only keeps the graphs whose name contains TEXT. --scaling times
// cornertally and GraphBLAS on 1, 2, 4, 8 and all threads on the generated
// graphs of 10^7 entries or more, in this process (--no-graphblas: ours
// alone, GraphBLAS's columns 0); --stray times the
// general path against the simple one, on cliques and the generated graphs
// with one stray loop added; --hard times the shapes of bench/hard_shapes.h.
// --paths times the tally's paths by name (tally/triangle_tally.h), each
// optionally with "/-fetch" or "/fetch" (the fetching ahead forced off or
// on) or a part of tally/tally_internal.h switched off ("/-hubs",
// "/-highest"), alternating in this process on each graph at each thread
// count (default 1 and all), and gives each median over R rounds (15) and
// its ratio to the first's; '!' marks counts that differ from the first's.
// Each replaces the table of peers.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <GraphBLAS.h>
}

#include <thread>

#include "bench_graphs.h"
#include "hard_shapes.h"
#include "peers.h"
#include "tally/tally_internal.h"
#include "tally/triangle_tally.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long residentKiB()
{
    long pages = 0, resident = 0;
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Measure {
    bool ran = false;      // finished within the time limit
    bool agrees = false;   // counts equal to the reference
    double median = 0;     // seconds for the count
    double setup = 0;      // seconds to build the method's own structure
    double peakMiB = 0;    // resident memory beyond the loaded graph
};

struct ChildReport {
    double median, setup, peakMiB;
    int agrees;
};

long peakResidentKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const double kMinCountSeconds = 0.25;
const int kMaxRuns = 20000;

// Runs prepare once and the count `runs` times or more in a child process.
Measure measure(const std::function<std::function<void(std::vector<double> *)>()> &prepare,
                const std::vector<double> *reference, size_t n, int runs, unsigned timeout)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(timeout);
        // The child starts with the graph and the output (n doubles,
        // written) resident; what it adds is the method's own.
        std::vector<double> counts(n), times;
        times.reserve(kMaxRuns);
        const long base = std::max(residentKiB(), peakResidentKiB());
        ChildReport report = {0, 0, 0, 1};
        Clock::time_point start = Clock::now();
        auto count = prepare();
        report.setup = secondsSince(start);
        // At least `runs` counts, and more until a quarter second has gone
        // by: the median of a short child's first milliseconds shows the
        // processor and caches warming up more than the method.
        double counted = 0;
        for (int r = 0; r < runs || (counted < kMinCountSeconds && r < kMaxRuns); ++r) {
            start = Clock::now();
            count(&counts);
            times.push_back(secondsSince(start));
            counted += times.back();
        }
        std::sort(times.begin(), times.end());
        report.median = times[times.size() / 2];
        report.agrees = reference == nullptr || counts == *reference;
        report.peakMiB = std::max(0L, peakResidentKiB() - base) / 1024.0;
        ssize_t written = write(fds[1], &report, sizeof report);
        _exit(written == sizeof report ? 0 : 1);
    }
    close(fds[1]);
    ChildReport report;
    ssize_t got = read(fds[0], &report, sizeof report);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Measure m;
    if (got == sizeof report && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        m.ran = true;
        m.agrees = report.agrees != 0;
        m.median = report.median;
        m.setup = report.setup;
        m.peakMiB = report.peakMiB;
    }
    return m;
}

// One method's rounds: the median of their medians, the largest peak.
Measure combineRounds(std::vector<Measure> rounds)
{
    Measure m;
    m.ran = m.agrees = true;
    for (const Measure &r : rounds) {
        m.ran = m.ran && r.ran;
        m.agrees = m.agrees && r.agrees;
        m.peakMiB = std::max(m.peakMiB, r.peakMiB);
    }
    if (!m.ran)
        return m;
    auto middle = [&](double Measure::*field) {
        std::sort(rounds.begin(), rounds.end(),
                  [&](const Measure &x, const Measure &y) { return x.*field < y.*field; });
        return rounds[rounds.size() / 2].*field;
    };
    m.setup = middle(&Measure::setup);
    m.median = middle(&Measure::median);
    return m;
}

struct GraphRecipe {
    std::string name;
    std::function<EdgeList()> make;
};

std::vector<GraphRecipe> generatedGraphs(bool quick)
{
    std::vector<GraphRecipe> recipes = {
        {"ER 1e4", [] { return erdosRenyi(1000, 5000, 1); }},
        {"ER 1e6", [] { return erdosRenyi(50000, 500000, 2); }},
        {"Chung-Lu 1e5", [] { return chungLu(10000, 50000, 2.1, 3); }},
        {"Chung-Lu 1e6", [] { return chungLu(100000, 500000, 2.1, 4); }},
        {"R-MAT s14", [] { return rmat(14, 16, 5); }},
        {"communities 1e6", [] { return communities(20000, 60, 2, 0.3, 20000, 6); }},
    };
    if (!quick) {
        std::vector<GraphRecipe> large = {
            {"ER 1e7", [] { return erdosRenyi(500000, 5000000, 7); }},
            {"Chung-Lu 2.4e6", [] { return chungLu(200000, 1250000, 2.1, 8); }},
            {"Chung-Lu 1e7", [] { return chungLu(1000000, 5000000, 2.1, 9); }},
            {"Chung-Lu 1.6e7", [] { return chungLu(1000000, 8500000, 2.1, 10); }},
            {"R-MAT s18", [] { return rmat(18, 16, 11); }},
            {"R-MAT s20", [] { return rmat(20, 16, 12); }},
            {"communities 1e7", [] { return communities(200000, 60, 2, 0.3, 200000, 13); }},
            {"ER 1e8", [] { return erdosRenyi(10000000, 50000000, 14); }},
        };
        recipes.insert(recipes.end(), large.begin(), large.end());
    }
    return recipes;
}

std::vector<GraphRecipe> realGraphs(const std::string &folder)
{
    const char *files[] = {"facebook_combined.txt", "ca-GrQc.txt", "CA-HepTh.txt",
                           "CA-CondMat.txt.gz", "CA-HepPh.txt.gz", "email-Enron.txt.gz",
                           "Wiki-Vote.txt.gz", "p2p-Gnutella31.txt.gz",
                           "email-Eu-core.txt.gz", "soc-Slashdot0902.txt.gz"};
    std::vector<GraphRecipe> recipes;
    for (const char *file : files) {
        std::string path = folder + "/" + file;
        if (access(path.c_str(), R_OK) != 0)
            continue;
        recipes.push_back({file, [path] {
                             EdgeList e;
                             readEdgeFile(path, &e);
                             return e;
                         }});
    }
    return recipes;
}

void printCell(const Measure &m, double oursMedian)
{
    if (!m.ran) {
        std::printf(" %21s", "timeout/failed");
        return;
    }
    // Four significant figures: the small graphs take microseconds.
    std::printf(" %9.4g %5.1fx %4.0fM%s", m.median, m.median / oursMedian, m.peakMiB,
                m.agrees ? " " : "!");
}

// Median seconds of `runs` counts (at least one), the counts kept.
double timeCount(const std::function<void(std::vector<double> *)> &count, size_t n, int runs,
                 std::vector<double> *counts)
{
    counts->assign(n, 0.0);
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        Clock::time_point start = Clock::now();
        count(counts);
        times.push_back(secondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

uint32_t machineThreads()
{
    const unsigned c = std::thread::hardware_concurrency();
    return c > 0 ? c : 1;
}

// The least time of untimed calls before each timed one in the scaling.
const double kWarmSeconds = 0.2;

// cornertally and GraphBLAS on each thread count: seconds, speedup over
// one thread, and cornertally's advantage at equal threads.
void runScaling(const std::vector<GraphRecipe> &recipes, bool withGraphBlas)
{
    std::vector<uint32_t> threads = {1, 2, 4, 8};
    if (machineThreads() > 8)
        threads.push_back(machineThreads());
    std::printf("Thread scaling, cornertally's median of 5 rounds over the thread counts (3 for "
                "10^8 entries), each timed call after 0.2 s of untimed ones on as many threads, one "
                "GraphBLAS run: seconds, speedup over one thread, efficiency "
                "(speedup over threads); 'vs GrB' is GraphBLAS's time over cornertally's at equal "
                "threads.\n");
    std::printf("%-18s %10s %7s", "graph", "entries", "threads");
    std::printf(" %10s %7s %5s %10s %7s %7s\n", "ours s", "speedup", "eff", "GrB s", "speedup",
                "vs GrB");
    for (const GraphRecipe &recipe : recipes) {
        BenchGraph g = buildGraph(recipe.name, recipe.make());
        if (g.ir.size() < 9900000) // ER 10^7 holds 9,999,784 entries
            continue;
        const size_t n = g.vertices();
        // The machine's speed drifts over seconds: cornertally's thread
        // counts are timed in rounds, one call each a round, so that the
        // drift falls on every count alike; the median over the rounds.
        // Each timed call follows untimed ones on as many threads, for at
        // least kWarmSeconds: on this virtual machine, processors that sat
        // idle through a call on fewer threads run the next calls measurably
        // slower, which calls made one after another do not see.
        const int rounds = g.ir.size() < 60000000 ? 5 : 3;
        std::vector<double> reference, counts;
        std::vector<std::vector<double>> oursTimes(threads.size());
        std::vector<bool> oursAgree(threads.size(), true);
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < threads.size(); ++i) {
                const auto count = prepareOursThreads(g, threads[i]);
                counts.assign(n, 0.0);
                for (Clock::time_point warm = Clock::now(); secondsSince(warm) < kWarmSeconds;)
                    count(&counts);
                oursTimes[i].push_back(timeCount(count, n, 1, &counts));
                if (reference.empty())
                    reference = counts;
                oursAgree[i] = oursAgree[i] && counts == reference;
            }
        double ours1 = 0, grb1 = 0;
        auto grbCount = prepareGraphBlas(g, 1);
        for (size_t i = 0; i < threads.size(); ++i) {
            const uint32_t t = threads[i];
            std::sort(oursTimes[i].begin(), oursTimes[i].end());
            const double ours = oursTimes[i][oursTimes[i].size() / 2];
            GxB_Global_Option_set(GxB_GLOBAL_NTHREADS, static_cast<int>(t));
            // GraphBLAS takes up to a minute a run on one thread: one run.
            const double grb = withGraphBlas ? timeCount(grbCount, n, 1, &counts) : 0.0;
            const bool grbAgree = !withGraphBlas || counts == reference;
            if (t == 1) {
                ours1 = ours;
                grb1 = grb;
            }
            if (withGraphBlas)
                std::printf("%-18s %10zu %7u %10.3f %6.2fx%s %4.0f%% %10.3f %6.2fx%s %6.2fx\n",
                            recipe.name.c_str(), g.ir.size(), t, ours, ours1 / ours,
                            oursAgree[i] ? " " : "!", 100.0 * ours1 / ours / t, grb, grb1 / grb,
                            grbAgree ? " " : "!", grb / ours);
            else
                std::printf("%-18s %10zu %7u %10.3f %6.2fx%s %4.0f%%\n", recipe.name.c_str(),
                            g.ir.size(), t, ours, ours1 / ours, oursAgree[i] ? " " : "!",
                            100.0 * ours1 / ours / t);
            std::fflush(stdout);
        }
        // Working memory on all threads, in a child of its own, against
        // the bound 8(2n + m) + n(threads - 1) bytes.
        const uint32_t all = threads.back();
        Measure peak = measure([&] { return prepareOursThreads(g, all); }, &reference, n, 1, 600);
        const double bound =
            (8.0 * (2.0 * n + g.ir.size()) + double(n) * (all - 1)) / (1024.0 * 1024.0);
        std::printf("%-18s memory on %u threads: %.0f MiB resident beyond the graph, bound %.0f "
                    "MiB\n",
                    recipe.name.c_str(), all, peak.peakMiB, bound);
    }
}

// The general path (the graph plus one stray loop) against the simple
// path (the graph itself), on one thread and on all.
void runStray(const std::vector<GraphRecipe> &recipes)
{
    std::vector<GraphRecipe> all;
    for (int k : {1000, 1500, 3000})
        all.push_back({"K" + std::to_string(k), [k] {
                           EdgeList e;
                           e.n = static_cast<uint32_t>(k);
                           for (int a = 0; a < k; ++a)
                               for (int b = a + 1; b < k; ++b) {
                                   e.u.push_back(static_cast<uint32_t>(a));
                                   e.v.push_back(static_cast<uint32_t>(b));
                               }
                           return e;
                       }});
    all.insert(all.end(), recipes.begin(), recipes.end());
    std::printf("One stray loop: seconds of the simple graph and of the graph with the loop "
                "(general path), median of 3, and their ratio.\n");
    std::printf("%-18s %10s %7s %10s %10s %7s\n", "graph", "entries", "threads", "simple s",
                "stray s", "ratio");
    for (const GraphRecipe &recipe : all) {
        BenchGraph g = buildGraph(recipe.name, recipe.make());
        BenchGraph stray = withStrayLoop(g);
        const int runs = g.ir.size() < 60000000 ? 3 : 1;
        for (uint32_t t : {1u, machineThreads()}) {
            std::vector<double> simple, general;
            const double a = timeCount(prepareOursThreads(g, t), g.vertices(), runs, &simple);
            const double b = timeCount(prepareOursThreads(stray, t), stray.vertices(), runs,
                                       &general);
            general.pop_back();
            std::printf("%-18s %10zu %7u %10.4f %10.4f %6.2fx%s\n", recipe.name.c_str(),
                        g.ir.size(), t, a, b, b / a, general == simple ? "" : " differ!");
            std::fflush(stdout);
        }
    }
}

// One alternative of --paths: a path by name, then parts switched off or
// the fetching forced, each after a '/' ("simple/-hubs", "one-worker/fetch").
struct Alternative {
    std::string name;
    TallyOptions options;
    TallyParts parts;
};

bool parseAlternative(const std::string &text, Alternative *out)
{
    out->name = text;
    out->options = tallyDefaults();
    out->parts = TallyParts{true, true};
    size_t at = text.find('/');
    if (!tallyPathByName(text.substr(0, at).c_str(), &out->options.path))
        return false;
    struct Switch {
        const char *name;
        bool TallyParts::*part;
    };
    const Switch switches[] = {{"-hubs", &TallyParts::hubGains},
                               {"-highest", &TallyParts::highestLast}};
    while (at != std::string::npos) {
        const size_t next = text.find('/', at + 1);
        const std::string word = text.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        bool known = false;
        if (word == "fetch" || word == "-fetch") {
            out->options.fetchAhead = word == "fetch" ? kChoiceOn : kChoiceOff;
            known = true;
        }
        for (const Switch &s : switches)
            if (word == s.name) {
                out->parts.*(s.part) = false;
                known = true;
            }
        if (!known)
            return false;
        at = next;
    }
    return true;
}

// Times the alternatives on each graph at each thread count, in rounds of
// one sample each, the first alternative of a round one later each round,
// so that machine drift spreads over all; a sample is the mean of enough
// calls to fill about 20 ms. Prints each median and its ratio to the
// first's, and fails when any counts differ from the first's.
int runPaths(const std::vector<GraphRecipe> &recipes, const std::vector<Alternative> &alts,
             const std::vector<uint32_t> &threadCounts, int rounds)
{
    std::printf("%-18s %10s %7s", "graph", "entries", "threads");
    for (const Alternative &a : alts)
        std::printf(" %22s", a.name.c_str());
    std::printf("\n");
    for (const GraphRecipe &recipe : recipes) {
        const BenchGraph g = buildGraph(recipe.name, recipe.make());
        const GraphView view = g.view();
        const size_t n = g.vertices();
        for (uint32_t threads : threadCounts) {
            RunControl control = singleThreadControl();
            control.threads = threads;
            std::vector<std::vector<double>> counts(alts.size(), std::vector<double>(n));
            std::vector<std::vector<double>> samples(alts.size());
            std::vector<int> reps(alts.size(), 1);
            std::vector<TallyPath> ran(alts.size(), kTallyRefused);
            auto once = [&](size_t i) {
                tallyParts = alts[i].parts;
                const RunStatus status = tallyTrianglesBy(&view, counts[i].data(), &control,
                                                          &alts[i].options, nullptr, &ran[i]);
                tallyParts = TallyParts{true, true};
                return status == kRunDone;
            };
            for (size_t i = 0; i < alts.size(); ++i) {
                const Clock::time_point begin = Clock::now();
                if (!once(i))
                    return 1;
                reps[i] = std::max(1, static_cast<int>(0.02 / std::max(secondsSince(begin), 1e-7)));
            }
            for (int round = 0; round < rounds; ++round)
                for (size_t turn = 0; turn < alts.size(); ++turn) {
                    const size_t i = (turn + static_cast<size_t>(round)) % alts.size();
                    const Clock::time_point begin = Clock::now();
                    for (int r = 0; r < reps[i]; ++r)
                        once(i);
                    samples[i].push_back(secondsSince(begin) / reps[i]);
                }
            std::printf("%-18s %10zu %7u", recipe.name.c_str(), g.ir.size(), threads);
            double first = 0;
            for (size_t i = 0; i < alts.size(); ++i) {
                std::sort(samples[i].begin(), samples[i].end());
                const double median = samples[i][samples[i].size() / 2];
                if (i == 0)
                    first = median;
                const bool same = ran[i] != kTallyRefused && counts[i] == counts[0];
                std::printf(" %10.6f %5.3f%s %-4.4s", median, median / first, same ? " " : "!",
                            tallyPathName(ran[i]));
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool quick = false, scaling = false, stray = false, hard = false, graphBlas = true;
    std::vector<Alternative> alternatives;
    std::vector<uint32_t> threadCounts;
    int rounds = 15;
    std::string shared, exportDir, only;
    unsigned timeout = 600;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--shared") && i + 1 < argc)
            shared = argv[++i];
        else if (!std::strcmp(argv[i], "--export") && i + 1 < argc)
            exportDir = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--scaling"))
            scaling = true;
        else if (!std::strcmp(argv[i], "--no-graphblas"))
            graphBlas = false;
        else if (!std::strcmp(argv[i], "--stray"))
            stray = true;
        else if (!std::strcmp(argv[i], "--hard"))
            hard = true;
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
            for (const char *t = argv[++i]; *t != 0; t += *t == ',') {
                char *end = nullptr;
                const unsigned long count = std::strtoul(t, &end, 10);
                threadCounts.push_back(count > 0 ? static_cast<uint32_t>(count) : machineThreads());
                t = end != t ? end : t + 3; // "all"
            }
        } else if (!std::strcmp(argv[i], "--paths") && i + 1 < argc) {
            const std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                Alternative a;
                if (!parseAlternative(list.substr(at, comma - at), &a)) {
                    std::fprintf(stderr, "no path or part %s\n", list.substr(at, comma - at).c_str());
                    return 2;
                }
                alternatives.push_back(a);
                at = comma + 1;
            }
        }
        else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout = static_cast<unsigned>(std::atoi(argv[++i]));
    }
    // Fixed thresholds: large blocks always come from and go back to the
    // system, so that a child's peak shows what its method allocated rather
    // than heap pages the parent left resident. The paths are timed with the
    // C library's own, as the hosts run them.
    if (alternatives.empty()) {
        mallopt(M_MMAP_THRESHOLD, 1 << 17);
        mallopt(M_TRIM_THRESHOLD, 1 << 17);
    }
    std::vector<GraphRecipe> recipes = generatedGraphs(quick);
    if (!shared.empty()) {
        std::vector<GraphRecipe> real = realGraphs(shared);
        recipes.insert(recipes.end(), real.begin(), real.end());
    }
    if (hard) {
        runHardShapes(5, only);
        return 0;
    }
    if (!only.empty())
        recipes.erase(std::remove_if(recipes.begin(), recipes.end(),
                                     [&](const GraphRecipe &r) {
                                         return r.name.find(only) == std::string::npos;
                                     }),
                      recipes.end());
    if (!alternatives.empty()) {
        if (threadCounts.empty())
            threadCounts = {1, machineThreads()};
        return runPaths(recipes, alternatives, threadCounts, rounds);
    }
    if (scaling || stray) {
        if (scaling)
            runScaling(recipes, graphBlas);
        if (stray)
            runStray(recipes);
        return 0;
    }
    const std::vector<Peer> methods = peers();

    std::printf("Seconds (median), time relative to cornertally, peak MiB beyond the graph;"
                " '!' marks counts that differ.\n");
    std::printf("%-24s %9s %10s %11s", "graph", "vertices", "entries", "triangles");
    for (const Peer &p : methods)
        std::printf(" %21s", p.name);
    std::printf(" %21s %8s\n", "general path", "setup ig");
    for (const GraphRecipe &recipe : recipes) {
        BenchGraph g = buildGraph(recipe.name, recipe.make());
        const size_t n = g.vertices();
        std::vector<double> reference(n);
        GraphView view = g.view();
        if (!tallyTriangles(&view, reference.data()))
            return 1;
        double triangles = 0;
        for (double t : reference)
            triangles += t;
        // Graphs that take well under a millisecond get many runs, so that
        // the median stands above the noise of the machine.
        const size_t entries = g.ir.size();
        const int runs = entries < 100000     ? 51
                         : entries < 2000000  ? 11
                         : entries < 30000000 ? 3
                                              : 1;
        // The machine's speed drifts over seconds: graphs that count in
        // milliseconds are measured in rounds, each method once a round,
        // and those of well under a millisecond in more of them. Each round
        // starts one method later, so that no method always runs straight
        // after the many-threaded one, or always after the same neighbour.
        const int rounds = entries < 100000 ? 11 : entries < 2000000 ? 5 : 1;
        std::vector<std::vector<Measure>> byMethod(methods.size());
        for (int round = 0; round < rounds; ++round)
            for (size_t turn = 0; turn < methods.size(); ++turn) {
                const size_t i = (turn + static_cast<size_t>(round)) % methods.size();
                if (round == 0 || byMethod[i].back().ran)
                    byMethod[i].push_back(measure([&] { return methods[i].prepare(g); },
                                                  &reference, n, runs, timeout));
            }
        std::printf("%-24s %9zu %10zu %11.0f", recipe.name.c_str(), n, g.ir.size(), triangles / 3);
        double oursMedian = 0, igraphSetup = 0;
        for (size_t i = 0; i < methods.size(); ++i) {
            const Peer &p = methods[i];
            Measure m = combineRounds(byMethod[i]);
            if (oursMedian == 0)
                oursMedian = m.median > 0 ? m.median : 1e-9;
            if (!std::strcmp(p.name, "igraph"))
                igraphSetup = m.setup;
            printCell(m, oursMedian);
            std::fflush(stdout);
        }
        // The general path, on the same graph with one entry removed.
        BenchGraph damaged = withoutOneEntry(g);
        Measure general = measure(
            [&] {
                return std::function<void(std::vector<double> *)>([&](std::vector<double> *c) {
                    GraphView dv = damaged.view();
                    tallyTrianglesWith(&dv, c->data(), nullptr, kTallyGeneral, nullptr);
                });
            },
            nullptr, n, 1, timeout);
        printCell(general, oursMedian);
        std::printf(" %8.3f\n", igraphSetup);
        if (!exportDir.empty() && g.ir.size() <= 20000000) {
            std::string file = recipe.name;
            std::replace(file.begin(), file.end(), ' ', '_');
            writeEdgeBinary(g, exportDir + "/" + file + ".bin");
        }
    }
    return 0;
}
