// [P, S] = wedgeprobe(G, binsep, nsamples): per degree bin, the sampled
// fraction of closed wedges among the wedges centred at the bin's vertices,
// and with a second output the bin's counts, standard error and 95% Wilson
// interval.
#include <cstdint>
#include <cstdlib>

#include "../bridge/host_bridge.h"
#include "wedge_sampling.h"

static const char kModule[] = "wedgeprobe";
static const char kUsage[] = "expects sparse matrix, #samples, and bin separators as input";

// The second output's fields, their data pointers into `statistics` and
// the two that the entry point fills itself.
struct StatisticsOutput {
    BinStatistics counts;
    double *stderrs;
    double *interval; // nb-by-2, column-major
};

static mxArray *createStatistics(int32_t nb, StatisticsOutput *out)
{
    static const char *names[] = {"vertices", "wedges", "draws", "closed", "stderr", "interval"};
    mxArray *s = mxCreateStructMatrix(1, 1, 6, names);
    double **columns[] = {&out->counts.vertices, &out->counts.wedges, &out->counts.draws,
                          &out->counts.closed, &out->stderrs};
    for (int f = 0; f < 5; ++f) {
        mxArray *field = mxCreateDoubleMatrix(static_cast<mwSize>(nb), 1, mxREAL);
        mxSetField(s, 0, names[f], field);
        *columns[f] = mxGetPr(field);
    }
    mxArray *interval = mxCreateDoubleMatrix(static_cast<mwSize>(nb), 2, mxREAL);
    mxSetField(s, 0, names[5], interval);
    out->interval = mxGetPr(interval);
    return s;
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3 || !mxIsSparse(prhs[0]))
        raiseInputError(kModule, kUsage, kWedgeprobeCall);
    const mxArray *sepArg = prhs[1];
    const mxArray *drawArg = prhs[2];
    int32_t nsamples = 0;
    if (!isReadableNumeric(sepArg) || !isReadableNumeric(drawArg) ||
        !separatorCountFits(hostSeparatorCount(sepArg)) ||
        !truncateDrawCount(numericElement(drawArg, 0), &nsamples))
        raiseInputError(kModule, kUsage, kWedgeprobeCall);

    GraphView view;
    GraphStatus status = viewSparseGraph(prhs[0], &view);
    if (status != kGraphOk)
        raiseGraphError(kModule, status, kWedgeprobeCall);

    const size_t count = hostSeparatorCount(sepArg);
    const int32_t nb = static_cast<int32_t>(count) - 1;
    const uint64_t seed = seedFromDouble(hostUniformDraw());
    const RunControl control = hostRunControl();
    // The outputs come first: if the host cannot make them, it raises its
    // own error while nothing of ours is held.
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(nb), 1, mxREAL);
    StatisticsOutput statistics;
    const bool withStatistics = nlhs >= 2;
    if (withStatistics)
        plhs[1] = createStatistics(nb, &statistics);

    double *converted;
    const double *binsep = hostSeparators(sepArg, &converted);
    if (binsep == nullptr)
        raiseOutOfMemory(kModule);
    uint32_t findings = 0;
    const RunStatus run = estimateClosureByDegree(&view, nsamples, nb, binsep, seed, &control,
                                                  mxGetPr(plhs[0]),
                                                  withStatistics ? &statistics.counts : nullptr,
                                                  &findings);
    std::free(converted);
    if (run == kRunInterrupted)
        raiseInterrupted(kModule);
    if (run != kRunDone)
        raiseOutOfMemory(kModule);
    if (withStatistics)
        fillClosureErrors(nb, statistics.counts.closed, statistics.counts.draws,
                          statistics.stderrs, statistics.interval, statistics.interval + nb, 1);
    const uint64_t zeros = storedZeros(prhs[0], &control);
    warnDrawnNotSimple(kModule, findings);
    if (zeros != 0)
        warnStoredZeros(kModule, zeros);
    char order[kCallMessageSize];
    if (describeArgumentOrder(count, mxGetNumberOfElements(drawArg), order, sizeof order))
        mexWarnMsgIdAndTxt("wedgeprobe:argumentOrder", "%s", order);
}
