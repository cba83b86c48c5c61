// A small in-process stand-in for the extension host, written from what the
// modules use of its interface, so that the entry points can run under the
// sanitizers and the fuzzer without a host process.
//
// The two hosts choose the interface's types differently, and the tests
// build against each: MATLAB's (the default) with unsigned size_t sizes
// and indices and 16-bit characters, and Octave's (FAKEHOST_OCTAVE_TYPES)
// with signed 64-bit sizes and indices and 8-bit characters.
#ifndef FAKEHOST_MEX_H
#define FAKEHOST_MEX_H

#include <cstddef>
#include <cstdint>

#if defined(FAKEHOST_OCTAVE_TYPES)
typedef int64_t mwSize;
typedef int64_t mwIndex;
typedef int64_t mwSignedIndex;
typedef char mxChar;
#else
typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;
typedef char16_t mxChar;
#endif
typedef bool mxLogical;

typedef enum {
    mxUNKNOWN_CLASS,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL, mxCOMPLEX } mxComplexity;

typedef struct FakeArray mxArray;

extern "C" {
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

bool mxIsSparse(const mxArray *a);
bool mxIsNumeric(const mxArray *a);
bool mxIsComplex(const mxArray *a);
size_t mxGetM(const mxArray *a);
size_t mxGetN(const mxArray *a);
size_t mxGetNumberOfElements(const mxArray *a);
mxClassID mxGetClassID(const mxArray *a);
double *mxGetPr(const mxArray *a);
void *mxGetData(const mxArray *a);
void *mxGetImagData(const mxArray *a);
mwIndex *mxGetIr(const mxArray *a);
mwIndex *mxGetJc(const mxArray *a);
mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
void mxDestroyArray(mxArray *a);
void mexErrMsgIdAndTxt(const char *id, const char *format, ...);
int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *name);
// Declared for the compile check against MATLAB's flags; the tests' host
// does not provide it.
mxArray *mexCallMATLABWithTrap(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[],
                               const char *name);
void mexWarnMsgIdAndTxt(const char *id, const char *format, ...);
int mexAtExit(void (*exitFunction)(void));
mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fieldnames);
void mxSetField(mxArray *array, mwIndex index, const char *name, mxArray *value);
mxArray *mxGetField(const mxArray *array, mwIndex index, const char *name);
bool mxIsChar(const mxArray *a);
// Declared for the compile check of readedges' entry point; the tests' host
// does not provide them.
bool mxIsClass(const mxArray *a, const char *name);
char *mxArrayToString(const mxArray *a);
mxChar *mxGetChars(const mxArray *a);
void mxFree(void *p);
mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity);
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity complexity);
mxArray *mxCreateDoubleScalar(double value);
int mxGetString(const mxArray *a, char *buffer, mwSize size);
mxArray *mxCreateString(const char *text);
mxArray *mxCreateCellMatrix(mwSize m, mwSize n);
void mxSetCell(mxArray *cell, mwIndex index, mxArray *value);
mxArray *mxGetCell(const mxArray *array, mwIndex index);
mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n);
mxLogical *mxGetLogicals(const mxArray *a);
}

#endif
