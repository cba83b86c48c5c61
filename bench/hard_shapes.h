// The shapes that once made the tally lose, timed against their peers and
// against their simple graphs, each by every path by name (tally_bench --hard).
#ifndef BENCH_HARD_SHAPES_H
#define BENCH_HARD_SHAPES_H

#include <string>

// Only the shapes whose name holds `only`.
void runHardShapes(int rounds, const std::string &only);

#endif
