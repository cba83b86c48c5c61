// A driver, not a test: the thread threshold set to 0 and a graph with no
// entries. The threads allowed come out as m / 1 = 0, and the block's
// share for each thread beyond the first, taken as (threads - 1) in 32
// bits, asks the heap for about 16 GiB for three isolated vertices. With
// the heap capped, the call reports that it ran out of memory:
//   g++ -O1 -g -fsanitize=address -std=c++17 -pthread -I.
//     tests/drivers/tally_threshold_zero.cpp tally/triangle_tally.cpp
//     bridge/run_control.cpp bridge/graph_view.cpp -o build/tally_threshold_zero
//   ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024
//     build/tally_threshold_zero
// prints status 1 (out of memory) where status 0 and zero counts are due.
#include <cstdio>

#include "tally/triangle_tally.h"

int main()
{
    tallyThreadsFromEntries = 0;
    uint64_t jc[4] = {0, 0, 0, 0};
    GraphView view = {3, jc, jc};
    double counts[3] = {-1, -1, -1};
    RunControl control = {4, nullptr, nullptr};
    const RunStatus s = tallyTrianglesWith(&view, counts, &control, kTallyFastest, nullptr);
    std::printf("status %d, counts %g %g %g\n", static_cast<int>(s), counts[0], counts[1],
                counts[2]);
    return s != kRunDone;
}
