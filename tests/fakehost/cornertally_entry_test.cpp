// cornertally's entry point in the stand-in host: results, errors, and
// that every path leaves the host's arrays as they should be.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <dirent.h>
#include <unistd.h>
#endif
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdlib>
#include <string>

#include "entry_fixtures.h"
#include "tally/tally_internal.h"
#include "tally/triangle_tally.h"

namespace {

const char kInput[] = "expects sparse matrix: T = cornertally(G)";

} // namespace

TEST(CornertallyEntry, CountsIntoTheResultEvenWithNoOutputRequested)
{
    ArrayScope scope;
    const mxArray *k4 = scope(fakeGraph(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
    for (int nlhs : {0, 1}) {
        ModuleCall call = callModule(nlhs, {k4});
        ASSERT_FALSE(call.raised) << call.message;
        ASSERT_TRUE(call.filledResult);
        EXPECT_EQ(mxGetM(call.result), 4u);
        EXPECT_EQ(mxGetN(call.result), 1u);
        EXPECT_EQ(column(call.result), (std::vector<double>{3, 3, 3, 3}));
        EXPECT_EQ(call.forgotten, 0);
        mxDestroyArray(call.result);
    }
}

TEST(CornertallyEntry, SecondOutputIsTheStoredDegreeStoredZerosIncluded)
{
    // K4 plus a loop at vertex 3, every value 0: each stored entry is an
    // edge to the count, and the degree says so, which no host expression
    // over the values could.
    ArrayScope scope;
    const mxArray *g = scope(fakeSparse(5, 5, {0, 3, 6, 9, 13, 13},
                                        {1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2, 3}));
    ModuleCall call = callModule(2, {g});
    ASSERT_FALSE(call.raised) << call.message;
    ASSERT_NE(call.second, nullptr);
    EXPECT_EQ(mxGetM(call.second), 5u);
    EXPECT_EQ(column(call.second), (std::vector<double>{3, 3, 3, 4, 0}));
    // The loop pairs vertex 3 with each of its forward neighbours.
    ModuleCall one = callModule(1, {g});
    ASSERT_FALSE(one.raised) << one.message;
    EXPECT_EQ(column(call.result), column(one.result));
    EXPECT_EQ(call.forgotten, 0);
    mxDestroyArray(call.result);
    mxDestroyArray(call.second);
    mxDestroyArray(one.result);
}

TEST(CornertallyEntry, ArgumentErrors)
{
    ArrayScope scope;
    const mxArray *g = scope(fakeGraph(3, {{0, 1}, {1, 2}, {0, 2}}));
    expectError({}, "cornertally:input", kInput);
    expectError({g, g}, "cornertally:input", kInput);
    expectError({scope(fakeFull(mxDOUBLE_CLASS, {3, 3}))}, "cornertally:input", kInput);
    expectError({scope(fakeFull(mxCELL_CLASS, {1, 1}))}, "cornertally:input", kInput);
}

TEST(CornertallyEntry, RowIndicesMustLieBelowTheColumnCount)
{
    ArrayScope scope;
    // 5x3 with a row index of 4 in column 0.
    const mxArray *tall = scope(fakeSparse(5, 3, {0, 1, 1, 1}, {4}));
    expectError({tall}, "cornertally:notSquare",
                "expects square sparse matrix: T = cornertally(G)");
    // A tall matrix whose rows all lie below 3 is a graph on 3 vertices.
    const mxArray *padded = scope(fakeSparse(5, 3, {0, 2, 4, 6}, {1, 2, 0, 2, 0, 1}));
    ModuleCall call = callModule(1, {padded});
    ASSERT_FALSE(call.raised) << call.message;
    EXPECT_EQ(column(call.result), (std::vector<double>{1, 1, 1}));
    mxDestroyArray(call.result);
}

TEST(CornertallyEntry, GraphsBeyondThe32BitLimitsAreRefusedBeforeAnyRead)
{
    ArrayScope scope;
    const char *msg = "graph too large: needs fewer than 2^31 vertices and stored entries";
    // Arrays that claim 2^31 columns or entries without holding them: the
    // module must refuse them from the counts alone.
    const size_t big = size_t{1} << 31;
    expectError({scope(fakeSparse(1, big, {0}, {}, mxDOUBLE_CLASS, false, true))},
                "cornertally:tooLarge", msg);
    expectError({scope(fakeSparse(1, 1, {0, big}, {}, mxDOUBLE_CLASS, false, true))},
                "cornertally:tooLarge", msg);
}

TEST(CornertallyEntry, AnySparseClassCountsByPattern)
{
    ArrayScope scope;
    std::vector<std::pair<size_t, size_t>> edges = {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}, {2, 4}};
    for (mxClassID cls : {mxDOUBLE_CLASS, mxLOGICAL_CLASS}) {
        ModuleCall call = callModule(1, {scope(fakeGraph(5, edges, cls))});
        ASSERT_FALSE(call.raised);
        EXPECT_EQ(column(call.result), (std::vector<double>{1, 1, 2, 1, 1}));
        mxDestroyArray(call.result);
    }
}

// Stored zeros are edges, counted as such, and warned about with their
// number: as numpy and the hosts compare (-0.0 is 0, NaN is not, a complex
// value is 0 when both its parts are), in each class a host matrix has.
TEST(CornertallyEntry, WarnsWhenTheMatrixStoresZeros)
{
    const std::vector<std::pair<size_t, size_t>> k4 = {{0, 1}, {0, 2}, {0, 3},
                                                      {1, 2}, {1, 3}, {2, 3}};
    const double nan = std::nan("");
    struct Case {
        const char *what;
        mxClassID cls;
        bool complex;
        std::vector<std::pair<size_t, double>> real, imag;  // (stored entry, value)
        uint64_t zeros;
    };
    const Case cases[] = {
        {"no zero", mxDOUBLE_CLASS, false, {{0, 2.5}, {3, nan}}, {}, 0},
        {"two zeros", mxDOUBLE_CLASS, false, {{0, 0.0}, {7, 0.0}}, {}, 2},
        {"-0 is zero, NaN is not", mxDOUBLE_CLASS, false, {{4, -0.0}, {5, nan}}, {}, 1},
        {"logical false", mxLOGICAL_CLASS, false, {{1, 0}, {11, 0}}, {}, 2},
        {"complex: both parts zero", mxDOUBLE_CLASS, true, {{2, 0.0}}, {{2, -0.0}}, 1},
        {"complex: a real zero alone", mxDOUBLE_CLASS, true, {{2, 0.0}}, {{2, 1.0}}, 0},
    };
    for (const Case &c : cases) {
        ArrayScope scope;
        mxArray *g = scope(c.complex ? fakeSparse(4, 4, {0, 3, 6, 9, 12},
                                                  {1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2},
                                                  mxDOUBLE_CLASS, true)
                                     : fakeGraph(4, k4, c.cls));
        for (const auto &v : c.real) {
            if (c.cls == mxLOGICAL_CLASS)
                static_cast<unsigned char *>(mxGetData(g))[v.first] = v.second != 0;
            else
                mxGetPr(g)[v.first] = v.second;
        }
        for (const auto &v : c.imag)
            static_cast<double *>(mxGetImagData(g))[v.first] = v.second;
        ModuleCall call = callModule(1, {g});
        ASSERT_FALSE(call.raised) << c.what << ": " << call.message;
        EXPECT_EQ(column(call.result), (std::vector<double>{3, 3, 3, 3})) << c.what;
        if (c.zeros == 0) {
            EXPECT_TRUE(call.warningIds.empty()) << c.what;
        } else {
            ASSERT_EQ(call.warningIds.size(), 1u) << c.what;
            EXPECT_EQ(call.warningIds[0], "cornertally:explicitZeros") << c.what;
            const std::string count = "stores " + std::to_string(c.zeros) + " explicit zero";
            EXPECT_NE(call.warnings[0].find(count), std::string::npos) << call.warnings[0];
            EXPECT_NE(call.warnings[0].find("G = G * 1 drops them"), std::string::npos);
        }
        mxDestroyArray(call.result);
    }
}

namespace {

// A graph large enough for the call to run on several threads: cliques
// of 12 vertices in a row, each sharing one vertex with the next.
mxArray *chainOfCliques(size_t cliques)
{
    std::vector<std::pair<size_t, size_t>> edges;
    for (size_t c = 0; c < cliques; ++c)
        for (size_t a = 0; a < 12; ++a)
            for (size_t b = a + 1; b < 12; ++b)
                edges.push_back({c * 11 + a, c * 11 + b});
    return fakeGraph(cliques * 11 + 1, edges);
}

} // namespace

TEST(CornertallyEntry, StoredZerosOfALargeMatrixCountedOnEveryThreadCount)
{
    // More values than several blocks of the count.
    ArrayScope scope;
    mxArray *g = scope(chainOfCliques(4000));
    const size_t stored = mxGetJc(g)[mxGetN(g)];
    ASSERT_GT(stored, size_t{1} << 19);
    size_t zeros = 0;
    for (size_t k = 0; k < stored; k += 3, ++zeros)
        mxGetPr(g)[k] = 0.0;
    for (const char *threads : {"1", "3", "8"}) {
        setEnvironment("OMP_NUM_THREADS", threads);
        ModuleCall call = callModule(1, {g});
        setEnvironment("OMP_NUM_THREADS", nullptr);
        ASSERT_FALSE(call.raised) << call.message;
        ASSERT_EQ(call.warningIds.size(), 1u) << threads;
        EXPECT_NE(call.warnings[0].find("stores " + std::to_string(zeros) + " explicit zeros"),
                  std::string::npos)
            << threads << ": " << call.warnings[0];
        mxDestroyArray(call.result);
    }
}

// The warning is given exactly when the pattern is not a simple graph,
// after the counts, which are the documented procedure's either way;
// columns merely out of order are a simple graph.
TEST(CornertallyEntry, WarnsWhenThePatternIsNotASimpleGraph)
{
    struct Case {
        const char *name;
        std::vector<size_t> jc, ir;
        std::vector<double> counts;
        const char *found; // what the warning must say, or null for none
    };
    const std::vector<Case> cases = {
        {"triangle", {0, 2, 4, 6}, {1, 2, 0, 2, 0, 1}, {1, 1, 1}, nullptr},
        {"triangle, columns out of order", {0, 2, 4, 6}, {2, 1, 2, 0, 1, 0}, {1, 1, 1}, nullptr},
        {"path with a loop", {0, 2, 4, 5}, {0, 1, 0, 2, 1}, {2, 1, 0}, "1 diagonal, 0 unpaired, 0 repeated"},
        {"upper triangle of K3", {0, 0, 1, 3}, {0, 0, 1}, {0, 0, 0}, "0 diagonal, 3 unpaired, 0 repeated"},
        {"triangle with a repeat", {0, 3, 5, 7}, {1, 1, 2, 0, 2, 0, 1}, {1, 1, 1}, "0 diagonal, 0 unpaired, 1 repeated"},
    };
    ArrayScope scope;
    for (const Case &c : cases) {
        const mxArray *g = scope(fakeSparse(c.jc.size() - 1, c.jc.size() - 1, c.jc, c.ir));
        ModuleCall call = callModule(1, {g});
        ASSERT_FALSE(call.raised) << c.name << ": " << call.message;
        EXPECT_EQ(column(call.result), c.counts) << c.name;
        mxDestroyArray(call.result);
        if (c.found == nullptr) {
            EXPECT_TRUE(call.warningIds.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(call.warningIds.size(), 1u) << c.name;
        EXPECT_EQ(call.warningIds[0], "cornertally:notSimple") << c.name;
        EXPECT_NE(call.warnings[0].find(c.found), std::string::npos)
            << c.name << ": " << call.warnings[0];
        EXPECT_NE(call.warnings[0].find("G(1:4:end) = 0"), std::string::npos) << c.name;
    }
}

// OMP_NUM_THREADS, read at each call, sets the threads; the counts are
// the same for each.
TEST(CornertallyEntry, ThreadCountFromTheEnvironmentChangesNoCount)
{
    ArrayScope scope;
    const mxArray *g = scope(chainOfCliques(1200));
    std::vector<double> first;
    for (const char *threads : {"1", "3", "16", "junk"}) {
        setEnvironment("OMP_NUM_THREADS", threads);
        ModuleCall call = callModule(1, {g});
        ASSERT_FALSE(call.raised) << call.message;
        if (first.empty())
            first = column(call.result);
        else
            EXPECT_EQ(column(call.result), first) << threads << " threads";
        mxDestroyArray(call.result);
    }
    setEnvironment("OMP_NUM_THREADS", nullptr);
    EXPECT_EQ(first[0], 55.0) << "the first vertex is in one clique of 12";
    EXPECT_EQ(first[11], 110.0) << "vertex 11 is in two";
}

// Ctrl-C: the host's interrupt state stops the call with the module's
// error, the result given back; the next call runs in full.
TEST(CornertallyEntry, InterruptEndsTheCallAndTheNextOneRuns)
{
    ArrayScope scope;
    const mxArray *g = scope(chainOfCliques(1200));
    for (const char *threads : {"1", "4"}) {
        setEnvironment("OMP_NUM_THREADS", threads);
        int asks = 0;
        setHostInterrupt([&] { return ++asks > 2; });
        const long before = liveArrays();
        ModuleCall stopped = callModule(1, {g});
        EXPECT_TRUE(stopped.raised) << threads;
        EXPECT_EQ(stopped.id, "cornertally:interrupted");
        EXPECT_EQ(stopped.message, "interrupted");
        EXPECT_EQ(liveArrays(), before) << "the result is given back";
        setHostInterrupt(nullptr);
        ModuleCall next = callModule(1, {g});
        ASSERT_FALSE(next.raised) << next.message;
        EXPECT_EQ(column(next.result)[11], 110.0);
        mxDestroyArray(next.result);
    }
    setEnvironment("OMP_NUM_THREADS", nullptr);
}

#if defined(__linux__)
// Threads of this process, from /proc.
long processThreads()
{
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    long count = 0;
    while (const dirent *entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// The threads once they stop falling for 50 ms, waiting up to a second: a
// joined thread can still be listed for a moment while the system reaps it.
long settledThreads()
{
    long now = processThreads();
    for (int wait = 0, steady = 0; wait < 100 && steady < 5; ++wait) {
        usleep(10000);
        const long next = processThreads();
        steady = next == now ? steady + 1 : 0;
        now = next;
    }
    return now;
}

// The threads kept between calls run the module's code: the host's unload
// hook joins them all, and the next call starts them again.
TEST(CornertallyEntry, UnloadJoinsTheKeptThreadsAndTheNextCallStartsThem)
{
    ArrayScope scope;
    const mxArray *g = scope(chainOfCliques(1200));
    const TallyThreadsFrom lowered(64); // threads even for this small graph
    setEnvironment("OMP_NUM_THREADS", "4");
    // A first call and unload, so that threads a sanitizer starts at the
    // first threads it sees are counted here too.
    ModuleCall first = callModule(1, {g});
    ASSERT_FALSE(first.raised) << first.message;
    mxDestroyArray(first.result);
    fakeUnloadModule();
    const long alone = settledThreads();
    for (int round = 0; round < 2; ++round) {
        ModuleCall call = callModule(1, {g});
        ASSERT_FALSE(call.raised) << call.message;
        EXPECT_EQ(column(call.result)[11], 110.0) << "round " << round;
        mxDestroyArray(call.result);
        EXPECT_GE(processThreads(), alone + 4) << "the threads stay for the next call";
        EXPECT_TRUE(fakeUnloadModule()) << "the module gives the host its unload hook";
        EXPECT_EQ(settledThreads(), alone) << "unloading joins every thread";
    }
    setEnvironment("OMP_NUM_THREADS", nullptr);
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
// With the address space capped, the working memory cannot be had: the
// call must end in the module's error, with the result given back.
TEST(CornertallyEntry, ExhaustedHeapGivesOutOfMemory)
{
    std::vector<std::pair<size_t, size_t>> edges;
    for (size_t k = 0; k + 1 < 4000000; ++k)
        edges.push_back({k, k + 1});
    ArrayScope scope;
    const mxArray *path = scope(fakeGraph(4000000, edges));
    pid_t child = fork();
    if (child == 0) {
        struct rlimit current;
        getrlimit(RLIMIT_AS, &current);
        // Room for what is mapped now and the result, not the 128 MB block.
        FILE *f = fopen("/proc/self/statm", "r");
        long pages = 0;
        if (f == nullptr || fscanf(f, "%ld", &pages) != 1)
            _exit(3);
        fclose(f);
        struct rlimit capped = {static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + (64 << 20),
                                current.rlim_max};
        setrlimit(RLIMIT_AS, &capped);
        const long before = liveArrays();
        ModuleCall call = callModule(1, {path});
        bool ok = call.raised && call.id == "cornertally:outOfMemory" &&
                  call.message == "out of memory" && liveArrays() == before;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
