// Host arrays built from fuzz bytes: any class and shape the host can make,
// and sparse matrices with any structure the host guarantees (column starts
// non-decreasing, row indices below the row count).
#ifndef FUZZ_FUZZ_ARRAYS_H
#define FUZZ_FUZZ_ARRAYS_H

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fakehost.h"

struct FuzzGraph {
    mxArray *array = nullptr;
    bool simple = false;             // symmetric, sorted, no diagonal, square
    size_t n = 0;                    // columns
    std::vector<size_t> jc, ir;      // its pattern
};

// A sparse first argument: half the time a simple graph, otherwise any
// pattern the host allows, including tall and wide shapes.
FuzzGraph fuzzGraph(FuzzedDataProvider &data);

// Any full array: numeric classes with values from a pool of awkward ones,
// other classes as raw bytes, complex, empty and N-D shapes.
mxArray *fuzzFull(FuzzedDataProvider &data, size_t maxElements);

// The arguments of one call: a fuzzed sparse graph first (nine times in
// ten), full arrays after it of at most maxElements[i] elements each. The
// graph, if any, is in `graph`; every array made is in `owned`.
std::vector<const mxArray *> fuzzArguments(FuzzedDataProvider &data, int nargs,
                                           const std::vector<size_t> &maxElements,
                                           FuzzGraph *graph, std::vector<mxArray *> *owned);

// Triangles per vertex of a simple graph by testing every vertex triple.
std::vector<double> bruteTriangles(const FuzzGraph &g);

// Element k of a numeric array as a double, whatever its class.
double elementAsDouble(const mxArray *a, size_t k);

// A real, full, non-empty numeric array.
bool readable(const mxArray *a);

// Each bin's vertices by the plain rule: a degree above 1 passes
// separators from the second on while it is at least the separator.
std::vector<std::vector<size_t>> binnedVertices(const FuzzGraph &g, const mxArray *sep,
                                                size_t count);

bool isOneOf(const std::string &s, const std::vector<std::string> &allowed);

#endif
