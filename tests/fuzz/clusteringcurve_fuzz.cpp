// Fuzzes clusteringcurve's entry point: every call ends in one of the
// module's errors or in an nb-by-1 curve whose every bin obeys the rules
// for its method (empty where no vertex of degree 2 or more falls in it,
// exact with an interval of zero width, equal to an independent count on a
// simple graph, or sampled with closed / draws inside its interval and the
// met flag saying whether that interval is within the half-width), with the
// host's arrays accounted for on every path and a Ctrl-C ending the call
// in the module's own error.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fuzz_arrays.h"

namespace {

bool readableScalar(const mxArray *a)
{
    return mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) == 1;
}

std::string textOf(const mxArray *a)
{
    if (!mxIsChar(a))
        return "";
    char buffer[64];
    if (mxGetString(a, buffer, sizeof buffer) != 0)
        return "";
    std::string s = buffer;
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The bin's exact value on a simple graph from a count of every triple.
double exactValue(const FuzzGraph &g, const std::vector<double> &triangles,
                  const std::vector<size_t> &bin, bool closure)
{
    double closed = 0, wedges = 0, local = 0;
    for (size_t v : bin) {
        const double d = static_cast<double>(g.jc[v + 1] - g.jc[v]);
        closed += 2 * triangles[v];
        wedges += d * (d - 1);
        local += 2 * triangles[v] / (d * (d - 1));
    }
    return closure ? closed / wedges : local / static_cast<double>(bin.size());
}

bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * (1 + std::fabs(b));
}

// The curve and its second output against the bins and the options.
bool curveAgrees(const mxArray *out, const mxArray *s, const FuzzGraph &g,
                 const std::vector<std::vector<size_t>> &bins, double halfwidth, bool closure)
{
    const size_t nb = bins.size();
    if (mxGetM(out) != nb || mxGetN(out) != 1)
        return false;
    if (s == nullptr)
        return true;
    const char *names[] = {"vertices", "wedges", "draws", "closed", "interval", "seconds",
                           "met", "method"};
    const mxArray *f[8];
    for (int i = 0; i < 8; ++i) {
        f[i] = mxGetField(s, 0, names[i]);
        if (f[i] == nullptr || mxGetM(f[i]) != nb || mxGetN(f[i]) != (i == 4 ? 2u : 1u))
            return false;
    }
    if (mxGetClassID(f[6]) != mxLOGICAL_CLASS || mxGetClassID(f[7]) != mxCELL_CLASS)
        return false;
    const std::vector<double> triangles = g.simple ? bruteTriangles(g) : std::vector<double>();
    for (size_t b = 0; b < nb; ++b) {
        const double c = fakeElement(out, b);
        const double draws = fakeElement(f[2], b), closed = fakeElement(f[3], b);
        const double low = fakeElement(f[4], b), high = fakeElement(f[4], nb + b);
        const bool met = mxGetLogicals(f[6])[b];
        const std::string method = textOf(mxGetCell(f[7], b));
        double wedges = 0;
        for (size_t v : bins[b]) {
            const double d = static_cast<double>(g.jc[v + 1] - g.jc[v]);
            wedges += d * (d - 1);
        }
        if (fakeElement(f[0], b) != static_cast<double>(bins[b].size()) ||
            fakeElement(f[1], b) != wedges || !(fakeElement(f[5], b) >= 0))
            return false;
        if (bins[b].empty()) {
            if (method != "empty" || draws != 0 || !met || !std::isnan(low) || !std::isnan(high) ||
                !(closure ? c == 0 : std::isnan(c)))
                return false;
        } else if (method == "exact") {
            if (draws != 0 || !met || low != c || high != c || !(c >= 0))
                return false;
            if (g.simple && !near(c, exactValue(g, triangles, bins[b], closure)))
                return false;
        } else if (method == "sampled") {
            if (draws == 0) { // the budget ran out before its first check
                if (!std::isnan(c) || met)
                    return false;
                continue;
            }
            if (!(closed >= 0 && closed <= draws) || c != closed / draws ||
                !(0 <= low && low <= c && c <= high && high <= 1) ||
                met != (c - low <= halfwidth && high - c <= halfwidth))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// A dense simple graph of n vertices, each pair joined with probability
// p, from the fuzzed seed: large enough for bins whose own count costs
// more than their draws, which the small fuzzed graphs never have.
FuzzGraph denseGraph(size_t n, double p, uint64_t seed)
{
    FuzzGraph g;
    std::vector<std::vector<size_t>> columns(n);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            if (static_cast<double>(seed >> 11) / 9007199254740992.0 < p) {
                columns[a].push_back(b);
                columns[b].push_back(a);
            }
        }
    g.jc.push_back(0);
    for (auto &c : columns) {
        std::sort(c.begin(), c.end());
        g.ir.insert(g.ir.end(), c.begin(), c.end());
        g.jc.push_back(g.ir.size());
    }
    g.n = n;
    g.simple = true;
    g.array = fakeSparse(n, n, g.jc, g.ir, mxDOUBLE_CLASS, false);
    return g;
}

const char *const kNames[] = {"halfwidth", "confidence", "seconds", "estimand",
                              "HalfWidth", "EstimAnd",   "draws",   ""};
const char *const kTexts[] = {"closure", "meanLocal", "MEANLOCAL", "mean", "", "closures"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int graphArgs = data.PickValueInArray({2, 2, 2, 2, 2, 1, 0});
    std::vector<mxArray *> owned;
    FuzzGraph graph;
    std::vector<const mxArray *> args =
        fuzzArguments(data, graphArgs, {20000}, &graph, &owned);
    if (graphArgs == 2 && data.ConsumeIntegralInRange(0, 7) == 0) {
        // The largest and densest where the bytes run out.
        const size_t n = 90 - data.ConsumeIntegralInRange<size_t>(0, 50);
        const double p = 0.9 - data.ConsumeFloatingPointInRange(0.0, 0.85);
        graph = denseGraph(n, p, data.ConsumeIntegral<uint64_t>());
        owned.push_back(graph.array);
        args[0] = graph.array;
    }
    // Name, Value pairs, now and then one short: names from the module's
    // own and others, values of any kind, valid ones often.
    const int options = graphArgs == 2 ? data.ConsumeIntegralInRange(0, 7) : 0;
    // Separators the module accepts, most of the time: 0, rising steps,
    // Inf or not at the end.
    if (graphArgs == 2 && data.ConsumeIntegralInRange(0, 2) != 2) {
        const size_t count = 7 - data.ConsumeIntegralInRange<size_t>(0, 6);
        std::vector<double> sep(1, 0.0);
        for (size_t i = 1; i < count; ++i)
            sep.push_back(sep.back() + 40 - data.ConsumeIntegralInRange(0, 39));
        if (!data.ConsumeBool())
            sep.push_back(INFINITY);
        mxArray *a = mxCreateDoubleMatrix(1, sep.size(), mxREAL);
        std::copy(sep.begin(), sep.end(), mxGetPr(a));
        owned.push_back(a);
        args[1] = a;
    }
    double halfwidth = 0.01;
    bool closure = true;
    // Most dense graphs with a half-width wide enough that some bins draw.
    if (graph.n >= 40 && graph.simple && graphArgs == 2 && data.ConsumeIntegralInRange(0, 3) != 3) {
        halfwidth = data.ConsumeFloatingPointInRange(0.05, 0.3);
        owned.push_back(mxCreateString("halfwidth"));
        args.push_back(owned.back());
        owned.push_back(fakeScalar(halfwidth));
        args.push_back(owned.back());
    }
    for (int i = 0; i < options; ++i) {
        const bool named = data.ConsumeBool();
        owned.push_back(named ? mxCreateString(data.PickValueInArray(kNames))
                              : fuzzFull(data, 4));
        args.push_back(owned.back());
        if (i + 1 == options && data.ConsumeBool())
            break; // a name without its value
        const std::string name = textOf(args[args.size() - 1]);
        mxArray *value;
        switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: value = fuzzFull(data, 4); break;
        case 1: value = mxCreateString(data.PickValueInArray(kTexts)); break;
        default:
            value = fakeScalar(name == "halfwidth"    ? data.ConsumeFloatingPointInRange(0.0, 0.6)
                               : name == "confidence" ? data.ConsumeFloatingPointInRange(0.4, 1.0)
                                                      : data.ConsumeFloatingPointInRange(-1.0, 1.0));
        }
        // Keep accepted half-widths wide enough for many runs a second.
        if (name == "halfwidth" && readableScalar(value)) {
            const double h = elementAsDouble(value, 0);
            if (h >= 1e-4 && h < 0.02) {
                mxDestroyArray(value);
                value = fakeScalar(0.02 + h);
            }
        }
        owned.push_back(value);
        args.push_back(value);
        // What the call runs with, should it succeed: the last of each.
        if (name == "halfwidth" && readableScalar(value))
            halfwidth = elementAsDouble(value, 0);
        if (name == "estimand")
            closure = textOf(value) == "closure";
    }
    resetHostRand(data.ConsumeIntegral<uint64_t>());
    const bool interrupt = data.ConsumeIntegralInRange(0, 15) == 15;
    if (interrupt)
        setHostInterrupt([] { return true; });
    const long before = liveArrays();
    const int nlhs = 2 - data.ConsumeIntegralInRange(0, 2);
    ModuleCall call = callModule(nlhs, args);
    setHostInterrupt(nullptr);
    if (call.raised) {
        const std::string form = ": [C, S] = clusteringcurve(G, binsep, Name, Value)";
        const std::string kind = call.id + "|" + call.message;
        if (!isOneOf(kind,
                     {"clusteringcurve:input|expects sparse matrix and bin separators as input" + form,
                      "clusteringcurve:input|expects Name, Value pairs after the bin separators" + form,
                      "clusteringcurve:option|option names are halfwidth, confidence, seconds and estimand" + form,
                      "clusteringcurve:option|halfwidth must be a real number from 1e-4 to 0.5" + form,
                      "clusteringcurve:option|confidence must be a real number from 0.5 to 0.999999" + form,
                      "clusteringcurve:option|seconds must be a positive real number or Inf" + form,
                      "clusteringcurve:option|estimand must be 'closure' or 'meanLocal'" + form,
                      "clusteringcurve:notSquare|expects square sparse matrix" + form,
                      "clusteringcurve:interrupted|interrupted"}))
            std::abort();
        if (call.id == "clusteringcurve:interrupted" && !interrupt)
            std::abort();
        if (liveArrays() != before)
            std::abort();
    } else {
        if (graphArgs != 2 || graph.array == nullptr || !readable(args[1]) ||
            call.forgotten != 0 || (nlhs >= 2) != (call.second != nullptr))
            std::abort();
        const size_t count = mxGetM(args[1]) == 1 ? mxGetN(args[1]) : mxGetM(args[1]);
        const std::vector<std::vector<size_t>> bins = binnedVertices(graph, args[1], count);
        if (!curveAgrees(call.result, call.second, graph, bins, halfwidth, closure))
            std::abort();
        // No warning but notSimple, and none on a simple graph.
        for (const std::string &id : call.warningIds)
            if (id != "clusteringcurve:notSimple" || graph.simple)
                std::abort();
        mxDestroyArray(call.result);
        mxDestroyArray(call.second);
    }
    for (mxArray *a : owned)
        mxDestroyArray(a);
    return 0;
}
