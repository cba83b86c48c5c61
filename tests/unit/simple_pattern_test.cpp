/*
 * Tests simplePattern, which is expected to give each off-diagonal entry in both directions, once,
 * with rows increasing. Inputs are written as lists of rows per column, and patternOf packs them
 * into the offset and row arrays that a GraphView points to. simpleColumns makes the call and
 * unpacks the result into lists again, to be compared with columns written by hand or built from
 * sets by reference. The last test stops the run through its callback and expects no arrays back.
 */
#include "bridge/simple_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

typedef std::vector<std::vector<uint64_t>> Columns;

struct Pattern {
    std::vector<uint64_t> jc, ir;
    // The view borrows both vectors, so the Pattern must outlive it and stay unchanged. jc needs
    // at least its leading 0, or the column count would wrap.
    GraphView view() const
    {
        return GraphView{static_cast<int32_t>(jc.size() - 1), jc.data(), ir.data()};
    }
};

Pattern patternOf(const Columns &columns)
{
    Pattern p;
    p.jc.push_back(0);
    for (const std::vector<uint64_t> &column : columns) {
        p.ir.insert(p.ir.end(), column.begin(), column.end());
        // An empty column repeats the previous offset: {{1}, {}, {1, 0}} gives jc 0, 1, 1, 3 and
        // ir 1, 1, 0.
        p.jc.push_back(p.ir.size());
    }
    return p;
}

// The result's columns, read at its width.
uint64_t valueAt(const SimplePattern &s, const void *values, uint64_t p)
{
    return s.wide ? static_cast<const int64_t *>(values)[p]
                  : static_cast<const int32_t *>(values)[p];
}

Columns columnsOf(const SimplePattern &s)
{
    Columns columns(s.n);
    for (uint64_t j = 0; j < s.n; ++j)
        for (uint64_t p = valueAt(s, s.jc, j); p < valueAt(s, s.jc, j + 1); ++p)
            columns[j].push_back(valueAt(s, s.ir, p));
    return columns;
}

// What the result must be: each entry both ways, off the diagonal, each
// once, rows increasing.
Columns reference(const Columns &columns)
{
    std::vector<std::set<uint64_t>> sets(columns.size());
    for (uint64_t k = 0; k < columns.size(); ++k)
        for (uint64_t i : columns[k])
            if (i != k) {
                // Filling both sets gives a one-way entry its mirror. The sets also drop repeats
                // and iterate in increasing order, so no sort is needed below.
                sets[k].insert(i);
                sets[i].insert(k);
            }
    Columns expected(columns.size());
    for (uint64_t k = 0; k < columns.size(); ++k)
        expected[k].assign(sets[k].begin(), sets[k].end());
    return expected;
}

Columns simpleColumns(const Columns &columns, uint64_t *stored)
{
    const Pattern p = patternOf(columns);
    const GraphView view = p.view();
    const RunControl control = singleThreadControl();
    SimplePattern s;
    EXPECT_EQ(simplePattern(&view, &control, &s), kRunDone);
    // Patterns this small are expected in 32-bit arrays, so valueAt reads them as int32_t.
    EXPECT_FALSE(s.wide);
    *stored = s.stored;
    // The columns are copied out before the free, which is expected to leave jc null.
    const Columns result = columnsOf(s);
    freeSimplePattern(&s);
    EXPECT_EQ(s.jc, nullptr);
    return result;
}

TEST(SimplePattern, EachEntryBothWaysOnceWithoutTheDiagonal)
{
    struct Case {
        const char *name;
        Columns columns;
        Columns expected;
    };
    const Case cases[] = {
        {"no vertex", {}, {}},
        {"one vertex", {{}}, {{}}},
        {"one loop", {{0}}, {{}}},
        {"loops alone", {{0, 0}, {1}}, {{}, {}}},
        {"one way", {{}, {0}, {0, 1}}, {{1, 2}, {0, 2}, {0, 1}}},
        {"both ways already", {{1}, {0}}, {{1}, {0}}},
        {"repeats", {{1, 1, 1}, {0, 0}}, {{1}, {0}}},
        {"unsorted with a loop", {{3, 0, 2, 1}, {}, {}, {2}}, {{1, 2, 3}, {0}, {0, 3}, {0, 2}}},
        {"empty columns between", {{}, {3}, {}, {}, {}}, {{}, {3}, {}, {1}, {}}},
        {"the last column only", {{}, {}, {0, 1, 2}}, {{2}, {2}, {0, 1}}},
    };
    for (const Case &c : cases) {
        uint64_t stored = 0;
        EXPECT_EQ(simpleColumns(c.columns, &stored), c.expected) << c.name;
        uint64_t entries = 0;
        for (const std::vector<uint64_t> &column : c.expected)
            entries += column.size();
        // An edge counts twice in stored: "one way" has three edges and so six entries.
        EXPECT_EQ(stored, entries) << c.name;
    }
}

// A pattern over several blocks of columns, each column unsorted and
// with repeats, loops and one-way entries: against the sets.
TEST(SimplePattern, ARandomPatternOverManyBlocks)
{
    std::mt19937_64 random(7);
    const uint64_t n = 3 * 4096 + 11;
    Columns columns(n);
    for (uint64_t k = 0; k < n; ++k) {
        const uint64_t entries = random() % 6;
        for (uint64_t e = 0; e < entries; ++e)
            columns[k].push_back(e == 0 && k % 7 == 0 ? k : random() % n);
        // The copy goes at the end, usually apart from its original. Where k is a multiple of 35,
        // it repeats a loop.
        if (k % 5 == 0 && !columns[k].empty())
            columns[k].push_back(columns[k][0]);
    }
    uint64_t stored = 0;
    const Columns expected = reference(columns);
    EXPECT_EQ(simpleColumns(columns, &stored), expected);
    // The sorted path alone: each column sorted first.
    for (std::vector<uint64_t> &column : columns)
        std::sort(column.begin(), column.end());
    // Order within a column does not change the sets, so the same expected columns still hold.
    EXPECT_EQ(simpleColumns(columns, &stored), expected);
}

bool alwaysStop(void *) { return true; }

TEST(SimplePattern, AStopRequestLeavesNothingAllocated)
{
    const Pattern p = patternOf({{1}, {}, {1, 0}});
    const GraphView view = p.view();
    const RunControl control{1, alwaysStop, nullptr};
    SimplePattern s;
    EXPECT_EQ(simplePattern(&view, &control, &s), kRunInterrupted);
    // Both pointers must be null after the stop, so the test has nothing to free.
    EXPECT_EQ(s.jc, nullptr);
    EXPECT_EQ(s.ir, nullptr);
}

} // namespace
