#include "wedge_sampling.h"

#include "../bridge/list_search.h"
#include "../bridge/prefetch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Below this length a list is searched linearly even where it ascends: it
// spans at most four lines, which the linear search reads as fast.
const uint64_t kBisectedLength = 32;

// Bisection pays only where the lists are read from memory: in cache, a
// linear search's few vector compares beat a bisection's chain of steps.
// From this many stored entries (16 MiB of row indices) on, the lists are
// bisected where they ascend.
const uint64_t kBisectedEntries = uint64_t{1} << 21;

// Whether they ascend is checked when the draws are at least the stored
// entries over this: the check reads every entry once, and a draw's
// bisection then saves the time of far more than this many such reads.
const uint64_t kDrawsRepayingOrderCheck = 64;

// The closure test of the wedge with ends x and y searches the list of
// the end with the smaller degree for the other end; on equal degrees the
// list of y is searched for x.
struct EndSearch {
    const uint64_t *list;
    uint64_t length;
    uint64_t sought;
};

inline EndSearch endSearchOf(const GraphView *view, uint64_t x, uint64_t y)
{
    const uint64_t *jc = view->jc;
    const uint64_t dx = jc[x + 1] - jc[x];
    const uint64_t dy = jc[y + 1] - jc[y];
    if (dy > dx)
        return {view->ir + jc[x], dx, y};
    return {view->ir + jc[y], dy, x};
}

inline bool wedgeIsClosed(const GraphView *view, uint64_t x, uint64_t y)
{
    const EndSearch s = endSearchOf(view, x, y);
    return listContains(s.list, s.length, s.sought);
}

// Draws go in batches of this many.
const int32_t kBatch = 32;

// The closed wedges among a batch's drawn ends x[i], y[i], by the search
// above.
double countClosed(const GraphView *view, const uint64_t *x, const uint64_t *y, int32_t count)
{
    double closed = 0.0;
    for (int32_t i = 0; i < count; ++i)
        closed += wedgeIsClosed(view, x[i], y[i]) ? 1.0 : 0.0;
    return closed;
}

// The same count where the lists ascend: the same list is searched for the
// same end, so each answer is the same, but a long list is bisected, which
// reads a few of its lines where the linear search reads up to all of them.
// The bisections of the batch go side by side, one step of each a round: a
// round's probes are independent and their misses overlap, where one search
// after another would wait for each probe in turn.
double countClosedInAscendingLists(const GraphView *view, const uint64_t *x, const uint64_t *y,
                                   int32_t count)
{
    const uint64_t *list[kBatch];
    uint64_t length[kBatch], target[kBatch], lo[kBatch], hi[kBatch];
    int32_t searches = 0;
    double closed = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const EndSearch s = endSearchOf(view, x[i], y[i]);
        if (s.length < kBisectedLength) {
            closed += listContains(s.list, s.length, s.sought) ? 1.0 : 0.0;
            continue;
        }
        list[searches] = s.list;
        length[searches] = hi[searches] = s.length;
        target[searches] = s.sought;
        lo[searches] = 0;
        prefetch(s.list + s.length / 2);
        ++searches;
    }
    // Each search keeps the first entry at or above its target in [lo, hi].
    for (bool stepping = searches > 0; stepping;) {
        stepping = false;
        for (int32_t a = 0; a < searches; ++a) {
            if (lo[a] == hi[a])
                continue;
            const uint64_t mid = lo[a] + (hi[a] - lo[a]) / 2;
            const bool below = list[a][mid] < target[a];
            lo[a] = below ? mid + 1 : lo[a];
            hi[a] = below ? hi[a] : mid;
            if (lo[a] < hi[a]) {
                prefetch(list[a] + lo[a] + (hi[a] - lo[a]) / 2);
                stepping = true;
            }
        }
    }
    for (int32_t a = 0; a < searches; ++a)
        closed += lo[a] < length[a] && list[a][lo[a]] == target[a] ? 1.0 : 0.0;
    return closed;
}

inline double clampTo(double value, double low, double high)
{
    return value < low ? low : (value > high ? high : value);
}

// The pair of positions that t selects in the list of the centre at list
// position `centre`, of degree d.
inline WedgeDraw decodeAtCentre(const double *cumWeight, int32_t centre, double d, double t)
{
    const double rest = t - cumWeight[centre];
    // Each ordered pair of distinct positions owns a stretch of width 1:
    // p1 picks one of d blocks of d-1, p2 one of the d-1 other positions.
    // The clamps keep a top or rounded draw inside the list.
    const double p1 = clampTo(std::floor(rest / (d - 1.0)), 0.0, d - 1.0);
    const double q = rest - p1 * (d - 1.0);
    int32_t p2 = static_cast<int32_t>(clampTo(std::floor(q), 0.0, d - 2.0));
    WedgeDraw draw = {centre, static_cast<int32_t>(p1), p2};
    if (draw.p2 >= draw.p1)
        ++draw.p2;
    return draw;
}

// Vertex i owns the half-open stretch [cumWeight[i], cumWeight[i+1]).
inline int32_t bisectCentre(const double *cumWeight, int32_t m, double t)
{
    int32_t lo = 0, hi = m;
    while (lo < hi - 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (cumWeight[mid] > t)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// Number of the m buckets, each cumWeight[m] / m wide, that start below x;
// it never decreases as x grows.
inline int32_t bucketsStartingBelow(double x, double scale, int32_t m)
{
    const double y = x * scale;
    if (!(y < m))
        return m;
    const int32_t whole = static_cast<int32_t>(y);
    return whole + (whole < y);
}

// Cumulative wedge weights of the bin's m vertices, as the running double
// sum (d - 1) d + cumWeight[i] gives them. Below 2^53 that sum is exact, and
// an integer running sum, which does not wait on a floating add each step,
// gives the same values; above it the double sum is taken as it rounds.
void fillCumulativeWeights(const GraphView *view, const int32_t *vertices, int32_t m,
                           double *cumWeight)
{
    const uint64_t *jc = view->jc;
    uint64_t sum = 0;
    cumWeight[0] = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        const uint64_t d = jc[vertices[i] + 1] - jc[vertices[i]];
        sum += d * (d - 1);
        cumWeight[i + 1] = static_cast<double>(sum);
    }
    if (sum < (uint64_t{1} << 53))
        return;
    for (int32_t i = 0; i < m; ++i) {
        const double d = static_cast<double>(jc[vertices[i] + 1] - jc[vertices[i]]);
        cumWeight[i + 1] = (d - 1.0) * d + cumWeight[i];
    }
}

int32_t guideBucket(const double *cumWeight, int32_t m, double t)
{
    const double bucket = t * (m / cumWeight[m]);
    return bucket < 0 ? 0 : bucket >= m ? m - 1 : static_cast<int32_t>(bucket);
}

// From a guess at or near the answer, the steps make the result exact
// whatever the rounding of the bucket.
int32_t refineCentre(const double *cumWeight, int32_t m, int32_t i, double t)
{
    while (i > 0 && cumWeight[i] > t)
        --i;
    while (i + 1 < m && cumWeight[i + 1] <= t)
        ++i;
    return i;
}

} // namespace

WedgeDraw decodeWedge(const double *cumWeight, int32_t centre, const int32_t *vertices,
                      const double *vertexDegree, double t)
{
    return decodeAtCentre(cumWeight, centre, vertexDegree[vertices[centre]], t);
}

WedgeDraw locateWedge(const double *cumWeight, int32_t m, const int32_t *vertices,
                      const double *vertexDegree, double t)
{
    return decodeWedge(cumWeight, bisectCentre(cumWeight, m, t), vertices, vertexDegree, t);
}

void buildCentreGuide(const double *cumWeight, int32_t m, int32_t *guide)
{
    // guide[j] counts the vertices after the first whose stretch starts at
    // or before the start of bucket j: the starts are marked, then summed.
    // Branch-free, where stepping through buckets and vertices side by
    // side mispredicts at nearly every vertex.
    const double scale = m / cumWeight[m];
    std::memset(guide, 0, sizeof(int32_t) * (m + 1u));
    for (int32_t i = 1; i < m; ++i)
        ++guide[bucketsStartingBelow(cumWeight[i], scale, m)];
    int32_t running = 0;
    for (int32_t j = 0; j < m; ++j) {
        running += guide[j];
        guide[j] = running;
    }
}

int32_t guidedCentre(const double *cumWeight, int32_t m, const int32_t *guide, double t)
{
    return refineCentre(cumWeight, m, guide[guideBucket(cumWeight, m, t)], t);
}

void sampleBinClosure(const GraphView *view, const DegreeBins *bins, int32_t bin,
                      int32_t nsamples, double *cumWeight, int32_t *guide, bool listsAscend,
                      RandomSource *source, double *out)
{
    const int32_t start = bins->binBounds[bin];
    const int32_t end = bins->binBounds[bin + 1];
    if (end <= start) {
        out[bin] = 0.0;
        return;
    }
    double closed = 0.0;
    if (nsamples > 0) { // the weights serve only the draws
        const int32_t m = end - start;
        const int32_t *vertices = bins->binVertices + start;
        fillCumulativeWeights(view, vertices, m, cumWeight);
        const double total = cumWeight[m];
        // The guide costs a pass over the bin and saves most of a bisection
        // at each draw: it pays from about one draw for every 30 vertices.
        const bool guided = nsamples >= m / 32;
        if (guided)
            buildCentreGuide(cumWeight, m, guide);
        // Draws go in batches, stage by stage, each stage fetching ahead what
        // the next one reads: the reads of one stage are independent across
        // the batch and overlap, where one draw at a time would wait for
        // each of its reads in turn.
        double t[kBatch];
        int32_t at[kBatch];
        uint64_t x[kBatch], y[kBatch];
        const uint64_t *jc = view->jc;
        for (int32_t s = 0; s < nsamples; s += kBatch) {
            const int32_t count = nsamples - s < kBatch ? nsamples - s : kBatch;
            if (guided) {
                for (int32_t i = 0; i < count; ++i) {
                    t[i] = unitFromBits(nextRandom64(source)) * total;
                    at[i] = guideBucket(cumWeight, m, t[i]);
                    prefetch(guide + at[i]);
                }
                for (int32_t i = 0; i < count; ++i) {
                    at[i] = guide[at[i]];
                    prefetch(cumWeight + at[i]);
                }
                for (int32_t i = 0; i < count; ++i) {
                    at[i] = refineCentre(cumWeight, m, at[i], t[i]);
                    prefetch(jc + vertices[at[i]]);
                }
            } else {
                for (int32_t i = 0; i < count; ++i) {
                    t[i] = unitFromBits(nextRandom64(source)) * total;
                    at[i] = bisectCentre(cumWeight, m, t[i]);
                    prefetch(jc + vertices[at[i]]);
                }
            }
            for (int32_t i = 0; i < count; ++i) {
                const uint64_t *centre = jc + vertices[at[i]];
                const double d = static_cast<double>(centre[1] - centre[0]);
                const WedgeDraw draw = decodeAtCentre(cumWeight, at[i], d, t[i]);
                const uint64_t *list = view->ir + centre[0];
                x[i] = list[draw.p1];
                y[i] = list[draw.p2];
                prefetch(jc + x[i]);
                prefetch(jc + y[i]);
            }
            // Whole numbers: the sum is exact whatever its grouping.
            closed += listsAscend ? countClosedInAscendingLists(view, x, y, count)
                                  : countClosed(view, x, y, count);
        }
    }
    out[bin] = closed / static_cast<double>(nsamples);
}

bool estimateClosureByDegree(const GraphView *view, int32_t nsamples, int32_t nb,
                             const double *binsep, double *out, RandomSource *source)
{
    DegreeBins bins;
    if (!binVerticesByDegree(view, nb, binsep, &bins))
        return false;
    // The weights serve one bin at a time: room for the largest.
    int32_t largest = 0, filled = 0;
    for (int32_t bin = 0; bin < nb; ++bin) {
        const int32_t size = bins.binBounds[bin + 1] - bins.binBounds[bin];
        largest = size > largest ? size : largest;
        filled += size > 0;
    }
    double *cumWeight = static_cast<double *>(std::malloc(sizeof(double) * (largest + 1u)));
    int32_t *guide = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (largest + 1u)));
    if (cumWeight == nullptr || guide == nullptr) {
        std::free(cumWeight);
        std::free(guide);
        releaseDegreeBins(&bins);
        return false;
    }
    const uint64_t draws = nsamples > 0 ? static_cast<uint64_t>(nsamples) * filled : 0;
    const bool listsAscend = listsWorthBisecting(view, draws);
    for (int32_t bin = 0; bin < nb; ++bin)
        sampleBinClosure(view, &bins, bin, nsamples, cumWeight, guide, listsAscend, source, out);
    std::free(cumWeight);
    std::free(guide);
    releaseDegreeBins(&bins);
    return true;
}

bool listsWorthBisecting(const GraphView *view, uint64_t draws)
{
    // Whether the lists ascend takes a pass over all entries, asked only
    // when the searches it speeds can repay it.
    const uint64_t entries = view->jc[view->n];
    return entries >= kBisectedEntries && draws >= entries / kDrawsRepayingOrderCheck &&
           columnsNeverDecrease(view);
}

bool truncateDrawCount(double value, int32_t *count)
{
    if (!std::isfinite(value))
        return false;
    const double whole = std::trunc(value);
    if (whole < -2147483648.0 || whole > 2147483647.0)
        return false;
    *count = static_cast<int32_t>(whole);
    return true;
}
