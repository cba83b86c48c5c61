#include "degree_bins.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../bridge/large_pages.h"

namespace {

// True when s[1] .. s[nb] hold no NaN and never decrease.
bool separatorsAscend(int32_t nb, const double *binsep)
{
    for (int32_t i = 1; i <= nb; ++i) {
        if (std::isnan(binsep[i]) || (i > 1 && binsep[i] < binsep[i - 1]))
            return false;
    }
    return true;
}

// ceiling[j] = max(s[1] .. s[j+1]), a NaN counting as +Inf. The scan stops
// at the first j with d < s[j+1] (or s[j+1] NaN), which is exactly the
// first j with d < ceiling[j]; the ceilings never decrease.
void fillSeparatorCeiling(int32_t nb, const double *binsep, double *ceiling)
{
    double running = -HUGE_VAL;
    for (int32_t j = 0; j < nb; ++j) {
        double s = std::isnan(binsep[j + 1]) ? HUGE_VAL : binsep[j + 1];
        if (s > running)
            running = s;
        ceiling[j] = running;
    }
}

// Number of leading keys that the degree reaches; keys never decrease. A
// short list is counted without branches, a long one bisected.
int32_t countReached(double degree, int32_t nb, const double *keys)
{
    if (nb <= 32) {
        int32_t reached = 0;
        for (int32_t j = 0; j < nb; ++j)
            reached += degree >= keys[j];
        return reached;
    }
    int32_t lo = 0, hi = nb;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (degree >= keys[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Most vertices have small degrees, so the slot of each small degree is
// looked up: slot nb stands for no bin (degree 0 or 1, or the overflow
// bucket).
const uint64_t kTabledDegrees = 1024;

struct SlotRule {
    int32_t nb;
    const double *keys;
    int32_t table[kTabledDegrees];
};

// The keys never decrease, so one walk up the degrees and the keys fills
// the table: the slot of d is the number of keys at or below d.
void prepareSlotRule(int32_t nb, const double *keys, SlotRule *rule)
{
    rule->nb = nb;
    rule->keys = keys;
    rule->table[0] = rule->table[1] = nb;
    int32_t reached = 0;
    for (uint64_t d = 2; d < kTabledDegrees; ++d) {
        while (reached < nb && keys[reached] <= static_cast<double>(d))
            ++reached;
        rule->table[d] = reached;
    }
}

inline int32_t slotOf(const SlotRule *rule, uint64_t degree)
{
    if (degree < kTabledDegrees)
        return rule->table[degree];
    return countReached(static_cast<double>(degree), rule->nb, rule->keys);
}

// The counting pass keeps this many sets of counters, taken in turn:
// consecutive vertices of one bin would otherwise wait on each other's
// update of the same counter.
const size_t kCounterSets = 4;
// countSlots takes the vertices four at a time, one to each set.
static_assert(kCounterSets == 4, "countSlots keeps one counter set for each of four vertices");

// The per-slot sums a counting pass may gather, four sets taken in turn as
// the counters are: wedges, entries and the widest degree a slot, each
// set slotCount of each.
struct SlotSums {
    uint64_t *wedges, *entries, *widest;
};

template <bool kSums>
inline void addToSums(SlotSums *sums, size_t set, size_t slotCount, int32_t slot, uint64_t d)
{
    if (!kSums)
        return;
    const size_t at = set * slotCount + static_cast<size_t>(slot);
    sums->wedges[at] += d * (d - 1);
    sums->entries[at] += d;
    sums->widest[at] = d > sums->widest[at] ? d : sums->widest[at];
}

// The first set holds each slot's sums over all four.
template <bool kSums>
void foldSums(SlotSums *sums, size_t slotCount)
{
    if (!kSums)
        return;
    for (size_t b = 0; b < slotCount; ++b) {
        for (size_t set = 1; set < kCounterSets; ++set) {
            const size_t at = set * slotCount + b;
            sums->wedges[b] += sums->wedges[at];
            sums->entries[b] += sums->entries[at];
            sums->widest[b] = sums->widest[at] > sums->widest[b] ? sums->widest[at] : sums->widest[b];
        }
    }
}

// Counting pass: each vertex's slot is kept for the placement, which then
// reads one byte a vertex (or a word, when the bins are too many for a
// byte) in place of two column starts and a table. counts has room for
// all the counter sets, sums (with kSums) for all its sets, zeroed.
template <typename Slot, bool kSums>
void countSlots(const uint64_t *jc, int32_t n, const SlotRule *rule, size_t slotCount,
                int32_t *counts, Slot *slots, SlotSums *sums)
{
    int32_t *c1 = counts + slotCount, *c2 = c1 + slotCount, *c3 = c2 + slotCount;
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const uint64_t d0 = jc[k + 1] - jc[k], d1 = jc[k + 2] - jc[k + 1];
        const uint64_t d2 = jc[k + 3] - jc[k + 2], d3 = jc[k + 4] - jc[k + 3];
        const int32_t b0 = slotOf(rule, d0);
        const int32_t b1 = slotOf(rule, d1);
        const int32_t b2 = slotOf(rule, d2);
        const int32_t b3 = slotOf(rule, d3);
        ++counts[b0];
        ++c1[b1];
        ++c2[b2];
        ++c3[b3];
        addToSums<kSums>(sums, 0, slotCount, b0, d0);
        addToSums<kSums>(sums, 1, slotCount, b1, d1);
        addToSums<kSums>(sums, 2, slotCount, b2, d2);
        addToSums<kSums>(sums, 3, slotCount, b3, d3);
        slots[k] = static_cast<Slot>(b0);
        slots[k + 1] = static_cast<Slot>(b1);
        slots[k + 2] = static_cast<Slot>(b2);
        slots[k + 3] = static_cast<Slot>(b3);
    }
    for (; k < n; ++k) {
        const uint64_t d = jc[k + 1] - jc[k];
        const int32_t b = slotOf(rule, d);
        ++counts[b];
        addToSums<kSums>(sums, 0, slotCount, b, d);
        slots[k] = static_cast<Slot>(b);
    }
    for (size_t b = 0; b < slotCount; ++b)
        counts[b] += c1[b] + c2[b] + c3[b];
    foldSums<kSums>(sums, slotCount);
}

// The counting pass with or without the sums.
template <typename Slot>
void countSlotsWith(const uint64_t *jc, int32_t n, const SlotRule *rule, size_t slotCount,
                    int32_t *counts, Slot *slots, SlotSums *sums)
{
    if (sums != nullptr)
        countSlots<Slot, true>(jc, n, rule, slotCount, counts, slots, sums);
    else
        countSlots<Slot, false>(jc, n, rule, slotCount, counts, slots, nullptr);
}

// Placement pass: each vertex goes to the place below the cursor of its
// slot; the slot of no bin keeps writing one spare place.
template <typename Slot>
void placeVertices(const Slot *slots, int32_t from, int32_t to, int32_t nb, int32_t *cursors,
                   int32_t *list)
{
    for (int32_t k = from; k < to; ++k) {
        const int32_t b = slots[k];
        const int32_t position = cursors[b] - (b < nb);
        cursors[b] = position;
        list[position] = k;
    }
}

// A run's counters, and each of its sums, in the arrays of a binning on
// threads: its counter sets and a cache line's worth of room or more, so
// that no two runs counted at once write one line (the slot of no bin,
// written for every vertex of degree 0 or 1, is the last of each set).
size_t runStride(size_t slotCount)
{
    return kCounterSets * slotCount + 16;
}

// Room for the sums of `runs` counting passes over slotCount slots,
// zeroed: every run's counter sets of each sum, runStride apart.
bool takeSlotSums(size_t slotCount, size_t runs, SlotSums *sums)
{
    const size_t each = runStride(slotCount) * runs;
    uint64_t *all = static_cast<uint64_t *>(std::calloc(3 * each, sizeof(uint64_t)));
    *sums = {all, all + each, all + 2 * each};
    return all != nullptr;
}

// The bins' sums over the runs, each run's in its first counter set.
void gatherSums(const SlotSums *sums, size_t slotCount, size_t runs, int32_t nb,
                BinDegreeSums *out)
{
    for (int32_t b = 0; b < nb; ++b) {
        uint64_t wedges = 0, entries = 0, widest = 0;
        for (size_t r = 0; r < runs; ++r) {
            const size_t at = r * runStride(slotCount) + static_cast<size_t>(b);
            wedges += sums->wedges[at];
            entries += sums->entries[at];
            widest = sums->widest[at] > widest ? sums->widest[at] : widest;
        }
        out->wedges[b] = wedges;
        out->entries[b] = entries;
        out->widest[b] = widest;
    }
}

template <typename Slot>
bool layOutBins(const uint64_t *jc, int32_t n, int32_t nb, const SlotRule *rule,
                int32_t *cursor, DegreeBins *bins, BinDegreeSums *out)
{
    Slot *slots = static_cast<Slot *>(std::malloc(sizeof(Slot) * (n + 1u)));
    SlotSums sums = {nullptr, nullptr, nullptr};
    if (slots == nullptr || (out != nullptr && !takeSlotSums(nb + 1u, 1, &sums))) {
        std::free(slots);
        return false;
    }
    countSlotsWith(jc, n, rule, nb + 1u, cursor, slots, out != nullptr ? &sums : nullptr);
    if (out != nullptr)
        gatherSums(&sums, nb + 1u, 1, nb, out);
    std::free(sums.wedges);
    // Each bin is filled from its end while the vertices go upward:
    // decreasing vertex numbers throughout.
    int32_t end = 0;
    for (int32_t b = 0; b < nb; ++b) {
        bins->binBounds[b] = end;
        end += cursor[b];
        cursor[b] = end;
    }
    bins->binBounds[nb] = end;
    bins->binnedCount = end;
    // Vertices in no bin are written to one spare place past the list.
    cursor[nb] = end;
    bins->binVertices = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (end + 1u)));
    if (bins->binVertices != nullptr)
        placeVertices(slots, 0, n, nb, cursor, bins->binVertices);
    std::free(slots);
    return bins->binVertices != nullptr;
}

// The vertices in runs of this many, a block each, when the binning runs
// on several threads: a run's counts, then its places, which the counts
// of the runs before it fix, so the list is the same as on one thread.
const int32_t kVerticesPerRun = 1 << 15;

RunStatus layOutBinsOnThreads(const uint64_t *jc, int32_t n, int32_t nb, const SlotRule *rule,
                              RunCall *call, uint32_t workers, DegreeBins *bins,
                              BinDegreeSums *out)
{
    // Each run keeps its own counters, kCounterSets * (nb + 1) of them.
    const size_t slotCount = nb + 1u;
    const int32_t runs = (n + kVerticesPerRun - 1) / kVerticesPerRun;
    uint8_t *slots = static_cast<uint8_t *>(std::malloc(n + 1u));
    // Every thread writes these arrays at once: on ordinary pages each first
    // touch faults, and the faults of many threads in one region queue on
    // its page table's lock.
    if (slots != nullptr)
        adviseLargePages(slots, n + 1u);
    int32_t *counts = static_cast<int32_t *>(
        std::calloc(runStride(slotCount) * static_cast<size_t>(runs), sizeof(int32_t)));
    SlotSums sums = {nullptr, nullptr, nullptr};
    if (slots == nullptr || counts == nullptr ||
        (out != nullptr && !takeSlotSums(slotCount, static_cast<size_t>(runs), &sums))) {
        std::free(slots);
        std::free(counts);
        return kRunOutOfMemory;
    }
    auto count = [&](uint64_t run, uint32_t) {
        const int32_t from = static_cast<int32_t>(run) * kVerticesPerRun;
        const int32_t to = n - from < kVerticesPerRun ? n : from + kVerticesPerRun;
        const size_t at = run * runStride(slotCount);
        // Without sums to gather the arrays are null, and no offset is taken.
        SlotSums own = {nullptr, nullptr, nullptr};
        if (out != nullptr)
            own = SlotSums{sums.wedges + at, sums.entries + at, sums.widest + at};
        countSlotsWith(jc + from, to - from, rule, slotCount, counts + at, slots + from,
                       out != nullptr ? &own : nullptr);
    };
    RunStatus status = runPass(call, workers, runs, count);
    if (status == kRunDone && out != nullptr)
        gatherSums(&sums, slotCount, static_cast<size_t>(runs), nb, out);
    std::free(sums.wedges);
    int32_t end = 0;
    if (status == kRunDone) {
        // Run r's cursor of bin b starts below the places of bin b's
        // vertices in the runs before it, counted from the bin's end; the
        // vertices in no bin go to a spare place of the run's own.
        for (int32_t b = 0; b < nb; ++b) {
            bins->binBounds[b] = end;
            for (int32_t r = 0; r < runs; ++r)
                end += counts[r * runStride(slotCount) + b];
            int32_t cursor = end;
            for (int32_t r = 0; r < runs; ++r) {
                int32_t *c = counts + r * runStride(slotCount);
                const int32_t own = c[b];
                c[b] = cursor;
                cursor -= own;
            }
        }
        bins->binBounds[nb] = end;
        bins->binnedCount = end;
        for (int32_t r = 0; r < runs; ++r)
            counts[r * runStride(slotCount) + nb] = end + r;
        bins->binVertices =
            static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (end + 1u + runs)));
        if (bins->binVertices == nullptr)
            status = kRunOutOfMemory;
        else
            adviseLargePages(bins->binVertices, sizeof(int32_t) * (end + 1u + runs));
    }
    if (status == kRunDone) {
        int32_t *list = bins->binVertices;
        auto place = [&](uint64_t run, uint32_t) {
            const int32_t from = static_cast<int32_t>(run) * kVerticesPerRun;
            const int32_t to = n - from < kVerticesPerRun ? n : from + kVerticesPerRun;
            placeVertices(slots, from, to, nb, counts + run * runStride(slotCount), list);
        };
        status = runPass(call, workers, runs, place);
    }
    std::free(slots);
    std::free(counts);
    return status;
}

} // namespace

void releaseDegreeBins(DegreeBins *bins)
{
    std::free(bins->binBounds);
    std::free(bins->binVertices);
    std::memset(bins, 0, sizeof *bins);
}

bool binVerticesByDegree(const GraphView *view, int32_t nb, const double *binsep,
                         DegreeBins *bins)
{
    RunCall call(nullptr);
    return binVerticesByDegreeIn(view, nb, binsep, &call, 1, bins) == kRunDone;
}

uint32_t binningThreads(const GraphView *view, int32_t nb, const RunCall *call)
{
    if (nb >= 255)
        return 1;
    return threadsFor(call, kWorkBinningVertices, static_cast<uint64_t>(view->n));
}

RunStatus binVerticesByDegreeIn(const GraphView *view, int32_t nb, const double *binsep,
                                RunCall *call, uint32_t workers, DegreeBins *bins)
{
    return binVerticesByDegreeIn(view, nb, binsep, call, workers, bins, nullptr);
}

RunStatus binVerticesByDegreeIn(const GraphView *view, int32_t nb, const double *binsep,
                                RunCall *call, uint32_t workers, DegreeBins *bins,
                                BinDegreeSums *sums)
{
    std::memset(bins, 0, sizeof *bins);
    if (nb < 0)
        nb = 0; // no bins, as with nb = 0, but no bound either
    const size_t slots = static_cast<size_t>(nb) + 1;
    // Every request is at least one element, so NULL always means failure.
    bins->binBounds = static_cast<int32_t *>(std::calloc(slots, sizeof(int32_t)));
    int32_t *cursor = static_cast<int32_t *>(std::calloc(kCounterSets * slots, sizeof(int32_t)));
    const bool ascending = separatorsAscend(nb, binsep);
    double *ceiling = nullptr;
    if (!ascending)
        ceiling = static_cast<double *>(std::malloc(sizeof(double) * nb));
    SlotRule *rule = static_cast<SlotRule *>(std::malloc(sizeof(SlotRule)));
    RunStatus status = kRunOutOfMemory;
    if (bins->binBounds && cursor && (ascending || ceiling) && rule) {
        // With no bin no separator is read, and binsep may be null.
        const double *keys = nb > 0 ? binsep + 1 : nullptr;
        if (ceiling != nullptr) {
            fillSeparatorCeiling(nb, binsep, ceiling);
            keys = ceiling;
        }
        prepareSlotRule(nb, keys, rule);
        if (workers > 1 && nb < 255)
            status = layOutBinsOnThreads(view->jc, view->n, nb, rule, call, workers, bins, sums);
        else if (nb < 255)
            status = layOutBins<uint8_t>(view->jc, view->n, nb, rule, cursor, bins, sums)
                         ? kRunDone
                         : kRunOutOfMemory;
        else
            status = layOutBins<int32_t>(view->jc, view->n, nb, rule, cursor, bins, sums)
                         ? kRunDone
                         : kRunOutOfMemory;
    }
    std::free(ceiling);
    std::free(rule);
    std::free(cursor);
    if (status != kRunDone)
        releaseDegreeBins(bins);
    return status;
}
