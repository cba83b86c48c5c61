// S = clusteringstats(G), S = clusteringstats(G, binsep) and either with
// 'weights', METHOD: the exact clustering figures of the graph whose
// sparse adjacency matrix is G, overall and by degree bin. The counts and
// the degrees are cornertally's and the weighted local clustering is
// edgetally's, each called through the host, so that the graph's errors,
// warnings and interruption are theirs exactly.
#include <cstdlib>
#include <cstring>

#include "../bridge/host_bridge.h"
#include "clustering_stats.h"

static const char kModule[] = "clusteringstats";
static const char kCall[] = "S = clusteringstats(G) or S = clusteringstats(G, binsep) or "
                            "S = clusteringstats(G, binsep, 'weights', METHOD)";
static const char kUsage[] = "expects a sparse matrix and, optionally, bin separators";

namespace {

// The input errors through the host's error function, as a function
// written in its language raises them: a host that puts the module's name
// in front of a module's error text leaves these as they are.
void raiseInput(const char *message)
{
    char text[kCallMessageSize];
    withCallForm(message, kCall, text, sizeof text);
    mxArray *args[] = {mxCreateString("clusteringstats:input"), mxCreateString("%s"),
                       mxCreateString(text)};
    mexCallMATLAB(0, nullptr, 3, args, "error");
    // A host whose error function returned: the module's own error.
    raiseInputError(kModule, message, kCall);
}

// True when the array is the character row `text`.
bool holdsText(const mxArray *array, const char *text)
{
    char *value = mxIsChar(array) ? mxArrayToString(array) : nullptr;
    const bool same = value != nullptr && std::strcmp(value, text) == 0;
    mxFree(value);
    return same;
}

// True when the host function gave a real double column of n values.
bool givesColumn(const mxArray *a, int32_t n)
{
    return a != nullptr && mxGetClassID(a) == mxDOUBLE_CLASS && !mxIsComplex(a) &&
           !mxIsSparse(a) && mxGetNumberOfElements(a) == static_cast<size_t>(n);
}

mxArray *column(int32_t rows)
{
    return mxCreateDoubleMatrix(static_cast<mwSize>(rows), 1, mxREAL);
}

mxArray *scalar(double value)
{
    mxArray *a = column(1);
    mxGetPr(a)[0] = value;
    return a;
}

// The bins' fields of S: vertices, wedges, closure and meanLocal.
void fillBins(mxArray *s, const GraphView *view, const mxArray *sepArg, const double *triangles,
              const double *local)
{
    const int32_t nb = static_cast<int32_t>(hostSeparatorCount(sepArg)) - 1;
    const char *names[] = {"vertices", "wedges", "closure", "meanLocal"};
    double *values[4];
    for (int f = 0; f < 4; ++f) {
        mxArray *field = column(nb);
        mxSetField(s, 0, names[f], field);
        values[f] = mxGetPr(field);
    }
    // The separators where they are not double and the 64-bit totals,
    // freed before any error is raised.
    const size_t bins = static_cast<size_t>(nb);
    double *converted;
    const double *binsep = hostSeparators(sepArg, &converted);
    uint64_t *totals = static_cast<uint64_t *>(std::malloc(3 * sizeof(uint64_t) * (bins + 1)));
    bool done = false;
    if (binsep != nullptr && totals != nullptr) {
        const BinClustering out = {totals, totals + bins, totals + 2 * bins, values[2],
                                   values[3]};
        done = clusteringByBin(view, nb, binsep, triangles, local, &out);
        for (size_t b = 0; done && b < bins; ++b) {
            values[0][b] = static_cast<double>(out.vertices[b]);
            values[1][b] = static_cast<double>(out.wedges[b]);
        }
    }
    std::free(converted);
    std::free(totals);
    if (!done)
        raiseOutOfMemory(kModule);
}

} // namespace

void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs < 1 || nrhs > 4)
        raiseInput(kUsage);
    // The bin separators, if any, come first; 'weights' and its method last.
    int rest = nrhs - 1;
    const mxArray *method = nullptr;
    if (rest >= 2 && mxIsChar(prhs[nrhs - 2])) {
        method = prhs[nrhs - 1];
        if (!holdsText(prhs[nrhs - 2], "weights") ||
            !(holdsText(method, "onnela") || holdsText(method, "barrat")))
            raiseInput("expects 'weights' and then 'onnela' or 'barrat'");
        rest -= 2;
    }
    if (rest > 1)
        raiseInput(kUsage);
    const mxArray *sepArg = rest == 1 ? prhs[1] : nullptr;
    if (sepArg != nullptr &&
        (!isReadableNumeric(sepArg) || !separatorCountFits(hostSeparatorCount(sepArg))))
        raiseInput("bin separators must be a non-empty, full, real numeric array");

    // cornertally checks G first and gives the degree it counts with.
    mxArray *graph = const_cast<mxArray *>(prhs[0]);
    mxArray *counted[2] = {nullptr, nullptr};
    mexCallMATLAB(2, counted, 1, &graph, "cornertally");
    GraphView view;
    if (viewSparseGraph(prhs[0], &view) != kGraphOk || !givesColumn(counted[0], view.n) ||
        !givesColumn(counted[1], view.n))
        raiseError(kModule, "host", "cornertally gave no counts and degrees for the graph");
    const double *triangles = mxGetPr(counted[0]);

    mxArray *local = nullptr;
    if (method == nullptr) {
        local = column(view.n);
        localClustering(&view, triangles, mxGetPr(local));
    } else {
        mxArray *args[] = {graph, const_cast<mxArray *>(prhs[nrhs - 2]),
                           const_cast<mxArray *>(method)};
        mexCallMATLAB(1, &local, 3, args, "edgetally");
        if (!givesColumn(local, view.n))
            raiseError(kModule, "host", "edgetally gave no local clustering for the graph");
    }
    const char *names[] = {"triangles", "degree", "local", "average", "transitivity",
                           "vertices", "wedges", "closure", "meanLocal"};
    mxArray *s = mxCreateStructMatrix(1, 1, sepArg != nullptr ? 9 : 5, names);
    plhs[0] = s;
    mxSetField(s, 0, "triangles", counted[0]);
    mxSetField(s, 0, "degree", counted[1]);
    mxSetField(s, 0, "local", local);
    const ClusteringFigures figures = clusteringFigures(&view, triangles, mxGetPr(local));
    mxSetField(s, 0, "average", scalar(figures.average));
    mxSetField(s, 0, "transitivity", scalar(figures.transitivity));
    if (sepArg != nullptr)
        fillBins(s, &view, sepArg, triangles, mxGetPr(local));
}
