// Fuzzes cornertally's entry point: every call ends in one of the module's
// errors or in an n-by-1 column of non-negative whole numbers, equal to an
// independent count when the input is a simple graph, with the host's
// arrays accounted for on every path.
#include <cmath>
#include <cstdlib>

#include "fuzz_arrays.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int nargs = data.PickValueInArray({1, 1, 1, 1, 0, 2});
    std::vector<mxArray *> owned;
    FuzzGraph graph;
    std::vector<const mxArray *> args = fuzzArguments(data, nargs, {64}, &graph, &owned);
    const long before = liveArrays();
    const int nlhs = data.ConsumeIntegralInRange(0, 2);
    ModuleCall call = callModule(nlhs, args);
    if (call.raised) {
        if (!isOneOf(call.id + "|" + call.message,
                     {"cornertally:input|expects sparse matrix: T = cornertally(G)",
                      "cornertally:notSquare|expects square sparse matrix: T = cornertally(G)"}))
            std::abort();
        if (liveArrays() != before)
            std::abort();
    } else {
        const mxArray *out = call.result;
        if (call.forgotten != 0 || graph.array == nullptr || mxGetM(out) != graph.n ||
            mxGetN(out) != 1)
            std::abort();
        for (size_t k = 0; k < graph.n; ++k) {
            const double t = fakeElement(out, k);
            if (!(t >= 0) || t != std::floor(t))
                std::abort();
        }
        if (graph.simple) {
            std::vector<double> expected = bruteTriangles(graph);
            for (size_t k = 0; k < graph.n; ++k)
                if (fakeElement(out, k) != expected[k])
                    std::abort();
        }
        // The second output, asked for, is each column's stored count.
        if ((nlhs >= 2) != (call.second != nullptr))
            std::abort();
        if (call.second != nullptr) {
            if (mxGetM(call.second) != graph.n || mxGetN(call.second) != 1)
                std::abort();
            for (size_t k = 0; k < graph.n; ++k)
                if (fakeElement(call.second, k) != double(graph.jc[k + 1] - graph.jc[k]))
                    std::abort();
            mxDestroyArray(call.second);
        }
        mxDestroyArray(call.result);
    }
    for (mxArray *a : owned)
        mxDestroyArray(a);
    return 0;
}
