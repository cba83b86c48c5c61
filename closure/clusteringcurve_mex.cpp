// [C, S] = clusteringcurve(G, binsep, Name, Value): each degree bin's
// clustering to a stated precision, drawn until its interval is narrow
// enough or counted exactly where that is cheaper.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../bridge/call_form.h"
#include "../bridge/host_bridge.h"
#include "clustering_curve.h"
#include "wedge_sampling.h"

static const char kModule[] = "clusteringcurve";

// Raises "clusteringcurve:kind" with "reason: call form" (the host puts
// the function's name before it).
static void raiseWithCallForm(const char *kind, const char *reason)
{
    char text[kCallMessageSize];
    withCallForm(reason, kClusteringcurveCall, text, sizeof text);
    raiseError(kModule, kind, text);
}

// The text of a char row vector, lower-cased, into `text`; false when the
// argument is not one or does not fit.
static bool lowerText(const mxArray *array, char *text, size_t size)
{
    // The count must stay below size to leave room for the terminator, so a 32-byte buffer takes
    // at most 31 characters.
    if (!mxIsChar(array) || mxGetM(array) > 1 || mxGetNumberOfElements(array) >= size)
        return false;
    if (mxGetString(array, text, size) != 0)
        return false;
    // The cast to unsigned char matters because tolower is undefined for negative char values
    // other than EOF.
    for (char *c = text; *c != '\0'; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return true;
}

// Accepts exactly one numeric element and leaves *value untouched otherwise, so the caller decides
// what a refused value becomes.
static bool scalarValue(const mxArray *array, double *value)
{
    if (!isReadableNumeric(array) || mxGetNumberOfElements(array) != 1)
        return false;
    *value = numericElement(array, 0);
    return true;
}

// Overwrites the defaults already in request, pair by pair, so a repeated name keeps its last
// value. The code after each raise relies on the raise not returning.
static void readOptions(int nrhs, const mxArray *prhs[], CurveRequest *request)
{
    // An even remainder guarantees that prhs[i + 1] exists for every name read in the loop.
    if ((nrhs - 2) % 2 != 0)
        raiseWithCallForm("input", "expects Name, Value pairs after the bin separators");
    for (int i = 2; i < nrhs; i += 2) {
        char name[32];
        if (!lowerText(prhs[i], name, sizeof name))
            raiseWithCallForm("option",
                              "option names are halfwidth, confidence, seconds and estimand");
        const mxArray *value = prhs[i + 1];
        if (std::strcmp(name, "estimand") == 0) {
            char text[32];
            // Lower-casing lets any capitalisation through, but the lookup is given the mixed-case
            // spelling: 'MEANLOCAL' becomes "meanlocal" and is passed on as "meanLocal".
            if (!lowerText(value, text, sizeof text) ||
                !curveEstimandNamed(std::strcmp(text, "meanlocal") == 0 ? "meanLocal" : text,
                                    &request->estimand))
                raiseWithCallForm("option", "estimand must be 'closure' or 'meanLocal'");
            continue;
        }
        double *target = std::strcmp(name, "halfwidth") == 0    ? &request->halfwidth
                         : std::strcmp(name, "confidence") == 0 ? &request->confidence
                         : std::strcmp(name, "seconds") == 0    ? &request->seconds
                                                                : nullptr;
        if (target == nullptr)
            raiseWithCallForm("option",
                              "option names are halfwidth, confidence, seconds and estimand");
        if (!scalarValue(value, target))
            *target = NAN; // refused below with the option's own reason
    }
    // Checked once after all pairs, so the three numbers are judged together and defaults left in
    // place pass through the same test.
    const char *reason =
        checkCurveRequest(request->halfwidth, request->confidence, request->seconds);
    if (reason != nullptr)
        raiseWithCallForm("option", reason);
}

// Hands the new matrix to s, which owns it from then on; *data points into it and is valid only
// while s exists.
static mxArray *doubleColumn(mxArray *s, const char *name, int32_t rows, int32_t columns,
                             double **data)
{
    mxArray *field = mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns),
                                          mxREAL);
    mxSetField(s, 0, name, field);
    *data = mxGetPr(field);
    return field;
}

// Works in a fixed order: check the inputs, create the host's arrays, allocate our own, run the
// estimate, free our own, and only then raise any error from the run.
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    // The order of the tests matters: the argument count guards the reads of prhs, and separators
    // are counted only once they are known to be readable numbers.
    if (nrhs < 2 || !mxIsSparse(prhs[0]) || !isReadableNumeric(prhs[1]) ||
        !separatorCountFits(hostSeparatorCount(prhs[1])))
        raiseWithCallForm("input", "expects sparse matrix and bin separators as input");
    // The defaults must be set before the options are read. With seconds infinite, time sets no
    // limit unless the caller gives one; path, rounds and rule have no option here and stay as
    // set.
    CurveRequest request;
    request.halfwidth = 0.01;
    request.confidence = 0.95;
    request.seconds = HUGE_VAL;
    request.estimand = kCurveClosure;
    request.path = kCurveExactWhereCheaper;
    request.rounds = kCurvePilotFirst;
    request.rule = kCurveRulePlanned;
    readOptions(nrhs, prhs, &request);

    GraphView view;
    const GraphStatus graph = viewSparseGraph(prhs[0], &view);
    if (graph != kGraphOk)
        raiseGraphError(kModule, graph, kClusteringcurveCall);
    const mxArray *sepArg = prhs[1];
    const size_t count = hostSeparatorCount(sepArg);
    // Neighbouring separators bound a bin, so 5 separators give 4 bins and a single one gives
    // none.
    const int32_t nb = static_cast<int32_t>(count) - 1;
    // Drawn only after the inputs and the graph are accepted, so a refused call uses up no host
    // random number.
    request.seed = seedFromDouble(hostUniformDraw());
    const RunControl control = hostRunControl();

    // The outputs first: if the host cannot make them, it raises its own
    // error while nothing of ours is held.
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(nb), 1, mxREAL);
    static const char *names[] = {"vertices", "wedges", "method",  "draws",
                                  "closed",   "interval", "seconds", "met"};
    // Built even when only C is wanted, because the estimate writes its per-bin numbers straight
    // into these fields.
    mxArray *s = mxCreateStructMatrix(1, 1, 8, names);
    CurveResult result;
    double *interval;
    result.value = mxGetPr(plhs[0]);
    doubleColumn(s, "vertices", nb, 1, &result.vertices);
    doubleColumn(s, "wedges", nb, 1, &result.wedges);
    doubleColumn(s, "draws", nb, 1, &result.draws);
    doubleColumn(s, "closed", nb, 1, &result.closed);
    doubleColumn(s, "interval", nb, 2, &interval);
    doubleColumn(s, "seconds", nb, 1, &result.seconds);
    mxArray *methods = mxCreateCellMatrix(static_cast<mwSize>(nb), 1);
    mxSetField(s, 0, "method", methods);
    mxArray *met = mxCreateLogicalMatrix(static_cast<mwSize>(nb), 1);
    mxSetField(s, 0, "met", met);
    if (nlhs >= 2)
        plhs[1] = s;
    // The host stores matrices by column, so the nb lower ends come first and the nb upper ends
    // follow: with nb = 3, bin 1 has its ends at interval[1] and interval[4].
    result.low = interval;
    result.high = interval + (nb > 0 ? nb : 0);

    // Our own arrays: the separators by value where they are not double,
    // the methods and the met flags as the core writes them.
    const size_t slots = nb > 0 ? static_cast<size_t>(nb) : 1;
    // At least one element is requested even without bins, since malloc(0) may return null and the
    // test below would take that for a failure.
    result.method = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * slots));
    result.met = static_cast<uint8_t *>(std::malloc(slots));
    double *converted;
    const double *binsep = hostSeparators(sepArg, &converted);
    // Starting from out of memory means that a failed allocation, which skips the estimate, ends
    // in the right error below.
    RunStatus run = kRunOutOfMemory;
    bool budgetSpent = false;
    uint32_t findings = 0;
    if (result.method != nullptr && result.met != nullptr && binsep != nullptr)
        run = estimateClusteringCurve(&view, nb, binsep, &request, &control, &result,
                                      &budgetSpent, &findings);
    // Freed only after the estimate, as binsep may point into this array.
    std::free(converted);
    // S's method texts, one host array a bin, only where S is returned.
    if (run == kRunDone && nlhs >= 2) {
        mxLogical *flags = mxGetLogicals(met);
        for (int32_t b = 0; b < nb; ++b) {
            flags[b] = result.met[b] != 0;
            // A bin marked neither exact nor sampled is reported as empty.
            const char *method = result.method[b] == kCurveExact     ? "exact"
                                 : result.method[b] == kCurveSampled ? "sampled"
                                                                     : "empty";
            mxSetCell(methods, static_cast<mwIndex>(b), mxCreateString(method));
        }
    }
    // These come from malloc, so they must be freed before the raises below, which do not return
    // here to do it.
    std::free(result.method);
    std::free(result.met);
    // Destroying s also destroys its fields, so the result pointers into them must not be used
    // from here on.
    if (nlhs < 2)
        mxDestroyArray(s);
    if (run == kRunInterrupted)
        raiseInterrupted(kModule);
    // Any status other than done or interrupted is reported as out of memory.
    if (run != kRunDone)
        raiseOutOfMemory(kModule);
    // Reached only after a completed run, so a failed call raises its error without this warning.
    warnDrawnNotSimple(kModule, findings);
}
