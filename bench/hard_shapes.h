// The shapes that once made the tally lose, timed against their peers and
// against their simple graphs (tally_bench --hard).
#ifndef BENCH_HARD_SHAPES_H
#define BENCH_HARD_SHAPES_H

void runHardShapes(int rounds);

#endif
