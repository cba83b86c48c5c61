#include "index_arrays.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "call_form.h"
#include "large_pages.h"
#include "run_control.h"

namespace {

// One pass over one index array: each value is checked (column starts
// never decrease, row indices below n) and, when `widened` is given,
// copied into it as 64 bits. Values are compared as unsigned: a negative
// row index reads as n or more, and column starts that begin at 0, never
// decrease and end at most at the row index count hold no negative one.
template <typename Index>
struct IndexPass {
    const Index *values;
    uint64_t count;
    bool starts;        // column starts rather than row indices
    uint64_t columns;   // the bound of the row indices
    uint64_t *widened;  // null when the values are read in place
    std::atomic<bool> failed;
};

template <typename Index>
void runIndexBlock(IndexPass<Index> *pass, uint64_t block)
{
    typedef typename std::make_unsigned<Index>::type Unsigned;
    const uint64_t begin = block * kIndexBlock;
    const uint64_t end = std::min(pass->count, begin + kIndexBlock);
    // A copy is made first and then checked, so that each value of the
    // caller's array is read once and the copy holds what was checked.
    // The first start of a block is held against the one before it by the
    // caller, once every block is copied.
    const Unsigned *source = reinterpret_cast<const Unsigned *>(pass->values);
    uint64_t first = begin;
    if (pass->widened != nullptr) {
        for (uint64_t p = begin; p < end; ++p)
            pass->widened[p] = source[p];
        ++first;
    }
    bool bad = false;
    if (pass->starts) {
        for (uint64_t k = std::max<uint64_t>(first, 1); k < end; ++k)
            bad |= pass->widened != nullptr ? pass->widened[k] < pass->widened[k - 1]
                                            : source[k] < source[k - 1];
    } else if (pass->widened != nullptr) {
        for (uint64_t p = begin; p < end; ++p)
            bad |= pass->widened[p] >= pass->columns;
    } else {
        for (uint64_t p = begin; p < end; ++p)
            bad |= static_cast<uint64_t>(source[p]) >= pass->columns;
    }
    if (bad)
        pass->failed.store(true, std::memory_order_relaxed);
}

// Runs the pass over every block; true when every value passed.
template <typename Index>
bool runIndexPass(const Index *values, uint64_t count, bool starts, uint64_t columns,
                  uint64_t *widened, uint32_t threads)
{
    IndexPass<Index> pass{values, count, starts, columns, widened, {false}};
    const uint64_t blocks = (count + kIndexBlock - 1) / kIndexBlock;
    // No stop request: a pass that ended early would leave values unchecked.
    const RunControl control{threads, nullptr, nullptr};
    RunCall call(&control);
    auto work = [&pass](uint64_t block, uint32_t) { runIndexBlock(&pass, block); };
    runPass(&call, threadsFor(&call, kWorkIndexBlocks, blocks), blocks, work);
    bool passed = !pass.failed.load(std::memory_order_relaxed);
    if (starts && widened != nullptr) {
        for (uint64_t b = 1; b < blocks && passed; ++b)
            passed = widened[b * kIndexBlock] >= widened[b * kIndexBlock - 1];
    }
    return passed;
}

// The checks that read only the first and last column starts, which size
// the rest: `stored` is then the stored-entry count.
template <typename Index>
IndexCheck checkBounds(const Index *indptr, uint64_t columns, uint64_t indicesLength,
                       uint64_t *stored)
{
    if (indptr[0] != 0 || indptr[columns] < 0)
        return kIndexMalformed;
    *stored = static_cast<uint64_t>(indptr[columns]);
    if (*stored > indicesLength)
        return kIndexMalformed;
    if (!fitsGraphLimits(columns, *stored))
        return kIndexTooLarge;
    return kIndexOk;
}

// Checks every column start and, with `rows`, the `stored` row indices,
// and widens them into `jc`/`ir` when those are given.
template <typename Index>
IndexCheck checkIndices(const Index *indptr, uint64_t columns, const Index *indices,
                        uint64_t stored, uint64_t *jc, uint64_t *ir, bool rows, uint32_t threads)
{
    if (!runIndexPass(indptr, columns + 1, true, columns, jc, threads) ||
        (jc != nullptr && (jc[0] != 0 || jc[columns] != stored)))
        return kIndexMalformed;
    if (rows && !runIndexPass(indices, stored, false, columns, ir, threads))
        return kIndexNotSquare;
    return kIndexOk;
}

// Room for `count` widened indices. Most of the widening's time is the
// first touch of fresh pages, which large pages cut.
uint64_t *allocateWidened(uint64_t count)
{
    return static_cast<uint64_t *>(allocateOnLargePages(sizeof(uint64_t) * count));
}

} // namespace

void releaseIndexGraph(IndexGraph *graph)
{
    std::free(graph->ownedJc);
    std::free(graph->ownedIr);
    graph->ownedJc = graph->ownedIr = nullptr;
}

IndexCheck loadIndexArrays(const IndexArrays *arrays, uint32_t threads, bool rows,
                           IndexGraph *graph)
{
    graph->view = GraphView{0, nullptr, nullptr};
    graph->ownedJc = graph->ownedIr = nullptr;
    const uint64_t columns = arrays->indptrLength - 1;
    if (arrays->indptrLength == 0)
        return kIndexMalformed;
    if (!fitsGraphLimits(columns, 0))
        return kIndexTooLarge;
    uint64_t stored = 0;
    IndexCheck check;
    if (arrays->wide) {
        const int64_t *indptr = static_cast<const int64_t *>(arrays->indptr);
        const int64_t *indices = static_cast<const int64_t *>(arrays->indices);
        check = checkBounds(indptr, columns, arrays->indicesLength, &stored);
        if (check == kIndexOk)
            check = checkIndices(indptr, columns, indices, stored, nullptr, nullptr, rows,
                                 threads);
        if (check != kIndexOk)
            return check;
        // Signed and unsigned variants of one integer type may alias; every
        // value has been checked non-negative.
        graph->view.jc = reinterpret_cast<const uint64_t *>(indptr);
        graph->view.ir = rows ? reinterpret_cast<const uint64_t *>(indices) : nullptr;
    } else {
        const int32_t *indptr = static_cast<const int32_t *>(arrays->indptr);
        const int32_t *indices = static_cast<const int32_t *>(arrays->indices);
        check = checkBounds(indptr, columns, arrays->indicesLength, &stored);
        if (check != kIndexOk)
            return check;
        graph->ownedJc = allocateWidened(columns + 1);
        graph->ownedIr = rows ? allocateWidened(stored + 1) : nullptr;
        if (graph->ownedJc == nullptr || (rows && graph->ownedIr == nullptr)) {
            releaseIndexGraph(graph);
            return kIndexNoMemory;
        }
        check = checkIndices(indptr, columns, indices, stored, graph->ownedJc, graph->ownedIr,
                             rows, threads);
        if (check != kIndexOk) {
            releaseIndexGraph(graph);
            return check;
        }
        graph->view.jc = graph->ownedJc;
        graph->view.ir = graph->ownedIr;
    }
    graph->view.n = static_cast<int32_t>(columns);
    return kIndexOk;
}

bool startCountFits(uint64_t starts, bool vector, uint64_t rows, uint64_t columns, bool byRows,
                    char *text, size_t size)
{
    const uint64_t needed = (byRows ? rows : columns) + 1;
    if (vector && starts == needed)
        return true;
    std::snprintf(text, size,
                  "malformed sparse matrix: indptr holds %llu starts where shape (%llu, %llu) "
                  "needs %llu",
                  static_cast<unsigned long long>(starts), static_cast<unsigned long long>(rows),
                  static_cast<unsigned long long>(columns),
                  static_cast<unsigned long long>(needed));
    return false;
}

const char *indexCheckText(IndexCheck check)
{
    switch (check) {
    case kIndexTooLarge: return kGraphTooLargeText;
    case kIndexNotSquare: return kExpectsSquare;
    case kIndexMalformed: return kMalformedIndexText;
    default: return nullptr;
    }
}
