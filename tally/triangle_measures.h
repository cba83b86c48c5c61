// Measures that are sums over the triangles of a graph, from one pass that
// visits each triangle once: the triangles at each edge, weighted local
// clustering (two formulas) and the four kinds of directed triangle at
// each vertex.
//
// Input: a GraphView (row indices below n, fewer than 2^31 vertices and
// entries) read as the edges it stores. Every off-diagonal entry (i, j),
// stored in column j, is the undirected edge {i, j} and the directed edge
// from i to j; the pass runs over the simple undirected graph those edges
// make, so a diagonal entry, an entry stored without its mirror and an
// entry stored twice are all read the same way every time. The census
// says what was found; the undirected measures warn about any finding, the
// directed one about diagonal and repeated entries only (a one-way entry
// is what a directed graph is made of).
//
// Idea: the vertices are ranked by (degree in that graph, index). Each
// edge is kept once, in the forward list of its lower-ranked end, with the
// directions it is stored in. A triangle a < b < c (by rank) is found once,
// at a: a's forward list is marked, and the forward list of each of its
// forward neighbours b is walked for marked vertices c. The visitor hands
// the three ranks and the three forward edges to a small accumulator per
// measure. A forward list of a vertex holds only neighbours of at least
// its degree, so the walk costs O(m sqrt(m)) for m entries. The edge
// counts walk as the tally walks: the mark of a rank of a's list holds 1
// more than the triangles found so far at its edge from a, so that a
// triangle adds 1 to two marks and to the count of the entry walked, and
// the marks are added to a's edges once a is done; each forward edge's
// far end and its count share one 8-byte slot, so that the lists walked
// and the counts they add to come in the same cache lines, and the list of
// a's highest rank (which holds no rank of a's list) is not walked.
//
// Paths, each with what it buys (docs/performance.md, "Triangle measures",
// has the runs; both sides alternating in one process). Those with a name
// in MeasuresPath below can be turned off by it (measures_bench --path).
//   columns in place  the undirected measures, where every column ascends
//   (kPathColumns-    and the pattern is a simple graph: forward lists
//   InPlace)          from the columns as they are (each entry's rank read
//                     once and kept for the fill, each backward entry
//                     flagged so that the mirror passes read no rank),
//                     each backward entry's mirror found by bisection, and
//                     the mirrors found as many as the forward entries.
//                     Against the sorted sides: edge counts on ER 1e7 and
//                     communities 1e7, on one thread and on 15
//                     (measures_bench).
//     mirrors swept   columns in place on one worker: the columns swept in
//     (kPathMirrors-  order, each with a cursor at its next row below the
//     Swept)          diagonal, where the mirror of the entry in hand
//                     stands: a read in place of a bisection. Edge counts
//                     on one thread, ER 1e7, Chung-Lu 1e7 and R-MAT s18
//                     (measures_bench).
//     mirrors where   edge counts, columns in place, on a graph of at
//     closed (kPath-  least measuresFewClosingFrom entries: the frame
//     MirrorsWhere-   built without its mirrors and the edges counted
//     Closed)         first; where one edge in 16 or fewer closes a
//                     triangle, the mirrors only checked (not written to
//                     the backward entries) and each counted edge's
//                     backward entry sought by bisection from its forward
//                     one, the others written 0; else the mirrors
//                     recorded as above. A pattern that is not a simple
//                     graph is found then, and counted again from the
//                     sorted sides. ER 1e7 on one thread and on 15
//                     (measures_bench).
//     weights read    columns in place: each edge's weight from its
//     forward         forward entry and every entry compared with it; the
//     (kPathWeights-  first entry of each edge sought only where one
//     ReadForward)    differs. Onnela on ER 1e7 on one thread and on 15,
//                     and on Chung-Lu 1e7 on one (measures_bench).
//   directed from     directed patterns where every column ascends
//   columns (kPath-   (repeats side by side): the in-side of a vertex is
//   DirectedFrom-     its column, read in place; the out-side one
//   Columns)          counting sort of the distinct entries by row, with
//                     no positions; the two merged once into each
//                     vertex's neighbours with their directions, of which
//                     the ranks pick the forward ones; no entry's edge
//                     (the directed measure reads none). Against the
//                     sorted sides: directed kinds on every benchmark
//                     graph, on one thread and on 15 (measures_bench).
//   directed arcs     the directed kinds, where every rank is below 2^30:
//   (kPathDirected-   a walk of their own, as the edge counts walk: each
//   Arcs)             forward edge's far end and directions in one word
//                     (the frame's far ends, packed in place), so that a
//                     walk reads one stream; the mark of a rank of the
//                     corner's list its slot, each slot holding the lane
//                     row of its edge's directions (slot 0 a row of no
//                     lane), so that no direction of the corner's edges
//                     is read a triangle; the list of its highest rank
//                     not walked; the bits tested where few close.
//                     Against the generic walk: ER 1e7, Chung-Lu 1e7,
//                     communities 1e7 and CA-HepPh on one thread
//                     (measures_bench).
//   sorted sides      any other pattern: each vertex's out-neighbours by
//                     a counting sort by row, and its in-neighbours by a
//                     second one back by column, over as many ranges of
//                     columns as threads (at most the entries a vertex),
//                     merged. The order of the lists is the same for any
//                     number of ranges.
//   plain adds        on one worker: the sums that workers share added by
//   (kPathPlainAdds)  a plain read and write, not a locked add. Edge
//                     counts on facebook_combined and CA-HepPh, one
//                     thread (measures_bench).
//     every entry     plain adds, once one walked entry in 64 (edge
//     (kPathEvery-    counts, by the worker's walks in its block so far),
//     Entry)          8 (the directed kinds) or 4 (Onnela's sums), by
//                     the corner's walks so far or else its block's, has
//                     closed a triangle: every walked entry added to the
//                     sums, masked to 0 where it closes none, in place of
//                     a branch on its mark that is mispredicted where
//                     many close; on several workers the edge counts so
//                     walk the hub edges below, and the directed kinds
//                     take it too, since a walked entry adds only to the
//                     worker's own counts. Edge counts, Onnela and Barrat
//                     on facebook_combined, directed kinds on
//                     facebook_combined, CA-HepPh and R-MAT s18, one
//                     thread; the directed kinds on R-MAT s18 on 15
//                     threads (measures_bench).
//   hub edges         edge counts on several workers: the tail of the
//   (kPathHubEdges)   packed lists (the highest ranks', at most 2^16 edges
//                     and a sixteenth of all), where the triangles of a
//                     skewed graph close most, counted by each worker
//                     apart with plain adds and added up once at the end,
//                     not by a locked add a triangle. R-MAT s18 on 15
//                     threads (measures_bench).
//   gains gathered    always: what a corner's forward neighbours gain as
//                     the third corner of its triangles is gathered per
//                     corner and added to the shared sums once, not once a
//                     triangle: directed kinds on R-MAT s18, on one
//                     thread and on 15 (measures_bench).
//   fetching ahead    always: the mirror passes fetch the columns of the
//                     entries 8 and 16 ahead (the sweep only those below
//                     the diagonal, whose mirrors it reads), the visit the
//                     lists of the
//                     forward entries 8 and 16 ahead in the packed array,
//                     whichever rank owns them: edge counts on ER 1e7
//                     (the mirror passes) and communities 1e7 (the visit),
//                     on one thread and on 15; along the packed array
//                     against the corner's own list, Chung-Lu 1e7 on one.
// The directed kinds are not added a triangle: a triangle adds one word
// of four 16-bit counts of its edges' direction bits to its walk's and
// one to its third corner's slot, and the kinds follow from those as the
// walk and the corner close (facebook_combined and CA-HepPh, one thread).
//
// The weighted measures, always: Barrat's sum at v is half the sum of
// w_vj T_vj over v's edges, T the triangles at an edge, so it takes the
// edge counts' visit and one pass over the forward lists, not a sum a
// corner per triangle. Onnela's product of cube roots factors: a walk of
// b's list from a sums w_ac w_bc in a double, which times w_ab is a's and
// b's share, and each slot of a's list sums w_ab w_bc, which times w_ac is
// c's, in place of three conversions and three 128-bit adds a triangle.
// Barrat on facebook_combined, CA-HepPh, R-MAT s18 and communities 1e7;
// Onnela on facebook_combined and CA-HepPh on one thread and R-MAT s18 on
// 15, though slower on R-MAT s18 on one (measures_bench, docs).

// Threads: the passes over vertices and the visit are cut into blocks of
// fixed size that the call's threads share (bridge/run_control.h); those
// over the columns of the plain frame by entries, so that the columns of
// a hub do not make one block long.
// Integer counts are added atomically on several workers, and the
// weighted sums and Barrat's strengths as 128-bit fixed-point numbers
// (terms of at least 0 with 63 fraction bits), whose sums do not depend on
// the order of the terms. Onnela's doubles are summed within one walk or
// one corner's slots, in the order of the frame's lists, which no thread
// count or path changes: every result is the same on any thread count and
// on any path. Ctrl-C is polled between blocks.
//
// Working memory: 4 bytes a stored entry, 5 an edge and 24n bytes for the
// lists, 20 more a stored entry while the sorted sides are built, 4n while
// the mirrors are swept (a directed pattern from its columns: not the 4
// bytes a stored entry, but 14 and 8n while the lists are built); 2n bytes
// and a bit a vertex for each thread (and for the edge counts on several
// workers 4 bytes an edge of the tail, at most 256 KiB); and, by measure,
// 8 (edge counts, whose walk reads its slots and not the frame's far ends,
// freed: 4 more while the slots are laid), 8 (Onnela) or 16 (Barrat: the
// weights and the edge counts' slots) bytes an edge, 4 more while the
// first entries of unequal weights are sought, and 24n (Onnela), 48n
// (Barrat) or 32n (directed) bytes.
// The caller's arrays are only read.
#ifndef TALLY_TRIANGLE_MEASURES_H
#define TALLY_TRIANGLE_MEASURES_H

#include <cstddef>
#include <cstdint>

#include "../bridge/graph_view.h"
#include "../bridge/run_control.h"
#include "triangle_tally.h"

// E[p] for every stored position p (E has view->jc[n] elements): the number
// of triangles that contain the edge {i, j} of the entry (i, j) at p; 0 at
// a diagonal entry. census (may be null) receives what the pattern check
// found. Returns kRunDone, kRunOutOfMemory or kRunInterrupted; on anything
// but kRunDone E is unspecified and everything taken has been released.
RunStatus tallyEdgeTriangles(const GraphView *view, double *E, const RunControl *control,
                             PatternCensus *census);

// The text of the warning of the undirected measures for a pattern that is
// not a simple graph: what was found and how it was read. `module` names
// the function. Always terminated; cut short where `size` is too small.
void describeMeasuresNotSimple(const char *module, const PatternCensus *census, char *text,
                               size_t size);

// The call forms of the host functions, which their input errors end with.
const char kEdgetallyCall[] = "E = edgetally(G)";
const char kEdgetallyWeightsCall[] = "C = edgetally(G, 'weights', METHOD)";
const char kDirectedtallyCall[] = "D = directedtally(G)";

enum WeightMethod {
    kWeightOnnela, // geometric mean of the three normalised weights
    kWeightBarrat  // mean of the two weights at the vertex, over its strength
};

// What is wrong with the weights, when anything is: the first entry (in
// column order) that is negative, NaN or infinite, else the first that
// differs from the weight already read for its edge (its mirror or an
// earlier copy).
enum WeightFaultKind { kWeightsFine, kWeightNotFinite, kWeightNegative, kWeightUnequal };
struct WeightFault {
    WeightFaultKind kind;
    int32_t row;       // of the entry, zero-based
    int32_t column;
    double value;      // its value
    double other;      // kWeightUnequal: the weight read before for the edge
};

// The text of the error for a fault, with one-based indices in the form
// `G(i, j)`. Always terminated; cut short where `size` is too small.
void describeWeightFault(const WeightFault *fault, char *text, size_t size);

// local[v] for every vertex, with w the weights (values[p] the weight of
// the entry at p, diagonal entries ignored) and k(v) the degree in the
// simple graph:
//   Onnela: 2 / (k(k-1)) * sum over the triangles {v, j, h} at v of
//           (w_vj w_vh w_jh / max w^3)^(1/3);
//   Barrat: 1 / (s(v) (k-1)) * sum over the triangles at v of
//           (w_vj + w_vh), s(v) the sum of the weights at v;
// 0 where k < 2, where the sum is 0, or where every weight is 0. The
// values are checked first: on a fault, *fault says which and nothing else
// is computed (returns kRunDone). Otherwise as tallyEdgeTriangles.
RunStatus tallyWeightedClustering(const GraphView *view, const double *values,
                                  WeightMethod method, double *local,
                                  const RunControl *control, PatternCensus *census,
                                  WeightFault *fault);

// The directed triangles at each vertex, each field n doubles, with
// a(i, j) = 1 where an edge goes from i to j:
//   cycle  (A^3)_vv         middle  (A A' A)_vv
//   in     (A' A A)_vv      out     (A A A')_vv
//   total  their sum, ((A + A')^3)_vv / 2
//   local  total / (dt (dt - 1) - 2 db), dt the in- plus out-degree, db
//          the number of reciprocated pairs at v; 0 where it is 0
struct DirectedTally {
    double *cycle;
    double *middle;
    double *in;
    double *out;
    double *total;
    double *local;
};
RunStatus tallyDirectedTriangles(const GraphView *view, const DirectedTally *result,
                                 const RunControl *control, PatternCensus *census);

// True when the census found nothing that the directed reading drops or
// merges: no diagonal and no repeated entry.
bool censusIsSimpleDirected(const PatternCensus *census);

// The text of directedtally's warning for diagonal or repeated entries.
void describeDirectedNotSimple(const char *module, const PatternCensus *census, char *text,
                               size_t size);


// The paths above that a test or a benchmark can turn off by name, each
// a bit of measuresPathsOff; turned off, the simpler way runs, with the
// same results. Set it only while no call runs.
enum MeasuresPath : uint32_t {
    kPathColumnsInPlace = 1u << 0,
    kPathMirrorsSwept = 1u << 1,
    kPathWeightsReadForward = 1u << 2,
    kPathPlainAdds = 1u << 3,
    kPathEveryEntry = 1u << 4,
    kPathDirectedFromColumns = 1u << 5,
    kPathHubEdges = 1u << 6,
    kPathMirrorsWhereClosed = 1u << 7,
    kPathDirectedArcs = 1u << 8,
};
extern uint32_t measuresPathsOff;
// The entries from which the edge counts take kPathMirrorsWhereClosed
// (2^22: on fewer, the arrays stay in cache, where recording the mirrors
// costs little more than checking them). Set it, as measuresPathsOff,
// only while no call runs.
extern uint64_t measuresFewClosingFrom;

#endif
