// The thin layer between the entry points and the extension host. It is the
// only code besides the entry points that sees the host header; everything
// it hands on is plain arrays.
//
// The host's index type is signed 64-bit in one host and unsigned 64-bit in
// the other. Both have the same width and representation for every valid
// index, so the view reads the host's own arrays in place as unsigned.
#ifndef BRIDGE_HOST_BRIDGE_H
#define BRIDGE_HOST_BRIDGE_H

#include <cstddef>

// The modules are built with hidden symbols; the host's declarations, the
// entry point among them, keep the default visibility.
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif
#include "mex.h"
#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#include "call_form.h"
#include "graph_view.h"
#include "not_simple.h"
#include "separators.h"
#include "run_control.h"

enum GraphStatus {
    kGraphOk,
    kGraphTooLarge,  // 2^31 or more columns or stored entries
    kGraphNotSquare  // a row index of n or more
};

// Points `view` at the pattern of the sparse matrix and checks that the
// algorithms may be handed it.
GraphStatus viewSparseGraph(const mxArray *matrix, GraphView *view);

// Raises the error for a failed graph check, with an identifier under
// `module`; a matrix that is not square names the call form (see
// call_form.h). Does not return.
void raiseGraphError(const char *module, GraphStatus status, const char *callForm);

// Raises "module:kind" with the message as given. Does not return.
void raiseError(const char *module, const char *kind, const char *message);

// Raises "module:input" with the message followed by the function's call
// form ("expects sparse matrix: T = cornertally(G)"). Does not return.
void raiseInputError(const char *module, const char *message, const char *callForm);

void raiseOutOfMemory(const char *module);

// The entries of the sparse matrix (checked by viewSparseGraph) whose
// value is 0, counted on the control's threads; 0 where its values cannot
// be read by the count's rules.
uint64_t storedZeros(const mxArray *matrix, const RunControl *control);

// The warning "module:explicitZeros" for a matrix that stores zeros, which
// count as edges, with their number and the host's way to drop them. As
// the last step of a call: a host that turns warnings into errors ends the
// call here.
void warnStoredZeros(const char *module, uint64_t zeros);

// The warning "module:notSimple" of an exact count whose check found the
// diagonal, unpaired and repeated entries given, in a graph of n vertices,
// and of draws that met the findings (PatternFinding bits; none, no
// warning). Each ends with the host's expression for the simple graph (see
// bridge/not_simple.h): the count's names the vertex count. As the last
// steps of a call, like warnStoredZeros.
void warnCountedNotSimple(const char *module, uint64_t diagonal, uint64_t unpaired,
                          uint64_t repeated, int32_t n);
void warnDrawnNotSimple(const char *module, uint32_t findings);

// The bin separators of a readable numeric array, by the rule of
// bridge/separators.h, and those separators as doubles: a double array's
// own values, else a copy into *copy (freed by the caller; null where none
// was made). Null when the copy cannot be had.
uint64_t hostSeparatorCount(const mxArray *binsep);
const double *hostSeparators(const mxArray *binsep, double **copy);

// A real, full, non-empty array of a numeric class: values can be read.
bool isReadableNumeric(const mxArray *array);

// Element `index` of a readable numeric array, converted to double.
double numericElement(const mxArray *array, size_t index);

// The run control of a host call: the thread count is OMP_NUM_THREADS when
// it holds a positive integer (read at each call), else in MATLAB
// maxNumCompThreads, else the processors available to the process; the
// stop request is the host's pending interrupt (Ctrl-C).
RunControl hostRunControl();

// True when the user has interrupted the host (Ctrl-C) since the call
// began. Asked on the host's calling thread only.
bool hostInterruptPending(void *unused);

// Raises "module:interrupted" ("interrupted"). Does not return.
void raiseInterrupted(const char *module);

// Draws one value from the host's random stream, so that the host's own
// seeding controls the modules' random draws.
double hostUniformDraw();

#endif
