// How a call runs: how many threads it may use, how it learns that the
// user asked it to stop, and the one object through which it runs its
// work. Host-free: the entry points fill the control from the host, tests
// and other bindings from whatever they have.
//
// A call makes one RunCall for its whole length. Work is cut into
// numbered blocks, and every pass is runPass(&call, workers, blocks, fn):
// workers take blocks in increasing order from one shared counter, so
// that a block that runs long (a hub's lists) holds up one worker, not the
// call. What a block computes must depend only on its number, never on
// the worker that runs it, so that results are the same for every thread
// count. How many workers a pass takes for how much work is read from one
// table (threadsFor, runPolicy).
//
// Only the calling thread asks whether to stop, always through the call:
// with one worker between blocks; with several the calling thread is the
// pass's last worker, taking blocks as the pool's threads wake, and asks
// between its blocks once a few milliseconds have passed, then every few
// milliseconds while the others' last blocks end; a long loop of the
// calling thread's own asks through shouldStop. Once asked to stop,
// workers take no new block, every later pass of the call ends at once,
// and a pass returns when every started block has ended.
//
// The threads: the first pass on two workers or more takes the process's
// kept pool for the call (threads started once, asleep between calls);
// the call hands it back when it ends. A call made while another holds
// the kept pool starts threads of its own and joins them when it ends. In
// a child of fork(), whose parent's threads did not follow it, the pool
// is started afresh. The pool's threads never call the host.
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

// ------------------------------------------------------------ the policy

// The kinds of work whose thread counts the table sets, named by the
// blocks a pass of each is cut into.
enum WorkKind {
    kWorkPairBlocks = 0,     // the reader: numbering and laying out blocks of 2^16 id pairs
    kWorkColumnBlocks,       // the reader: sorting and merging blocks of columns
    kWorkEdgeListBlocks,     // the tally from edge lists: its passes' blocks
    kWorkIndexBlocks,        // the Python binding: blocks of indices checked
    kWorkStoredZeroBlocks,   // blocks of stored values searched for zeros
    kWorkDrawsInCache,       // the sampler: draws, the graph within the caches
    kWorkDrawsBeyondCache,   // the sampler: draws, the graph beyond them
    kWorkOrderCheckBlocks,   // the sampler: blocks of entries checked for order
    kWorkBinnedVertices,     // the sampler: binned vertices weighed
    kWorkBinningVertices,    // the degree binning: vertices binned
    kWorkTallyPasses,        // the tally's passes: vertices and entries together
    kWorkTallyWalks,         // the tally's walks: entries
    kWorkMeasureBlocks,      // the measures: size in entries, blocks of forward entries
    kWorkCurveDrawsInCache,  // the curve: blocks of draws, the graph within the caches
    kWorkCurveDrawsBeyondCache, // the curve: blocks of draws, beyond them
    kWorkCurveExactRuns,     // the curve: runs of vertices counted exactly
    kWorkCurveExactReads,    // the curve: entry reads of an exact count
    kWorkCurveBins,          // the curve: bins weighed
    kWorkCurveWedgeSums,     // the curve: runs of wedges summed
    kWorkKinds
};

// A kind of work takes one thread while its size is below `from`, else a
// thread for every `perThread` blocks (at least one), as many as the call
// may have. The rows are variables so that a test can run the threaded
// passes on a small graph; nothing else writes them.
struct WorkPolicy {
    uint64_t from;
    uint64_t perThread;
};

extern WorkPolicy runPolicy[kWorkKinds];

// ------------------------------------------------------------ the call

typedef void (*BlockWork)(void *state, uint64_t block, uint32_t worker);

struct WorkerPool;

// One call's run: made at the start of the call, it ends the call's use
// of the threads when it goes out of scope, on every path. Used on the
// calling thread only.
struct RunCall {
    const RunControl *control; // may be null: one thread, never stopped
    uint32_t threads;          // the most workers a pass may have, in [1, 1024]
    WorkerPool *pool;          // the call's threads, from its first pass that needs them
    bool borrowed;             // the pool is an outer call's, not handed back here
    bool stopped;              // the control asked to stop

    explicit RunCall(const RunControl *control);
    ~RunCall();
    RunCall(const RunCall &) = delete;
    RunCall &operator=(const RunCall &) = delete;
};

// The workers a pass of `kind` over `blocks` blocks takes, by the table,
// of the call's threads; the second form for a kind whose threshold is
// on a size other than the blocks.
uint32_t threadsFor(const RunCall *call, WorkKind kind, uint64_t blocks);
uint32_t threadsFor(const RunCall *call, WorkKind kind, uint64_t size, uint64_t blocks);

// Takes the threads for passes on `workers` workers now and returns how
// many such a pass will have: `workers` or fewer, 1 when no thread could
// be had. For a call whose way of working depends on its worker count.
uint32_t takeThreads(RunCall *call, uint32_t workers);

// Runs work(state, b, w) for every block b in [0, blocks) on `workers`
// workers (w below them, and below the call's threads; the calling thread
// is one of them), each block once.
// Returns kRunDone, or kRunInterrupted when the call was asked to stop
// before every block had run (asked even when there are no blocks). A
// worker thread that cannot be had leaves its share to the others; with
// none at all the calling thread does the work.
RunStatus runPass(RunCall *call, uint32_t workers, uint64_t blocks, BlockWork work, void *state);

// The same for a callable: runPass(&call, workers, blocks,
// [&](uint64_t block, uint32_t worker) { ... }).
template <typename Work>
RunStatus runPass(RunCall *call, uint32_t workers, uint64_t blocks, Work &work)
{
    return runPass(
        call, workers, blocks,
        [](void *state, uint64_t block, uint32_t worker) {
            (*static_cast<Work *>(state))(block, worker);
        },
        &work);
}

// Whether the call has been asked to stop, asking the control now unless
// it already has: for a long stretch of the calling thread's own work
// between passes. Calling thread only.
bool shouldStop(RunCall *call);

// Runs side() on one of the call's threads while main() runs on the
// calling thread, and returns when both have ended; main must see to it
// that side ends. Only on a call of two threads or more: false, with
// neither run, where it has fewer or no thread can be had. Nobody asks
// the control meanwhile but main, through shouldStop.
bool runBeside(RunCall *call, void (*side)(void *), void *sideState, void (*main)(void *),
               void *mainState);

template <typename Side, typename Main>
bool runBeside(RunCall *call, Side &side, Main &main)
{
    return runBeside(
        call, [](void *state) { (*static_cast<Side *>(state))(); }, &side,
        [](void *state) { (*static_cast<Main *>(state))(); }, &main);
}

// Lets `call` run its passes on `pool`, the threads of another call that
// hands them back itself (null: the call takes threads as it would): for
// passes of one call under a stop of their own.
void borrowPool(RunCall *call, WorkerPool *pool);

// Joins and releases the kept pool's threads, unless a call holds it: for
// the host to call before it unloads the module, whose code the threads
// run. A later call starts them again.
void releaseKeptWorkers();

#endif
