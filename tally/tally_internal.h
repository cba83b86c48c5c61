// The tally's hooks for its tests and benchmarks, outside the API.
#ifndef TALLY_TALLY_INTERNAL_H
#define TALLY_TALLY_INTERNAL_H

#include <cstdint>

#include "../bridge/graph_view.h"
#include "../bridge/run_control.h"

// Vertices and stored entries together from which a call uses more than
// one worker, and a quarter of which each further thread needs (stored
// entries alone for the threads that walk the lists): below it the threads
// cost more than they save. The tests lower it so that small graphs run
// the parallel passes; set it only while no tally runs.
extern uint64_t tallyThreadsFromEntries;

// The workers a tally of `view` takes for its passes over vertices and
// entries (*threads) and for its walks (*walkers, at most *threads), out of
// the control's threads: the tally's one rule for its thread counts.
void tallyWorkers(const GraphView *view, const RunControl *control, uint32_t *threads,
                  uint32_t *walkers);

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
