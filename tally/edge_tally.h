// Exact per-vertex triangle counts straight from lists of edges, and the
// colouring that cuts a graph too large for one process into tasks whose
// counts add up to the graph's own.
//
// Input: edge lists of 64-bit vertex ids, as files hold them: any order,
// either direction, an edge listed more than once, self-loops. The call
// counts the simple graph they describe (each edge once whichever way and
// however often it is listed, self-loops dropped, their vertex kept): it
// numbers the vertices by increasing id, builds the symmetric pattern on
// the call's threads and counts it with the tally (tally/triangle_tally.h).
//
// Colours. vertexColour gives every id one of p colours by a hash of the
// id. A colour set S of one, two or three colours restricts a call to the
// triangles whose vertices' colours are exactly S, and the degrees to the
// edges whose endpoints' colours are exactly S. Every triangle and every
// edge has exactly one such set, so summing, for each vertex, the counts
// of the calls for every set of one to three colours gives the vertex's
// triangles and degree in the whole graph, with no correction. A call for
// S needs only the edges whose colours lie in S: those within one class
// and those between two (for two colours), those between two distinct
// classes (for three).
//
// Paths:
//   | path         | taken when                       | what it buys                    |
//   |--------------|----------------------------------|---------------------------------|
//   | id range     | the ids span fewer values than   | numbering by one mark a value   |
//   |              | 4 per kept endpoint (and < 2^32) | and a prefix sum, not a sort    |
//   | id sort      | otherwise                        | any 64-bit ids: a radix sort of |
//   |              |                                  | the endpoints, ranks by search  |
// The id range path is what every generated graph of the benchmark takes;
// bench/distributed_bench.py times the call against the scipy build.
//
// Limits: edge and endpoint counts are 64-bit; the simple graph built
// must have fewer than 2^31 vertices and stored entries (2^30 edges), the
// tally's limit, else kEdgeTallyTooLarge; a vertex's count in one call is
// exact below 2^53 (the tally's counts are doubles), the sums of the
// callers are 64-bit.
//
// Working memory for k kept edges and n vertices, at most: 16k bytes for
// the kept edges, the numbering (4 bytes a value of the range, or 32k for
// the id sort), 16k for the pattern and as much again for a set of two
// colours, the tally's 8(2n + 2k + 1), and 97n (edgeTallyWorkingBytes).
#ifndef TALLY_EDGE_TALLY_H
#define TALLY_EDGE_TALLY_H

#include <cstddef>
#include <cstdint>

#include "../bridge/run_control.h"

// One list of `count` edges: sources[i] -- targets[i].
struct EdgeList {
    const int64_t *sources;
    const int64_t *targets;
    uint64_t count;
};

// The most colours a set may be drawn from.
const uint32_t kMaxColours = 255;

// A set of `size` colours (0: no restriction) among `colours`, the hash
// keyed by `seed`.
struct ColourSet {
    uint32_t colours;
    uint64_t seed;
    uint32_t size;
    uint32_t members[3];
};

// The colour of a vertex id among `colours` (1 .. kMaxColours), keyed by
// `seed`: the same for every caller and every run with the same key.
uint32_t vertexColour(int64_t id, uint32_t colours, uint64_t seed);

enum EdgeTallyStatus {
    kEdgeTallyDone = 0,
    kEdgeTallyOutOfMemory,
    kEdgeTallyInterrupted,
    kEdgeTallyTooLarge,  // 2^31 vertices or stored entries or more
    kEdgeTallyBadColours // colours outside 1 .. kMaxColours, a set of more than
                         // three, a member repeated or not among the colours
};

// The result: the n vertices in increasing id order, each vertex's
// triangles and degree (restricted to the colour set when there is one).
// The arrays are the caller's, released with freeEdgeTally.
struct EdgeTally {
    uint64_t n;
    int64_t *ids;
    uint64_t *triangles;
    uint64_t *degrees;
};

// Counts the simple graph of `listCount` edge lists (null `set`: no
// restriction). The vertices are the endpoints of the edges that a set
// keeps (all of them without one), self-loops included. On anything but
// kEdgeTallyDone, `result` is left empty and everything taken released.
// `control` (null: one thread, never stops) gives the threads of every
// pass, the tally's included; the result never depends on them.
EdgeTallyStatus tallyTrianglesFromEdges(const EdgeList *lists, uint32_t listCount,
                                        const ColourSet *set, const RunControl *control,
                                        EdgeTally *result);

void freeEdgeTally(EdgeTally *result);

// An upper bound of the bytes a call takes beyond its input and result,
// for `edges` kept edges of at most `vertices` vertices spanning `range`
// id values (range 0: ids of any spread).
uint64_t edgeTallyWorkingBytes(uint64_t edges, uint64_t vertices, uint64_t range);

// The edges of a list in buckets by their endpoints' colours (a, b), a <= b,
// bucket a*colours + b: `order` receives the positions of the edges bucket
// after bucket (in list order within one), `starts` (colours^2 + 1 entries)
// where each bucket begins. Self-loops go to (a, a).
void bucketEdgesByColour(const EdgeList *list, uint32_t colours, uint64_t seed,
                         uint64_t *order, uint64_t *starts);

// For every colour count p in 1 .. maxColours, the edges of the list in each
// bucket (a, b), a <= b, added to edgeCounts at offset colourTableOffset(p) +
// a*p + b, and, for ids (each once), the vertices of each colour a added to
// vertexCounts at colourClassOffset(p) + a.
void censusEdgesByColour(const EdgeList *list, uint32_t maxColours, uint64_t seed,
                         uint64_t *edgeCounts);
void censusVerticesByColour(const int64_t *ids, uint64_t count, uint32_t maxColours,
                            uint64_t seed, uint64_t *vertexCounts);
// The same for the `count` consecutive ids from `lowest`: a bound on the
// vertices of each colour of a graph whose ids lie in that range.
void censusIdRange(int64_t lowest, uint64_t count, uint32_t maxColours, uint64_t seed,
                   uint64_t *vertexCounts);
inline uint64_t colourTableOffset(uint32_t p)
{
    const uint64_t q = p - 1;  // the sum of r^2 for r < p
    return q * (q + 1) * (2 * q + 1) / 6;
}
inline uint64_t colourClassOffset(uint32_t p)
{
    return uint64_t{p} * (p - 1) / 2;
}

// The clustering of counted vertices: local[v] = 2 t / (d (d - 1)), 0 below
// degree 2; the totals add up across calls (parts of one graph).
struct ClusteringTotals {
    uint64_t vertices;
    uint64_t corners;        // the sum of the triangle counts: 3 per triangle
    uint64_t triplesLow;     // the sum of d (d - 1) / 2, as two 64-bit words
    uint64_t triplesHigh;
    double localSum;
};
void clusteringFromCounts(const uint64_t *triangles, const uint64_t *degrees, uint64_t n,
                          double *local, ClusteringTotals *totals);

#endif
