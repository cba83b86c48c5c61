// The run layer (run_control.h says what it offers).
//
// A pass on one worker runs on the calling thread, which asks whether to
// stop before each block. A pass on more runs on the call's pool with the
// calling thread as its last worker: it starts on the blocks at once, so
// that a short pass is not held up by the threads' waking, and asks
// between its blocks every few milliseconds, then while the others end.
// The pool is the process's kept one while no other call holds it, else
// the call's own; it grows to the most workers any pass of the call asks
// for.
//
// A pool's threads, after a run they took part in, watch for the next one
// for a while before they sleep, and the caller watches for a short run's
// end before it sleeps: the passes of a call follow each other within
// microseconds, and waking a sleeping thread takes tens of them. Each
// thread sleeps on its own, and a run wakes only those it takes: woken
// together on one lock, the threads would wake one after another.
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

// How many threads for how much work, every kind in one place. The
// thresholds are where a further thread stops repaying its wake-up and
// its share of the pass's extra work, measured on the benchmark graphs
// (docs/performance.md); a zero `from` lets the blocks alone decide.
WorkPolicy runPolicy[kWorkKinds] = {
    // kWorkPairBlocks: eight blocks of pairs a thread.
    {0, 8},
    // kWorkColumnBlocks: four blocks of columns a thread.
    {0, 4},
    // kWorkEdgeListBlocks
    {0, 4},
    // kWorkIndexBlocks: the checks read every index once.
    {0, 4},
    // kWorkStoredZeroBlocks: a block is long enough for a thread alone.
    {0, 1},
    // kWorkDrawsInCache, kWorkDrawsBeyondCache: a thread's share of the
    // draws must repay its wake-up several times over; a draw beyond the
    // caches takes several times as long as one within.
    {0, 8192},
    {0, 2048},
    // kWorkOrderCheckBlocks: a block of 2^18 entries each.
    {0, 1},
    // kWorkBinnedVertices: the sampler's and the curve's weights, in runs
    // of 2^15 vertices, a thread a run.
    {0, uint64_t{1} << 15},
    // kWorkBinningVertices: below 2^18 vertices one thread bins in less
    // time than the threads would save.
    {uint64_t{1} << 18, uint64_t{1} << 15},
    // kWorkTallyPasses, kWorkTallyWalks: waking threads for each pass and
    // the parallel passes' extra work cost more than the threads save
    // below 2^18; above, a thread for every quarter of that. A walker
    // beyond the first also has n bytes of scratch to take and clear.
    {uint64_t{1} << 18, uint64_t{1} << 16},
    {uint64_t{1} << 18, uint64_t{1} << 16},
    // kWorkMeasureBlocks: one thread below 2^18 entries, else a thread for
    // every four blocks of forward entries.
    {uint64_t{1} << 18, 4},
    // kWorkCurveDrawsInCache, kWorkCurveDrawsBeyondCache: blocks of 256
    // draws, 2048 a thread where the graph sits in the caches, 512 beyond
    // (from 2^21 entries): a round's draws are few, and a thread already
    // started wakes in microseconds.
    {0, 8},
    {0, 2},
    // kWorkCurveExactRuns: runs of up to 64 vertices or 2^15 reads.
    {0, 2},
    // kWorkCurveExactReads: a thread for every 2^15 reads (a few hundred
    // microseconds of work beyond the caches, less within), as the draws
    // it stands in for take every thread from a few thousand draws.
    {0, uint64_t{1} << 15},
    // kWorkCurveBins: bins weighed for their exact cost, a few thousand
    // reads a bin.
    {0, 8},
    // kWorkCurveWedgeSums: runs of 2^15 vertices, a thread a run.
    {0, 1},
};

namespace {

// The most threads a call starts, whatever it is told: far beyond the
// machines it runs on, and a bound on what a stray setting can ask for.
const uint32_t kMaxThreads = 1024;

// While workers run, the calling thread asks this often whether to stop.
const std::chrono::milliseconds kPollInterval(5);

const int kWorkerBits = 11;
static_assert(kMaxThreads < (1u << kWorkerBits), "a run's worker count fits its bits");

// How long a thread that took part in a run watches for the next before
// it sleeps, and how long the caller watches for a run's end.
const std::chrono::microseconds kWatchTime(500);
const std::chrono::microseconds kCallerWatchTime(50);

// The one place the control is asked.
bool stopAsked(const RunControl *control)
{
    return control != nullptr && control->stopRequested != nullptr &&
           control->stopRequested(control->context);
}

uint32_t callThreads(const RunControl *control)
{
    const uint32_t threads = control != nullptr && control->threads > 0 ? control->threads : 1;
    return threads < kMaxThreads ? threads : kMaxThreads;
}

} // namespace

// A pool's threads take runs in turn. The caller publishes a run in one
// word, its sequence number and worker count together, so that a thread
// reads both at once; threads watch that word for a while after each run,
// and sleep only when none comes. The kept pool serves one call after
// another and sleeps between them.
// A thread's own place to sleep, each allocated apart: a run wakes only
// the threads it takes, each on its own, so that none waits on a lock the
// others hold as they wake.
struct PoolSlot {
    std::mutex mutex;
    std::condition_variable wake;     // a run that takes the thread, or the end of the pool
    std::atomic<bool> asleep{false};
};

struct WorkerPool {
    std::vector<std::thread> threads;
    PoolSlot *slots[kMaxThreads] = {};  // one a thread, by its number
    std::mutex mutex;
    std::condition_variable finished;   // the last worker of a run is done
    std::atomic<uint64_t> published{0}; // (run << kWorkerBits) | workers
    std::atomic<bool> ending{false};
    std::atomic<bool> resting{true};    // between calls: sleep, do not watch
    uint64_t runs = 0;                  // runs published, the caller's own
    std::atomic<uint32_t> running{0};   // workers of the run not yet done
    BlockWork work = nullptr;           // these three are written before the
    void *state = nullptr;              // run is published and read after
    uint64_t blocks = 0;
    std::atomic<uint64_t> next{0};
    std::atomic<bool> stop{false};
    uint32_t leased = 0; // the threads the call holding the pool may use
    bool beside = false; // a side task holds worker 0: no run may be published
    bool callerBusy = false; // the caller runs a block: no call within it shares the pool
    bool kept = false;
    int64_t owner = 0;   // the process whose threads these are
};

namespace {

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
    PoolSlot *slot = pool->slots[worker];
    for (;;) {
        if (tookPart)
            watchFor(kWatchTime, [&] {
                return pool->published.load(std::memory_order_acquire) != seen ||
                       pool->ending.load(std::memory_order_relaxed) ||
                       pool->resting.load(std::memory_order_relaxed);
            });
        uint64_t now = pool->published.load(std::memory_order_acquire);
        if (now == seen && !pool->ending.load(std::memory_order_relaxed)) {
            // The mark is set before the word is looked at again, and the
            // caller looks at the mark after it publishes: one of the two
            // sees the other (both in the one total order).
            std::unique_lock<std::mutex> lock(slot->mutex);
            slot->asleep.store(true);
            slot->wake.wait(lock, [&] {
                return pool->ending.load() || pool->published.load() != seen;
            });
            slot->asleep.store(false);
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
    if (pool->threads.size() >= threads)
        return;
    try {
        pool->threads.reserve(threads);
    } catch (...) {
        return;
    }
    const uint64_t seen = pool->published.load(std::memory_order_relaxed);
    for (uint32_t w = static_cast<uint32_t>(pool->threads.size()); w < threads; ++w) {
        try {
            if (pool->slots[w] == nullptr)
                pool->slots[w] = new PoolSlot;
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
    pool->ending.store(true);
    for (size_t w = 0; w < pool->threads.size(); ++w) {
        std::lock_guard<std::mutex> lock(pool->slots[w]->mutex);
        pool->slots[w]->wake.notify_one();
    }
    for (std::thread &t : pool->threads)
        t.join();
    for (PoolSlot *slot : pool->slots)
        delete slot;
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

// The calls of this thread that hold the kept pool: a call made from
// within another on the same thread (between the outer call's passes,
// which cannot run meanwhile) shares the outer call's pool rather than
// starting threads of its own.
thread_local uint32_t keptCalls = 0;

// The kept pool if no call holds it, else one of the caller's own, with
// up to `threads` threads; null when not one thread could be had.
WorkerPool *takePool(uint32_t threads)
{
    if (threads > kMaxThreads)
        threads = kMaxThreads;
    // A child of fork() made within a call has none of its threads.
    if (keptCalls > 0 && kept->owner != currentProcess())
        keptCalls = 0;
    if (keptCalls > 0 && !kept->beside && !kept->callerBusy) {
        growPool(kept, threads);
        const uint32_t size = static_cast<uint32_t>(kept->threads.size());
        const uint32_t usable = threads < size ? threads : size;
        if (kept->leased < usable)
            kept->leased = usable;
        ++keptCalls;
        return kept;
    }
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
            if (kept->leased > 0) {
                keptCalls = 1;
                return kept;
            }
        }
        keptHeld.store(false, std::memory_order_release);
    }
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

void givePool(WorkerPool *pool)
{
    if (pool == nullptr)
        return;
    if (pool->kept) {
        if (keptCalls > 1) {
            --keptCalls;
            return;
        }
        keptCalls = 0;
        pool->resting.store(true, std::memory_order_relaxed);
        keptHeld.store(false, std::memory_order_release);
        return;
    }
    endPool(pool);
}

// The threads the call's pool lets a pass have, up to `workers`, the pool
// taken or grown for them where it is the call's own; 0 with no pool.
uint32_t poolThreads(RunCall *call, uint32_t workers)
{
    if (workers > call->threads)
        workers = call->threads;
    if (call->pool != nullptr && call->pool->beside)
        return 0;
    if (call->pool == nullptr) {
        if (call->borrowed)
            return 0;
        call->pool = takePool(workers);
        if (call->pool == nullptr)
            return 0;
    } else if (!call->borrowed && call->pool->leased < workers) {
        growPool(call->pool, workers);
        const uint32_t size = static_cast<uint32_t>(call->pool->threads.size());
        call->pool->leased = workers < size ? workers : size;
    }
    return workers < call->pool->leased ? workers : call->pool->leased;
}

// Publishes a run of `workers` of the pool's threads over `blocks` blocks.
void publishRun(WorkerPool *pool, uint32_t workers, uint64_t blocks, BlockWork work, void *state)
{
    pool->work = work;
    pool->state = state;
    pool->blocks = blocks;
    pool->next.store(0, std::memory_order_relaxed);
    pool->stop.store(false, std::memory_order_relaxed);
    pool->running.store(workers, std::memory_order_relaxed);
    pool->resting.store(false, std::memory_order_relaxed);
    pool->published.store((++pool->runs << kWorkerBits) | workers);
    for (uint32_t w = 0; w < workers; ++w) {
        PoolSlot *slot = pool->slots[w];
        if (slot->asleep.load()) {
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->wake.notify_one();
        }
    }
}

// Waits for the published run's end; with `asking`, asks the call every
// poll interval whether to stop and, once told, lets no worker take a
// further block.
void awaitRun(RunCall *call, bool asking)
{
    WorkerPool *pool = call->pool;
    // A short run ends before the caller could sleep and be woken: it
    // watches for that long first.
    const auto done = [&] { return pool->running.load(std::memory_order_acquire) == 0; };
    watchFor(kCallerWatchTime, done);
    std::unique_lock<std::mutex> lock(pool->mutex);
    while (!done()) {
        if (pool->finished.wait_for(lock, kPollInterval, done))
            break;
        // A taken worker asleep this long may have missed its wake-up
        // where the machine (or its emulator) lets the mark and the word
        // cross: the run cannot end without it, so it is woken again.
        lock.unlock();
        const uint64_t taken =
            pool->published.load() & ((uint64_t{1} << kWorkerBits) - 1);
        for (uint64_t w = 0; w < taken; ++w) {
            PoolSlot *slot = pool->slots[w];
            if (slot->asleep.load()) {
                std::lock_guard<std::mutex> held(slot->mutex);
                slot->wake.notify_one();
            }
        }
        lock.lock();
        if (asking && !call->stopped) {
            lock.unlock();
            if (shouldStop(call))
                pool->stop.store(true, std::memory_order_relaxed);
            lock.lock();
        }
    }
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

RunCall::RunCall(const RunControl *control_)
    : control(control_), threads(callThreads(control_)), pool(nullptr), borrowed(false),
      stopped(false)
{
}

RunCall::~RunCall()
{
    if (!borrowed)
        givePool(pool);
}

uint32_t threadsFor(const RunCall *call, WorkKind kind, uint64_t size, uint64_t blocks)
{
    const WorkPolicy policy = runPolicy[kind];
    if (size < policy.from)
        return 1;
    const uint64_t per = policy.perThread > 0 ? policy.perThread : 1;
    const uint64_t workers = blocks / per;
    if (workers >= call->threads)
        return call->threads;
    return workers > 0 ? static_cast<uint32_t>(workers) : 1;
}

uint32_t threadsFor(const RunCall *call, WorkKind kind, uint64_t blocks)
{
    return threadsFor(call, kind, blocks, blocks);
}

uint32_t takeThreads(RunCall *call, uint32_t workers)
{
    if (workers > call->threads)
        workers = call->threads;
    if (workers <= 1)
        return 1;
    const uint32_t got = poolThreads(call, workers);
    return got > 1 ? got : 1;
}

bool shouldStop(RunCall *call)
{
    if (!call->stopped)
        call->stopped = stopAsked(call->control);
    return call->stopped;
}

RunStatus runPass(RunCall *call, uint32_t workers, uint64_t blocks, BlockWork work, void *state)
{
    // Asked once before the threads start, so that a request made during
    // an earlier pass, too short to be polled, ends the call here.
    if (shouldStop(call))
        return kRunInterrupted;
    if (workers > call->threads)
        workers = call->threads;
    const uint32_t count = workers > 1 && blocks > 1 ? poolThreads(call, workers) : 0;
    if (count <= 1) {
        for (uint64_t block = 0; block < blocks; ++block) {
            if (block > 0 && shouldStop(call))
                return kRunInterrupted;
            work(state, block, 0);
        }
        return kRunDone;
    }
    // The calling thread is the last worker: it starts on the blocks at
    // once, while the others wake, and asks between its blocks.
    WorkerPool *pool = call->pool;
    const uint32_t last = count - 1;
    publishRun(pool, last, blocks, work, state);
    pool->callerBusy = true;
    auto asked = std::chrono::steady_clock::now();
    while (!pool->stop.load(std::memory_order_relaxed)) {
        const uint64_t block = pool->next.fetch_add(1, std::memory_order_relaxed);
        if (block >= blocks)
            break;
        work(state, block, last);
        const auto now = std::chrono::steady_clock::now();
        if (now - asked >= kPollInterval) {
            asked = now;
            if (shouldStop(call))
                pool->stop.store(true, std::memory_order_relaxed);
        }
    }
    pool->callerBusy = false;
    awaitRun(call, true);
    return call->stopped ? kRunInterrupted : kRunDone;
}

bool runBeside(RunCall *call, void (*side)(void *), void *sideState, void (*main)(void *),
               void *mainState)
{
    if (call->threads < 2 || poolThreads(call, 1) == 0)
        return false;
    struct Side {
        void (*run)(void *);
        void *state;
    } task = {side, sideState};
    publishRun(call->pool, 1, 1,
               [](void *state, uint64_t, uint32_t) {
                   const Side *s = static_cast<const Side *>(state);
                   s->run(s->state);
               },
               &task);
    // Passes that main runs meanwhile, its own or a nested call's, run on
    // the calling thread or on threads of their own.
    call->pool->beside = true;
    main(mainState);
    call->pool->beside = false;
    awaitRun(call, false);
    return true;
}

void borrowPool(RunCall *call, WorkerPool *pool)
{
    if (pool == nullptr)
        return;
    givePool(call->borrowed ? nullptr : call->pool);
    call->pool = pool;
    call->borrowed = true;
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
