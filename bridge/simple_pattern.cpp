#include "simple_pattern.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Columns a block of the merging passes holds: few enough that a stop
// request is seen soon, many enough that asking costs nothing.
const uint64_t kSimpleColumnBlock = 4096;

// The largest entry count that 32-bit index arrays hold.
const uint64_t kNarrowLimit = (uint64_t{1} << 31) - 1;

// The compressed columns of the transpose of n columns (`starts`,
// `rows`), the diagonal left out: a counting sort over the rows, so that
// each column of the result lists its rows in increasing order, repeats
// side by side. `outStarts` holds n + 1 values, `outRows` every entry off
// the diagonal.
template <typename Row>
void transposeOffDiagonal(uint64_t n, const uint64_t *starts, const Row *rows,
                          uint64_t *outStarts, uint32_t *outRows)
{
    std::memset(outStarts, 0, sizeof(uint64_t) * (n + 1));
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t p = starts[k]; p < starts[k + 1]; ++p)
            if (rows[p] != k)
                ++outStarts[rows[p] + 1];
    for (uint64_t i = 0; i < n; ++i)
        outStarts[i + 1] += outStarts[i];
    // Each column's start moves on as it is filled, to the next column's
    // start; shifted back by one column afterwards.
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t p = starts[k]; p < starts[k + 1]; ++p)
            if (rows[p] != k)
                outRows[outStarts[rows[p]]++] = static_cast<uint32_t>(k);
    for (uint64_t i = n; i > 0; --i)
        outStarts[i] = outStarts[i - 1];
    outStarts[0] = 0;
}

// Whether every column lists its rows in increasing order (repeats allowed).
bool columnsSorted(const GraphView *view)
{
    for (int32_t k = 0; k < view->n; ++k)
        for (uint64_t p = view->jc[k] + 1; p < view->jc[k + 1]; ++p)
            if (view->ir[p] < view->ir[p - 1])
                return false;
    return true;
}

// The rows of the union of two sorted lists without `skip`, each once:
// written to `out` when it is given, counted always.
template <typename Row, typename Out>
uint64_t mergeColumn(const Row *a, const Row *aEnd, const uint32_t *b, const uint32_t *bEnd,
                     uint64_t skip, Out *out)
{
    uint64_t count = 0;
    uint64_t last = ~uint64_t{0};
    while (a != aEnd || b != bEnd) {
        uint64_t value;
        if (b == bEnd || (a != aEnd && static_cast<uint64_t>(*a) <= *b)) {
            value = static_cast<uint64_t>(*a++);
        } else {
            value = *b++;
        }
        if (value != last && value != skip) {
            if (out != nullptr)
                out[count] = static_cast<Out>(value);
            ++count;
            last = value;
        }
    }
    return count;
}

// The two sorted sources of the result's columns: the pattern's own
// columns (the view when they are sorted, else a sorted copy) and its
// transpose's.
struct MergeSources {
    const GraphView *view;
    const uint64_t *sortedStarts; // null: the view's columns are sorted
    const uint32_t *sortedRows;
    const uint64_t *transposeStarts;
    const uint32_t *transposeRows;
};

// Column j of the result, counted (out null) or written.
template <typename Out>
uint64_t resultColumn(const MergeSources *s, uint64_t j, Out *out)
{
    const uint32_t *b = s->transposeRows + s->transposeStarts[j];
    const uint32_t *bEnd = s->transposeRows + s->transposeStarts[j + 1];
    if (s->sortedStarts == nullptr)
        return mergeColumn(s->view->ir + s->view->jc[j], s->view->ir + s->view->jc[j + 1], b,
                           bEnd, j, out);
    return mergeColumn(s->sortedRows + s->sortedStarts[j], s->sortedRows + s->sortedStarts[j + 1],
                       b, bEnd, j, out);
}

// Writes every column of the result into `rows` at the `starts` counted.
template <typename Out>
RunStatus fillColumns(RunCall *call, const MergeSources *s, uint64_t n, const uint64_t *starts,
                      Out *rows)
{
    const uint64_t blocks = (n + kSimpleColumnBlock - 1) / kSimpleColumnBlock;
    auto fill = [&](uint64_t block, uint32_t) {
        const uint64_t end = std::min(n, (block + 1) * kSimpleColumnBlock);
        for (uint64_t j = block * kSimpleColumnBlock; j < end; ++j)
            resultColumn(s, j, rows + starts[j]);
    };
    return runPass(call, 1, blocks, fill);
}

void freeAll(void *a, void *b, void *c, void *d)
{
    std::free(a);
    std::free(b);
    std::free(c);
    std::free(d);
}

} // namespace

void freeSimplePattern(SimplePattern *result)
{
    std::free(result->jc);
    std::free(result->ir);
    result->jc = result->ir = nullptr;
}

RunStatus simplePattern(const GraphView *view, const RunControl *control, SimplePattern *result)
{
    *result = SimplePattern{0, 0, false, nullptr, nullptr};
    RunCall call(control);
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t entries = view->jc[n];
    // The entries off the diagonal bound both the transpose's and the
    // sorted copy's; the pattern's own count is a bound as good.
    uint64_t *transposeStarts = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * (n + 1)));
    uint32_t *transposeRows =
        static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (entries + 1)));
    uint64_t *starts = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * (n + 1)));
    if (transposeStarts == nullptr || transposeRows == nullptr || starts == nullptr) {
        freeAll(transposeStarts, transposeRows, starts, nullptr);
        return kRunOutOfMemory;
    }
    transposeOffDiagonal(n, view->jc, view->ir, transposeStarts, transposeRows);

    MergeSources sources{view, nullptr, nullptr, transposeStarts, transposeRows};
    uint64_t *sortedStarts = nullptr;
    uint32_t *sortedRows = nullptr;
    if (!columnsSorted(view)) {
        // The transpose of the transpose: the pattern's columns sorted.
        sortedStarts = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * (n + 1)));
        sortedRows = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (entries + 1)));
        if (sortedStarts == nullptr || sortedRows == nullptr) {
            freeAll(transposeStarts, transposeRows, starts, sortedStarts);
            std::free(sortedRows);
            return kRunOutOfMemory;
        }
        transposeOffDiagonal(n, transposeStarts, transposeRows, sortedStarts, sortedRows);
        sources.sortedStarts = sortedStarts;
        sources.sortedRows = sortedRows;
    }

    // Each column's count, then their starts.
    const uint64_t blocks = (n + kSimpleColumnBlock - 1) / kSimpleColumnBlock;
    auto count = [&](uint64_t block, uint32_t) {
        const uint64_t end = std::min(n, (block + 1) * kSimpleColumnBlock);
        for (uint64_t j = block * kSimpleColumnBlock; j < end; ++j)
            starts[j + 1] = resultColumn<uint32_t>(&sources, j, nullptr);
    };
    starts[0] = 0;
    RunStatus run = shouldStop(&call) ? kRunInterrupted : runPass(&call, 1, blocks, count);
    for (uint64_t j = 0; j < n && run == kRunDone; ++j)
        starts[j + 1] += starts[j];
    const uint64_t stored = starts[n];
    const bool wide = stored > kNarrowLimit;

    void *rows = nullptr;
    void *columnStarts = nullptr;
    if (run == kRunDone) {
        rows = std::malloc((wide ? sizeof(int64_t) : sizeof(int32_t)) * (stored + 1));
        columnStarts = wide ? nullptr : std::malloc(sizeof(int32_t) * (n + 1));
        if (rows == nullptr || (!wide && columnStarts == nullptr))
            run = kRunOutOfMemory;
    }
    if (run == kRunDone)
        run = wide ? fillColumns(&call, &sources, n, starts, static_cast<int64_t *>(rows))
                   : fillColumns(&call, &sources, n, starts, static_cast<int32_t *>(rows));
    freeAll(transposeStarts, transposeRows, sortedStarts, sortedRows);
    if (run != kRunDone) {
        freeAll(starts, rows, columnStarts, nullptr);
        return run;
    }
    if (wide) {
        // The starts are below 2^63: their bits read the same as int64.
        columnStarts = starts;
    } else {
        int32_t *narrow = static_cast<int32_t *>(columnStarts);
        for (uint64_t j = 0; j <= n; ++j)
            narrow[j] = static_cast<int32_t>(starts[j]);
        std::free(starts);
    }
    *result = SimplePattern{n, stored, wide, columnStarts, rows};
    return kRunDone;
}
