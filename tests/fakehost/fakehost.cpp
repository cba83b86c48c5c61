/*
 * Runs a module's mexFunction inside the test process, on arrays kept in plain vectors. Each new
 * array passes through track, which counts it and, during callModule, lists it; mxDestroyArray
 * counts the other way and strikes it from the list, so callModule can find and destroy what the
 * module left. Errors travel as a HostError from mexErrMsgIdAndTxt to callModule, which turns them
 * into fields of ModuleCall. The random source, interrupt query, named functions and exit function
 * are unlocked globals that last from one call to the next until replaced.
 */
#include "fakehost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

struct FakeArray {
    mxClassID cls = mxDOUBLE_CLASS;
    std::vector<size_t> dims;
    bool complex = false;
    bool sparse = false;
    std::vector<unsigned char> real, imag; // full data, or sparse values
    std::vector<mwIndex> jc, ir;
    std::vector<std::string> fieldNames; // a 1x1 struct's fields
    // Cell arrays use this too, with one slot per cell and no field names.
    std::vector<mxArray *> fieldValues;
    bool inStruct = false;               // set as a field: destroyed with its struct
};

namespace {

// It does not derive from std::exception, so a module's handler for that type cannot swallow a
// host error on its way to callModule.
struct HostError {
    std::string id, message;
};

long created = 0, destroyed = 0;
// Null outside callModule, so arrays a test builds are counted but never cleaned up by a call.
// Destroyed arrays leave a null entry here rather than shortening the list.
std::vector<mxArray *> *madeInCall = nullptr;
std::function<mxArray *()> hostRand;
uint64_t randState = 1;
std::function<bool()> hostInterrupt;
std::map<std::string, HostFunction> hostFunctions;
void (*exitFunction)(void) = nullptr;
std::vector<std::string> *warningIds = nullptr, *warningTexts = nullptr;

// Starting at 1 folds the trailing dimensions into the columns, as mxGetN needs: {2, 3, 4} has 12
// columns. An empty range gives 1.
size_t product(const std::vector<size_t> &dims, size_t from)
{
    size_t p = 1;
    for (size_t i = from; i < dims.size(); ++i)
        p *= dims[i];
    return p;
}

mxArray *track(mxArray *a)
{
    ++created;
    if (madeInCall != nullptr)
        madeInCall->push_back(a);
    return a;
}

double nextDefaultRand()
{
    randState = randState * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the divisor is 2^53.
    // The added half keeps the result above zero: shifted bits of 0 give 2^-54.
    return (static_cast<double>(randState >> 11) + 0.5) / 9007199254740992.0;
}

// The text of a host message, formatted as the host's printf-like calls do.
std::string hostMessage(const char *format, va_list args)
{
    // Longer messages are cut to 1023 characters and the terminator.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

} // namespace

size_t fakeElementBytes(mxClassID cls)
{
    switch (cls) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxCHAR_CLASS: return sizeof(mxChar);
    default: return 1;
    }
}

mxArray *fakeFull(mxClassID cls, const std::vector<size_t> &dims, bool complex)
{
    mxArray *a = new FakeArray;
    a->cls = cls;
    // Arrays have at least two dimensions, which mxGetM and mxGetN rely on: {5} becomes 5-by-1 and
    // an empty list 0-by-1.
    a->dims = dims.size() >= 2 ? dims : std::vector<size_t>{dims.empty() ? 0 : dims[0], 1};
    a->complex = complex;
    const size_t bytes = product(a->dims, 0) * fakeElementBytes(cls);
    a->real.assign(bytes, 0);
    if (complex)
        a->imag.assign(bytes, 0);
    return track(a);
}

mxArray *fakeDoubles(const std::vector<double> &values, size_t m, size_t n)
{
    mxArray *a = fakeFull(mxDOUBLE_CLASS, {m, n});
    // Values fill the array in column order. Surplus ones are ignored and missing ones stay zero,
    // so {1, 2, 3} in a 2-by-2 array leaves the last element 0.
    std::memcpy(a->real.data(), values.data(), std::min(values.size(), m * n) * sizeof(double));
    return a;
}

mxArray *fakeScalar(double value)
{
    return fakeDoubles({value}, 1, 1);
}

mxArray *fakeSparse(size_t m, size_t n, const std::vector<size_t> &jc,
                    const std::vector<size_t> &ir, mxClassID cls, bool complex, bool trusted)
{
    // The length of jc is tested first, because jc[n] may only be read once it is known to exist.
    // The exception is not a HostError, so a badly built array is not mistaken for a module's
    // error.
    if (!trusted && (jc.size() != n + 1 || ir.size() != jc[n]))
        throw std::invalid_argument("fakeSparse: inconsistent jc/ir");
    mxArray *a = new FakeArray;
    a->cls = cls;
    a->dims = {m, n};
    a->sparse = true;
    a->complex = complex;
    a->jc.assign(jc.begin(), jc.end());
    a->ir.assign(ir.begin(), ir.end());
    // This sets bytes, not elements: a logical entry becomes true, but a double becomes
    // 0x0101010101010101, about 7.7e-304. Tests that need particular weights write them through
    // mxGetPr.
    a->real.assign(ir.size() * fakeElementBytes(cls), 1);
    if (complex)
        a->imag.assign(a->real.size(), 1);
    return track(a);
}

double fakeElement(const mxArray *a, size_t k)
{
    double value = 0;
    // Other classes give 0 whatever they hold, and k is not checked against the size.
    if (a->cls == mxDOUBLE_CLASS)
        std::memcpy(&value, a->real.data() + 8 * k, 8);
    return value;
}

ModuleCall callModule(int nlhs, const std::vector<const mxArray *> &args)
{
    ModuleCall call;
    std::vector<mxArray *> made;
    madeInCall = &made;
    warningIds = &call.warningIds;
    warningTexts = &call.warnings;
    // There is room for four outputs, so nlhs must not exceed 4. Only the first two can be handed
    // back.
    mxArray *plhs[4] = {nullptr, nullptr, nullptr, nullptr};
    try {
        mexFunction(nlhs, plhs, static_cast<int>(args.size()),
                    args.empty() ? nullptr : const_cast<const mxArray **>(args.data()));
        call.result = plhs[0];
        call.filledResult = plhs[0] != nullptr;
        // With nlhs below 2, a second output the module set anyway stays out of the result and is
        // counted as forgotten below.
        if (nlhs >= 2)
            call.second = plhs[1];
        // Destroying an array sets its entry in made to null, so the loop passes over anything
        // already gone, including a struct's fields. A forgotten struct counts once, not once more
        // per field.
        for (mxArray *a : made)
            if (a != nullptr && a != plhs[0] && a != call.second && !a->inStruct) {
                ++call.forgotten;
                mxDestroyArray(a);
            }
    } catch (const HostError &e) {
        // The exception skipped the assignments above, so result and second are still null and
        // every array made in the call can be destroyed, outputs included.
        call.raised = true;
        call.id = e.id;
        call.message = e.message;
        // Fields go with their struct.
        for (mxArray *a : made)
            if (a != nullptr && !a->inStruct)
                mxDestroyArray(a);
    }
    // made is local to this function, so an array created after the return must not be listed in
    // it.
    madeInCall = nullptr;
    warningIds = warningTexts = nullptr;
    return call;
}

long liveArrays()
{
    return created - destroyed;
}

void setHostRand(std::function<mxArray *()> rand)
{
    hostRand = std::move(rand);
}

void resetHostRand(uint64_t seed)
{
    hostRand = nullptr;
    randState = seed;
}

extern "C" {

bool mxIsSparse(const mxArray *a) { return a->sparse; }

bool mxIsNumeric(const mxArray *a)
{
    // This relies on the order of mxClassID, where double to uint64 are contiguous, with logical
    // and char before them and function handles after.
    return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS;
}

bool mxIsComplex(const mxArray *a) { return a->complex; }
size_t mxGetM(const mxArray *a) { return a->dims[0]; }
size_t mxGetN(const mxArray *a) { return product(a->dims, 1); }
size_t mxGetNumberOfElements(const mxArray *a) { return product(a->dims, 0); }
mxClassID mxGetClassID(const mxArray *a) { return a->cls; }

double *mxGetPr(const mxArray *a)
{
    // The pointer is typed double whatever the class, and mxGetData returns the same address, so
    // callers must check the class before reading. An array without data gives null.
    return a->real.empty() ? nullptr
                           : reinterpret_cast<double *>(const_cast<unsigned char *>(a->real.data()));
}

void *mxGetData(const mxArray *a) { return mxGetPr(a); }

void *mxGetImagData(const mxArray *a)
{
    return a->imag.empty() ? nullptr : const_cast<unsigned char *>(a->imag.data());
}

mwIndex *mxGetIr(const mxArray *a)
{
    return a->ir.empty() ? nullptr : const_cast<mwIndex *>(a->ir.data());
}

mwIndex *mxGetJc(const mxArray *a) { return const_cast<mwIndex *>(a->jc.data()); }

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity)
{
    // A real host refuses sizes it cannot hold; so does this one.
    const size_t rows = static_cast<size_t>(m), columns = static_cast<size_t>(n);
    // With signed sizes, a negative one becomes huge in the conversion and is refused here.
    if (rows > (size_t{1} << 40) || columns > (size_t{1} << 40) ||
        rows * columns > (size_t{1} << 32))
        mexErrMsgIdAndTxt("host:outOfMemory", "Out of memory.");
    return fakeFull(mxDOUBLE_CLASS, {rows, columns}, complexity == mxCOMPLEX);
}

mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity)
{
    const size_t rows = static_cast<size_t>(m), columns = static_cast<size_t>(n);
    // One slot even for nzmax 0 keeps the row and value pointers from being null. The array still
    // counts as empty until the module fills jc, which starts as all zeros.
    const size_t room = static_cast<size_t>(nzmax) > 0 ? static_cast<size_t>(nzmax) : 1;
    // Rows have no limit here, because sparse storage does not grow with them.
    if (columns > (size_t{1} << 40) || room > (size_t{1} << 32))
        mexErrMsgIdAndTxt("host:outOfMemory", "Out of memory.");
    mxArray *a = new FakeArray;
    a->cls = mxDOUBLE_CLASS;
    a->dims = {rows, columns};
    a->sparse = true;
    a->complex = complexity == mxCOMPLEX;
    a->jc.assign(columns + 1, 0);
    a->ir.assign(room, 0);
    a->real.assign(room * sizeof(double), 0);
    if (a->complex)
        a->imag.assign(a->real.size(), 0);
    return track(a);
}

bool mxIsChar(const mxArray *a) { return a->cls == mxCHAR_CLASS; }

mxChar *mxGetChars(const mxArray *a)
{
    return a->cls != mxCHAR_CLASS || a->real.empty()
               ? nullptr
               : reinterpret_cast<mxChar *>(const_cast<unsigned char *>(a->real.data()));
}

// The host's copy of a char array's text, or null for another class; the
// caller frees it with mxFree.
char *mxArrayToString(const mxArray *a)
{
    if (a->cls != mxCHAR_CLASS)
        return nullptr;
    const size_t n = product(a->dims, 0);
    // malloc matches the free in mxFree. The text is no tracked array, so liveArrays and forgotten
    // do not show a copy that was never freed.
    char *text = static_cast<char *>(std::malloc(n + 1));
    const mxChar *chars = mxGetChars(a);
    for (size_t k = 0; k < n; ++k)
        text[k] = static_cast<char>(chars[k]);
    text[n] = '\0';
    return text;
}

void mxFree(void *p) { std::free(p); }

void mxDestroyArray(mxArray *a)
{
    if (a == nullptr)
        return;
    ++destroyed;
    // A struct or cell array owns what it holds, so destroying a struct with two set fields counts
    // three destructions. A held array must not be destroyed on its own, since its owner keeps the
    // pointer and would destroy it again.
    for (mxArray *field : a->fieldValues)
        if (field != nullptr) {
            field->inStruct = false;
            mxDestroyArray(field);
        }
    if (madeInCall != nullptr)
        for (mxArray *&b : *madeInCall)
            if (b == a)
                b = nullptr;
    delete a;
}

void mexErrMsgIdAndTxt(const char *id, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The text is copied out of the argument list before the throw, which unwinds the module's
    // frames and runs their destructors. Control never returns to the caller.
    const std::string text = hostMessage(format, args);
    va_end(args);
    throw HostError{id, text};
}

int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *name)
{
    // Looked up first, so a test can replace even "rand". Without a replacement, every other name
    // raises an error instead of returning a failure code.
    const auto found = hostFunctions.find(name);
    if (found != hostFunctions.end())
        return found->second(nlhs, plhs, nrhs, prhs);
    if (std::strcmp(name, "rand") != 0 || nlhs < 1)
        mexErrMsgIdAndTxt("host:undefined", "undefined function");
    if (hostRand) {
        plhs[0] = hostRand();
        if (plhs[0] == nullptr)
            plhs[0] = fakeFull(mxDOUBLE_CLASS, {0, 0});
    } else {
        // The arguments are ignored, so the built-in "rand" gives one scalar whatever size was
        // asked for. It is tracked like any other array, and the module must destroy it.
        plhs[0] = fakeScalar(nextDefaultRand());
    }
    return 0;
}

void mexWarnMsgIdAndTxt(const char *id, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = hostMessage(format, args);
    va_end(args);
    // Outside callModule there is nowhere to record a warning, and it is dropped. Both pointers
    // are set and cleared together, so testing one is enough.
    if (warningIds != nullptr) {
        warningIds->push_back(id);
        warningTexts->push_back(text);
    }
}

int mexAtExit(void (*function)(void))
{
    // Only the latest function is kept.
    exitFunction = function;
    return 0;
}

mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fieldnames)
{
    if (m != 1 || n != 1)
        throw std::invalid_argument("mxCreateStructMatrix: the stand-in host makes 1x1 structs");
    mxArray *a = new FakeArray;
    a->cls = mxSTRUCT_CLASS;
    a->dims = {1, 1};
    for (int i = 0; i < nfields; ++i) {
        a->fieldNames.push_back(fieldnames[i]);
        a->fieldValues.push_back(nullptr);
    }
    return track(a);
}

void mxSetField(mxArray *array, mwIndex index, const char *name, mxArray *value)
{
    if (index != 0)
        throw std::invalid_argument("mxSetField: index beyond a 1x1 struct");
    for (size_t i = 0; i < array->fieldNames.size(); ++i)
        if (array->fieldNames[i] == name) {
            array->fieldValues[i] = value; // the old value is the caller's, as in the hosts
            // The mark tells callModule that the value belongs to the struct, so it is neither
            // counted as forgotten nor destroyed separately.
            if (value != nullptr)
                value->inStruct = true;
            return;
        }
    throw std::invalid_argument(std::string("mxSetField: no field ") + name);
}

mxArray *mxGetField(const mxArray *array, mwIndex index, const char *name)
{
    if (index != 0)
        return nullptr;
    // An unknown name and a field never set both give null. A value returned still belongs to the
    // struct.
    for (size_t i = 0; i < array->fieldNames.size(); ++i)
        if (array->fieldNames[i] == name)
            return array->fieldValues[i];
    return nullptr;
}

} // extern "C"

bool fakeUnloadModule()
{
    void (*function)(void) = exitFunction;
    // Cleared before the call, so a function registered during it is kept for the next unload, and
    // the old one cannot run twice.
    exitFunction = nullptr;
    if (function != nullptr)
        function();
    return function != nullptr;
}

void setHostFunction(const std::string &name, HostFunction function)
{
    if (function)
        hostFunctions[name] = function;
    else
        hostFunctions.erase(name);
}

void setHostInterrupt(std::function<bool()> pending)
{
    hostInterrupt = std::move(pending);
}

extern "C" bool fakeHostInterruptPending(void)
{
    // Calling an empty std::function would throw, hence the test.
    return hostInterrupt ? hostInterrupt() : false;
}

int mxGetString(const mxArray *a, char *buffer, mwSize size)
{
    if (a->cls != mxCHAR_CLASS || size == 0)
        return 1;
    const size_t count = product(a->dims, 0);
    const mxChar *chars = reinterpret_cast<const mxChar *>(a->real.data());
    size_t i = 0;
    for (; i < count && i + 1 < static_cast<size_t>(size); ++i)
        buffer[i] = static_cast<char>(chars[i]);
    buffer[i] = '\0';
    // Returns 0 only if the whole text fitted with its terminator. "weights" needs a size of 8;
    // with 7, the buffer gets "weight" and the result is 1.
    return i == count ? 0 : 1;
}

mxArray *mxCreateString(const char *text)
{
    const size_t count = std::strlen(text);
    // Empty text makes a 0-by-0 array, not 1-by-0.
    mxArray *a = fakeFull(mxCHAR_CLASS, {count > 0 ? size_t{1} : size_t{0}, count});
    mxChar *chars = reinterpret_cast<mxChar *>(a->real.data());
    for (size_t i = 0; i < count; ++i)
        chars[i] = static_cast<mxChar>(text[i]);
    return a;
}

mxArray *mxCreateCellMatrix(mwSize m, mwSize n)
{
    mxArray *a = fakeFull(mxCELL_CLASS, {static_cast<size_t>(m), static_cast<size_t>(n)});
    a->fieldValues.assign(static_cast<size_t>(m) * static_cast<size_t>(n), nullptr);
    return a;
}

void mxSetCell(mxArray *array, mwIndex index, mxArray *value)
{
    mxArray *&slot = array->fieldValues.at(static_cast<size_t>(index));
    // Unlike mxSetField, this destroys the value it replaces, so a cell must not be set again to
    // the array it already holds. An index past the end throws from at.
    if (slot != nullptr) {
        slot->inStruct = false;
        mxDestroyArray(slot);
    }
    slot = value;
    if (value != nullptr)
        value->inStruct = true;
}

mxArray *mxGetCell(const mxArray *array, mwIndex index)
{
    return array->fieldValues.at(static_cast<size_t>(index));
}

mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n)
{
    return fakeFull(mxLOGICAL_CLASS, {static_cast<size_t>(m), static_cast<size_t>(n)});
}

mxLogical *mxGetLogicals(const mxArray *a)
{
    // Works because mxLogical takes one byte, the size fakeElementBytes gives the logical class.
    return reinterpret_cast<mxLogical *>(const_cast<unsigned char *>(a->real.data()));
}

