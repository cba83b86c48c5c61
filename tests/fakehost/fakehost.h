// Building arrays for the stand-in host and calling a module through it.
#ifndef FAKEHOST_FAKEHOST_H
#define FAKEHOST_FAKEHOST_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mex.h"

// A full array of the class and dimensions given, zero-filled; complex adds
// a zero imaginary part. Cell, struct, char, logical and function-handle
// classes are allowed and hold raw bytes.
mxArray *fakeFull(mxClassID cls, const std::vector<size_t> &dims, bool complex = false);
mxArray *fakeDoubles(const std::vector<double> &values, size_t m, size_t n);
mxArray *fakeScalar(double value);
// A sparse m-by-n array. The host keeps jc with n+1 entries and ir with
// jc[n]; `trusted` skips the size check, for arrays that claim more than
// they hold (the modules must refuse them before reading).
mxArray *fakeSparse(size_t m, size_t n, const std::vector<size_t> &jc,
                    const std::vector<size_t> &ir, mxClassID cls = mxDOUBLE_CLASS,
                    bool complex = false, bool trusted = false);

// Bytes one element of the class takes in the stand-in host.
size_t fakeElementBytes(mxClassID cls);

// Real part of element k of a full array, as double.
double fakeElement(const mxArray *a, size_t k);

struct ModuleCall {
    bool raised = false;    // the module raised an error
    std::string id, message;
    mxArray *result = nullptr; // plhs[0] after a successful call; caller destroys
    bool filledResult = false;
    mxArray *second = nullptr; // plhs[1] when nlhs >= 2 and the call succeeded; caller destroys
    int forgotten = 0;         // arrays the module created and left behind
    std::vector<std::string> warningIds, warnings; // warnings raised, in order
};

// Calls mexFunction as the host would: arrays the module created are the
// host's again if it raises, and destroyed then.
ModuleCall callModule(int nlhs, const std::vector<const mxArray *> &args);

// Arrays alive in the stand-in host: creations minus destructions.
long liveArrays();

// The values the host's "rand" returns to mexCallMATLAB; the default is a
// fixed sequence in (0, 1). A function that returns nullptr makes "rand"
// return an empty array, as a shadowing function on the path might.
void setHostRand(std::function<mxArray *()> rand);
void resetHostRand(uint64_t seed);

// What the stand-in host answers when a module asks whether the user
// interrupted it; the default answers false. The function is called on
// the module's calling thread.
void setHostInterrupt(std::function<bool()> pending);

// A function of the host's that mexCallMATLAB calls by name, ahead of the
// stand-in's own "rand"; an empty function removes it. It may raise an
// error through mexErrMsgIdAndTxt, as the host's own would.
typedef std::function<int(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[])> HostFunction;
void setHostFunction(const std::string &name, HostFunction function);

// What the host does before it unloads a module: calls the function the
// module gave mexAtExit, if any, and forgets it. True when there was one.
bool fakeUnloadModule();

#endif
