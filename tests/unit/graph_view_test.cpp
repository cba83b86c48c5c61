#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bridge/graph_view.h"
#include "bridge/list_search.h"

TEST(GraphLimits, AcceptUpToTwoToThe31MinusOne)
{
    const uint64_t limit = uint64_t{1} << 31;
    EXPECT_TRUE(fitsGraphLimits(0, 0));
    EXPECT_TRUE(fitsGraphLimits(limit - 1, limit - 1));
    EXPECT_FALSE(fitsGraphLimits(limit, 0));
    EXPECT_FALSE(fitsGraphLimits(0, limit));
    EXPECT_FALSE(fitsGraphLimits(UINT64_MAX, 1));
}

TEST(RowIndexScan, FindsAnyIndexAtOrBeyondN)
{
    const uint64_t rows[] = {0, 2, 1, 2, 0, 1, 2, 1, 0};
    EXPECT_TRUE(rowIndicesBelow(rows, 9, 3));
    EXPECT_FALSE(rowIndicesBelow(rows, 9, 2));
    const uint64_t late[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    EXPECT_FALSE(rowIndicesBelow(late, 10, 3));
    EXPECT_TRUE(rowIndicesBelow(late, 9, 3));
    // An index read from a signed host type as -1 becomes the largest value.
    const uint64_t negative[] = {UINT64_MAX};
    EXPECT_FALSE(rowIndicesBelow(negative, 1, 5));
    EXPECT_TRUE(rowIndicesBelow(nullptr, 0, 0));
}

// Every length around the block sizes, the sought entry at every place or
// absent, values that differ from it only in the high or the low word;
// both searches and the one that chooses between them.
TEST(ListSearch, FindsExactlyTheEntriesThatOccur)
{
    const uint64_t target = (uint64_t{7} << 32) | 5;
    for (uint64_t length = 0; length <= 70; ++length) {
        std::vector<uint64_t> list(length);
        for (uint64_t i = 0; i < length; ++i)
            list[i] = i % 2 ? target ^ (uint64_t{1} << 40) : target ^ 1;
        for (uint64_t at = 0; at <= length; ++at) {
            std::vector<uint64_t> probe = list;
            if (at < length)
                probe[at] = target;
            const bool present = at < length;
            EXPECT_EQ(listContains(probe.data(), length, target), present) << length << " " << at;
            EXPECT_EQ(listContainsNarrow(probe.data(), length, target), present);
#ifdef LIST_SEARCH_WIDE
            if (processorHasWideCompare()) {
                EXPECT_EQ(listContainsWide(probe.data(), length, target), present);
            }
#endif
        }
    }
}
