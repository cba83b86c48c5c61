// The tally's hooks for its tests and benchmarks, outside the API.
#ifndef TALLY_TALLY_INTERNAL_H
#define TALLY_TALLY_INTERNAL_H

#include <cstdint>

#include "../bridge/graph_view.h"
#include "../bridge/run_control.h"

// The workers a tally of `view` asks for its passes over vertices and
// entries (*threads, by the table's row kWorkTallyPasses on vertices and
// entries together) and for its walks (*walkers, at most *threads, by
// kWorkTallyWalks on the entries alone), out of the call's threads. Reads
// the table; takes no thread.
void tallyWorkers(const GraphView *view, const RunCall *run, uint32_t *threads,
                  uint32_t *walkers);

// Sets the table's two tally rows for its lifetime, to more than one
// worker from `entries` vertices and entries together and a thread for
// every quarter of that, and puts back what they were at its end: the
// tests lower it so that small graphs run the parallel passes. Only while
// no tally runs.
struct TallyThreadsFrom {
    WorkPolicy passes, walks;
    explicit TallyThreadsFrom(uint64_t entries)
        : passes(runPolicy[kWorkTallyPasses]), walks(runPolicy[kWorkTallyWalks])
    {
        const WorkPolicy lowered = {entries, entries / 4 > 0 ? entries / 4 : 1};
        runPolicy[kWorkTallyPasses] = lowered;
        runPolicy[kWorkTallyWalks] = lowered;
    }
    ~TallyThreadsFrom()
    {
        runPolicy[kWorkTallyPasses] = passes;
        runPolicy[kWorkTallyWalks] = walks;
    }
    TallyThreadsFrom(const TallyThreadsFrom &) = delete;
    TallyThreadsFrom &operator=(const TallyThreadsFrom &) = delete;
};

// Splits every column of `rows` (a copy of view->ir) in place into its
// forward part followed by its backward part, by the documented procedure
// (tally/triangle_tally.h). forwardEnds[v] holds jc[v+1] on entry and the
// end of v's forward part on return.
void orderForwardNeighbors(const GraphView *view, const uint64_t *degrees,
                           uint64_t *rows, uint64_t *forwardEnds);

// Parts of the simple paths that the benchmark can switch off, to show
// what each buys; both on is the call as it runs. Set them only while no
// tally runs.
struct TallyParts {
    bool hubGains;    // the parallel walk gathers the highest ranks' gains apart
    bool highestLast; // the one-worker walk leaves each list's highest rank out
};
extern TallyParts tallyParts;

#endif
