// Fuzzes wedgeprobe's entry point: every call ends in one of the module's
// errors or in an nb-by-1 column whose every value obeys the rules for its
// bin: +0 when empty, NaN for zero draws, -0 for negative draws, otherwise
// a fraction of the draws in [0, 1]; with the host's arrays accounted for.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fuzz_arrays.h"

namespace {

// Which bins hold a vertex, by the plain rule.
std::vector<bool> occupiedBins(const FuzzGraph &g, const mxArray *sep, size_t count)
{
    const std::vector<std::vector<size_t>> bins = binnedVertices(g, sep, count);
    std::vector<bool> occupied(bins.size(), false);
    for (size_t j = 0; j < bins.size(); ++j)
        occupied[j] = !bins[j].empty();
    return occupied;
}

// The second output against the first: every field nb rows, draws where
// a bin is occupied, P = closed / draws there, the errors NaN exactly where
// no draw was made and the interval around P elsewhere.
bool statisticsAgree(const mxArray *s, const mxArray *out, const std::vector<bool> &occupied,
                     double draws)
{
    const size_t nb = occupied.size();
    const char *names[] = {"vertices", "wedges", "draws", "closed", "stderr", "interval"};
    const mxArray *f[6];
    for (int i = 0; i < 6; ++i) {
        f[i] = mxGetField(s, 0, names[i]);
        if (f[i] == nullptr || mxGetM(f[i]) != nb || mxGetN(f[i]) != (i == 5 ? 2u : 1u))
            return false;
    }
    for (size_t b = 0; b < nb; ++b) {
        const double made = fakeElement(f[2], b), closed = fakeElement(f[3], b);
        const double stderrs = fakeElement(f[4], b);
        const double low = fakeElement(f[5], b), high = fakeElement(f[5], nb + b);
        if ((fakeElement(f[0], b) > 0) != occupied[b] || made != (occupied[b] && draws > 0 ? draws : 0))
            return false;
        if (made == 0) {
            if (closed != 0 || !std::isnan(stderrs) || !std::isnan(low) || !std::isnan(high))
                return false;
            continue;
        }
        const double p = closed / made;
        if (fakeElement(out, b) != p || !(low <= p && p <= high) || !(stderrs >= 0))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int nargs = data.PickValueInArray({3, 3, 3, 3, 3, 2, 4});
    std::vector<mxArray *> owned;
    FuzzGraph graph;
    std::vector<const mxArray *> args =
        fuzzArguments(data, nargs, {8, 20000, 8}, &graph, &owned);
    // Keep valid draw counts small enough for many runs a second: a count
    // the module accepts above 3000 is replaced by a double below it.
    if (nargs == 3 && readable(args[2])) {
        const double d = std::trunc(elementAsDouble(args[2], 0));
        if (std::isfinite(d) && std::fabs(d) > 3000 && d >= -2147483648.0 && d <= 2147483647.0) {
            owned.push_back(fakeScalar(std::fmod(d, 3000.0)));
            args[2] = owned.back();
        }
    }
    resetHostRand(data.ConsumeIntegral<uint64_t>());
    const long before = liveArrays();
    ModuleCall call = callModule(data.ConsumeIntegralInRange(0, 2), args);
    if (call.raised) {
        const std::string form = "P = wedgeprobe(G, binsep, nsamples)";
        const std::string usage =
            "expects sparse matrix, #samples, and bin separators as input: " + form;
        if (!isOneOf(call.id + "|" + call.message,
                     {"wedgeprobe:input|" + usage,
                      "wedgeprobe:notSquare|expects square sparse matrix: " + form}))
            std::abort();
        if (liveArrays() != before)
            std::abort();
    } else {
        if (nargs != 3 || graph.array == nullptr || !readable(args[1]) || !readable(args[2]) ||
            call.forgotten != 0)
            std::abort();
        const size_t count = mxGetM(args[1]) == 1 ? mxGetN(args[1]) : mxGetM(args[1]);
        const double draws = std::trunc(elementAsDouble(args[2], 0));
        const std::vector<bool> occupied = occupiedBins(graph, args[1], count);
        const mxArray *out = call.result;
        if (mxGetM(out) != occupied.size() || mxGetN(out) != 1)
            std::abort();
        for (size_t b = 0; b < occupied.size(); ++b) {
            const double v = fakeElement(out, b);
            bool ok;
            if (!occupied[b])
                ok = v == 0.0 && !std::signbit(v);
            else if (draws == 0)
                ok = std::isnan(v);
            else if (draws < 0)
                ok = v == 0.0 && std::signbit(v);
            else
                ok = v >= 0.0 && v <= 1.0 && std::fabs(v * draws - std::round(v * draws)) < 1e-6;
            if (!ok)
                std::abort();
        }
        if (call.second != nullptr && !statisticsAgree(call.second, out, occupied, draws))
            std::abort();
        // The argument-order warning exactly when one separator meets a
        // draw count of several elements; no other warning but notSimple
        // and explicitZeros (the fuzzed values are never 0 today).
        const bool swapped = count == 1 && mxGetNumberOfElements(args[2]) > 1;
        size_t orderWarnings = 0;
        for (const std::string &id : call.warningIds) {
            if (id == "wedgeprobe:argumentOrder")
                ++orderWarnings;
            else if (id != "wedgeprobe:notSimple" && id != "wedgeprobe:explicitZeros")
                std::abort();
        }
        if (orderWarnings != (swapped ? 1u : 0u))
            std::abort();
        mxDestroyArray(call.result);
        mxDestroyArray(call.second);
    }
    for (mxArray *a : owned)
        mxDestroyArray(a);
    return 0;
}
