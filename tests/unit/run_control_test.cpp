// How a call's work is cut and run: the thread count from the environment's
// text, how many workers a pass takes by the policy's table, that every
// block runs once on any number of workers and stops when asked, that the
// threads stay between calls until released, and that a child of fork()
// runs calls of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/run_control.h"
#include "environment.h"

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

// The policy's rule, on a row of the table set for the test: one thread
// below `from`, else a thread for every `perThread` blocks, as many as
// the call may have. The adapter for callers not yet on the run layer
// follows the same rule with no threshold.
TEST(ThreadsFor, NoMoreThanTheBlocksRepay)
{
    struct Case {
        uint32_t threads;
        uint64_t from, size, blocks, perThread;
        uint32_t workers;
    };
    const Case cases[] = {
        {8, 0, 1000, 1000, 4, 8},  // enough blocks for every thread
        {8, 0, 20, 20, 4, 5},      // five threads' worth
        {8, 0, 3, 3, 4, 1},        // too few for two
        {8, 0, 0, 0, 4, 1},        // nothing to do still runs on the calling thread
        {1, 0, 1000, 1000, 1, 1},
        {0, 0, 1000, 1000, 1, 1},  // a zero count means one
        {4000, 0, 1u << 20, 1u << 20, 1, 1024},
        {8, 0, 1000, 1000, 0, 8},  // no share given: one block a thread
        {8, 64, 63, 1000, 1, 1},   // below the threshold, whatever the blocks
        {8, 64, 64, 20, 4, 5},     // at it, the blocks decide
        {8, 64, 1000, 3, 4, 1},
    };
    const WorkPolicy saved = runPolicy[kWorkEdgeListBlocks];
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, size " + std::to_string(c.size) +
                     " from " + std::to_string(c.from) + ", " + std::to_string(c.blocks) +
                     " blocks, " + std::to_string(c.perThread) + " each");
        runPolicy[kWorkEdgeListBlocks] = WorkPolicy{c.from, c.perThread};
        const RunControl control = {c.threads, nullptr, nullptr};
        const RunCall call(&control);
        EXPECT_EQ(threadsFor(&call, kWorkEdgeListBlocks, c.size, c.blocks), c.workers);
        if (c.from == 0) {
            EXPECT_EQ(threadsFor(&call, kWorkEdgeListBlocks, c.blocks), c.workers);
        }
    }
    runPolicy[kWorkEdgeListBlocks] = saved;
    const RunCall none(nullptr);
    EXPECT_EQ(threadsFor(&none, kWorkEdgeListBlocks, 1000), 1u);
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

uint64_t mixed(uint64_t x)
{
    x ^= x >> 31;
    x *= 0x9e3779b97f4a7c15ULL;
    return x ^ (x >> 29);
}

} // namespace

// One call, pass after pass of varying worker counts (more than the call
// may have included): every block once, workers numbered below both.
TEST(RunCall, EveryBlockOnceOnAnyWorkerCount)
{
    for (uint32_t threads : {1u, 2u, 7u, 16u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const RunControl control = {threads, nullptr, nullptr};
        RunCall call(&control);
        for (uint32_t workers : {threads, 1u, 2u, threads + 3, threads}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            expectEveryBlockOnce(5000, std::min(workers, threads), [&](auto &work) {
                return runPass(&call, workers, 5000, work);
            });
        }
    }
}

// What blocks compute from their numbers alone comes out the same on any
// thread count, pass after pass of one call.
TEST(RunCall, SameResultsOnAnyThreadCount)
{
    const uint64_t blocks = 3001;
    std::vector<uint64_t> first;
    for (uint32_t threads : {1u, 2u, 5u, 16u}) {
        const RunControl control = {threads, nullptr, nullptr};
        RunCall call(&control);
        std::vector<uint64_t> out(blocks, 0);
        auto square = [&](uint64_t block, uint32_t) { out[block] = mixed(block); };
        ASSERT_EQ(runPass(&call, threads, blocks, square), kRunDone);
        auto chain = [&](uint64_t block, uint32_t) { out[block] = mixed(out[block] ^ block); };
        ASSERT_EQ(runPass(&call, threadsFor(&call, kWorkStoredZeroBlocks, blocks), blocks, chain),
                  kRunDone);
        if (first.empty())
            first = out;
        EXPECT_EQ(out, first) << threads << " threads";
    }
}

namespace {

bool stopAfterTwoAsks(void *context)
{
    return static_cast<std::atomic<int> *>(context)->fetch_add(1) >= 2;
}

// Told to stop once the blocks started reach `after`; records how many
// had started when it said so. Blocks from `after` on wait until it has,
// so that no pass ends before it is asked however fast the blocks run,
// and a while longer, for the caller to pass the answer on to the workers;
// but not on the calling thread, which is the one to ask.
struct StopAtBlock {
    std::atomic<uint64_t> started{0};
    std::atomic<bool> told{false};
    uint64_t after;
    uint64_t startedAtStop = 0;
    int asks = 0;
    const std::thread::id caller = std::this_thread::get_id();

    void block(uint64_t number)
    {
        started.fetch_add(1);
        if (number < after || std::this_thread::get_id() == caller)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!told.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
};

bool stopAtBlock(void *context)
{
    StopAtBlock *s = static_cast<StopAtBlock *>(context);
    ++s->asks;
    const uint64_t seen = s->started.load();
    if (seen < s->after)
        return false;
    s->startedAtStop = seen;
    s->told.store(true);
    return true;
}

} // namespace

// Asked on the calling thread, between blocks on one worker and every few
// milliseconds on several: once told to stop, a worker starts no new
// block, so at most one a worker starts after the answer; the call's
// later passes end at once without asking again, and shouldStop answers
// the same.
TEST(RunCall, StopsWithinABlockAWorker)
{
    for (uint32_t workers : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        StopAtBlock stop;
        stop.after = 40;
        RunControl control = {workers, stopAtBlock, &stop};
        RunCall call(&control);
        auto work = [&](uint64_t block, uint32_t) { stop.block(block); };
        EXPECT_EQ(runPass(&call, workers, 100000, work), kRunInterrupted);
        ASSERT_GE(stop.startedAtStop, stop.after);
        EXPECT_LE(stop.started.load(), stop.startedAtStop + workers);
        if (workers == 1) {
            EXPECT_EQ(stop.started.load(), stop.after) << "asked before every block";
        }
        const int asks = stop.asks;
        std::atomic<uint64_t> later(0);
        auto count = [&](uint64_t, uint32_t) { later.fetch_add(1); };
        EXPECT_EQ(runPass(&call, workers, 10, count), kRunInterrupted);
        EXPECT_TRUE(shouldStop(&call));
        EXPECT_EQ(later.load(), 0u);
        EXPECT_EQ(stop.asks, asks) << "asked again once told";
    }
    for (uint32_t workers : {1u, 4u}) {
        std::atomic<int> asks(0);
        RunControl control = {4, stopAfterTwoAsks, &asks};
        RunCall call(&control);
        auto nothing = [](uint64_t, uint32_t) {};
        asks.store(5);
        EXPECT_EQ(runPass(&call, workers, 0, nothing), kRunInterrupted) << "no blocks, still asked";
    }
    // A long stretch of the calling thread's own work asks through the call.
    std::atomic<int> asks(0);
    RunControl control = {1, stopAfterTwoAsks, &asks};
    RunCall call(&control);
    int round = 0;
    while (!shouldStop(&call))
        ++round;
    EXPECT_EQ(round, 2);
    EXPECT_EQ(asks.load(), 3);
    RunCall never(nullptr);
    EXPECT_FALSE(shouldStop(&never));
}

// takeThreads reports what the passes will have: never more than asked
// or than the call may have, one on a call of one thread.
TEST(RunCall, TakeThreadsSaysWhatPassesGet)
{
    const RunControl one = {1, nullptr, nullptr};
    RunCall single(&one);
    EXPECT_EQ(takeThreads(&single, 8), 1u);
    EXPECT_EQ(single.pool, nullptr) << "a call of one thread takes none";
    const RunControl six = {6, nullptr, nullptr};
    RunCall call(&six);
    EXPECT_EQ(takeThreads(&call, 1), 1u);
    const uint32_t got = takeThreads(&call, 4);
    EXPECT_GE(got, 1u);
    EXPECT_LE(got, 4u);
    EXPECT_LE(takeThreads(&call, 9), 6u);
}

namespace {

// Counts the ends of the threads that ran a block of a test's passes.
std::atomic<int> threadsEnded(0);

struct EndWatch {
    bool armed = false;
    ~EndWatch()
    {
        if (armed)
            threadsEnded.fetch_add(1);
    }
};

thread_local EndWatch endWatch;

// A pass of `threads` blocks on as many workers, each block held until
// all have started, so that every worker runs one and marks its thread
// (the calling thread, the pass's last worker, among them); returns the
// ids of the pool's threads.
std::vector<std::thread::id> markedPass(RunCall *call, uint32_t threads)
{
    std::mutex lock;
    std::vector<std::thread::id> ids;
    std::atomic<uint32_t> arrived(0);
    const std::thread::id caller = std::this_thread::get_id();
    auto mark = [&](uint64_t, uint32_t) {
        if (std::this_thread::get_id() != caller)
            endWatch.armed = true;
        {
            std::lock_guard<std::mutex> guard(lock);
            ids.push_back(std::this_thread::get_id());
        }
        arrived.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < threads && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };
    EXPECT_EQ(runPass(call, threads, threads, mark), kRunDone);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "two blocks on one thread";
    EXPECT_EQ(ids.size(), threads);
    ids.erase(std::remove(ids.begin(), ids.end(), caller), ids.end());
    EXPECT_GE(ids.size() + 1, threads) << "the pass took too few of the pool's threads";
    return ids;
}

} // namespace

// The threads stay between calls, asleep: a later call runs on the same
// ones and none ends; a call made within another on the same thread
// shares them; releasing them ends every one, and a call after it starts
// them again.
TEST(RunCall, ThreadsKeptBetweenCallsUntilReleased)
{
    releaseKeptWorkers();
    const RunControl control = {4, nullptr, nullptr};
    std::vector<std::thread::id> first;
    {
        RunCall call(&control);
        first = markedPass(&call, 4);
    }
    ASSERT_FALSE(first.empty());
    const int endedBefore = threadsEnded.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        RunCall call(&control);
        for (const std::thread::id &id : markedPass(&call, 4))
            EXPECT_NE(std::find(first.begin(), first.end(), id), first.end())
                << "a thread started afresh";
        {
            RunCall inner(&control);
            for (const std::thread::id &id : markedPass(&inner, 3))
                EXPECT_NE(std::find(first.begin(), first.end(), id), first.end())
                    << "a call within a call started threads";
        }
        EXPECT_FALSE(markedPass(&call, 4).empty()) << "the outer call lost its threads";
    }
    EXPECT_EQ(threadsEnded.load(), endedBefore) << "a thread ended between calls";
    releaseKeptWorkers();
    EXPECT_EQ(threadsEnded.load(), endedBefore + static_cast<int>(first.size()));
    RunCall again(&control);
    EXPECT_FALSE(markedPass(&again, 4).empty());
}

// A block the calling thread runs may make a call of its own, as any
// block may: while the call's run is under way on the kept pool, that call
// takes threads of its own rather than sharing the pool.
TEST(RunCall, CallsWithinBlocksTakeThreadsOfTheirOwn)
{
    const RunControl control = {4, nullptr, nullptr};
    RunCall call(&control);
    std::vector<std::atomic<int>> ran(8 * 300);
    for (auto &r : ran)
        r.store(0);
    auto outer = [&](uint64_t block, uint32_t) {
        RunCall inner(&control);
        auto work = [&](uint64_t b, uint32_t) { ran[block * 300 + b].fetch_add(1); };
        EXPECT_EQ(runPass(&inner, 3, 300, work), kRunDone);
    };
    for (int pass = 0; pass < 20; ++pass) {
        ASSERT_EQ(runPass(&call, 4, 8, outer), kRunDone);
        for (size_t i = 0; i < ran.size(); ++i)
            ASSERT_EQ(ran[i].exchange(0), 1) << "pass " << pass << ", block " << i / 300;
    }
}

// Between calls the kept pool's threads sleep: over a tenth of a second
// after a call of many passes, the process uses a small part of the time
// that one thread watching would, let alone all of them.
TEST(RunCall, ThreadsSleepBetweenCalls)
{
    const RunControl control = {8, nullptr, nullptr};
    {
        RunCall call(&control);
        auto work = [](uint64_t, uint32_t) {};
        for (int pass = 0; pass < 50; ++pass)
            ASSERT_EQ(runPass(&call, 1 + pass % 8, 64, work), kRunDone);
        ASSERT_NE(call.pool, nullptr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double before = processSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(processSeconds() - before, 0.05);
}

// runBeside runs its side on another thread at once with main (main waits
// for it here; passes main runs meanwhile leave the side alone), and
// refuses on a call of one thread, running neither.
TEST(RunCall, SideBesideTheCallingThread)
{
    for (int round = 0; round < 3; ++round) {
        const RunControl control = {2, nullptr, nullptr};
        RunCall call(&control);
        std::mutex lock;
        std::condition_variable seen;
        bool sideRan = false;
        bool mainSawSide = false;
        std::thread::id sideThread;
        bool mainDone = false;
        bool sideWaited = false;
        // Holds its thread until main's passes are done.
        auto side = [&] {
            std::unique_lock<std::mutex> guard(lock);
            sideRan = true;
            sideThread = std::this_thread::get_id();
            seen.notify_all();
            sideWaited = seen.wait_for(guard, std::chrono::seconds(10), [&] { return mainDone; });
        };
        auto main = [&] {
            {
                std::unique_lock<std::mutex> guard(lock);
                mainSawSide =
                    seen.wait_for(guard, std::chrono::seconds(20), [&] { return sideRan; });
            }
            // Passes while the side holds a thread: the call's own and a
            // nested call's, neither disturbing the side's.
            expectEveryBlockOnce(300, 2, [&](auto &work) { return runPass(&call, 2, 300, work); });
            RunCall inner(&control);
            expectEveryBlockOnce(300, 2, [&](auto &work) { return runPass(&inner, 2, 300, work); });
            std::lock_guard<std::mutex> guard(lock);
            mainDone = true;
            seen.notify_all();
        };
        ASSERT_TRUE(runBeside(&call, side, main));
        EXPECT_TRUE(mainSawSide);
        EXPECT_TRUE(sideWaited) << "a pass of main waited for the side's thread";
        EXPECT_NE(sideThread, std::this_thread::get_id());
        expectEveryBlockOnce(500, 2, [&](auto &work) { return runPass(&call, 2, 500, work); });
    }
    const RunControl one = {1, nullptr, nullptr};
    RunCall call(&one);
    bool ran = false;
    auto side = [&] { ran = true; };
    auto main = [&] { ran = true; };
    EXPECT_FALSE(runBeside(&call, side, main));
    EXPECT_FALSE(ran);
}

// A call of one pass, as the modules not yet converted make one: every
// block once; a pass of blocks that every worker, the calling thread
// among them, keeps busy stops when asked, and one asks even with no
// blocks.
TEST(RunCall, OnePassCallRunsAndStops)
{
    for (uint32_t workers : {1u, 2u, 7u, 16u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const RunControl control = {workers, nullptr, nullptr};
        RunCall call(&control);
        expectEveryBlockOnce(5000, workers, [&](auto &work) {
            return runPass(&call, workers, 5000, work);
        });
    }
    for (uint32_t workers : {1u, 4u}) {
        std::atomic<int> asks(0);
        std::atomic<uint64_t> done(0);
        auto work = [&](uint64_t, uint32_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            done.fetch_add(1);
        };
        RunControl control = {workers, stopAfterTwoAsks, &asks};
        RunCall call(&control);
        EXPECT_EQ(runPass(&call, workers, 2000, work), kRunInterrupted) << workers;
        EXPECT_LT(done.load(), 2000u) << workers << " workers ran every block";
        EXPECT_GE(asks.load(), 3) << workers;
    }
    std::atomic<int> asks(0);
    RunControl control = {4, stopAfterTwoAsks, &asks};
    RunCall call(&control);
    auto nothing = [](uint64_t, uint32_t) {};
    asks.store(5);
    EXPECT_EQ(runPass(&call, 4, 0, nothing), kRunInterrupted) << "no blocks, still asked";
}

// One call's threads serve pass after pass, each with its own worker
// count (more than the call's threads included): every block once,
// workers numbered below the pass's count and the call's threads. A stop
// ends its call; the next call runs on the same kept threads.
TEST(RunCall, ServesPassAfterPass)
{
    const RunControl control = {6, nullptr, nullptr};
    {
        RunCall call(&control);
        for (uint32_t workers : {6u, 2u, 1u, 9u, 3u, 6u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            expectEveryBlockOnce(3000, std::min(workers, 6u), [&](auto &work) {
                return runPass(&call, workers, 3000, work);
            });
        }
    }
    std::atomic<int> asks(0);
    const RunControl stopping = {6, stopAfterTwoAsks, &asks};
    std::atomic<uint64_t> done(0);
    auto slow = [&](uint64_t, uint32_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done.fetch_add(1);
    };
    {
        RunCall call(&stopping);
        EXPECT_EQ(runPass(&call, 6, 20000, slow), kRunInterrupted);
    }
    EXPECT_LT(done.load(), 20000u);
    std::atomic<uint64_t> after(0);
    auto count = [&](uint64_t, uint32_t) { after.fetch_add(1); };
    RunCall call(&control);
    EXPECT_EQ(runPass(&call, 6, 500, count), kRunDone);
    EXPECT_EQ(after.load(), 500u);
}

namespace {

// A call as the modules make one: a few passes of varying worker counts,
// each checked.
void callOnPool(uint32_t threads, uint32_t passes, uint64_t blocks)
{
    const RunControl control = {threads, nullptr, nullptr};
    RunCall call(&control);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const uint32_t workers = 2 + pass % (threads + 1);
        expectEveryBlockOnce(blocks, std::min(workers, threads), [&](auto &work) {
            return runPass(&call, workers, blocks, work);
        });
    }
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

    const RunControl control = {4, nullptr, nullptr};
    RunCall *held = new RunCall(&control);
    expectEveryBlockOnce(2000, 4, [&](auto &work) { return runPass(held, 4, 2000, work); });
    ASSERT_NE(held->pool, nullptr);
    releaseKeptWorkers(); // the call holding the pool keeps it
    expectEveryBlockOnce(2000, 4, [&](auto &work) { return runPass(held, 4, 2000, work); });

    std::vector<std::thread> callers;
    for (uint32_t c = 0; c < 3; ++c)
        callers.emplace_back([c] {
            for (int call = 0; call < 10; ++call)
                callOnPool(2 + c, 3, 400 + c);
        });
    for (std::thread &t : callers)
        t.join();
    expectEveryBlockOnce(2000, 4, [&](auto &work) { return runPass(held, 4, 2000, work); });
    delete held;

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
    const RunControl control = {threads, nullptr, nullptr};
    std::vector<std::atomic<int>> ran(blocks);
    for (auto &r : ran)
        r.store(0);
    auto work = [&](uint64_t block, uint32_t) { ran[block].fetch_add(1); };
    bool ok = true;
    {
        RunCall call(&control);
        for (uint32_t workers : {threads, 2u, threads})
            ok = runPass(&call, workers, blocks, work) == kRunDone && ok;
        ok = ok && takeThreads(&call, threads) > 1;
    }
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
