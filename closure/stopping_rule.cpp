#include "stopping_rule.h"

#include <cmath>

namespace {

// log Gamma(x) for x > 0 by Stirling's series, shifted up to x >= 16
// where its first terms leave an error below 1e-16. Written here rather
// than taken from the library: the library's version sets a global sign
// word, which calls on two threads at once would race on.
double logGamma(double x)
{
    double shift = 0.0;
    while (x < 16.0) {
        shift += std::log(x);
        x += 1.0;
    }
    const double inv = 1.0 / x, inv2 = inv * inv;
    const double series =
        inv * (1.0 / 12.0 - inv2 * (1.0 / 360.0 - inv2 * (1.0 / 1260.0 - inv2 / 1680.0)));
    return (x - 0.5) * std::log(x) - x + 0.91893853320467274178 + series - shift;
}

// The continued fraction of I_x(a, b) by the modified Lentz method; it
// converges fast for x < (a + 1) / (a + b + 2).
double betaFraction(double x, double a, double b)
{
    const double tiny = 1e-300;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
    double f = d;
    for (int m = 1; m < 1000000; ++m) {
        const double even = m * (b - m) * x / ((a + 2.0 * m - 1.0) * (a + 2.0 * m));
        d = 1.0 + even * d;
        d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
        c = 1.0 + even / c;
        c = std::fabs(c) < tiny ? tiny : c;
        f *= c * d;
        const double odd = -(a + m) * (a + b + m) * x / ((a + 2.0 * m) * (a + 2.0 * m + 1.0));
        d = 1.0 + odd * d;
        d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
        c = 1.0 + odd / c;
        c = std::fabs(c) < tiny ? tiny : c;
        const double step = c * d;
        f *= step;
        if (std::fabs(step - 1.0) < 1e-15)
            break;
    }
    return f;
}

// I_x(a, b) by the fraction, for x below the switch point.
double lowerBeta(double x, double a, double b)
{
    const double logFront = a * std::log(x) + b * std::log1p(-x) - std::log(a) -
                            (logGamma(a) + logGamma(b) - logGamma(a + b));
    return std::exp(logFront) * betaFraction(x, a, b);
}

// P(X >= k) for X binomial(n, q), k >= 1: I_q(k, n - k + 1).
double tailAtLeast(uint64_t k, uint64_t n, double q)
{
    return incompleteBeta(q, static_cast<double>(k), static_cast<double>(n - k + 1));
}

// P(X <= k) for X binomial(n, q), k < n: I_{1-q}(n - k, k + 1).
double tailAtMost(uint64_t k, uint64_t n, double q)
{
    return incompleteBeta(1.0 - q, static_cast<double>(n - k), static_cast<double>(k + 1));
}

uint64_t roundUpTo(double draws, uint64_t block)
{
    const double blocks = std::ceil(draws / static_cast<double>(block));
    return static_cast<uint64_t>(blocks < 1.0 ? 1.0 : blocks) * block;
}

// Whether the outcomes of n draws whose intervals are the widest give
// intervals at `level` within the half-width. A side is widest where its
// far bound is near 1/2: an estimate near 1/2, or the half-width from it.
// Between these points the widths vary by far less than the margin that
// planChecks adds to the level found here.
bool meetsAtTheWidest(uint64_t n, double level, double halfwidth)
{
    const double centre = 0.5 * static_cast<double>(n);
    for (int j = -2; j <= 2; ++j) {
        const double at = centre + j * halfwidth * static_cast<double>(n) / 2.0;
        const double whole = std::floor(at + 0.5);
        const uint64_t k = whole < 0 ? 0 : (whole > n ? n : static_cast<uint64_t>(whole));
        double low, high;
        clopperPearson(k, n, level, &low, &high);
        if (!withinHalfwidth(k, n, low, high, halfwidth))
            return false;
    }
    return true;
}

// The margin on the last check's level over the one found at the widest
// points: a larger level narrows every interval.
const double kLastLevelMargin = 1.15;

// The smallest draw count, a multiple of the block, at which a bin with no
// closed draw stops at `level`: 1 - (level / 2)^(1/n) <= halfwidth.
uint64_t firstUsefulDraws(double level, double halfwidth, uint64_t block)
{
    return roundUpTo(std::log(level / 2.0) / std::log1p(-halfwidth), block);
}

// Growth of the counts from one check to the next: finer steps stop a bin
// nearer the count it needs but spread the miss probability thinner.
const double kCheckGrowth = 1.5;

int32_t earlierCheckCount(uint64_t first, uint64_t last, uint64_t block)
{
    int32_t count = 0;
    for (uint64_t n = first; n < last && count < kMostChecks - 1; ++count) {
        const uint64_t next = roundUpTo(static_cast<double>(n) * kCheckGrowth, block);
        n = next > n ? next : n + block;
    }
    return count;
}

} // namespace

double incompleteBeta(double x, double a, double b)
{
    if (!(x > 0.0))
        return 0.0;
    if (!(x < 1.0))
        return 1.0;
    if (x < (a + 1.0) / (a + b + 2.0))
        return lowerBeta(x, a, b);
    return 1.0 - lowerBeta(1.0 - x, b, a);
}

void clopperPearson(uint64_t closed, uint64_t draws, double level, double *low, double *high)
{
    if (draws == 0) {
        *low = 0.0;
        *high = 1.0;
        return;
    }
    const double side = level / 2.0;
    const double n = static_cast<double>(draws);
    // The bounds: P(X >= closed | low) = side and P(X <= closed | high) =
    // side, each found by bisection and rounded outward.
    if (closed == 0) {
        *low = 0.0;
    } else if (closed == draws) {
        *low = std::pow(side, 1.0 / n);
    } else {
        double lo = 0.0, hi = static_cast<double>(closed) / n;
        for (int i = 0; i < 200 && hi - lo > 1e-14; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi)
                break;
            if (tailAtLeast(closed, draws, mid) < side)
                lo = mid;
            else
                hi = mid;
        }
        *low = lo;
    }
    if (closed == draws) {
        *high = 1.0;
    } else if (closed == 0) {
        *high = -std::expm1(std::log(side) / n);
    } else {
        double lo = static_cast<double>(closed) / n, hi = 1.0;
        for (int i = 0; i < 200 && hi - lo > 1e-14; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi)
                break;
            if (tailAtMost(closed, draws, mid) < side)
                hi = mid;
            else
                lo = mid;
        }
        *high = hi;
    }
}

bool withinHalfwidth(uint64_t closed, uint64_t draws, double low, double high, double halfwidth)
{
    if (draws == 0)
        return false;
    const double p = static_cast<double>(closed) / static_cast<double>(draws);
    return p - low <= halfwidth && high - p <= halfwidth;
}

uint64_t hoeffdingDraws(double halfwidth, double confidence)
{
    return static_cast<uint64_t>(
        std::ceil(std::log(2.0 / (1.0 - confidence)) / (2.0 * halfwidth * halfwidth)));
}

void planChecks(double halfwidth, double confidence, uint64_t drawsPerBlock,
                CheckSchedule *schedule)
{
    const double miss = 1.0 - confidence;
    const uint64_t last = roundUpTo(static_cast<double>(hoeffdingDraws(halfwidth, confidence)),
                                    drawsPerBlock);
    // The last check's share: the smallest that still meets the half-width
    // there for every outcome, by bisection on its logarithm. Hoeffding's
    // bound at the full miss probability always does.
    double lo = std::log(miss * 1e-6), hi = std::log(miss);
    if (meetsAtTheWidest(last, miss * 1e-6, halfwidth))
        hi = lo;
    for (int i = 0; i < 40 && hi - lo > 1e-2; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (meetsAtTheWidest(last, std::exp(mid), halfwidth))
            hi = mid;
        else
            lo = mid;
    }
    const double found = std::exp(hi) * kLastLevelMargin;
    const double lastLevel = found < miss ? found : miss;
    const double rest = miss - lastLevel;
    // The earlier checks share the rest alike; their number fixes their
    // share, which fixes the first useful count and so their number. The
    // largest number met in a few rounds keeps the shares within the rest.
    int32_t count = 8, most = 0;
    for (int round = 0; round < 6 && rest > 0.0; ++round) {
        const uint64_t first = firstUsefulDraws(rest / count, halfwidth, drawsPerBlock);
        const int32_t next = earlierCheckCount(first, last, drawsPerBlock);
        most = next > most ? next : most;
        if (next == count || next == 0)
            break;
        count = next;
    }
    int32_t k = 0;
    if (most > 0) {
        const double share = rest / most;
        uint64_t n = firstUsefulDraws(share, halfwidth, drawsPerBlock);
        for (; k < most && n < last; ++k) {
            schedule->draws[k] = n;
            schedule->level[k] = share;
            const uint64_t next = roundUpTo(static_cast<double>(n) * kCheckGrowth, drawsPerBlock);
            n = next > n ? next : n + drawsPerBlock;
        }
    }
    schedule->draws[k] = last;
    schedule->level[k] = k == 0 ? miss : lastLevel;
    schedule->checks = k + 1;
}

uint64_t projectedDraws(const CheckSchedule *schedule, int32_t fromCheck, double p,
                        double halfwidth)
{
    const int32_t lastCheck = schedule->checks - 1;
    for (int32_t k = fromCheck < 0 ? 0 : fromCheck; k < lastCheck; ++k) {
        const uint64_t n = schedule->draws[k];
        const uint64_t closed = static_cast<uint64_t>(std::floor(p * static_cast<double>(n) + 0.5));
        double low, high;
        clopperPearson(closed > n ? n : closed, n, schedule->level[k], &low, &high);
        if (withinHalfwidth(closed > n ? n : closed, n, low, high, halfwidth))
            return n;
    }
    return schedule->draws[lastCheck];
}
