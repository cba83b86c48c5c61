#include "host_bridge.h"

#include <cstdint>
#include <cstdio>

static_assert(sizeof(mwIndex) == sizeof(uint64_t), "64-bit host indices required");

namespace {

const uint64_t *asUnsigned(const mwIndex *indices)
{
    // Signed and unsigned variants of one integer type may alias.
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

void raiseGraphError(const char *module, GraphStatus status)
{
    if (status == kGraphTooLarge)
        raiseError(module, "tooLarge",
                   "graph too large: needs fewer than 2^31 vertices and stored entries");
    raiseError(module, "notSquare", "expects square sparse matrix");
}

void raiseOutOfMemory(const char *module)
{
    raiseError(module, "outOfMemory", "out of memory");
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
