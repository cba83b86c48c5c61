#include "degree_bins.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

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

// The vertices are dealt in four contiguous runs, interleaved, each with
// its own counters: consecutive vertices of one bin would otherwise wait
// on each other's update of the same counter. Run q holds the vertices
// from begin[q] up to begin[q + 1]; the first run is the shortest.
const int32_t kRuns = 4;

struct VertexRuns {
    int32_t begin[kRuns + 1];
};

VertexRuns splitVertices(int32_t n)
{
    VertexRuns runs;
    for (int32_t q = 0; q <= kRuns; ++q)
        runs.begin[q] = static_cast<int32_t>(static_cast<int64_t>(n) * q / kRuns);
    return runs;
}

// Counting pass: counters[q * slots + b] counts run q's vertices in slot b.
void countSlots(const uint64_t *jc, const VertexRuns &runs, const SlotRule *rule,
                size_t slots, int32_t *counters)
{
    const int32_t shortest = runs.begin[1] - runs.begin[0];
    const uint64_t *j0 = jc + runs.begin[0], *j1 = jc + runs.begin[1];
    const uint64_t *j2 = jc + runs.begin[2], *j3 = jc + runs.begin[3];
    int32_t *c0 = counters, *c1 = counters + slots;
    int32_t *c2 = counters + 2 * slots, *c3 = counters + 3 * slots;
    for (int32_t i = 0; i < shortest; ++i) {
        ++c0[slotOf(rule, j0[i + 1] - j0[i])];
        ++c1[slotOf(rule, j1[i + 1] - j1[i])];
        ++c2[slotOf(rule, j2[i + 1] - j2[i])];
        ++c3[slotOf(rule, j3[i + 1] - j3[i])];
    }
    for (int32_t q = 0; q < kRuns; ++q)
        for (int32_t k = runs.begin[q] + shortest; k < runs.begin[q + 1]; ++k)
            ++counters[q * slots + slotOf(rule, jc[k + 1] - jc[k])];
}

// Placement of vertex k of a run whose cursors are c: to the place below
// the cursor of its slot; the slot of no bin keeps writing one spare place.
inline void placeVertex(const uint64_t *jc, int32_t k, const SlotRule *rule, int32_t *c,
                        int32_t *list)
{
    const int32_t b = slotOf(rule, jc[k + 1] - jc[k]);
    const int32_t position = c[b] - (b < rule->nb);
    c[b] = position;
    list[position] = k;
}

// Placement pass; cursors[q * slots + b] is run q's cursor in slot b.
void placeVertices(const uint64_t *jc, const VertexRuns &runs, const SlotRule *rule,
                   size_t slots, int32_t *cursors, int32_t *list)
{
    const int32_t shortest = runs.begin[1] - runs.begin[0];
    const int32_t k0 = runs.begin[0], k1 = runs.begin[1], k2 = runs.begin[2], k3 = runs.begin[3];
    int32_t *c0 = cursors, *c1 = cursors + slots;
    int32_t *c2 = cursors + 2 * slots, *c3 = cursors + 3 * slots;
    for (int32_t i = 0; i < shortest; ++i) {
        placeVertex(jc, k0 + i, rule, c0, list);
        placeVertex(jc, k1 + i, rule, c1, list);
        placeVertex(jc, k2 + i, rule, c2, list);
        placeVertex(jc, k3 + i, rule, c3, list);
    }
    for (int32_t q = 0; q < kRuns; ++q)
        for (int32_t k = runs.begin[q] + shortest; k < runs.begin[q + 1]; ++k)
            placeVertex(jc, k, rule, cursors + q * slots, list);
}

} // namespace

int32_t scanSeparators(double degree, int32_t nb, const double *binsep)
{
    int32_t j = 0;
    while (j < nb && degree >= binsep[j + 1])
        ++j;
    return j;
}

void releaseDegreeBins(DegreeBins *bins)
{
    std::free(bins->binBounds);
    std::free(bins->binVertices);
    std::memset(bins, 0, sizeof *bins);
}

bool binVerticesByDegree(const GraphView *view, int32_t nb, const double *binsep,
                         DegreeBins *bins)
{
    const int32_t n = view->n;
    const uint64_t *jc = view->jc;
    std::memset(bins, 0, sizeof *bins);
    if (nb < 0)
        nb = 0; // no bins, as with nb = 0, but no bound either
    const size_t slots = static_cast<size_t>(nb) + 1;
    // Every request is at least one element, so NULL always means failure.
    bins->binBounds = static_cast<int32_t *>(std::calloc(slots, sizeof(int32_t)));
    int32_t *cursor = static_cast<int32_t *>(std::calloc(slots * kRuns, sizeof(int32_t)));
    const bool ascending = separatorsAscend(nb, binsep);
    double *ceiling = nullptr;
    if (!ascending)
        ceiling = static_cast<double *>(std::malloc(sizeof(double) * nb));
    SlotRule *rule = static_cast<SlotRule *>(std::malloc(sizeof(SlotRule)));
    if (!bins->binBounds || !cursor || (!ascending && !ceiling) || !rule) {
        std::free(ceiling);
        std::free(rule);
        std::free(cursor);
        releaseDegreeBins(bins);
        return false;
    }
    const double *keys = binsep + 1;
    if (ceiling != nullptr) {
        fillSeparatorCeiling(nb, binsep, ceiling);
        keys = ceiling;
    }
    prepareSlotRule(nb, keys, rule);
    const VertexRuns runs = splitVertices(n);

    countSlots(jc, runs, rule, slots, cursor);
    // Each bin lists run 3's vertices first and run 0's last, every run
    // filled from its end while its vertices go upward: decreasing vertex
    // numbers throughout. The cursors start at the end of each run's part.
    int32_t end = 0;
    for (int32_t b = 0; b < nb; ++b) {
        for (int32_t q = kRuns - 1; q >= 0; --q) {
            end += cursor[q * slots + b];
            cursor[q * slots + b] = end;
        }
    }
    bins->binnedCount = end;
    // Vertices in no bin are written to one spare slot past the list.
    for (int32_t q = 0; q < kRuns; ++q)
        cursor[q * slots + nb] = end;
    bins->binVertices = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (end + 1u)));
    if (bins->binVertices == nullptr) {
        std::free(ceiling);
        std::free(rule);
        std::free(cursor);
        releaseDegreeBins(bins);
        return false;
    }
    placeVertices(jc, runs, rule, slots, cursor, bins->binVertices);
    // Run 3's part opens each bin; its cursor has come down to the start.
    for (int32_t b = 0; b < nb; ++b)
        bins->binBounds[b] = cursor[(kRuns - 1) * slots + b];
    bins->binBounds[nb] = end;
    std::free(ceiling);
    std::free(rule);
    std::free(cursor);
    return true;
}
