// The simple graph of a compressed-column pattern: every stored entry an
// edge both ways, the diagonal dropped, repeats merged. Host-free; the
// Python package's simple_graph returns it as a matrix.
//
// Column j of the result is the union of column j and row j of the
// pattern without j, sorted and each row once: the compressed-column form
// of the pattern or its transpose alike, which is why a CSR matrix's
// arrays serve unchanged.
//
// The way there, all of it linear in the entries: the transpose by a
// counting sort over the rows (which leaves its columns sorted), the
// pattern itself sorted the same way when one of its columns is not, then
// each column of the result merged from the two, once to count and once
// to fill. The result's index arrays are the width a compressed matrix
// takes for them: 32 bits while its entries fit, else 64.
#ifndef BRIDGE_SIMPLE_PATTERN_H
#define BRIDGE_SIMPLE_PATTERN_H

#include <cstdint>

#include "graph_view.h"
#include "run_control.h"

// The result: n + 1 column starts and jc[n] row indices, both int32 or
// both int64 (`wide`), allocated with malloc: the caller takes them and
// frees them with std::free (or freeSimplePattern).
struct SimplePattern {
    uint64_t n;
    uint64_t stored;
    bool wide;
    void *jc;
    void *ir;
};

// Fills `result` with the simple graph of `view` (row indices checked to be
// below n, columns in any order and with repeats), asking the control to
// stop between blocks of columns. On anything but kRunDone nothing is left
// allocated and `result` holds no arrays.
RunStatus simplePattern(const GraphView *view, const RunControl *control, SimplePattern *result);

// Frees the arrays (and again: a no-op once freed).
void freeSimplePattern(SimplePattern *result);

#endif
