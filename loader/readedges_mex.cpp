// [G, ids, info] = readedges(file): the symmetric 0/1 sparse adjacency
// matrix of the simple graph a graph file describes, the vertices' ids, and
// what was read; readedges(file, 'directed') keeps each line's direction.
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

// Whether the argument is the text 'directed' (any case), as a char row
// or a string scalar.
bool isDirectedFlag(const mxArray *argument)
{
    char *text = nullptr;
    if (fileNameOf(argument, &text) != kNameOk)
        return false;
    bool same = strlen(text) == 8;
    for (size_t k = 0; same && k < 8; ++k)
        same = (text[k] | 0x20) == "directed"[k];
    mxFree(text);
    return same;
}

const char *formatName(const EdgeReadInfo &info)
{
    static const char *const names[2][3] = {
        {"edge list", "two-mode edge list", "MatrixMarket"},
        {"edge list, gzip", "two-mode edge list, gzip", "MatrixMarket, gzip"}};
    const int kind = info.format == kEdgeFileTwoMode ? 1 : info.format == kEdgeFileMatrixMarket ? 2 : 0;
    return names[info.gzip ? 1 : 0][kind];
}

mxArray *scalar(uint64_t value)
{
    return mxCreateDoubleScalar(static_cast<double>(value));
}

// The third output: a struct of what the read found.
mxArray *infoStruct(const EdgeGraph &g)
{
    const EdgeReadInfo &info = g.info;
    static const char *fields[] = {"format", "columns", "columnNames", "edges", "duplicates",
                                   "selfLoops", "side"};
    mxArray *out = mxCreateStructMatrix(1, 1, 7, fields);
    mxSetField(out, 0, "format", mxCreateString(formatName(info)));
    mxArray *columns = mxCreateDoubleMatrix(1, 2, mxREAL);
    double *c = static_cast<double *>(mxGetData(columns));
    c[0] = info.columns[0] + 1.0;
    c[1] = info.columns[1] + 1.0;
    mxSetField(out, 0, "columns", columns);
    mxArray *names = mxCreateCellMatrix(1, 2);
    for (int k = 0; k < 2; ++k)
        mxSetCell(names, k, mxCreateString(info.columnNames[k]));
    mxSetField(out, 0, "columnNames", names);
    mxSetField(out, 0, "edges", scalar(info.edges));
    mxSetField(out, 0, "duplicates", scalar(info.duplicates));
    mxSetField(out, 0, "selfLoops", scalar(info.selfLoops));
    const bool twoMode = info.format == kEdgeFileTwoMode;
    const mwSize n = static_cast<mwSize>(g.n);
    mxArray *side = mxCreateDoubleMatrix(twoMode ? n : 0, 1, mxREAL);
    double *s = static_cast<double *>(mxGetData(side));
    for (mwSize k = 0; twoMode && k < n; ++k)
        s[k] = static_cast<uint64_t>(k) < info.left ? 1.0 : 2.0;
    mxSetField(out, 0, "side", side);
    return out;
}

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nlhs > 3)
        raiseInputError(kModule, "too many outputs", kReadedgesCall);
    if (nrhs != 1 && nrhs != 2)
        raiseInputError(kModule, "expects a file name", kReadedgesCall);
    EdgeReadOptions options = {false, 0};
    if (nrhs == 2) {
        if (!isDirectedFlag(prhs[1]))
            raiseInputError(kModule, "the second argument, when given, is 'directed'",
                            kReadedgesDirectedCall);
        options.directed = true;
    }
    char *name = nullptr;
    const NameStatus named = fileNameOf(prhs[0], &name);
    if (named == kNameHoldsNul)
        raiseInputError(kModule, kFileNameHoldsNul, kReadedgesCall);
    if (named != kNameOk)
        raiseInputError(kModule, "expects a file name", kReadedgesCall);

    GraphGuard held;
    EdgeReadError error;
    const RunControl control = hostRunControl();
    const bool ok = readEdgeFileWith(name, name, &options, &control, &held.graph, &error);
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
    if (nlhs >= 2 && g.idsFitDouble) {
        plhs[1] = mxCreateDoubleMatrix(n, 1, mxREAL);
        double *ids = static_cast<double *>(mxGetData(plhs[1]));
        for (mwSize k = 0; k < n; ++k)
            ids[k] = static_cast<double>(g.ids[k]);
    } else if (nlhs >= 2) {
        plhs[1] = mxCreateNumericMatrix(n, 1, mxINT64_CLASS, mxREAL);
        memcpy(mxGetData(plhs[1]), g.ids, g.n * sizeof(int64_t));
    }
    if (nlhs >= 3)
        plhs[2] = infoStruct(g);
    // The warning comes last, with the reader's arrays released: a host
    // that turns warnings into errors ends the call here.
    char warning[sizeof g.info.warning], headerWarning[sizeof g.info.headerWarning];
    memcpy(warning, g.info.warning, sizeof warning);
    memcpy(headerWarning, g.info.headerWarning, sizeof headerWarning);
    freeEdgeGraph(&held.graph);
    if (headerWarning[0] != '\0')
        mexWarnMsgIdAndTxt("readedges:header", "%s", headerWarning);
    if (warning[0] != '\0')
        mexWarnMsgIdAndTxt("readedges:empty", "%s", warning);
}
