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
    std::free(bins->vertexDegree);
    std::free(bins->vertexBin);
    std::free(bins->binBounds);
    std::free(bins->binVertices);
    std::memset(bins, 0, sizeof *bins);
}

bool binVerticesByDegree(const GraphView *view, int32_t nb, const double *binsep,
                         DegreeBins *bins)
{
    const int32_t n = view->n;
    const int32_t boundCount = nb >= 0 ? nb + 1 : 0;
    std::memset(bins, 0, sizeof *bins);
    // Every request is at least one element, so NULL always means failure.
    bins->vertexDegree = static_cast<double *>(std::malloc(sizeof(double) * (n + 1u)));
    bins->vertexBin = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (n + 1u)));
    bins->binBounds = static_cast<int32_t *>(std::calloc(boundCount + 1u, sizeof(int32_t)));

    const bool ascending = separatorsAscend(nb, binsep);
    double *ceiling = nullptr;
    if (!ascending && nb > 0)
        ceiling = static_cast<double *>(std::malloc(sizeof(double) * nb));
    if (!bins->vertexDegree || !bins->vertexBin || !bins->binBounds ||
        (!ascending && nb > 0 && !ceiling)) {
        std::free(ceiling);
        releaseDegreeBins(bins);
        return false;
    }
    const double *keys = binsep + 1;
    if (ceiling != nullptr) {
        fillSeparatorCeiling(nb, binsep, ceiling);
        keys = ceiling;
    }

    double *degree = bins->vertexDegree;
    int32_t *bin = bins->vertexBin;
    int32_t *bounds = bins->binBounds;
    for (int32_t k = 0; k < n; ++k) {
        degree[k] = static_cast<double>(vertexDegree(view, k));
        if (degree[k] > 1.0) {
            bin[k] = countReached(degree[k], nb, keys);
            if (bin[k] < nb)
                ++bounds[bin[k]];
        }
    }
    std::free(ceiling);

    for (int32_t b = 1; b < nb; ++b)
        bounds[b] += bounds[b - 1];
    bins->binnedCount = nb > 0 ? bounds[nb - 1] : 0;
    if (nb >= 0)
        bounds[nb] = bins->binnedCount;

    bins->binVertices = static_cast<int32_t *>(
        std::malloc(sizeof(int32_t) * (bins->binnedCount + 1u)));
    if (bins->binVertices == nullptr) {
        releaseDegreeBins(bins);
        return false;
    }
    for (int32_t k = 0; k < n; ++k) {
        if (degree[k] > 1.0 && bin[k] < nb)
            bins->binVertices[--bounds[bin[k]]] = k;
    }
    return true;
}
