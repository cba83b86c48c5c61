// D = directedtally(G): the directed triangles at every vertex of the
// directed graph whose sparse adjacency matrix is G (G(i, j) nonzero: an
// edge from i to j), by kind, with the directed clustering coefficient.
#include "../bridge/host_bridge.h"
#include "triangle_measures.h"

static const char kModule[] = "directedtally";

void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 || !mxIsSparse(prhs[0]))
        raiseInputError(kModule, "expects sparse matrix as input", kDirectedtallyCall);
    GraphView view;
    const GraphStatus status = viewSparseGraph(prhs[0], &view);
    if (status != kGraphOk)
        raiseGraphError(kModule, status, kDirectedtallyCall);

    // The result first: where the host cannot make it, its own error ends
    // the call while nothing of ours is held.
    static const char *fields[] = {"cycle", "middle", "in", "out", "total", "local"};
    plhs[0] = mxCreateStructMatrix(1, 1, 6, fields);
    double *columns[6];
    for (int k = 0; k < 6; ++k) {
        mxArray *column = mxCreateDoubleMatrix(static_cast<mwSize>(view.n), 1, mxREAL);
        mxSetField(plhs[0], 0, fields[k], column);
        columns[k] = mxGetPr(column);
    }
    const DirectedTally result = {columns[0], columns[1], columns[2],
                                  columns[3], columns[4], columns[5]};
    const RunControl control = hostRunControl();
    PatternCensus census;
    const RunStatus run = tallyDirectedTriangles(&view, &result, &control, &census);
    if (run == kRunOutOfMemory)
        raiseOutOfMemory(kModule);
    if (run == kRunInterrupted)
        raiseInterrupted(kModule);
    if (!censusIsSimpleDirected(&census)) {
        char text[512];
        describeDirectedNotSimple(kModule, &census, text, sizeof text);
        mexWarnMsgIdAndTxt("directedtally:notSimple", "%s", text);
    }
}
