// [T, D] = cornertally(G): the number of triangles at every vertex of the
// undirected graph whose sparse adjacency matrix is G, and, when asked
// for, the degree the tally uses (the entries stored in each column,
// stored zeros included, which no host expression counts).
#include "../bridge/host_bridge.h"
#include "triangle_tally.h"

static const char kModule[] = "cornertally";

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 || !mxIsSparse(prhs[0]))
        raiseInputError(kModule, "expects sparse matrix", kCornertallyCall);

    GraphView view;
    GraphStatus status = viewSparseGraph(prhs[0], &view);
    if (status != kGraphOk)
        raiseGraphError(kModule, status, kCornertallyCall);

    // The result first: where the host cannot make it, its own error ends
    // the call while nothing of ours is held.
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(view.n), 1, mxREAL);
    if (nlhs >= 2) {
        plhs[1] = mxCreateDoubleMatrix(static_cast<mwSize>(view.n), 1, mxREAL);
        double *degree = mxGetPr(plhs[1]);
        for (int32_t k = 0; k < view.n; ++k)
            degree[k] = static_cast<double>(vertexDegree(&view, k));
    }
    const RunControl control = hostRunControl();
    PatternCensus census;
    const RunStatus run =
        tallyTrianglesWith(&view, mxGetPr(plhs[0]), &control, kTallyFastest, &census);
    if (run == kRunOutOfMemory)
        raiseOutOfMemory(kModule);
    if (run == kRunInterrupted)
        raiseInterrupted(kModule);
    // The warning comes last, with everything released: a host that turns
    // warnings into errors ends the call here.
    const uint64_t zeros = storedZeros(prhs[0], &control);
    if (!censusIsSimple(&census))
        warnCountedNotSimple(kModule, census.diagonal, census.unpaired, census.repeated, view.n);
    if (zeros != 0)
        warnStoredZeros(kModule, zeros);
}
