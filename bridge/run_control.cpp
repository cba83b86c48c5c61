// Blocks of a call's work on its threads (run_control.h says how).
//
//   path             taken when                    bought
//   calling thread   one worker                    no thread started
//   threads a run    runBlocks on more than one    the passes that need no pool
//   kept pool        a call's pool, while no       threads started once, not once
//                    other call holds it           a call (0.73 ms on 15 threads;
//                                                  with the watching below: tally
//                                                  on 15 threads, ER 10^7 0.0405
//                                                  -> 0.0359 s, ER 10^6 5.0 -> 3.5
//                                                  ms; wedgeprobe, ER 10^7 and
//                                                  10^6 draws a bin, 31.5 -> 26.9
//                                                  ms)
//   own pool         another call holds the kept   what every call had before
//                    pool
//   watching         a thread that took part in    an empty pass on 15 threads:
//                    the last run, up to 0.5 ms;   113 -> 7 us
//                    the caller up to 50 us
#include "run_control.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

// The most threads a call starts, whatever it is told: far beyond the
// machines it runs on, and a bound on what a stray setting can ask for.
const uint32_t kMaxThreads = 1024;

// While workers run, the calling thread asks this often whether to stop.
const std::chrono::milliseconds kPollInterval(5);

struct SharedRun {
    BlockWork work;
    void *state;
    uint64_t blocks;
    std::atomic<uint64_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    uint32_t running = 0; // workers not yet done, under mutex
};

void takeBlocks(SharedRun *run, uint32_t worker)
{
    while (!run->stop.load(std::memory_order_relaxed)) {
        const uint64_t block = run->next.fetch_add(1, std::memory_order_relaxed);
        if (block >= run->blocks)
            break;
        run->work(run->state, block, worker);
    }
    std::lock_guard<std::mutex> lock(run->mutex);
    if (--run->running == 0)
        run->finished.notify_one();
}

bool stopAsked(const RunControl *control)
{
    return control != nullptr && control->stopRequested != nullptr &&
           control->stopRequested(control->context);
}

RunStatus runOnCallingThread(const RunControl *control, uint64_t blocks, BlockWork work,
                             void *state, uint64_t from)
{
    for (uint64_t block = from; block < blocks; ++block) {
        if (stopAsked(control))
            return kRunInterrupted;
        work(state, block, 0);
    }
    return kRunDone;
}

} // namespace

RunControl singleThreadControl()
{
    return RunControl{1, nullptr, nullptr};
}

uint32_t processorsAvailable()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<uint32_t>(count);
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

uint32_t threadCountFromText(const char *text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    uint64_t value = 0;
    const char *p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > kMaxThreads)
            value = kMaxThreads + 1; // stays above the cap however long the text
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (p == text || *p != '\0' || value == 0)
        return 0;
    return value > kMaxThreads ? kMaxThreads : static_cast<uint32_t>(value);
}

uint32_t workersFor(const RunControl *control, uint64_t blocks, uint64_t minimumBlocksPerThread)
{
    uint64_t workers = control != nullptr && control->threads > 0 ? control->threads : 1;
    if (workers > kMaxThreads)
        workers = kMaxThreads;
    const uint64_t per = minimumBlocksPerThread > 0 ? minimumBlocksPerThread : 1;
    if (blocks / per < workers)
        workers = blocks / per;
    return workers > 0 ? static_cast<uint32_t>(workers) : 1;
}

RunStatus runBlocks(const RunControl *control, uint32_t workers, uint64_t blocks,
                    BlockWork work, void *state)
{
    if (blocks == 0)
        return stopAsked(control) ? kRunInterrupted : kRunDone;
    if (workers <= 1)
        return runOnCallingThread(control, blocks, work, state, 0);
    // Asked once before the threads start, so that a request made during
    // an earlier pass, too short to be polled, ends the call here.
    if (stopAsked(control))
        return kRunInterrupted;

    SharedRun run;
    run.work = work;
    run.state = state;
    run.blocks = blocks;
    std::vector<std::thread> threads;
    // A thread or its record that cannot be had leaves its share to the
    // others; these are the only throwing calls, and nothing escapes here.
    try {
        threads.reserve(workers);
    } catch (...) {
        return runOnCallingThread(control, blocks, work, state, 0);
    }
    for (uint32_t w = 0; w < workers; ++w) {
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            ++run.running;
        }
        try {
            threads.emplace_back(takeBlocks, &run, w);
        } catch (...) {
            std::lock_guard<std::mutex> lock(run.mutex);
            --run.running;
            break;
        }
    }
    if (threads.empty())
        return runOnCallingThread(control, blocks, work, state, 0);

    bool interrupted = false;
    {
        std::unique_lock<std::mutex> lock(run.mutex);
        while (run.running > 0) {
            if (run.finished.wait_for(lock, kPollInterval, [&] { return run.running == 0; }))
                break;
            if (!interrupted) {
                lock.unlock();
                interrupted = stopAsked(control);
                if (interrupted)
                    run.stop.store(true, std::memory_order_relaxed);
                lock.lock();
            }
        }
    }
    for (std::thread &t : threads)
        t.join();
    return interrupted ? kRunInterrupted : kRunDone;
}

// A pool's threads take runs in turn. The caller publishes a run in one
// word, its sequence number and worker count together, so that a thread
// reads both at once; threads watch that word for a while after each run,
// and sleep only when none comes. The kept pool serves one call after
// another and sleeps between them.
struct WorkerPool {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;       // a new run, or the end of the pool
    std::condition_variable finished;   // the last worker of a run is done
    std::atomic<uint64_t> published{0}; // (run << kWorkerBits) | workers
    std::atomic<bool> ending{false};
    std::atomic<bool> resting{true};    // between calls: sleep, do not watch
    uint32_t sleepers = 0;              // threads waiting on `wake`, under mutex
    uint64_t runs = 0;                  // runs published, the caller's own
    std::atomic<uint32_t> running{0};   // workers of the run not yet done
    BlockWork work = nullptr;           // these three are written before the
    void *state = nullptr;              // run is published and read after
    uint64_t blocks = 0;
    std::atomic<uint64_t> next{0};
    std::atomic<bool> stop{false};
    uint32_t leased = 0; // the threads the call holding the pool asked for, or fewer
    bool kept = false;
    int64_t owner = 0;   // the process whose threads these are
};

namespace {

const int kWorkerBits = 11;
static_assert(kMaxThreads < (1u << kWorkerBits), "a run's worker count fits its bits");

// How long a thread that took part in a run watches for the next before
// it sleeps: the passes of a call follow each other within microseconds,
// and waking a sleeping thread takes tens of them.
const std::chrono::microseconds kWatchTime(500);
const std::chrono::microseconds kCallerWatchTime(50);

// Yields until seen() holds or `time` has passed; returns seen(). Cheaper
// than sleeping where the wait is short, and the yield leaves the
// processor to any thread that has work.
template <typename Seen>
bool watchFor(std::chrono::microseconds time, Seen seen)
{
    const auto until = std::chrono::steady_clock::now() + time;
    for (uint32_t turn = 1; !seen(); ++turn) {
        if (turn % 16 == 0 && std::chrono::steady_clock::now() > until)
            return seen();
        std::this_thread::yield();
    }
    return true;
}

// A thread of the pool: takes blocks of each run whose worker count
// includes its number, until none is left.
void servePool(WorkerPool *pool, uint32_t worker, uint64_t seen)
{
    bool tookPart = false; // in the last run seen: only then is another near
    for (;;) {
        if (tookPart)
            watchFor(kWatchTime, [&] {
                return pool->published.load(std::memory_order_acquire) != seen ||
                       pool->ending.load(std::memory_order_relaxed) ||
                       pool->resting.load(std::memory_order_relaxed);
            });
        uint64_t now = pool->published.load(std::memory_order_acquire);
        if (now == seen && !pool->ending.load(std::memory_order_relaxed)) {
            std::unique_lock<std::mutex> lock(pool->mutex);
            ++pool->sleepers;
            pool->wake.wait(lock, [&] {
                return pool->ending.load(std::memory_order_relaxed) ||
                       pool->published.load(std::memory_order_acquire) != seen;
            });
            --pool->sleepers;
            now = pool->published.load(std::memory_order_acquire);
        }
        if (pool->ending.load(std::memory_order_relaxed))
            return;
        seen = now;
        tookPart = worker < (now & ((uint64_t{1} << kWorkerBits) - 1));
        if (!tookPart)
            continue;
        const BlockWork work = pool->work;
        void *const state = pool->state;
        const uint64_t blocks = pool->blocks;
        while (!pool->stop.load(std::memory_order_relaxed)) {
            const uint64_t block = pool->next.fetch_add(1, std::memory_order_relaxed);
            if (block >= blocks)
                break;
            work(state, block, worker);
        }
        if (pool->running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(pool->mutex);
            pool->finished.notify_one();
        }
    }
}

// Adds threads up to `threads`; those that cannot be had leave the pool
// smaller. These are the only throwing calls, and nothing escapes here.
void growPool(WorkerPool *pool, uint32_t threads)
{
    try {
        pool->threads.reserve(threads);
    } catch (...) {
        return;
    }
    const uint64_t seen = pool->published.load(std::memory_order_relaxed);
    for (uint32_t w = static_cast<uint32_t>(pool->threads.size()); w < threads; ++w) {
        try {
            // Started through a lambda, whose type is this module's own:
            // the thread's start code is then no symbol that the host
            // could bind another module's threads to.
            pool->threads.emplace_back([pool, w, seen] { servePool(pool, w, seen); });
        } catch (...) {
            break;
        }
    }
}

void endPool(WorkerPool *pool)
{
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->ending.store(true, std::memory_order_relaxed);
    }
    pool->wake.notify_all();
    for (std::thread &t : pool->threads)
        t.join();
    delete pool;
}

// The process's number where fork() can make another process of this one;
// elsewhere 0, for every process alike.
int64_t currentProcess()
{
#if defined(__unix__) || defined(__APPLE__)
    return static_cast<int64_t>(getpid());
#else
    return 0;
#endif
}

// The pool kept between calls, and whether a call holds it. Starting a
// thread costs tens of microseconds, so a call on every processor would
// otherwise spend up to a millisecond on its threads alone. The record
// has no destructor: the threads are joined by releaseKeptWorkers, or end
// with the process.
std::atomic<bool> keptHeld(false);
WorkerPool *kept = nullptr;

} // namespace

WorkerPool *startWorkerPool(uint32_t threads)
{
    if (threads > kMaxThreads)
        threads = kMaxThreads;
    if (!keptHeld.exchange(true, std::memory_order_acquire)) {
        // In a child of fork() the threads stayed with the parent: the
        // record is left as it is and a pool started afresh.
        if (kept != nullptr && kept->owner != currentProcess())
            kept = nullptr;
        if (kept == nullptr) {
            kept = new (std::nothrow) WorkerPool;
            if (kept != nullptr) {
                kept->kept = true;
                kept->owner = currentProcess();
            }
        }
        if (kept != nullptr) {
            growPool(kept, threads);
            const uint32_t size = static_cast<uint32_t>(kept->threads.size());
            kept->leased = threads < size ? threads : size;
            if (kept->leased > 0)
                return kept;
        }
        keptHeld.store(false, std::memory_order_release);
    }
    // Another call holds the kept pool: this call starts its own.
    WorkerPool *pool = new (std::nothrow) WorkerPool;
    if (pool == nullptr)
        return nullptr;
    growPool(pool, threads);
    if (pool->threads.empty()) {
        delete pool;
        return nullptr;
    }
    pool->leased = static_cast<uint32_t>(pool->threads.size());
    return pool;
}

void stopWorkerPool(WorkerPool *pool)
{
    if (pool == nullptr)
        return;
    if (pool->kept) {
        pool->resting.store(true, std::memory_order_relaxed);
        keptHeld.store(false, std::memory_order_release);
        return;
    }
    endPool(pool);
}

void releaseKeptWorkers()
{
    if (keptHeld.exchange(true, std::memory_order_acquire))
        return; // a call holds it
    if (kept != nullptr && kept->owner == currentProcess())
        endPool(kept);
    kept = nullptr;
    keptHeld.store(false, std::memory_order_release);
}

RunStatus runBlocksOnPool(WorkerPool *pool, const RunControl *control, uint32_t workers,
                          uint64_t blocks, BlockWork work, void *state)
{
    if (pool == nullptr || workers <= 1 || blocks == 0)
        return runBlocks(control, workers, blocks, work, state);
    if (stopAsked(control))
        return kRunInterrupted;
    const uint32_t count = workers < pool->leased ? workers : pool->leased;
    pool->work = work;
    pool->state = state;
    pool->blocks = blocks;
    pool->next.store(0, std::memory_order_relaxed);
    pool->stop.store(false, std::memory_order_relaxed);
    pool->running.store(count, std::memory_order_relaxed);
    pool->resting.store(false, std::memory_order_relaxed);
    pool->published.store((++pool->runs << kWorkerBits) | count, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        if (pool->sleepers > 0)
            pool->wake.notify_all();
    }
    // A short run ends before the caller could sleep and be woken: it
    // watches for that long first.
    const auto done = [&] { return pool->running.load(std::memory_order_acquire) == 0; };
    watchFor(kCallerWatchTime, done);
    bool interrupted = false;
    std::unique_lock<std::mutex> lock(pool->mutex);
    while (!done()) {
        if (pool->finished.wait_for(lock, kPollInterval, done))
            break;
        if (!interrupted) {
            lock.unlock();
            interrupted = stopAsked(control);
            if (interrupted)
                pool->stop.store(true, std::memory_order_relaxed);
            lock.lock();
        }
    }
    return interrupted ? kRunInterrupted : kRunDone;
}
