// tritally._core: the host-free algorithms over numpy arrays.
//
// Each function takes the compressed-column index arrays of a scipy.sparse
// matrix as numpy arrays (int32 or int64, contiguous), has the core check
// and read them (bridge/index_arrays.h) as the host entry points check a
// host matrix, and runs the algorithm with the GIL released. Argument
// conversion (formats, dtypes, seeds, shapes) is the Python layer's; this
// file turns numpy arrays into pointers and the core's statuses into
// Python's exceptions.
//
// The caller's arrays are read while the GIL is released: a widened copy
// is what gets checked and counted, but arrays read in place must not be
// changed by another thread during the call (as for any call that releases
// the GIL over a numpy array).
//
// Stored zeros are counted by the core (bridge/stored_zeros.h) as words,
// in blocks on the kept threads, for float, complex and integer values;
// numpy counts the rest.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/call_form.h"
#include "bridge/graph_view.h"
#include "bridge/index_arrays.h"
#include "bridge/not_simple.h"
#include "bridge/run_control.h"
#include "bridge/simple_pattern.h"
#include "bridge/stored_zeros.h"
#include "closure/clustering_curve.h"
#include "closure/clustering_stats.h"
#include "closure/degree_bins.h"
#include "closure/random_source.h"
#include "closure/wedge_sampling.h"
#include "loader/edge_reader.h"
#include "tally/edge_tally.h"
#include "tally/triangle_measures.h"
#include "tally/triangle_tally.h"

namespace py = pybind11;

// The release, from sources.txt (setup.py defines it).
#ifndef TRITALLY_VERSION
#error "TRITALLY_VERSION is not defined: build the extension with setup.py"
#endif

namespace {

const char *const kTooLarge = kGraphTooLargeText;
// Python's way to the simple graph, which the warnings for other patterns
// end with.
const char kSimpleGraphRemedy[] = "S = tritally.simple_graph(A)";

// The thread count of a call: OMP_NUM_THREADS when it holds a positive
// integer (read at each call), else the processors available.
uint32_t callThreads()
{
    uint32_t threads = threadCountFromText(std::getenv("OMP_NUM_THREADS"));
    return threads > 0 ? threads : processorsAvailable();
}

// Reads the pointers and lengths of the two index arrays (GIL held).
IndexArrays indexArraysOf(const py::array &indptr, const py::array &indices)
{
    const bool wide = indptr.dtype().is(py::dtype::of<int64_t>());
    const py::dtype expected = wide ? py::dtype::of<int64_t>() : py::dtype::of<int32_t>();
    if ((!wide && !indptr.dtype().is(py::dtype::of<int32_t>())) ||
        !indices.dtype().is(expected))
        throw py::type_error("index arrays must both be int32 or both int64");
    const int contiguous = py::array::c_style;
    if (!(indptr.flags() & contiguous) || !(indices.flags() & contiguous) ||
        indptr.ndim() != 1 || indices.ndim() != 1 || indptr.size() < 1)
        throw py::value_error("index arrays must be contiguous vectors, column starts non-empty");
    return IndexArrays{indptr.data(), static_cast<uint64_t>(indptr.size()), indices.data(),
                       static_cast<uint64_t>(indices.size()), wide};
}

// Raises the Python exception for a failed load (GIL held).
[[noreturn]] void raiseIndexCheck(IndexCheck check)
{
    const char *text = indexCheckText(check);
    if (text == nullptr)
        throw std::bad_alloc();
    throw py::value_error(text);
}

// Asked on the calling thread while the GIL is released: takes the GIL just
// long enough to run Python's pending signal handlers. A KeyboardInterrupt
// (or any exception a handler raises) stays set on this thread until the
// call has returned and the GIL is held again.
struct PythonStop {
    bool raised;
};

bool pythonStopRequested(void *context)
{
    PythonStop *stop = static_cast<PythonStop *>(context);
    if (!stop->raised) {
        PyGILState_STATE state = PyGILState_Ensure();
        stop->raised = PyErr_CheckSignals() != 0;
        PyGILState_Release(state);
    }
    return stop->raised;
}

// The control of a call: its thread count, and Python's signals as the
// stop request.
RunControl pythonRunControl(PythonStop *stop)
{
    stop->raised = false;
    return RunControl{callThreads(), pythonStopRequested, stop};
}

// tallyTriangles writes doubles; the result is int64. Both are 8 bytes, so
// the counts are written into the result's own buffer and converted there.
void doublesToInt64InPlace(void *buffer, uint64_t count)
{
    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    for (uint64_t i = 0; i < count; ++i) {
        double value;
        std::memcpy(&value, bytes + 8 * i, 8);
        const int64_t whole = static_cast<int64_t>(value);
        std::memcpy(bytes + 8 * i, &whole, 8);
    }
}

// Raises what a run that released the GIL left to report, once the GIL is
// held again: an exception from a signal handler, index arrays that break
// scipy's rules, or memory that could not be had.
void raiseRunFailure(const PythonStop &stop, IndexCheck check, RunStatus run)
{
    if (stop.raised)
        throw py::error_already_set();
    if (check != kIndexOk)
        raiseIndexCheck(check);
    if (run == kRunOutOfMemory)
        throw std::bad_alloc();
}

enum CallOutcome { kCallDone, kCallNoMemory };

// Loads the pattern and runs `work(view, control)` on it with the GIL
// released, then raises what the run left to report. `work` returns the
// run's status; the loaded graph is released on every path.
template <typename Work>
void runOnLoadedGraph(const IndexArrays &arrays, Work work, bool rows = true)
{
    IndexGraph graph;
    IndexCheck check;
    RunStatus run = kRunDone;
    PythonStop stop;
    const RunControl control = pythonRunControl(&stop);
    {
        py::gil_scoped_release unlocked;
        check = loadIndexArrays(&arrays, callThreads(), rows, &graph);
        if (check == kIndexOk) {
            run = work(&graph.view, &control);
            releaseIndexGraph(&graph);
        }
    }
    raiseRunFailure(stop, check, run);
}

// The stored zeros among the first `count` values of a contiguous vector
// of scipy's values, or None for a dtype read by no rule of the count
// (float16, object, ...) or values it cannot read, which the caller counts
// itself.
py::object countZerosCore(const py::array &data, uint64_t count)
{
    if (data.ndim() != 1 || !(data.flags() & py::array::c_style) ||
        count > static_cast<uint64_t>(data.size()))
        return py::none();
    const char kind = data.dtype().kind();
    const py::ssize_t width = data.dtype().itemsize();
    const bool integral = kind == 'i' || kind == 'u' || kind == 'b';
    ValueLayout layout;
    if (integral && width == 1)
        layout = kValuesBytes1;
    else if (integral && width == 2)
        layout = kValuesBytes2;
    else if (integral && width == 4)
        layout = kValuesBytes4;
    else if (integral && width == 8)
        layout = kValuesBytes8;
    else if (kind == 'f' && width == 4)
        layout = kValuesFloat32;
    else if (kind == 'f' && width == 8)
        layout = kValuesFloat64;
    else if (kind == 'c' && width == 8)
        layout = kValuesComplex64;
    else if (kind == 'c' && width == 16)
        layout = kValuesComplex128;
    else
        return py::none();
    const void *values = data.data();
    const RunControl control{callThreads(), nullptr, nullptr};
    uint64_t zeros = 0;
    bool counted;
    {
        py::gil_scoped_release unlocked;
        counted = countStoredZeros(values, nullptr, count, layout, &control, &zeros);
    }
    if (!counted)
        return py::none();
    return py::int_(zeros);
}

// Returns the counts and the text of the warning for a pattern that is
// not a simple graph (empty for a simple one), or None when `transposed`
// arrays turn out not to be the matrix's own: a pattern that is not
// simple is counted from its own columns.
py::object cornertallyCore(const py::array &indptr, const py::array &indices, bool transposed)
{
    const IndexArrays arrays = indexArraysOf(indptr, indices);
    const uint64_t n = arrays.indptrLength - 1;
    py::array_t<int64_t> counts(static_cast<py::ssize_t>(n));
    void *out = counts.mutable_data();

    PatternCensus census{0, 0, 0};
    runOnLoadedGraph(arrays, [&](const GraphView *view, const RunControl *control) {
        const RunStatus run =
            tallyTrianglesWith(view, static_cast<double *>(out), control, kTallyFastest, &census);
        if (run == kRunDone)
            doublesToInt64InPlace(out, n);
        return run;
    });
    if (censusIsSimple(&census))
        return py::make_tuple(counts, py::str(""));
    if (transposed)
        return py::none();
    char text[kNotSimpleTextSize];
    describeCountedNotSimple(census.diagonal, census.unpaired, census.repeated,
                             kSimpleGraphRemedy, text, sizeof text);
    return py::make_tuple(counts, py::str(text));
}

// The triangles at every stored entry of a compressed-column pattern, as
// float64 aligned with its row indices, and the warning text (empty for a
// simple graph).
py::object edgeTrianglesCore(const py::array &indptr, const py::array &indices)
{
    const IndexArrays arrays = indexArraysOf(indptr, indices);
    py::array_t<double> counts(static_cast<py::ssize_t>(arrays.indicesLength));
    double *out = counts.mutable_data();
    PatternCensus census{0, 0, 0};
    runOnLoadedGraph(arrays, [&](const GraphView *view, const RunControl *control) {
        return tallyEdgeTriangles(view, out, control, &census);
    });
    char text[512] = "";
    if (!censusIsSimple(&census))
        describeMeasuresNotSimple("edge_triangles", &census, text, sizeof text);
    return py::make_tuple(counts, py::str(text));
}

// The weighted local clustering of every vertex ("onnela" or "barrat"),
// `values` aligned with the row indices, and the warning text; ValueError
// with the core's text for a bad weight.
py::object weightedClusteringCore(const py::array &indptr, const py::array &indices,
                                  const py::array_t<double, py::array::c_style> &values,
                                  const std::string &method)
{
    const IndexArrays arrays = indexArraysOf(indptr, indices);
    if (values.ndim() != 1 || static_cast<uint64_t>(values.size()) != arrays.indicesLength)
        throw py::value_error("weights: one value for every stored entry");
    if (method != "onnela" && method != "barrat")
        throw py::value_error("weights must be \"onnela\" or \"barrat\"");
    const WeightMethod which = method == "onnela" ? kWeightOnnela : kWeightBarrat;
    const uint64_t n = arrays.indptrLength - 1;
    py::array_t<double> local(static_cast<py::ssize_t>(n));
    double *out = local.mutable_data();
    const double *weights = values.data();
    PatternCensus census{0, 0, 0};
    WeightFault fault{kWeightsFine, 0, 0, 0.0, 0.0};
    runOnLoadedGraph(arrays, [&](const GraphView *view, const RunControl *control) {
        return tallyWeightedClustering(view, weights, which, out, control, &census, &fault);
    });
    if (fault.kind != kWeightsFine) {
        char text[384];
        describeWeightFault(&fault, text, sizeof text);
        throw py::value_error(text);
    }
    char text[512] = "";
    if (!censusIsSimple(&census))
        describeMeasuresNotSimple("clustering_stats", &census, text, sizeof text);
    return py::make_tuple(local, py::str(text));
}

// The directed triangles of a compressed-column pattern (G(i, j): an edge
// from i to j) as a (6, n) float64 array, cycle, middle, in, out, total and
// local by row, and the warning text.
py::object directedTrianglesCore(const py::array &indptr, const py::array &indices)
{
    const IndexArrays arrays = indexArraysOf(indptr, indices);
    const uint64_t n = arrays.indptrLength - 1;
    py::array_t<double> fields(std::vector<py::ssize_t>{6, static_cast<py::ssize_t>(n)});
    double *f = fields.mutable_data();
    const DirectedTally result{f, f + n, f + 2 * n, f + 3 * n, f + 4 * n, f + 5 * n};
    PatternCensus census{0, 0, 0};
    runOnLoadedGraph(arrays, [&](const GraphView *view, const RunControl *control) {
        return tallyDirectedTriangles(view, &result, control, &census);
    });
    char text[512] = "";
    if (!censusIsSimpleDirected(&census))
        describeDirectedNotSimple("directed_triangles", &census, text, sizeof text);
    return py::make_tuple(fields, py::str(text));
}

// Raises ValueError with `usage` unless the separators are one row of 1 to
// kMaxGraphCount values.
void checkSeparators(const py::array_t<double, py::array::c_style> &binsep, const char *usage)
{
    if (binsep.ndim() != 1 || !separatorCountFits(static_cast<uint64_t>(binsep.size())))
        throw py::value_error(usage);
}

// The draw count from a Python number, by the host's rule: truncated toward
// zero; None for NaN, infinities and values outside the signed 32-bit range.
py::object drawCount(double value)
{
    int32_t count;
    if (!truncateDrawCount(value, &count))
        return py::none();
    return py::int_(count);
}

// The estimates and, with statistics, the per-bin counts, standard errors
// and 95% Wilson intervals, and the text of the warning for what the draws
// met of a pattern that is not a simple graph (empty when none); None when
// `transposed` arrays turn out not to be the matrix's own.
py::object wedgeprobeCore(const py::array &indptr, const py::array &indices, bool transposed,
                          const py::array_t<double, py::array::c_style> &binsep,
                          int32_t nsamples, uint64_t seed, bool withStatistics)
{
    const IndexArrays arrays = indexArraysOf(indptr, indices);
    checkSeparators(binsep, "expects sparse matrix, #samples, and bin separators as input");
    const int32_t nb = static_cast<int32_t>(binsep.size()) - 1;
    const py::ssize_t bins = nb;
    py::array_t<double> estimates(bins);
    // The counts come as doubles (exact integers); stderr and the interval
    // are computed from them as the host entry point does.
    py::array_t<double> counts(withStatistics ? 4 * bins : 0);
    py::array_t<double> stderrs(withStatistics ? bins : 0);
    py::array_t<double> interval(std::vector<py::ssize_t>{withStatistics ? bins : 0, 2});
    double *out = estimates.mutable_data();
    BinStatistics statistics{};
    if (withStatistics) {
        double *c = counts.mutable_data();
        statistics = BinStatistics{c, c + bins, c + 2 * bins, c + 3 * bins};
    }
    double *errors = stderrs.mutable_data();
    double *bounds = interval.mutable_data();
    const double *separators = binsep.data();

    bool ownArrays = true;
    uint32_t findings = 0;
    runOnLoadedGraph(arrays, [&](const GraphView *view, const RunControl *control) {
        ownArrays = !transposed || columnsAreMirrored(view);
        if (!ownArrays)
            return kRunDone;
        return estimateClosureByDegree(view, nsamples, nb, separators, seed, control, out,
                                       withStatistics ? &statistics : nullptr, &findings);
    });
    if (!ownArrays)
        return py::none();
    char text[kNotSimpleTextSize];
    describeDrawnNotSimple(findings, kSimpleGraphRemedy, text, sizeof text);
    if (!withStatistics)
        return py::make_tuple(estimates, py::none(), py::str(text));
    fillClosureErrors(nb, statistics.closed, statistics.draws, errors, bounds, bounds + 1, 2);
    py::dict fields;
    fields["vertices"] = counts[py::slice(0, bins, 1)];
    fields["wedges"] = counts[py::slice(bins, 2 * bins, 1)];
    fields["draws"] = counts[py::slice(2 * bins, 3 * bins, 1)];
    fields["closed"] = counts[py::slice(3 * bins, 4 * bins, 1)];
    fields["stderr"] = stderrs;
    fields["interval"] = interval;
    return py::make_tuple(estimates, fields, py::str(text));
}

// The curve to a stated precision: (values, fields, warning text), or
// None when `transposed` arrays turn out not to be the matrix's own. The
// option checks are the core's: a reason comes back as ValueError.
py::object clusteringCurveCore(const py::array &indptr, const py::array &indices,
                               bool transposed,
                               const py::array_t<double, py::array::c_style> &binsep,
                               double halfwidth, double confidence, double seconds,
                               const std::string &estimandName, uint64_t seed)
{
    const IndexArrays arrays = indexArraysOf(indptr, indices);
    checkSeparators(binsep, "expects sparse matrix and bin separators as input");
    const char *reason = checkCurveRequest(halfwidth, confidence, seconds);
    if (reason != nullptr)
        throw py::value_error(reason);
    CurveRequest request;
    if (!curveEstimandNamed(estimandName.c_str(), &request.estimand))
        throw py::value_error("estimand must be 'closure' or 'meanLocal'");
    request.halfwidth = halfwidth;
    request.confidence = confidence;
    request.seconds = seconds;
    request.path = kCurveExactWhereCheaper;
    request.rounds = kCurvePilotFirst;
    request.rule = kCurveRulePlanned;
    request.seed = seed;
    const py::ssize_t bins = static_cast<py::ssize_t>(binsep.size()) - 1;
    py::array_t<double> values(bins), counts(6 * bins);
    py::array_t<double> interval(std::vector<py::ssize_t>{bins, 2});
    py::array_t<int32_t> methods(bins);
    py::array_t<uint8_t> met(bins);
    double *c = counts.mutable_data();
    std::vector<double> low(static_cast<size_t>(bins)), high(static_cast<size_t>(bins));
    CurveResult result = {values.mutable_data(), c,           c + bins,
                          c + 2 * bins,          c + 3 * bins, low.data(),
                          high.data(),           c + 4 * bins, methods.mutable_data(),
                          met.mutable_data()};
    const double *separators = binsep.data();

    bool ownArrays = true, budgetSpent = false;
    uint32_t findings = 0;
    runOnLoadedGraph(arrays, [&](const GraphView *view, const RunControl *control) {
        ownArrays = !transposed || columnsAreMirrored(view);
        if (!ownArrays)
            return kRunDone;
        return estimateClusteringCurve(view, static_cast<int32_t>(bins), separators, &request,
                                       control, &result, &budgetSpent, &findings);
    });
    if (!ownArrays)
        return py::none();
    double *bounds = interval.mutable_data();
    py::list methodNames;
    for (py::ssize_t b = 0; b < bins; ++b) {
        bounds[2 * b] = low[b];
        bounds[2 * b + 1] = high[b];
        const int32_t method = methods.data()[b];
        methodNames.append(method == kCurveExact     ? "exact"
                           : method == kCurveSampled ? "sampled"
                                                     : "empty");
    }
    char text[kNotSimpleTextSize];
    describeDrawnNotSimple(findings, kSimpleGraphRemedy, text, sizeof text);
    py::dict fields;
    fields["vertices"] = counts[py::slice(0, bins, 1)];
    fields["wedges"] = counts[py::slice(bins, 2 * bins, 1)];
    fields["draws"] = counts[py::slice(2 * bins, 3 * bins, 1)];
    fields["closed"] = counts[py::slice(3 * bins, 4 * bins, 1)];
    fields["seconds"] = counts[py::slice(4 * bins, 5 * bins, 1)];
    fields["method"] = methodNames;
    fields["interval"] = interval;
    fields["met"] = met;
    return py::make_tuple(values, fields, py::str(text));
}

// The separators of a float64 array of up to two dimensions by the hosts'
// rule (its elements when it has one row, else its first column), or None
// when they are none or more than the binning takes.
py::object separatorsCore(const py::array_t<double> &binsep)
{
    if (binsep.ndim() > 2)
        return py::none();
    const uint64_t rows = binsep.ndim() == 2 ? static_cast<uint64_t>(binsep.shape(0)) : 1;
    const uint64_t count = separatorCount(rows, static_cast<uint64_t>(binsep.size()));
    if (!separatorCountFits(count))
        return py::none();
    // Element k of the row, or of the column, by the array's own strides.
    const py::ssize_t step = binsep.ndim() < 1 ? 0 : binsep.ndim() == 1 ? binsep.strides(0)
                             : rows == 1 ? binsep.strides(1) : binsep.strides(0);
    const char *first = reinterpret_cast<const char *>(binsep.data());
    py::array_t<double> out(static_cast<py::ssize_t>(count));
    double *values = out.mutable_data();
    for (uint64_t k = 0; k < count; ++k)
        std::memcpy(&values[k], first + static_cast<py::ssize_t>(k) * step, sizeof(double));
    return out;
}

// The exact clustering figures of the pattern from its triangle counts, as
// a dict of ClusteringStats' fields: local from the counts, or `local` when
// given (a weighted local clustering), and with separators the bins'. The
// figures read the degrees alone: only the column starts are checked.
py::dict clusteringStatsCore(const py::array &indptr, const py::array &indices,
                             const py::array_t<int64_t, py::array::c_style> &triangles,
                             const py::object &weightedLocal, const py::object &binsep)
{
    const IndexArrays arrays = indexArraysOf(indptr, indices);
    const uint64_t n = arrays.indptrLength - 1;
    if (triangles.ndim() != 1 || static_cast<uint64_t>(triangles.size()) != n)
        throw py::value_error("triangle counts must have one entry a vertex");
    py::array_t<double, py::array::c_style> given;
    if (!weightedLocal.is_none()) {
        given = weightedLocal.cast<py::array_t<double, py::array::c_style>>();
        if (given.ndim() != 1 || static_cast<uint64_t>(given.size()) != n)
            throw py::value_error("local clustering must have one entry a vertex");
    }
    py::array_t<double, py::array::c_style> separators;
    int32_t nb = 0;
    if (!binsep.is_none()) {
        separators = binsep.cast<py::array_t<double, py::array::c_style>>();
        checkSeparators(separators, "expects sparse matrix, #samples, and bin separators as input");
        nb = static_cast<int32_t>(separators.size()) - 1;
    }
    const py::ssize_t vertices = static_cast<py::ssize_t>(n), bins = nb;
    py::array_t<double> counts(vertices), local(vertices);
    py::array_t<int64_t> degree(vertices), binVertices(bins), binWedges(bins), binCorners(bins);
    py::array_t<double> closure(bins), meanLocal(bins);
    const int64_t *t = triangles.data();
    double *c = counts.mutable_data(), *l = local.mutable_data();
    int64_t *d = degree.mutable_data();
    const double *weighted = weightedLocal.is_none() ? nullptr : given.data();
    const double *sep = binsep.is_none() ? nullptr : separators.data();
    const BinClustering out = {reinterpret_cast<uint64_t *>(binVertices.mutable_data()),
                               reinterpret_cast<uint64_t *>(binWedges.mutable_data()),
                               reinterpret_cast<uint64_t *>(binCorners.mutable_data()),
                               closure.mutable_data(), meanLocal.mutable_data()};
    ClusteringFigures figures = {0, 0};
    runOnLoadedGraph(arrays, [&](const GraphView *view, const RunControl *) {
        for (int32_t v = 0; v < view->n; ++v) {
            c[v] = static_cast<double>(t[v]);
            d[v] = static_cast<int64_t>(vertexDegree(view, v));
        }
        if (weighted != nullptr)
            std::memcpy(l, weighted, sizeof(double) * n);
        else
            localClustering(view, c, l);
        figures = clusteringFigures(view, c, l);
        if (sep != nullptr && !clusteringByBin(view, nb, sep, c, l, &out))
            return kRunOutOfMemory;
        return kRunDone;
    }, false);
    py::dict fields;
    fields["degree"] = degree;
    fields["local"] = local;
    fields["average"] = figures.average;
    fields["transitivity"] = figures.transitivity;
    if (sep != nullptr) {
        fields["vertices"] = binVertices;
        fields["wedges"] = binWedges;
        fields["closure"] = closure;
        fields["mean_local"] = meanLocal;
    }
    return fields;
}

// An array over `count` values that the core allocated, handed to numpy
// with the duty to free them.
template <typename Value>
py::array_t<Value> adoptArray(Value *values, uint64_t count)
{
    py::capsule owner(values, [](void *p) { std::free(p); });
    return py::array_t<Value>(static_cast<py::ssize_t>(count), values, owner);
}

// An array over `count` int64 values that the reader allocated, handed to
// numpy with the duty to free them.
py::array_t<int64_t> adoptInt64(void *values, uint64_t count)
{
    if (values == nullptr)
        return py::array_t<int64_t>(0);
    py::capsule owner(values, [](void *p) { std::free(p); });
    return py::array_t<int64_t>(static_cast<py::ssize_t>(count), static_cast<int64_t *>(values),
                                owner);
}

// (indptr, indices, ids, info) of the simple graph in the file (directed:
// each line's direction kept), the index arrays 64-bit, info a dict of
// what was read (its "warning" empty unless the graph has no edge), or
// the reader's error raised with its message: FileNotFoundError for a
// file that cannot be opened, MemoryError, ValueError for its format or
// its compression.
py::tuple readEdgesCore(const py::bytes &path, const std::string &name, bool directed)
{
    const std::string file = path;
    if (file.find('\0') != std::string::npos)
        throw py::value_error(kFileNameHoldsNul);
    EdgeGraph graph{};
    EdgeReadError error{};
    PythonStop stop;
    const RunControl control = pythonRunControl(&stop);
    const EdgeReadOptions options = {directed, 0};
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = readEdgeFileWith(file.c_str(), name.c_str(), &options, &control, &graph, &error);
    }
    if (ok && stop.raised)
        freeEdgeGraph(&graph);
    if (stop.raised)
        throw py::error_already_set();
    if (!ok) {
        switch (error.status) {
        case kEdgeReadNotFound: {
            PyErr_SetString(PyExc_FileNotFoundError, error.message);
            throw py::error_already_set();
        }
        case kEdgeReadOutOfMemory: {
            PyErr_SetString(PyExc_MemoryError, error.message);
            throw py::error_already_set();
        }
        default: throw py::value_error(error.message);
        }
    }
    const EdgeReadInfo info = graph.info;
    const char *format = info.format == kEdgeFileTwoMode       ? "two-mode edge list"
                         : info.format == kEdgeFileMatrixMarket ? "MatrixMarket"
                                                                : "edge list";
    py::dict about;
    try {
        about["format"] = format;
        about["gzip"] = info.gzip;
        about["columns"] = py::make_tuple(info.columns[0], info.columns[1]);
        about["column_names"] = py::make_tuple(py::bytes(info.columnNames[0]),
                                               py::bytes(info.columnNames[1]));
        about["edges"] = info.edges;
        about["duplicates"] = info.duplicates;
        about["self_loops"] = info.selfLoops;
        about["left"] = info.format == kEdgeFileTwoMode ? py::object(py::int_(info.left))
                                                        : py::object(py::none());
        about["warning"] = std::string(info.warning);
        about["header_warning"] = std::string(info.headerWarning);
    } catch (...) {
        freeEdgeGraph(&graph);
        throw;
    }
    // Each array is handed over as soon as it has an owner, so that none
    // is lost if a later one cannot be wrapped.
    uint64_t *jc = graph.jc, *ir = graph.ir;
    int64_t *ids = graph.ids;
    const uint64_t n = graph.n, stored = graph.jc[graph.n];
    graph.jc = graph.ir = nullptr;
    graph.ids = nullptr;
    py::array_t<int64_t> indptr, indices, vertexIds;
    try {
        indptr = adoptInt64(jc, n + 1);
        jc = nullptr;
        indices = adoptInt64(ir, stored);
        ir = nullptr;
        vertexIds = adoptInt64(ids, n);
        ids = nullptr;
    } catch (...) {
        std::free(jc);
        std::free(ir);
        std::free(ids);
        throw;
    }
    return py::make_tuple(indptr, indices, vertexIds, about);
}

// (indptr, indices) of the simple graph of a compressed pattern, int32
// while its entries fit, else int64, for scipy to hold as they are.
py::tuple simpleGraphCore(const py::array &indptr, const py::array &indices)
{
    const IndexArrays arrays = indexArraysOf(indptr, indices);
    SimplePattern result{0, 0, false, nullptr, nullptr};
    try {
        runOnLoadedGraph(arrays, [&](const GraphView *view, const RunControl *control) {
            return simplePattern(view, control, &result);
        });
    } catch (...) {
        // A stop request seen once the pattern was complete.
        freeSimplePattern(&result);
        throw;
    }
    void *jc = result.jc, *ir = result.ir;
    py::array starts, rows;
    try {
        starts = result.wide ? py::array(adoptArray(static_cast<int64_t *>(jc), result.n + 1))
                             : py::array(adoptArray(static_cast<int32_t *>(jc), result.n + 1));
        jc = nullptr;
        rows = result.wide ? py::array(adoptArray(static_cast<int64_t *>(ir), result.stored))
                           : py::array(adoptArray(static_cast<int32_t *>(ir), result.stored));
        ir = nullptr;
    } catch (...) {
        std::free(jc);
        std::free(ir);
        throw;
    }
    return py::make_tuple(starts, rows);
}

// An int64 vector argument as the core reads it: contiguous, one dimension.
const int64_t *int64Vector(const py::array &a, const char *what, uint64_t *count)
{
    if (!a.dtype().is(py::dtype::of<int64_t>()) || a.ndim() != 1 ||
        !(a.flags() & py::array::c_style))
        throw py::type_error(std::string(what) + " must be contiguous int64 vectors");
    *count = static_cast<uint64_t>(a.size());
    return static_cast<const int64_t *>(a.data());
}

EdgeList edgeListOf(const py::array &sources, const py::array &targets)
{
    uint64_t count, other;
    const int64_t *u = int64Vector(sources, "edge ids", &count);
    const int64_t *v = int64Vector(targets, "edge ids", &other);
    if (count != other)
        throw py::value_error("edge lists need as many sources as targets");
    return EdgeList{u, v, count};
}

uint32_t colourCount(int64_t colours)
{
    if (colours < 1 || colours > kMaxColours)
        throw py::value_error("colours must be from 1 to 255");
    return static_cast<uint32_t>(colours);
}

// (ids, triangles, degrees) of the simple graph of the edge lists, each a
// list of (sources, targets) arrays, restricted to a colour set when
// `members` is not empty; `threads` 0 takes the call's usual count.
py::tuple tallyEdgesCore(const py::list &lists, int64_t colours, uint64_t seed,
                         const std::vector<int64_t> &members, int64_t threads)
{
    std::vector<EdgeList> edges;
    std::vector<py::object> held;  // the arrays read while the GIL is released
    for (const py::handle item : lists) {
        const py::tuple pair = py::reinterpret_borrow<py::object>(item).cast<py::tuple>();
        if (pair.size() != 2)
            throw py::value_error("each edge list is a (sources, targets) pair");
        const py::array u = pair[0].cast<py::array>(), v = pair[1].cast<py::array>();
        edges.push_back(edgeListOf(u, v));
        held.push_back(u);
        held.push_back(v);
    }
    ColourSet set{1, seed, 0, {0, 0, 0}};
    if (!members.empty()) {
        set.colours = colourCount(colours);
        if (members.size() > 3)
            throw py::value_error("a colour set has one to three colours");
        set.size = static_cast<uint32_t>(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i] < 0 || members[i] >= colours)
                throw py::value_error("colour set members must be below the colour count");
            set.members[i] = static_cast<uint32_t>(members[i]);
        }
    }
    if (threads < 0)
        throw py::value_error("threads must be 0 or more");
    PythonStop stop;
    RunControl control = pythonRunControl(&stop);
    if (threads > 0)
        control.threads = static_cast<uint32_t>(std::min<int64_t>(threads, 1024));
    EdgeTally result{};
    EdgeTallyStatus status;
    {
        py::gil_scoped_release unlocked;
        status = tallyTrianglesFromEdges(edges.data(), static_cast<uint32_t>(edges.size()),
                                         set.size > 0 ? &set : nullptr, &control, &result);
    }
    if (stop.raised) {
        freeEdgeTally(&result);
        throw py::error_already_set();
    }
    switch (status) {
    case kEdgeTallyDone: break;
    case kEdgeTallyTooLarge: throw py::value_error(kTooLarge);
    case kEdgeTallyBadColours: throw py::value_error("colour set members must be distinct");
    default: throw std::bad_alloc();
    }
    int64_t *ids = result.ids;
    void *triangles = result.triangles, *degrees = result.degrees;
    const uint64_t n = result.n;
    py::array_t<int64_t> idArray, triangleArray, degreeArray;
    try {
        idArray = adoptInt64(ids, n);
        ids = nullptr;
        triangleArray = adoptInt64(triangles, n);
        triangles = nullptr;
        degreeArray = adoptInt64(degrees, n);
        degrees = nullptr;
    } catch (...) {
        std::free(ids);
        std::free(triangles);
        std::free(degrees);
        throw;
    }
    return py::make_tuple(idArray, triangleArray, degreeArray);
}

// (order, starts) of the edges in buckets by their colours (a, b), a <= b.
py::tuple bucketEdgesCore(const py::array &sources, const py::array &targets, int64_t colours,
                          uint64_t seed)
{
    const EdgeList list = edgeListOf(sources, targets);
    const uint32_t p = colourCount(colours);
    py::array_t<int64_t> order(static_cast<py::ssize_t>(list.count));
    py::array_t<int64_t> starts(static_cast<py::ssize_t>(uint64_t{p} * p + 1));
    uint64_t *o = reinterpret_cast<uint64_t *>(order.mutable_data());
    uint64_t *s = reinterpret_cast<uint64_t *>(starts.mutable_data());
    {
        py::gil_scoped_release unlocked;
        bucketEdgesByColour(&list, p, seed, o, s);
    }
    return py::make_tuple(order, starts);
}

// The edges of each colour bucket for every colour count 1 .. maxColours,
// and the vertices of each class, in the core's table layout: of `ids`, each
// once, or where none are given of every endpoint (a bound).
py::tuple censusCore(const py::array &sources, const py::array &targets, const py::array &ids,
                     int64_t maxColours, uint64_t seed)
{
    const EdgeList list = edgeListOf(sources, targets);
    uint64_t n;
    const int64_t *vertexIds = int64Vector(ids, "vertex ids", &n);
    const uint32_t p = colourCount(maxColours);
    py::array_t<int64_t> edges(static_cast<py::ssize_t>(colourTableOffset(p + 1)));
    py::array_t<int64_t> vertices(static_cast<py::ssize_t>(colourClassOffset(p + 1)));
    uint64_t *e = reinterpret_cast<uint64_t *>(edges.mutable_data());
    uint64_t *c = reinterpret_cast<uint64_t *>(vertices.mutable_data());
    std::memset(e, 0, sizeof(uint64_t) * edges.size());
    std::memset(c, 0, sizeof(uint64_t) * vertices.size());
    {
        py::gil_scoped_release unlocked;
        censusEdgesByColour(&list, p, seed, e);
        if (n > 0 || list.count == 0) {
            censusVerticesByColour(vertexIds, n, p, seed, c);
        } else {
            censusVerticesByColour(list.sources, list.count, p, seed, c);
            censusVerticesByColour(list.targets, list.count, p, seed, c);
        }
    }
    return py::make_tuple(edges, vertices);
}

// The vertices of each class, for every colour count up to maxColours, of
// the `count` ids from `lowest`.
py::array_t<int64_t> censusRangeCore(int64_t lowest, uint64_t count, int64_t maxColours,
                                     uint64_t seed)
{
    const uint32_t p = colourCount(maxColours);
    py::array_t<int64_t> vertices(static_cast<py::ssize_t>(colourClassOffset(p + 1)));
    uint64_t *c = reinterpret_cast<uint64_t *>(vertices.mutable_data());
    std::memset(c, 0, sizeof(uint64_t) * vertices.size());
    {
        py::gil_scoped_release unlocked;
        censusIdRange(lowest, count, p, seed, c);
    }
    return vertices;
}

py::array_t<int32_t> vertexColoursCore(const py::array &ids, int64_t colours, uint64_t seed)
{
    uint64_t n;
    const int64_t *v = int64Vector(ids, "vertex ids", &n);
    const uint32_t p = colourCount(colours);
    py::array_t<int32_t> out(static_cast<py::ssize_t>(n));
    int32_t *o = out.mutable_data();
    for (uint64_t i = 0; i < n; ++i)
        o[i] = static_cast<int32_t>(vertexColour(v[i], p, seed));
    return out;
}

// (local clustering, (vertices, sum of counts, triples as a Python int,
// sum of local)) of counted vertices.
py::tuple clusteringCore(const py::array &triangles, const py::array &degrees)
{
    uint64_t n, other;
    const int64_t *t = int64Vector(triangles, "counts", &n);
    const int64_t *d = int64Vector(degrees, "counts", &other);
    if (n != other)
        throw py::value_error("triangles and degrees need one entry a vertex each");
    py::array_t<double> local(static_cast<py::ssize_t>(n));
    ClusteringTotals totals{0, 0, 0, 0, 0.0};
    clusteringFromCounts(reinterpret_cast<const uint64_t *>(t),
                         reinterpret_cast<const uint64_t *>(d), n, local.mutable_data(),
                         &totals);
    py::int_ triples = py::int_(totals.triplesHigh).attr("__lshift__")(64).attr("__or__")(
        py::int_(totals.triplesLow));
    return py::make_tuple(local, py::make_tuple(py::int_(totals.vertices),
                                                py::int_(totals.corners), triples,
                                                totals.localSum));
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The host-free algorithms of tritally over compressed-column index arrays.";
    m.attr("version") = TRITALLY_VERSION;
    m.def("cornertally", &cornertallyCore, py::arg("indptr"), py::arg("indices"),
          py::arg("transposed"),
          "(counts, warning text): triangles at every vertex of the compressed-column "
          "pattern (int64), and what was found when it is not a simple graph (else empty). "
          "With transposed, the arrays are those of the matrix's transpose: None comes back "
          "when the pattern is not simple, as they are then not the matrix's own.");
    m.def("wedgeprobe", &wedgeprobeCore, py::arg("indptr"), py::arg("indices"),
          py::arg("transposed"), py::arg("binsep"), py::arg("nsamples"), py::arg("seed"),
          py::arg("statistics"),
          "(estimates, statistics or None, warning text) of the sampled closed-wedge "
          "fraction per degree bin; None when transposed arrays are not the matrix's own.");
    m.def("clustering_curve", &clusteringCurveCore, py::arg("indptr"), py::arg("indices"),
          py::arg("transposed"), py::arg("binsep"), py::arg("halfwidth"), py::arg("confidence"),
          py::arg("seconds"), py::arg("estimand"), py::arg("seed"),
          "(values, fields, warning text) of the curve to a stated precision; None when "
          "transposed arrays are not the matrix's own.");
    m.def("separators", &separatorsCore, py::arg("binsep"),
          "The separators of a float64 array of up to two dimensions (its elements when it "
          "has one row, else its first column), or None when they are none or too many.");
    m.def("clustering_stats", &clusteringStatsCore, py::arg("indptr"), py::arg("indices"),
          py::arg("triangles"), py::arg("local"), py::arg("binsep"),
          "The fields of ClusteringStats beside the triangles, from the counts: local from "
          "the counts or as given, and the bins' fields with separators.");
    m.def("draw_count", &drawCount, py::arg("value"),
          "The draw count of a number: truncated toward zero, None outside int32.");
    m.def("read_edges", &readEdgesCore, py::arg("path"), py::arg("name"), py::arg("directed"),
          "(indptr, indices, ids, info) of the graph in an edge list or MatrixMarket file.");
    m.def("count_zeros", &countZerosCore, py::arg("data"), py::arg("count"),
          "The values equal to 0 among the first count of a contiguous vector, or None "
          "for a dtype not read here.");
    m.def("stored_zeros_text",
          [](uint64_t zeros) {
              char text[256];
              describeStoredZeros(zeros, "A.eliminate_zeros()", text, sizeof text);
              return std::string(text);
          },
          py::arg("zeros"), "The warning's text for that many stored zeros.");
    m.def("edge_triangles", &edgeTrianglesCore, py::arg("indptr"), py::arg("indices"),
          "(counts, warning text): the triangles at every stored entry (float64, aligned "
          "with the row indices) of the compressed-column pattern.");
    m.def("weighted_clustering", &weightedClusteringCore, py::arg("indptr"),
          py::arg("indices"), py::arg("values"), py::arg("method"),
          "(local, warning text): the weighted local clustering of every vertex by "
          "\"onnela\" or \"barrat\", the values as weights.");
    m.def("directed_triangles", &directedTrianglesCore, py::arg("indptr"), py::arg("indices"),
          "(fields, warning text): cycle, middle, in, out, total and local (rows of a "
          "(6, n) float64 array) of the directed compressed-column pattern.");
    m.def("start_count_text",
          [](uint64_t starts, bool vector, uint64_t rows, uint64_t columns, bool byRows) {
              char text[256];
              return startCountFits(starts, vector, rows, columns, byRows, text, sizeof text)
                         ? std::string()
                         : std::string(text);
          },
          py::arg("starts"), py::arg("vector"), py::arg("rows"), py::arg("columns"),
          py::arg("by_rows"),
          "Empty when a compressed matrix of that shape holds the starts it needs in one "
          "vector (one a column, a row by rows, and one more), else the message.");
    m.def("threads", &callThreads, "The threads a call would use now.");
    m.def("tally_edges", &tallyEdgesCore, py::arg("lists"), py::arg("colours"), py::arg("seed"),
          py::arg("members"), py::arg("threads"),
          "(ids, triangles, degrees) of the simple graph of (sources, targets) int64 pairs, "
          "restricted to the colour set `members` when it is not empty.");
    m.def("bucket_edges", &bucketEdgesCore, py::arg("sources"), py::arg("targets"),
          py::arg("colours"), py::arg("seed"),
          "(order, starts): the edges' positions bucket by bucket of their colours (a, b).");
    m.def("census", &censusCore, py::arg("sources"), py::arg("targets"), py::arg("ids"),
          py::arg("max_colours"), py::arg("seed"),
          "(edges per colour bucket, vertices per class) for every colour count up to max.");
    m.def("census_range", &censusRangeCore, py::arg("lowest"), py::arg("count"),
          py::arg("max_colours"), py::arg("seed"),
          "Vertices per class, for every colour count up to max, of count ids from lowest.");
    m.def("vertex_colours", &vertexColoursCore, py::arg("ids"), py::arg("colours"),
          py::arg("seed"), "The colour of each id.");
    m.def("clustering", &clusteringCore, py::arg("triangles"), py::arg("degrees"),
          "(local clustering, (vertices, sum of counts, triples, sum of local)).");
    m.def("simple_graph", &simpleGraphCore, py::arg("indptr"), py::arg("indices"),
          "(indptr, indices) of the simple graph of the compressed pattern: every entry "
          "both ways, the diagonal dropped, repeats merged, rows sorted.");
    m.def("working_bytes", &edgeTallyWorkingBytes, py::arg("edges"), py::arg("vertices"),
          py::arg("range"), "An upper bound of a tally_edges call's working memory.");
}
