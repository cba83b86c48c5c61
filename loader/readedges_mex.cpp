// [G, ids] = readedges(file): the symmetric 0/1 sparse adjacency matrix of
// the simple graph a graph file describes, and the vertices' ids.
#include <cstring>

#include "../bridge/host_bridge.h"
#include "edge_reader.h"

static const char kModule[] = "readedges";

namespace {

// Frees the reader's arrays however the call ends: before our own errors,
// at the normal end, and when a host allocation error unwinds this frame.
struct GraphGuard {
    EdgeGraph graph;
    ~GraphGuard() { freeEdgeGraph(&graph); }
};

// The file name as a host string (char row vector, or a string scalar in
// a host that has them); null when the argument is neither.
char *fileNameOf(const mxArray *argument)
{
    if (mxIsClass(argument, "string") && mxGetNumberOfElements(argument) == 1) {
        mxArray *text = nullptr;
        mxArray *in = const_cast<mxArray *>(argument);
        if (mexCallMATLABWithTrap(1, &text, 1, &in, "char") != nullptr || text == nullptr)
            return nullptr;
        char *name = mxIsChar(text) && mxGetM(text) == 1 ? mxArrayToString(text) : nullptr;
        mxDestroyArray(text);
        return name;
    }
    if (!mxIsChar(argument) || mxGetM(argument) != 1 || mxGetN(argument) == 0)
        return nullptr;
    return mxArrayToString(argument);
}

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 || nlhs > 2)
        raiseError(kModule, "input", "expects a file name: [G, ids] = readedges(file)");
    char *name = fileNameOf(prhs[0]);
    if (name == nullptr)
        raiseError(kModule, "input", "expects a file name: [G, ids] = readedges(file)");

    GraphGuard held;
    EdgeReadError error;
    const RunControl control = hostRunControl();
    const bool ok = readEdgeFile(name, name, &control, &held.graph, &error);
    mxFree(name);
    if (!ok && error.status == kEdgeReadInterrupted)
        raiseInterrupted(kModule);
    if (!ok)
        raiseError(kModule, edgeReadErrorKind(error.status), error.message);

    const EdgeGraph &g = held.graph;
    const mwSize n = static_cast<mwSize>(g.n);
    const mwSize entries = static_cast<mwSize>(g.jc[g.n]);
    plhs[0] = mxCreateSparse(n, n, entries, mxREAL);
    memcpy(mxGetJc(plhs[0]), g.jc, (g.n + 1) * sizeof(mwIndex));
    memcpy(mxGetIr(plhs[0]), g.ir, g.jc[g.n] * sizeof(mwIndex));
    double *values = static_cast<double *>(mxGetData(plhs[0]));
    for (mwSize k = 0; k < entries; ++k)
        values[k] = 1.0;
    if (nlhs < 2)
        return;
    if (g.idsFitDouble) {
        plhs[1] = mxCreateDoubleMatrix(n, 1, mxREAL);
        double *ids = static_cast<double *>(mxGetData(plhs[1]));
        for (mwSize k = 0; k < n; ++k)
            ids[k] = static_cast<double>(g.ids[k]);
    } else {
        plhs[1] = mxCreateNumericMatrix(n, 1, mxINT64_CLASS, mxREAL);
        memcpy(mxGetData(plhs[1]), g.ids, g.n * sizeof(int64_t));
    }
}
