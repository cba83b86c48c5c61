#include "bridge/index_arrays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/run_control.h"

namespace {

// A ring whose column starts and row indices span several blocks of the
// checks: column k holds k - 1 and k + 1.
const int64_t kRingColumns = 3 * static_cast<int64_t>(kIndexBlock) + 7;

struct Arrays64 {
    std::vector<int64_t> indptr, indices;
};

Arrays64 ring()
{
    const int64_t n = kRingColumns;
    Arrays64 a;
    for (int64_t k = 0; k <= n; ++k)
        a.indptr.push_back(2 * k);
    for (int64_t k = 0; k < n; ++k) {
        a.indices.push_back((k + n - 1) % n);
        a.indices.push_back((k + 1) % n);
    }
    return a;
}

template <typename Index>
std::vector<Index> narrowed(const std::vector<int64_t> &values)
{
    return std::vector<Index>(values.begin(), values.end());
}

// Each pass on as many workers as it has blocks, for `threads` threads.
struct IndexPolicy {
    WorkPolicy saved;
    IndexPolicy() : saved(runPolicy[kWorkIndexBlocks]) { runPolicy[kWorkIndexBlocks] = {0, 1}; }
    ~IndexPolicy() { runPolicy[kWorkIndexBlocks] = saved; }
};

struct Case {
    const char *name;
    std::function<void(Arrays64 *)> fault;
    IndexCheck expected;
};

// Loads the arrays at one width, and for a good load checks that the view
// reads the arrays' own values: 64-bit ones in place, 32-bit ones widened.
template <typename Index>
void expectLoad(const Arrays64 &a, uint32_t threads, bool rows, IndexCheck expected)
{
    const std::vector<Index> indptr = narrowed<Index>(a.indptr);
    const std::vector<Index> indices = narrowed<Index>(a.indices);
    const bool wide = sizeof(Index) == 8;
    const IndexArrays arrays{indptr.data(), indptr.size(), indices.data(), indices.size(), wide};
    IndexGraph graph;
    ASSERT_EQ(loadIndexArrays(&arrays, threads, rows, &graph), expected);
    if (expected != kIndexOk) {
        EXPECT_EQ(graph.ownedJc, nullptr);
        EXPECT_EQ(graph.ownedIr, nullptr);
        return;
    }
    const uint64_t n = indptr.size() - 1;
    ASSERT_EQ(static_cast<uint64_t>(graph.view.n), n);
    EXPECT_EQ(graph.view.jc == reinterpret_cast<const uint64_t *>(indptr.data()), wide);
    EXPECT_EQ(graph.view.ir == nullptr, !rows);
    for (uint64_t k = 0; k <= n; ++k)
        ASSERT_EQ(graph.view.jc[k], static_cast<uint64_t>(indptr[k])) << "start " << k;
    for (uint64_t p = 0; rows && p < graph.view.jc[n]; ++p)
        ASSERT_EQ(graph.view.ir[p], static_cast<uint64_t>(indices[p])) << "entry " << p;
    releaseIndexGraph(&graph);
    EXPECT_EQ(graph.ownedJc, nullptr);
}

} // namespace

TEST(IndexArrays, FaultsFoundAtEitherWidthOnAnyThreadCount)
{
    const IndexPolicy policy;
    const int64_t n = kRingColumns;
    const int64_t block = static_cast<int64_t>(kIndexBlock);
    const std::vector<Case> cases = {
        {"the ring", [](Arrays64 *) {}, kIndexOk},
        {"first start 1", [](Arrays64 *a) { a->indptr[0] = 1; }, kIndexMalformed},
        // Where two blocks meet, the check is the caller's.
        {"start decreasing at a block's first entry",
         [=](Arrays64 *a) { a->indptr[block] = a->indptr[block - 1] - 1; }, kIndexMalformed},
        {"start decreasing inside a block",
         [=](Arrays64 *a) { a->indptr[block + 100] = a->indptr[block + 99] - 1; },
         kIndexMalformed},
        {"last start beyond the row indices", [=](Arrays64 *a) { a->indptr[n] = 2 * n + 1; },
         kIndexMalformed},
        {"a start beyond the last one", [=](Arrays64 *a) { a->indptr[5] = 2 * n + 5; },
         kIndexMalformed},
        {"last start negative", [=](Arrays64 *a) { a->indptr[n] = -2; }, kIndexMalformed},
        {"row n in a later block", [=](Arrays64 *a) { a->indices[2 * block + 3] = n; },
         kIndexNotSquare},
        {"row n at the last entry", [=](Arrays64 *a) { a->indices[2 * n - 1] = n; },
         kIndexNotSquare},
        {"row negative at a block's first entry", [=](Arrays64 *a) { a->indices[block] = -1; },
         kIndexNotSquare},
        // Row indices past the last start are no entries, and not read.
        {"bad rows past the last start",
         [=](Arrays64 *a) {
             a->indptr[n] = a->indptr[n - 1];
             a->indices[2 * n - 2] = -1;
             a->indices[2 * n - 1] = n;
         },
         kIndexOk},
    };
    for (const Case &c : cases) {
        Arrays64 a = ring();
        c.fault(&a);
        for (uint32_t threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            expectLoad<int64_t>(a, threads, true, c.expected);
            expectLoad<int32_t>(a, threads, true, c.expected);
        }
    }
}

TEST(IndexArrays, WithoutRowsOnlyTheStartsAreChecked)
{
    const IndexPolicy policy;
    Arrays64 a = ring();
    a.indices[7] = kRingColumns;
    for (uint32_t threads : {1u, 4u}) {
        expectLoad<int64_t>(a, threads, false, kIndexOk);
        expectLoad<int32_t>(a, threads, false, kIndexOk);
    }
    a.indptr[kIndexBlock] = 0;
    expectLoad<int64_t>(a, 4, false, kIndexMalformed);
    expectLoad<int32_t>(a, 4, false, kIndexMalformed);
}

// The limits are found from the lengths and the last start alone: the
// arrays below are shorter than their stated lengths, past what is read.
TEST(IndexArrays, LimitsFoundBeforeTheArraysAreRead)
{
    const int64_t indptr[2] = {0, int64_t{1} << 31};
    const int64_t indices[1] = {0};
    IndexGraph graph;
    const IndexArrays manyEntries{indptr, 2, indices, uint64_t{1} << 31, true};
    EXPECT_EQ(loadIndexArrays(&manyEntries, 4, true, &graph), kIndexTooLarge);
    const IndexArrays manyColumns{indptr, kMaxGraphCount + 2, indices, 1, true};
    EXPECT_EQ(loadIndexArrays(&manyColumns, 4, true, &graph), kIndexTooLarge);
    const int32_t narrowStarts[2] = {0, 2147483647};
    const int32_t narrowIndices[1] = {0};
    const IndexArrays tooFewRows{narrowStarts, 2, narrowIndices, 1, false};
    EXPECT_EQ(loadIndexArrays(&tooFewRows, 4, true, &graph), kIndexMalformed);
    EXPECT_EQ(graph.ownedJc, nullptr);
}
