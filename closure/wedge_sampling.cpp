#include "wedge_sampling.h"

#include <cmath>
#include <cstdlib>

namespace {

inline bool listContains(const uint64_t *list, uint64_t length, uint64_t target)
{
    for (uint64_t p = 0; p < length; ++p)
        if (list[p] == target)
            return true;
    return false;
}

// Searches the list of the end with the smaller degree; on equal degrees
// the list of y is searched for x.
inline bool wedgeIsClosed(const GraphView *view, const double *vertexDegree,
                          uint64_t x, uint64_t y)
{
    const uint64_t *jc = view->jc;
    if (vertexDegree[y] > vertexDegree[x])
        return listContains(view->ir + jc[x], jc[x + 1] - jc[x], y);
    return listContains(view->ir + jc[y], jc[y + 1] - jc[y], x);
}

inline double clampTo(double value, double low, double high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

WedgeDraw locateWedge(const double *cumWeight, int32_t m, const int32_t *vertices,
                      const double *vertexDegree, double t)
{
    // Vertex i owns the half-open stretch [cumWeight[i], cumWeight[i+1]).
    int32_t lo = 0, hi = m;
    while (lo < hi - 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (cumWeight[mid] > t)
            hi = mid;
        else
            lo = mid;
    }
    const double d = vertexDegree[vertices[lo]];
    const double rest = t - cumWeight[lo];
    // Each ordered pair of distinct positions owns a stretch of width 1:
    // p1 picks one of d blocks of d-1, p2 one of the d-1 other positions.
    // The clamps keep a top or rounded draw inside the list.
    const double p1 = clampTo(std::floor(rest / (d - 1.0)), 0.0, d - 1.0);
    const double q = rest - p1 * (d - 1.0);
    int32_t p2 = static_cast<int32_t>(clampTo(std::floor(q), 0.0, d - 2.0));
    WedgeDraw draw = {lo, static_cast<int32_t>(p1), p2};
    if (draw.p2 >= draw.p1)
        ++draw.p2;
    return draw;
}

void sampleBinClosure(const GraphView *view, const DegreeBins *bins, int32_t bin,
                      int32_t nsamples, double *cumWeight, RandomSource *source,
                      double *out)
{
    const int32_t start = bins->binBounds[bin];
    const int32_t end = bins->binBounds[bin + 1];
    if (end <= start) {
        out[bin] = 0.0;
        return;
    }
    const int32_t m = end - start;
    const int32_t *vertices = bins->binVertices + start;
    const double *degree = bins->vertexDegree;
    cumWeight[0] = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        const double d = degree[vertices[i]];
        cumWeight[i + 1] = (d - 1.0) * d + cumWeight[i];
    }
    const double total = cumWeight[m];

    double closed = 0.0;
    for (int32_t s = 0; s < nsamples; ++s) {
        const double t = unitFromBits(nextRandom64(source)) * total;
        const WedgeDraw draw = locateWedge(cumWeight, m, vertices, degree, t);
        const uint64_t *list = view->ir + view->jc[vertices[draw.listPosition]];
        if (wedgeIsClosed(view, degree, list[draw.p1], list[draw.p2]))
            closed += 1.0;
    }
    out[bin] = closed / static_cast<double>(nsamples);
}

bool estimateClosureByDegree(const GraphView *view, int32_t nsamples, int32_t nb,
                             const double *binsep, double *out, RandomSource *source)
{
    DegreeBins bins;
    if (!binVerticesByDegree(view, nb, binsep, &bins))
        return false;
    double *cumWeight =
        static_cast<double *>(std::malloc(sizeof(double) * (bins.binnedCount + 1u)));
    if (cumWeight == nullptr) {
        releaseDegreeBins(&bins);
        return false;
    }
    for (int32_t bin = 0; bin < nb; ++bin)
        sampleBinClosure(view, &bins, bin, nsamples, cumWeight, source, out);
    std::free(cumWeight);
    releaseDegreeBins(&bins);
    return true;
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
