// Host arrays for the entry-point tests and fuzzers.
#ifndef FAKEHOST_ENTRY_FIXTURES_H
#define FAKEHOST_ENTRY_FIXTURES_H

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "../unit/environment.h"
#include "fakehost.h"

// The symmetric sparse adjacency matrix of an undirected edge list.
mxArray *fakeGraph(size_t n, const std::vector<std::pair<size_t, size_t>> &edges,
                   mxClassID cls = mxDOUBLE_CLASS);

// The elements of a full double array.
std::vector<double> column(const mxArray *a);

// A graph on n vertices with each pair an edge with probability 3/16, by a
// fixed linear congruence from `seed`.
mxArray *congruentialGraph(size_t n, uint64_t seed);

// Calls the module with args and expects the error id with the message,
// and no array left behind.
void expectError(const std::vector<const mxArray *> &args, const char *id, const char *message);


// Destroys the arrays at the end of a scope.
struct ArrayScope {
    std::vector<mxArray *> arrays;
    mxArray *operator()(mxArray *a)
    {
        arrays.push_back(a);
        return a;
    }
    ~ArrayScope()
    {
        for (mxArray *a : arrays)
            mxDestroyArray(a);
    }
};

// Whether two vectors hold the same doubles to the bit.
inline bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Sets OMP_NUM_THREADS for a scope.
struct ThreadSetting {
    explicit ThreadSetting(const char *value) { setEnvironment("OMP_NUM_THREADS", value); }
    ~ThreadSetting() { setEnvironment("OMP_NUM_THREADS", nullptr); }
};

#endif
