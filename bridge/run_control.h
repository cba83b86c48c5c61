// How a call runs: how many threads it may use and how it learns that the
// user asked it to stop. Host-free: the entry points fill it from the host,
// tests and other bindings from whatever they have.
//
// Work is cut into numbered blocks that workers take in increasing order
// from one shared counter, so a block that runs long (a hub's lists) holds
// up one worker, not the call. What a block computes must depend only on
// its number, never on the worker that runs it, so that results are the
// same for every thread count.
//
// Only the calling thread asks whether to stop: with one worker it asks
// between blocks, with several it does no work itself and asks every few
// milliseconds while the workers run. Once asked to stop, workers take no
// new block; the call returns when every started block has ended.
#ifndef BRIDGE_RUN_CONTROL_H
#define BRIDGE_RUN_CONTROL_H

// The sources are C++11 (MSVC reports an older __cplusplus whatever it
// compiles as, and never compiles an older one).
#if __cplusplus < 201103L && !defined(_MSC_VER)
#error "tritally needs C++11 or later: add -std=c++11 to the compiler's flags"
#endif

#include <cstdint>

enum RunStatus {
    kRunDone = 0,
    kRunOutOfMemory,
    kRunInterrupted
};

struct RunControl {
    uint32_t threads;                  // the most threads the call may use, at least 1
    bool (*stopRequested)(void *);     // asked on the calling thread only; may be null
    void *context;                     // handed to stopRequested
};

// A control for one thread that never stops: what tests and benchmarks use
// unless they say otherwise.
RunControl singleThreadControl();

// The processors this process may run on (its affinity mask where the
// system has one), at least 1.
uint32_t processorsAvailable();

// The thread count from the text of OMP_NUM_THREADS: its value when it is
// a positive integer (capped at 1024), else 0.
uint32_t threadCountFromText(const char *text);

// The threads a call with `blocks` blocks of work should start: none
// beyond one where the blocks are fewer than `minimumBlocksPerThread`
// times the thread count would use.
uint32_t workersFor(const RunControl *control, uint64_t blocks, uint64_t minimumBlocksPerThread);

typedef void (*BlockWork)(void *state, uint64_t block, uint32_t worker);

// Runs work(state, b, w) for every block b in [0, blocks) on `workers`
// threads (w in [0, workers)), each block once. Returns kRunDone, or
// kRunInterrupted when the control asked to stop before every block had
// run. A worker thread that cannot be started leaves its share to the
// others; with none at all the calling thread does the work.
RunStatus runBlocks(const RunControl *control, uint32_t workers, uint64_t blocks,
                    BlockWork work, void *state);

// The same for a callable: runBlocksOf(control, workers, blocks,
// [&](uint64_t block, uint32_t worker) { ... }).
template <typename Work>
RunStatus runBlocksOf(const RunControl *control, uint32_t workers, uint64_t blocks, Work &work)
{
    return runBlocks(
        control, workers, blocks,
        [](void *state, uint64_t block, uint32_t worker) {
            (*static_cast<Work *>(state))(block, worker);
        },
        &work);
}

// Threads a call keeps for all its passes, so that a call of many short
// passes starts its threads once: taken by startWorkerPool (null when not
// one thread could be had) and handed back by stopWorkerPool before the
// call returns. One pool is kept between calls, its threads asleep, so
// that a call does not start them again; a call made while another holds
// it starts threads of its own and joins them at stopWorkerPool. The
// pool's threads never call the host.
struct WorkerPool;

WorkerPool *startWorkerPool(uint32_t threads);
void stopWorkerPool(WorkerPool *pool);

// Joins and releases the kept pool's threads, unless a call holds it: for
// the host to call before it unloads the module, whose code the threads
// run. A later call starts them again.
void releaseKeptWorkers();

// runBlocks on the pool's threads (at most as many workers as it holds),
// the calling thread asking whether to stop meanwhile; with no pool, or
// one worker, runBlocks itself.
RunStatus runBlocksOnPool(WorkerPool *pool, const RunControl *control, uint32_t workers,
                          uint64_t blocks, BlockWork work, void *state);

template <typename Work>
RunStatus runBlocksOnPoolOf(WorkerPool *pool, const RunControl *control, uint32_t workers,
                            uint64_t blocks, Work &work)
{
    return runBlocksOnPool(
        pool, control, workers, blocks,
        [](void *state, uint64_t block, uint32_t worker) {
            (*static_cast<Work *>(state))(block, worker);
        },
        &work);
}

#endif
