// The index arrays of a compressed-column matrix held by another program
// (scipy's indptr and indices), checked and read as a GraphView.
// Host-free: the Python binding hands over plain pointers and raises its
// own exceptions from the status and its text.
//
// Index arrays:
//   | width  | how the view reads them                                      |
//   |--------|--------------------------------------------------------------|
//   | 64-bit | in place, as unsigned after the checks (no copy)             |
//   | 32-bit | widened once to 64 bits in the same pass as the checks:      |
//   |        | 8 bytes an entry, freed by releaseIndexGraph                 |
//
// A widened copy is what gets checked and counted; arrays read in place
// must not change until the view is no longer read.
//
// The checks and the widening run in blocks of kIndexBlock entries on the
// call's threads, and a widened copy of two large pages or more sits on
// large pages (Linux), whose first touch is most of the widening's time:
// on a large graph they read every index once, a share of the call that
// one thread would make felt beside a many-threaded tally
// (docs/performance.md, the Python binding).
#ifndef BRIDGE_INDEX_ARRAYS_H
#define BRIDGE_INDEX_ARRAYS_H

#include <cstddef>
#include <cstdint>

#include "graph_view.h"

enum IndexCheck {
    kIndexOk = 0,
    kIndexTooLarge,   // 2^31 or more columns or stored entries
    kIndexNotSquare,  // a row index outside [0, n)
    kIndexMalformed,  // column starts not from 0, decreasing, or past the row indices
    kIndexNoMemory    // the widened copy could not be allocated
};

// The index arrays of one matrix: the column starts (indptrLength of them,
// at least 1) and the row indices, both int32 or both int64.
struct IndexArrays {
    const void *indptr;
    uint64_t indptrLength;
    const void *indices;
    uint64_t indicesLength;
    bool wide;  // int64 rather than int32
};

// A view over the arrays, and the widened copies it may point into.
struct IndexGraph {
    GraphView view;
    uint64_t *ownedJc;
    uint64_t *ownedIr;
};

// The entries a block of the checks holds.
const uint64_t kIndexBlock = uint64_t{1} << 18;

// The message of column starts that break the rules (kIndexMalformed).
const char kMalformedIndexText[] =
    "malformed sparse matrix: column starts must begin at 0, never decrease and stay "
    "within the row indices";

// Checks the arrays on up to `threads` threads (kWorkIndexBlocks) and fills
// `graph`: in place for 64-bit indices, from widened copies for 32-bit ones.
// Column starts must begin at 0, never decrease and end at most at the row
// index count; with `rows`, each of the row indices they cover must be in
// [0, n). Without `rows` only the column starts are read and the view has
// no row indices (for code that reads only the degrees). On anything but
// kIndexOk nothing is left allocated and `graph` holds no view.
IndexCheck loadIndexArrays(const IndexArrays *arrays, uint32_t threads, bool rows,
                           IndexGraph *graph);

// Frees the widened copies (a no-op for arrays read in place, and again).
void releaseIndexGraph(IndexGraph *graph);

// Whether a compressed matrix of `rows` x `columns` holds the starts it
// needs, in one vector: one a column (a row when `byRows`) and one more,
// as the vertex count comes from them and any other count would read
// another graph. When not, `text` gets the message, naming the `starts`
// held and the shape.
bool startCountFits(uint64_t starts, bool vector, uint64_t rows, uint64_t columns, bool byRows,
                    char *text, size_t size);

// The message of a failed check, as every binding raises it: null for
// kIndexOk and kIndexNoMemory, which a binding reports its own way.
const char *indexCheckText(IndexCheck check);

#endif
