// What the stand-in host adds to be linked as MATLAB's libmx, libmex and
// libut are: the calls the modules make that the in-process tests never
// reach (readedges' entry point, MATLAB's thread query), and libut's
// interrupt query, compiled into the stand-in libut alone
// (FAKEHOST_LIBUT). The modules are linked against these libraries, never
// run with them: each call here ends the process.
//
// The definitions are weak where the format has them, so that the stand-in
// host's own take their place once it implements one (on Windows, remove
// the one here then).
#include <cstdio>
#include <cstdlib>

#include "mex.h"

#if defined(__GNUC__) && !defined(_WIN32)
#define FAKEHOST_WEAK __attribute__((weak))
#else
#define FAKEHOST_WEAK
#endif

#if defined(FAKEHOST_LIBUT)

extern "C" bool utIsInterruptPending(void) { return false; }

#else

namespace {

[[noreturn]] void notProvided(const char *name)
{
    std::fprintf(stderr, "stand-in host: %s is there to link against, not to run\n", name);
    std::abort();
}

} // namespace

extern "C" {

// The stand-in host calls the entry point of the module it is linked
// with; these libraries are linked with none.
FAKEHOST_WEAK void mexFunction(int, mxArray *[], int, const mxArray *[])
{
    notProvided("mexFunction");
}

FAKEHOST_WEAK mxArray *mexCallMATLABWithTrap(int, mxArray *[], int, mxArray *[], const char *)
{
    notProvided("mexCallMATLABWithTrap");
}

FAKEHOST_WEAK bool mxIsClass(const mxArray *, const char *) { notProvided("mxIsClass"); }

FAKEHOST_WEAK mxArray *mxCreateNumericMatrix(mwSize, mwSize, mxClassID, mxComplexity)
{
    notProvided("mxCreateNumericMatrix");
}

FAKEHOST_WEAK mxArray *mxCreateDoubleScalar(double) { notProvided("mxCreateDoubleScalar"); }

} // extern "C"

#endif
