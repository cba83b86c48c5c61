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

// Whether a char array holds a NUL character: the C string of its name
// would end there, and another file would be opened.
bool holdsNul(const mxArray *text)
{
    const mxChar *chars = mxGetChars(text);
    const size_t count = mxGetNumberOfElements(text);
    for (size_t k = 0; chars != nullptr && k < count; ++k)
        if (chars[k] == 0)
            return true;
    return false;
}

enum NameStatus { kNameOk, kNameNotText, kNameHoldsNul };

// The file name as a host string (char row vector, or a string scalar in
// a host that has them) in *name.
NameStatus fileNameOf(const mxArray *argument, char **name)
{
    *name = nullptr;
    if (mxIsClass(argument, "string") && mxGetNumberOfElements(argument) == 1) {
        mxArray *text = nullptr;
        mxArray *in = const_cast<mxArray *>(argument);
        if (mexCallMATLABWithTrap(1, &text, 1, &in, "char") != nullptr || text == nullptr)
            return kNameNotText;
        NameStatus status = kNameNotText;
        if (mxIsChar(text) && mxGetM(text) == 1 && mxGetN(text) > 0)
            status = holdsNul(text) ? kNameHoldsNul : kNameOk;
        if (status == kNameOk)
            *name = mxArrayToString(text);
        mxDestroyArray(text);
        return status == kNameOk && *name == nullptr ? kNameNotText : status;
    }
    if (!mxIsChar(argument) || mxGetM(argument) != 1 || mxGetN(argument) == 0)
        return kNameNotText;
    if (holdsNul(argument))
        return kNameHoldsNul;
    *name = mxArrayToString(argument);
    return *name != nullptr ? kNameOk : kNameNotText;
}

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nlhs > 2)
        raiseInputError(kModule, "too many outputs", kReadedgesCall);
    if (nrhs != 1)
        raiseInputError(kModule, "expects a file name", kReadedgesCall);
    char *name = nullptr;
    const NameStatus named = fileNameOf(prhs[0], &name);
    if (named == kNameHoldsNul)
        raiseInputError(kModule, "the file name holds a NUL character", kReadedgesCall);
    if (named != kNameOk)
        raiseInputError(kModule, "expects a file name", kReadedgesCall);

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
