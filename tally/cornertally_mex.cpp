// T = cornertally(G): the number of triangles at every vertex of the
// undirected graph whose sparse adjacency matrix is G.
#include "../bridge/host_bridge.h"
#include "triangle_tally.h"

static const char kModule[] = "cornertally";

void mexFunction(int /*nlhs*/, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 || !mxIsSparse(prhs[0]))
        raiseError(kModule, "input", "expects sparse matrix");

    GraphView view;
    GraphStatus status = viewSparseGraph(prhs[0], &view);
    if (status != kGraphOk)
        raiseGraphError(kModule, status);

    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(view.n), 1, mxREAL);
    if (!tallyTriangles(&view, mxGetPr(plhs[0])))
        raiseOutOfMemory(kModule);
}
