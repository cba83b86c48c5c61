// How a call's work is cut and run: the thread count from the environment's
// text, how many workers a pass starts, and that every block runs once on
// any number of workers and stops when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bridge/run_control.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/wait.h>
#include <unistd.h>
#endif

TEST(ThreadCountFromText, PositiveIntegersOnly)
{
    struct Case {
        const char *text;
        uint32_t threads;
    };
    const Case cases[] = {
        {"1", 1},       {"8", 8},        {" 15\t", 15},   {"007", 7},
        {"1024", 1024}, {"1025", 1024},  {"99999999999999999999999", 1024},
        {"0", 0},       {"", 0},         {"  ", 0},       {"-3", 0},
        {"+3", 0},      {"4x", 0},       {"1.5", 0},      {"4 4", 0},
        {"two", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(threadCountFromText(c.text), c.threads) << "\"" << c.text << "\"";
    EXPECT_EQ(threadCountFromText(nullptr), 0u);
}

TEST(WorkersFor, NoMoreThanTheBlocksRepay)
{
    struct Case {
        uint32_t threads;
        uint64_t blocks, perThread;
        uint32_t workers;
    };
    const Case cases[] = {
        {8, 1000, 4, 8},  // enough blocks for every thread
        {8, 20, 4, 5},    // five threads' worth
        {8, 3, 4, 1},     // too few for two
        {8, 0, 4, 1},     // nothing to do still runs on the calling thread
        {1, 1000, 1, 1},
        {0, 1000, 1, 1},  // a zero count means one
        {4000, 1u << 20, 1, 1024},
        {8, 1000, 0, 8},  // no minimum given: one block a thread
    };
    for (const Case &c : cases) {
        RunControl control = {c.threads, nullptr, nullptr};
        EXPECT_EQ(workersFor(&control, c.blocks, c.perThread), c.workers)
            << c.threads << " threads, " << c.blocks << " blocks, " << c.perThread << " each";
    }
    EXPECT_EQ(workersFor(nullptr, 1000, 1), 1u);
}

namespace {

// Runs `blocks` blocks through run(work) and checks that each ran once,
// every worker numbered below `workerLimit`.
template <typename Run>
void expectEveryBlockOnce(uint64_t blocks, uint32_t workerLimit, Run run)
{
    std::vector<std::atomic<int>> ran(blocks);
    for (auto &r : ran)
        r.store(0);
    std::atomic<bool> workerInRange(true);
    auto work = [&](uint64_t block, uint32_t worker) {
        ran[block].fetch_add(1);
        if (worker >= workerLimit)
            workerInRange.store(false);
    };
    ASSERT_EQ(run(work), kRunDone);
    for (uint64_t b = 0; b < blocks; ++b)
        ASSERT_EQ(ran[b].load(), 1) << "block " << b;
    EXPECT_TRUE(workerInRange.load());
}

} // namespace

TEST(RunBlocks, EveryBlockOnceOnAnyWorkerCount)
{
    for (uint32_t workers : {1u, 2u, 7u, 16u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const RunControl control = {workers, nullptr, nullptr};
        expectEveryBlockOnce(5000, workers, [&](auto &work) {
            return runBlocksOf(&control, workers, 5000, work);
        });
    }
}

namespace {

bool stopAfterTwoAsks(void *context)
{
    return static_cast<std::atomic<int> *>(context)->fetch_add(1) >= 2;
}

} // namespace

// Asked on the calling thread, between blocks on one worker and every few
// milliseconds on several: once told to stop, no new block starts.
TEST(RunBlocks, StopsWhenAsked)
{
    for (uint32_t workers : {1u, 4u}) {
        std::atomic<int> asks(0);
        std::atomic<uint64_t> done(0);
        auto work = [&](uint64_t, uint32_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            done.fetch_add(1);
        };
        RunControl control = {workers, stopAfterTwoAsks, &asks};
        EXPECT_EQ(runBlocksOf(&control, workers, 2000, work), kRunInterrupted) << workers;
        EXPECT_LT(done.load(), 2000u) << workers << " workers ran every block";
        EXPECT_GE(asks.load(), 3) << workers;
    }
    std::atomic<int> asks(0);
    RunControl control = {4, stopAfterTwoAsks, &asks};
    auto nothing = [](uint64_t, uint32_t) {};
    asks.store(5);
    EXPECT_EQ(runBlocksOf(&control, 4, 0, nothing), kRunInterrupted) << "no blocks, still asked";
}

// One pool serves run after run, each with its own worker count (more
// than the pool holds included): every block once, workers numbered below
// the run's count and the pool's size; a stop ends only the run it hits.
TEST(WorkerPool, ServesRunAfterRun)
{
    WorkerPool *pool = startWorkerPool(6);
    ASSERT_NE(pool, nullptr);
    RunControl control = {6, nullptr, nullptr};
    for (uint32_t workers : {6u, 2u, 1u, 9u, 3u, 6u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        expectEveryBlockOnce(3000, std::min(workers, 6u), [&](auto &work) {
            return runBlocksOnPoolOf(pool, &control, workers, 3000, work);
        });
    }
    std::atomic<int> asks(0);
    RunControl stopping = {6, stopAfterTwoAsks, &asks};
    std::atomic<uint64_t> done(0);
    auto slow = [&](uint64_t, uint32_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done.fetch_add(1);
    };
    EXPECT_EQ(runBlocksOnPoolOf(pool, &stopping, 6, 20000, slow), kRunInterrupted);
    EXPECT_LT(done.load(), 20000u);
    std::atomic<uint64_t> after(0);
    auto count = [&](uint64_t, uint32_t) { after.fetch_add(1); };
    EXPECT_EQ(runBlocksOnPoolOf(pool, &control, 6, 500, count), kRunDone);
    EXPECT_EQ(after.load(), 500u);
    stopWorkerPool(pool);
}

namespace {

// A call as the entry points make one: takes a pool, runs a few passes of
// varying worker counts on it, checks each, hands the pool back.
void callOnPool(uint32_t threads, uint32_t passes, uint64_t blocks)
{
    WorkerPool *pool = startWorkerPool(threads);
    ASSERT_NE(pool, nullptr);
    const RunControl control = {threads, nullptr, nullptr};
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const uint32_t workers = 2 + pass % (threads + 1);
        expectEveryBlockOnce(blocks, std::min(workers, threads), [&](auto &work) {
            return runBlocksOnPoolOf(pool, &control, workers, blocks, work);
        });
    }
    stopWorkerPool(pool);
}

} // namespace

// The pool kept between calls serves one call at a time; calls made while
// it is held run on threads of their own. Handing it back, growing it,
// and releasing it (before any call, twice, or while a call holds it,
// which must leave that call's threads alone) never costs a block.
TEST(WorkerPool, KeptPoolAcrossCallsAndThreads)
{
    releaseKeptWorkers(); // before any call here: nothing to join
    releaseKeptWorkers();
    for (uint32_t threads : {2u, 6u, 3u, 1u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        callOnPool(threads, 4, 600);
    }

    WorkerPool *held = startWorkerPool(4);
    ASSERT_NE(held, nullptr);
    releaseKeptWorkers(); // the call holding the pool keeps it
    const RunControl control = {4, nullptr, nullptr};
    expectEveryBlockOnce(2000, 4, [&](auto &work) {
        return runBlocksOnPoolOf(held, &control, 4, 2000, work);
    });

    std::vector<std::thread> callers;
    for (uint32_t c = 0; c < 3; ++c)
        callers.emplace_back([c] {
            for (int call = 0; call < 10; ++call)
                callOnPool(2 + c, 3, 400 + c);
        });
    for (std::thread &t : callers)
        t.join();
    expectEveryBlockOnce(2000, 4, [&](auto &work) {
        return runBlocksOnPoolOf(held, &control, 4, 2000, work);
    });
    stopWorkerPool(held);

    callers.clear();
    for (uint32_t c = 0; c < 3; ++c)
        callers.emplace_back([c] {
            for (int call = 0; call < 10; ++call)
                callOnPool(3, 2, 300 + c);
        });
    for (int i = 0; i < 20; ++i) {
        releaseKeptWorkers(); // between the calls, as a host might
        std::this_thread::yield();
    }
    for (std::thread &t : callers)
        t.join();
    releaseKeptWorkers();
    releaseKeptWorkers();
    callOnPool(4, 2, 500); // started again after the release
    releaseKeptWorkers();
}

#if defined(__unix__) || defined(__APPLE__)
#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif
#if !defined(UNDER_THREAD_SANITIZER)
namespace {

// One call in a child of fork(), checked without the test framework,
// whose record stays with the parent: true when every block ran once.
bool callRunsEveryBlockOnce(uint32_t threads, uint64_t blocks)
{
    WorkerPool *pool = startWorkerPool(threads);
    if (pool == nullptr)
        return false;
    const RunControl control = {threads, nullptr, nullptr};
    std::vector<std::atomic<int>> ran(blocks);
    for (auto &r : ran)
        r.store(0);
    auto work = [&](uint64_t block, uint32_t) { ran[block].fetch_add(1); };
    bool ok = true;
    for (uint32_t workers : {threads, 2u, threads})
        ok = runBlocksOnPoolOf(pool, &control, workers, blocks, work) == kRunDone && ok;
    stopWorkerPool(pool);
    for (auto &r : ran)
        ok = ok && r.load() == 3;
    return ok;
}

} // namespace
#endif

// A child of fork() has none of its parent's threads: its calls start a
// pool of their own and end, whether the parent's pool was asleep at the
// fork or held by a call on another thread. A child that hangs is ended
// by its alarm and fails the test.
TEST(WorkerPool, ChildOfForkRunsItsOwnCalls)
{
#if defined(UNDER_THREAD_SANITIZER)
    GTEST_SKIP() << "ThreadSanitizer cannot follow a fork of a threaded process";
#else
    for (bool parentInCall : {false, true}) {
        SCOPED_TRACE(parentInCall ? "a call holds the pool at the fork" : "the pool asleep");
        callOnPool(4, 3, 500);
        std::atomic<bool> calling(parentInCall);
        std::thread caller;
        if (parentInCall)
            caller = std::thread([&] {
                while (calling.load())
                    callOnPool(3, 2, 300);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const pid_t child = fork();
        if (child == 0) {
            alarm(10);
            bool ok = callRunsEveryBlockOnce(4, 3000);
            releaseKeptWorkers();
            ok = callRunsEveryBlockOnce(3, 1000) && ok;
            _exit(ok ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        calling.store(false);
        if (caller.joinable())
            caller.join();
        EXPECT_TRUE(WIFEXITED(status)) << "the child did not end by itself: status " << status;
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
    releaseKeptWorkers();
#endif
}
#endif
