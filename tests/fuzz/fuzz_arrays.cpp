/*
 * Turns fuzzer bytes into host arrays for a module call and works out, by slow and separate means,
 * what the call should return. fuzzArguments builds the argument list from fuzzGraph and fuzzFull
 * and records each array in the caller's owned list, which the caller destroys after the call.
 * FuzzGraph keeps the column offsets and row indices beside the array, so bruteTriangles and
 * binnedVertices need not ask the module or the host for them. The order of reads from the
 * provider decides what a byte means, so moving one changes what saved inputs decode to.
 */
#include "fuzz_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Values at the edges of argument decoding: both zeros, fractions that truncate, the ends of the
// 32-bit range and one past the upper end, infinities and NaN.
const double kAwkward[] = {0.0, -0.0, 1.0, 2.0, 3.0, 4.5, -3.7, 100.9, 1e10, -1e10,
                           2147483647.0, 2147483648.0, -2147483648.0, 1e308,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};

} // namespace

// Makes either a simple graph, marked as such so that exact counts can be compared, or an
// arbitrary pattern that may be non-square, with loops, repeats and unsorted rows.
FuzzGraph fuzzGraph(FuzzedDataProvider &data)
{
    FuzzGraph g;
    const bool simple = data.ConsumeBool();
    const mxClassID cls = data.PickValueInArray({mxDOUBLE_CLASS, mxLOGICAL_CLASS});
    const bool complex = cls == mxDOUBLE_CLASS && data.ConsumeIntegralInRange(0, 7) == 0;
    if (simple) {
        const size_t n = data.ConsumeIntegralInRange<size_t>(0, 24);
        std::vector<std::vector<size_t>> columns(n);
        // With fewer than two vertices no edge is possible, and for n = 0 the bound n - 1 in the
        // loop would wrap around.
        const size_t edges = n < 2 ? 0 : data.ConsumeIntegralInRange<size_t>(0, 4 * n);
        for (size_t e = 0; e < edges; ++e) {
            size_t a = data.ConsumeIntegralInRange<size_t>(0, n - 1);
            size_t b = data.ConsumeIntegralInRange<size_t>(0, n - 1);
            if (a == b)
                continue;
            // Storing both directions keeps the pattern symmetric.
            columns[a].push_back(b);
            columns[b].push_back(a);
        }
        g.jc.push_back(0);
        for (auto &c : columns) {
            // unique removes only adjacent repeats, so the sort must come first. An edge drawn
            // twice leaves {2, 2} in column 1, which becomes {2}.
            std::sort(c.begin(), c.end());
            c.erase(std::unique(c.begin(), c.end()), c.end());
            g.ir.insert(g.ir.end(), c.begin(), c.end());
            g.jc.push_back(g.ir.size());
        }
        g.n = n;
        g.simple = true;
        g.array = fakeSparse(n, n, g.jc, g.ir, cls, complex);
        return g;
    }
    const size_t m = data.ConsumeIntegralInRange<size_t>(0, 30);
    const size_t n = data.ConsumeIntegralInRange<size_t>(0, 30);
    g.jc.push_back(0);
    for (size_t k = 0; k < n; ++k) {
        const size_t count = m == 0 ? 0 : data.ConsumeIntegralInRange<size_t>(0, 6);
        // Rows stay in the order drawn, repeats included. The result is never marked simple, even
        // if it happens to be.
        for (size_t i = 0; i < count; ++i)
            g.ir.push_back(data.ConsumeIntegralInRange<size_t>(0, m - 1));
        g.jc.push_back(g.ir.size());
    }
    g.n = n;
    g.array = fakeSparse(m, n, g.jc, g.ir, cls, complex);
    return g;
}

// Makes a full array of any class with at most maxElements elements, for maxElements of 1 or more.
// The caller owns it.
mxArray *fuzzFull(FuzzedDataProvider &data, size_t maxElements)
{
    const mxClassID cls = data.PickValueInArray(
        {mxDOUBLE_CLASS, mxDOUBLE_CLASS, mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,
         mxUINT8_CLASS, mxINT16_CLASS, mxUINT16_CLASS, mxINT32_CLASS, mxUINT32_CLASS,
         mxINT64_CLASS, mxUINT64_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS, mxCELL_CLASS,
         mxSTRUCT_CLASS, mxFUNCTION_CLASS});
    std::vector<size_t> dims;
    const int rank = data.ConsumeIntegralInRange(2, 3);
    size_t total = 1;
    for (int d = 0; d < rank; ++d) {
        size_t extent = data.ConsumeIntegralInRange<size_t>(0, 8);
        if (d == 0 && data.ConsumeIntegralInRange(0, 15) == 0)
            extent = data.ConsumeIntegralInRange<size_t>(0, maxElements);
        // An extent that would pass the limit becomes 1. With a limit of 64, extents 8, 8 and 3
        // give 8-by-8-by-1. Zero counts as 1 in the test, so empty arrays still occur.
        if (total * std::max<size_t>(extent, 1) > maxElements)
            extent = 1;
        dims.push_back(extent);
        total *= extent;
    }
    mxArray *a = fakeFull(cls, dims, data.ConsumeIntegralInRange(0, 9) == 0);
    unsigned char *bytes = static_cast<unsigned char *>(mxGetData(a));
    const size_t size = fakeElementBytes(cls);
    for (size_t k = 0; k < total && bytes != nullptr; ++k) {
        if (cls == mxDOUBLE_CLASS || cls == mxSINGLE_CLASS) {
            double v = data.ConsumeBool() ? data.PickValueInArray(kAwkward)
                                          : data.ConsumeIntegralInRange(-5, 60);
            if (cls == mxSINGLE_CLASS) {
                float f = static_cast<float>(v);
                std::memcpy(bytes + 4 * k, &f, 4);
            } else {
                std::memcpy(bytes + 8 * k, &v, 8);
            }
        } else {
            // Near the end of the input this can return fewer bytes than asked, or none, so only
            // what arrived is copied.
            std::vector<unsigned char> raw = data.ConsumeBytes<unsigned char>(size);
            if (!raw.empty())
                std::memcpy(bytes + size * k, raw.data(), raw.size());
        }
    }
    return a;
}

std::vector<const mxArray *> fuzzArguments(FuzzedDataProvider &data, int nargs,
                                           const std::vector<size_t> &maxElements,
                                           FuzzGraph *graph, std::vector<mxArray *> *owned)
{
    std::vector<const mxArray *> args;
    for (int i = 0; i < nargs; ++i) {
        // When the first argument is not a graph, *graph is left untouched, and callers recognise
        // the case by its null array.
        if (i == 0 && data.ConsumeIntegralInRange(0, 9) != 0) {
            *graph = fuzzGraph(data);
            owned->push_back(graph->array);
        } else {
            // The last limit serves all later positions, so {64} covers any number of arguments.
            owned->push_back(fuzzFull(data, maxElements[std::min<size_t>(i, maxElements.size() - 1)]));
        }
        args.push_back(owned->back());
    }
    return args;
}

// Expects a simple graph: a row index of n or more would write outside the n-by-n table.
std::vector<double> bruteTriangles(const FuzzGraph &g)
{
    const size_t n = g.n;
    std::vector<char> adjacent(n * n, 0);
    for (size_t k = 0; k < n; ++k)
        for (size_t p = g.jc[k]; p < g.jc[k + 1]; ++p)
            adjacent[k * n + g.ir[p]] = 1;
    std::vector<double> t(n, 0.0);
    // With a < b < c each triangle is found once and credited to its three corners, so every
    // vertex of a complete graph on four vertices gets 3.
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            for (size_t c = b + 1; c < n && adjacent[a * n + b]; ++c)
                if (adjacent[a * n + c] && adjacent[b * n + c]) {
                    t[a] += 1;
                    t[b] += 1;
                    t[c] += 1;
                }
    return t;
}

bool isOneOf(const std::string &s, const std::vector<std::string> &allowed)
{
    return std::find(allowed.begin(), allowed.end(), s) != allowed.end();
}

// Reads element k of a full real array by its class. 64-bit integers beyond 2^53 round to the
// nearest double, and non-numeric classes give 0.
double elementAsDouble(const mxArray *a, size_t k)
{
    const unsigned char *p = static_cast<const unsigned char *>(mxGetData(a));
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: { double v; std::memcpy(&v, p + 8 * k, 8); return v; }
    case mxSINGLE_CLASS: { float v; std::memcpy(&v, p + 4 * k, 4); return v; }
    case mxINT8_CLASS: return static_cast<const int8_t *>(mxGetData(a))[k];
    case mxUINT8_CLASS: return p[k];
    case mxINT16_CLASS: { int16_t v; std::memcpy(&v, p + 2 * k, 2); return v; }
    case mxUINT16_CLASS: { uint16_t v; std::memcpy(&v, p + 2 * k, 2); return v; }
    case mxINT32_CLASS: { int32_t v; std::memcpy(&v, p + 4 * k, 4); return v; }
    case mxUINT32_CLASS: { uint32_t v; std::memcpy(&v, p + 4 * k, 4); return v; }
    case mxINT64_CLASS: { int64_t v; std::memcpy(&v, p + 8 * k, 8); return static_cast<double>(v); }
    case mxUINT64_CLASS: { uint64_t v; std::memcpy(&v, p + 8 * k, 8); return static_cast<double>(v); }
    default: return 0;
    }
}

// The rule for a usable numeric argument. mxIsNumeric is false for logical and char, so those fail
// too; NaN values pass.
bool readable(const mxArray *a)
{
    return mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) > 0;
}

// Puts each vertex in the bin whose half-open range holds its degree. count is the number of
// separators, and degrees of 0 and 1 are left out because they form no wedge.
std::vector<std::vector<size_t>> binnedVertices(const FuzzGraph &g, const mxArray *sep,
                                                size_t count)
{
    std::vector<std::vector<size_t>> bins(count > 0 ? count - 1 : 0);
    for (size_t k = 0; k < g.n; ++k) {
        const double d = static_cast<double>(g.jc[k + 1] - g.jc[k]);
        if (d <= 1.0)
            continue;
        size_t j = 0;
        // The first separator is never read. With {0, 4, 8}, degree 5 passes 4 and stops in bin 1,
        // while degree 9 passes 8 as well, reaches j = 2 and belongs to no bin. A NaN separator
        // compares false and stops the walk.
        while (j + 1 < count && d >= elementAsDouble(sep, j + 1))
            ++j;
        if (j + 1 < count)
            bins[j].push_back(k);
    }
    return bins;
}
