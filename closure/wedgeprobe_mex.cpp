// P = wedgeprobe(G, binsep, nsamples): per degree bin, the sampled fraction
// of closed wedges among the wedges centred at the bin's vertices.
#include <cstdint>
#include <cstdlib>

#include "../bridge/host_bridge.h"
#include "wedge_sampling.h"

static const char kModule[] = "wedgeprobe";
static const char kUsage[] = "expects sparse matrix, #samples, and bin separators as input";

// Separators are the first column, or the row when there is one row.
static size_t separatorCount(const mxArray *binsep)
{
    return mxGetM(binsep) == 1 ? mxGetN(binsep) : mxGetM(binsep);
}

void mexFunction(int /*nlhs*/, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3 || !mxIsSparse(prhs[0]))
        raiseError(kModule, "input", kUsage);
    const mxArray *sepArg = prhs[1];
    const mxArray *drawArg = prhs[2];
    int32_t nsamples = 0;
    if (!isReadableNumeric(sepArg) || !isReadableNumeric(drawArg) ||
        separatorCount(sepArg) > kMaxGraphCount ||
        !truncateDrawCount(numericElement(drawArg, 0), &nsamples))
        raiseError(kModule, "input", kUsage);

    GraphView view;
    GraphStatus status = viewSparseGraph(prhs[0], &view);
    if (status != kGraphOk)
        raiseGraphError(kModule, status);

    const size_t count = separatorCount(sepArg);
    const int32_t nb = static_cast<int32_t>(count) - 1;
    RandomSource source;
    seedRandomSource(&source, seedFromDouble(hostUniformDraw()));
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(nb), 1, mxREAL);

    // Double separators are read in place; other numeric classes by value.
    const double *binsep = mxGetPr(sepArg);
    double *converted = nullptr;
    if (mxGetClassID(sepArg) != mxDOUBLE_CLASS) {
        converted = static_cast<double *>(std::malloc(sizeof(double) * count));
        if (converted == nullptr)
            raiseOutOfMemory(kModule);
        for (size_t i = 0; i < count; ++i)
            converted[i] = numericElement(sepArg, i);
        binsep = converted;
    }
    bool done = estimateClosureByDegree(&view, nsamples, nb, binsep, mxGetPr(plhs[0]), &source);
    std::free(converted);
    if (!done)
        raiseOutOfMemory(kModule);
}
