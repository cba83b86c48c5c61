#include <gtest/gtest.h>

#include "bridge/graph_view.h"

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
