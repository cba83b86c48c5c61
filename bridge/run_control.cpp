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

struct WorkerPool {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;     // a new run, or the end of the pool
    std::condition_variable finished; // the last worker of a run is done
    uint64_t generation = 0;          // runs handed out, under mutex
    bool ending = false;              // under mutex
    uint32_t workers = 0;             // of the current run, under mutex
    uint32_t running = 0;             // workers of the run not yet done, under mutex
    BlockWork work = nullptr;
    void *state = nullptr;
    uint64_t blocks = 0;
    std::atomic<uint64_t> next{0};
    std::atomic<bool> stop{false};
};

namespace {

// A pool thread: waits for each run and, when its number is among the
// run's workers, takes blocks until none is left.
void servePool(WorkerPool *pool, uint32_t worker)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        pool->wake.wait(lock, [&] { return pool->ending || pool->generation != seen; });
        if (pool->ending)
            return;
        seen = pool->generation;
        if (worker >= pool->workers)
            continue;
        const BlockWork work = pool->work;
        void *const state = pool->state;
        const uint64_t blocks = pool->blocks;
        lock.unlock();
        while (!pool->stop.load(std::memory_order_relaxed)) {
            const uint64_t block = pool->next.fetch_add(1, std::memory_order_relaxed);
            if (block >= blocks)
                break;
            work(state, block, worker);
        }
        lock.lock();
        if (--pool->running == 0)
            pool->finished.notify_one();
    }
}

} // namespace

WorkerPool *startWorkerPool(uint32_t threads)
{
    if (threads > kMaxThreads)
        threads = kMaxThreads;
    WorkerPool *pool = new (std::nothrow) WorkerPool;
    if (pool == nullptr)
        return nullptr;
    // Threads that cannot be had leave the pool smaller; these are the only
    // throwing calls, and nothing escapes here.
    try {
        pool->threads.reserve(threads);
    } catch (...) {
        delete pool;
        return nullptr;
    }
    for (uint32_t w = 0; w < threads; ++w) {
        try {
            pool->threads.emplace_back(servePool, pool, w);
        } catch (...) {
            break;
        }
    }
    if (pool->threads.empty()) {
        delete pool;
        return nullptr;
    }
    return pool;
}

void stopWorkerPool(WorkerPool *pool)
{
    if (pool == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->ending = true;
    }
    pool->wake.notify_all();
    for (std::thread &t : pool->threads)
        t.join();
    delete pool;
}

RunStatus runBlocksOnPool(WorkerPool *pool, const RunControl *control, uint32_t workers,
                          uint64_t blocks, BlockWork work, void *state)
{
    if (pool == nullptr || workers <= 1 || blocks == 0)
        return runBlocks(control, workers, blocks, work, state);
    if (stopAsked(control))
        return kRunInterrupted;
    std::unique_lock<std::mutex> lock(pool->mutex);
    const uint32_t size = static_cast<uint32_t>(pool->threads.size());
    pool->workers = workers < size ? workers : size;
    pool->running = pool->workers;
    pool->work = work;
    pool->state = state;
    pool->blocks = blocks;
    pool->next.store(0, std::memory_order_relaxed);
    pool->stop.store(false, std::memory_order_relaxed);
    ++pool->generation;
    pool->wake.notify_all();
    bool interrupted = false;
    while (pool->running > 0) {
        if (pool->finished.wait_for(lock, kPollInterval, [&] { return pool->running == 0; }))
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
