// E = edgetally(G): the number of triangles at every edge of the
// undirected graph whose sparse adjacency matrix is G, as a sparse matrix
// with G's pattern. C = edgetally(G, 'weights', METHOD): the weighted
// local clustering of every vertex, with G's values as the weights, by
// Onnela's or Barrat's formula (what clusteringstats reports).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../bridge/call_form.h"
#include "../bridge/host_bridge.h"
#include "triangle_measures.h"

// Turns a host call into one of two tallies over a sparse adjacency matrix and hands the result
// back as the first output. The entry point checks the argument count and sparsity, decodes the
// optional method, and takes a view of the matrix that both branches read. Each branch has the
// host allocate the output first, lets the tally write straight into that storage, and then looks
// at the run status before anything else. Failures end the call with an error, while a pattern
// that is not simple only draws a warning and the result still stands.
static const char kModule[] = "edgetally";

namespace {

// The method named by the call's last two arguments; false when they name
// none.
bool weightMethod(const mxArray *option, const mxArray *name, WeightMethod *method)
{
    // Rejecting non-text arguments here lets the caller report them with the same usage message as
    // an unknown word.
    if (!mxIsChar(option) || !mxIsChar(name))
        return false;
    char *key = mxArrayToString(option);
    char *value = mxArrayToString(name);
    // The match is exact and case-sensitive, so 'Weights' is refused; a null string from a failed
    // conversion also counts as no match.
    bool known = key != nullptr && value != nullptr && std::strcmp(key, "weights") == 0;
    if (known && std::strcmp(value, "onnela") == 0)
        *method = kWeightOnnela;
    else if (known && std::strcmp(value, "barrat") == 0)
        *method = kWeightBarrat;
    else
        known = false;
    mxFree(key);
    mxFree(value);
    return known;
}

void countEdges(mxArray *plhs[], const mxArray *G, const GraphView *view)
{
    // The last column offset is the number of stored entries: offsets 0, 2, 4, 6 for three columns
    // give m = 6.
    const uint64_t m = view->jc[view->n];
    // The result first: where the host cannot make it, its own error ends
    // the call while nothing of ours is held.
    plhs[0] = mxCreateSparse(static_cast<mwSize>(mxGetM(G)), static_cast<mwSize>(view->n),
                             static_cast<mwSize>(m > 0 ? m : 1), mxREAL);
    // There is one offset more than there are columns, and they are copied even when m is 0, so an
    // empty pattern still gets valid column bounds.
    std::memcpy(mxGetJc(plhs[0]), mxGetJc(G), sizeof(mwIndex) * (view->n + 1));
    if (m > 0)
        std::memcpy(mxGetIr(plhs[0]), mxGetIr(G), sizeof(mwIndex) * m);
    const RunControl control = hostRunControl();
    PatternCensus census;
    const RunStatus run = tallyEdgeTriangles(view, mxGetPr(plhs[0]), &control, &census);
    if (run == kRunOutOfMemory)
        raiseOutOfMemory(kModule);
    if (run == kRunInterrupted)
        raiseInterrupted(kModule);
    // The census is read only once the run is known to have finished.
    if (!censusIsSimple(&census)) {
        char text[512];
        describeMeasuresNotSimple(kModule, &census, text, sizeof text);
        mexWarnMsgIdAndTxt("edgetally:notSimple", "%s", text);
    }
}

void weightedClustering(mxArray *plhs[], const mxArray *G, const GraphView *view,
                        WeightMethod method)
{
    const mxClassID kind = mxGetClassID(G);
    if ((kind != mxDOUBLE_CLASS && kind != mxLOGICAL_CLASS) || mxIsComplex(G))
        raiseInputError(kModule, "weights must be a real double or logical sparse matrix",
                        kEdgetallyWeightsCall);
    const uint64_t m = view->jc[view->n];
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(view->n), 1, mxREAL);
    double *ones = nullptr;
    const double *values = nullptr;
    if (kind == mxDOUBLE_CLASS) {
        values = mxGetPr(G);
    } else {
        // A logical matrix stores one byte per entry rather than doubles, so its weights are
        // expanded into a temporary array indexed like the stored entries.
        ones = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
        if (ones == nullptr)
            raiseOutOfMemory(kModule);
        const unsigned char *stored = static_cast<const unsigned char *>(mxGetData(G));
        for (uint64_t p = 0; p < m; ++p)
            ones[p] = stored[p] != 0 ? 1.0 : 0.0;
        values = ones;
    }
    const RunControl control = hostRunControl();
    PatternCensus census;
    WeightFault fault;
    const RunStatus run = tallyWeightedClustering(view, values, method, mxGetPr(plhs[0]),
                                                  &control, &census, &fault);
    // Released before the checks below, because a raised error leaves the function and would skip
    // a later free; for double input the pointer is null and this does nothing.
    std::free(ones);
    if (run == kRunOutOfMemory)
        raiseOutOfMemory(kModule);
    if (run == kRunInterrupted)
        raiseInterrupted(kModule);
    if (fault.kind != kWeightsFine) {
        char text[384];
        describeWeightFault(&fault, text, sizeof text);
        char message[kCallMessageSize];
        withCallForm(text, kEdgetallyWeightsCall, message, sizeof message);
        raiseError(kModule, "weights", message);
    }
    if (!censusIsSimple(&census)) {
        char text[512];
        describeMeasuresNotSimple(kModule, &census, text, sizeof text);
        mexWarnMsgIdAndTxt("edgetally:notSimple", "%s", text);
    }
}

} // namespace

void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    // The count is tested first, so a call without arguments never reads prhs[0].
    if ((nrhs != 1 && nrhs != 3) || !mxIsSparse(prhs[0]))
        raiseInputError(kModule, "expects sparse matrix as input", kEdgetallyCall);
    // The initial value is never used for a tally: the three-argument form overwrites it or
    // raises, and the one-argument form ignores it.
    WeightMethod method = kWeightOnnela;
    if (nrhs == 3 && !weightMethod(prhs[1], prhs[2], &method))
        raiseInputError(kModule, "expects 'weights' and then 'onnela' or 'barrat'",
                        kEdgetallyWeightsCall);
    GraphView view;
    const GraphStatus status = viewSparseGraph(prhs[0], &view);
    if (status != kGraphOk)
        raiseGraphError(kModule, status, nrhs == 1 ? kEdgetallyCall : kEdgetallyWeightsCall);
    if (nrhs == 1)
        countEdges(plhs, prhs[0], &view);
    else
        weightedClustering(plhs, prhs[0], &view, method);
}
