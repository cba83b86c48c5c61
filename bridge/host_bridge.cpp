#include "host_bridge.h"

#include "stored_zeros.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(HAVE_OCTAVE)
#include "quit.h"
#elif defined(MATLAB_MEX_FILE)
// libut's interrupt query, long exported by MATLAB though not in its headers.
extern "C" bool utIsInterruptPending(void);
#else
// The stand-in host of the tests defines it.
extern "C" bool fakeHostInterruptPending(void);
#endif

static_assert(sizeof(mwIndex) == sizeof(uint64_t), "64-bit host indices required");

namespace {

const uint64_t *asUnsigned(const mwIndex *indices)
{
    // Where size_t and uint64_t are one type (Linux, Windows), mwIndex is
    // uint64_t itself in MATLAB and its signed variant in Octave (int64_t),
    // and both may alias it. On macOS size_t is unsigned long and uint64_t
    // unsigned long long: one width and representation, but two types the
    // aliasing rules keep apart, so MATLAB's arrays are read there through
    // a type they were not written as. That holds up only because nothing
    // in a module reads or writes them as mwIndex, so the compiler never
    // sees two types for one access to reorder.
    return reinterpret_cast<const uint64_t *>(indices);
}

template <typename T>
double elementAs(const mxArray *array, size_t index)
{
    return static_cast<double>(static_cast<const T *>(mxGetData(array))[index]);
}

} // namespace

GraphStatus viewSparseGraph(const mxArray *matrix, GraphView *view)
{
    const size_t columns = mxGetN(matrix);
    const size_t rows = mxGetM(matrix);
    const uint64_t *jc = asUnsigned(mxGetJc(matrix));
    const uint64_t *ir = asUnsigned(mxGetIr(matrix));
    if (!fitsGraphLimits(columns, 0) || !fitsGraphLimits(columns, jc[columns]))
        return kGraphTooLarge;
    // A square or wide matrix cannot hold a row index of n or more.
    if (rows > columns && !rowIndicesBelow(ir, jc[columns], columns))
        return kGraphNotSquare;
    view->n = static_cast<int32_t>(columns);
    view->jc = jc;
    view->ir = ir;
    return kGraphOk;
}

void raiseError(const char *module, const char *kind, const char *message)
{
    char id[64];
    snprintf(id, sizeof id, "%s:%s", module, kind);
    mexErrMsgIdAndTxt(id, "%s", message);
}

void raiseInputError(const char *module, const char *message, const char *callForm)
{
    char text[kCallMessageSize];
    withCallForm(message, callForm, text, sizeof text);
    raiseError(module, "input", text);
}

void raiseGraphError(const char *module, GraphStatus status, const char *callForm)
{
    if (status == kGraphTooLarge)
        raiseError(module, "tooLarge", kGraphTooLargeText);
    char text[kCallMessageSize];
    withCallForm(kExpectsSquare, callForm, text, sizeof text);
    raiseError(module, "notSquare", text);
}

void warnCountedNotSimple(const char *module, uint64_t diagonal, uint64_t unpaired,
                          uint64_t repeated, int32_t n)
{
    char remedy[128], text[kNotSimpleTextSize], id[64];
    snprintf(remedy, sizeof remedy, "G = spones(G(1:%lld, :)); G = spones(G + G'); "
             "G(1:%lld:end) = 0;", static_cast<long long>(n), static_cast<long long>(n) + 1);
    describeCountedNotSimple(diagonal, unpaired, repeated, remedy, text, sizeof text);
    snprintf(id, sizeof id, "%s:notSimple", module);
    mexWarnMsgIdAndTxt(id, "%s", text);
}

void warnDrawnNotSimple(const char *module, uint32_t findings)
{
    if (findings == 0)
        return;
    char text[kNotSimpleTextSize], id[64];
    describeDrawnNotSimple(findings,
                           "G = G(1:size(G,2), :) | G(1:size(G,2), :)'; G(1:size(G,1)+1:end) = 0",
                           text, sizeof text);
    snprintf(id, sizeof id, "%s:notSimple", module);
    mexWarnMsgIdAndTxt(id, "%s", text);
}

void raiseOutOfMemory(const char *module)
{
    raiseError(module, "outOfMemory", "out of memory");
}

uint64_t storedZeros(const mxArray *matrix, const RunControl *control)
{
    const uint64_t count = mxGetJc(matrix)[mxGetN(matrix)];
    const void *values = mxGetData(matrix);
    if (values == nullptr || count == 0)
        return 0;
    const void *imaginary = nullptr;
    ValueLayout layout;
    if (mxGetClassID(matrix) == mxLOGICAL_CLASS) {
        layout = kValuesBytes1;
    } else if (mxGetClassID(matrix) != mxDOUBLE_CLASS) {
        return 0;  // no host holds other sparse classes
    } else if (!mxIsComplex(matrix)) {
        layout = kValuesFloat64;
    } else {
#if MX_HAS_INTERLEAVED_COMPLEX
        layout = kValuesComplex128;
#else
        layout = kValuesFloat64;
        imaginary = mxGetImagData(matrix);
        if (imaginary == nullptr)
            return 0;
#endif
    }
    uint64_t zeros = 0;
    if (!countStoredZeros(values, imaginary, count, layout, control, &zeros))
        return 0;
    return zeros;
}

void warnStoredZeros(const char *module, uint64_t zeros)
{
    char id[64];
    char text[256];
    snprintf(id, sizeof id, "%s:explicitZeros", module);
    describeStoredZeros(zeros, "G = G * 1", text, sizeof text);
    mexWarnMsgIdAndTxt(id, "%s", text);
}

bool isReadableNumeric(const mxArray *array)
{
    return mxIsNumeric(array) && !mxIsComplex(array) && !mxIsSparse(array) &&
           mxGetNumberOfElements(array) > 0;
}

double numericElement(const mxArray *array, size_t index)
{
    switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS: return elementAs<double>(array, index);
    case mxSINGLE_CLASS: return elementAs<float>(array, index);
    case mxINT8_CLASS:   return elementAs<int8_t>(array, index);
    case mxUINT8_CLASS:  return elementAs<uint8_t>(array, index);
    case mxINT16_CLASS:  return elementAs<int16_t>(array, index);
    case mxUINT16_CLASS: return elementAs<uint16_t>(array, index);
    case mxINT32_CLASS:  return elementAs<int32_t>(array, index);
    case mxUINT32_CLASS: return elementAs<uint32_t>(array, index);
    case mxINT64_CLASS:  return elementAs<int64_t>(array, index);
    case mxUINT64_CLASS: return elementAs<uint64_t>(array, index);
    default:             return 0.0; // not reached for a readable numeric array
    }
}

bool hostInterruptPending(void *)
{
#if defined(HAVE_OCTAVE)
    // Set by Octave's signal handler; Octave acts on it once the call returns.
    return octave_signal_caught != 0;
#elif defined(MATLAB_MEX_FILE)
    return utIsInterruptPending();
#else
    return fakeHostInterruptPending();
#endif
}

namespace {

uint32_t hostDefaultThreads()
{
#if defined(MATLAB_MEX_FILE)
    mxArray *result = nullptr;
    mxArray *failure = mexCallMATLABWithTrap(1, &result, 0, nullptr, "maxNumCompThreads");
    uint32_t threads = 0;
    if (failure == nullptr && result != nullptr && isReadableNumeric(result)) {
        const double value = numericElement(result, 0);
        if (value >= 1.0 && value <= 1024.0)
            threads = static_cast<uint32_t>(value);
    }
    if (failure != nullptr)
        mxDestroyArray(failure);
    if (result != nullptr)
        mxDestroyArray(result);
    if (threads > 0)
        return threads;
#endif
    return processorsAvailable();
}

} // namespace

uint64_t hostSeparatorCount(const mxArray *binsep)
{
    return separatorCount(mxGetM(binsep), mxGetNumberOfElements(binsep));
}

const double *hostSeparators(const mxArray *binsep, double **copy)
{
    *copy = nullptr;
    if (mxGetClassID(binsep) == mxDOUBLE_CLASS)
        return static_cast<const double *>(mxGetData(binsep));
    const uint64_t count = hostSeparatorCount(binsep);
    *copy = static_cast<double *>(std::malloc(sizeof(double) * count));
    for (uint64_t i = 0; *copy != nullptr && i < count; ++i)
        (*copy)[i] = numericElement(binsep, static_cast<size_t>(i));
    return *copy;
}

RunControl hostRunControl()
{
    // The threads kept between calls run this module's code: the host
    // joins them before it unloads the module.
    mexAtExit(releaseKeptWorkers);
    uint32_t threads = threadCountFromText(std::getenv("OMP_NUM_THREADS"));
    if (threads == 0)
        threads = hostDefaultThreads();
    return RunControl{threads, hostInterruptPending, nullptr};
}

void raiseInterrupted(const char *module)
{
    raiseError(module, "interrupted", "interrupted");
}

double hostUniformDraw()
{
    mxArray *draw = nullptr;
    mexCallMATLAB(1, &draw, 0, nullptr, "rand");
    // A shadowing rand on the user's path may return anything.
    double value = 0.0;
    if (draw != nullptr && isReadableNumeric(draw))
        value = numericElement(draw, 0);
    mxDestroyArray(draw);
    return value;
}
