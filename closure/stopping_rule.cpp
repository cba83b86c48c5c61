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

// log B(a, b), which the fraction's front and the density share.
double logBeta(double a, double b)
{
    return logGamma(a) + logGamma(b) - logGamma(a + b);
}

// I_x(a, b) by the fraction, for x below the switch point, given log B(a, b).
double lowerBeta(double x, double a, double b, double logB)
{
    const double logFront = a * std::log(x) + b * std::log1p(-x) - std::log(a) - logB;
    return std::exp(logFront) * betaFraction(x, a, b);
}

// I_x(a, b) given log B(a, b), which is also log B(b, a).
double incompleteBetaWith(double x, double a, double b, double logB)
{
    if (!(x > 0.0))
        return 0.0;
    if (!(x < 1.0))
        return 1.0;
    if (x < (a + 1.0) / (a + b + 2.0))
        return lowerBeta(x, a, b, logB);
    return 1.0 - lowerBeta(1.0 - x, b, a, logB);
}

// The density of the beta(a, b) distribution at x in (0, 1): the
// derivative of I_x(a, b).
double betaDensity(double x, double a, double b, double logB)
{
    return std::exp((a - 1.0) * std::log(x) + (b - 1.0) * std::log1p(-x) - logB);
}

// The x in (lo, hi) with I_x(a, b) = target, I increasing in x: Newton's
// steps from `start`, kept inside the bracket, which each evaluation
// narrows; a step that would leave it bisects instead. A few steps from a
// start near the answer, where bisection alone takes some fifty.
double solveBeta(double target, double a, double b, double lo, double hi, double start)
{
    const double logB = logBeta(a, b);
    double x = start > lo && start < hi ? start : 0.5 * (lo + hi);
    for (int i = 0; i < 200; ++i) {
        const double f = incompleteBetaWith(x, a, b, logB) - target;
        if (f < 0)
            lo = x;
        else
            hi = x;
        const double slope = betaDensity(x, a, b, logB);
        double next = slope > 0 ? x - f / slope : 0.5 * (lo + hi);
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - x) <= 1e-15 * (x > 1e-300 ? x : 1e-300) || hi - lo <= 1e-16)
            return next;
        x = next;
    }
    return x;
}

uint64_t roundUpTo(double draws, uint64_t block)
{
    const double blocks = std::ceil(draws / static_cast<double>(block));
    return static_cast<uint64_t>(blocks < 1.0 ? 1.0 : blocks) * block;
}

// The smallest level at which the intervals of the outcomes of n draws
// whose intervals are the widest lie within the half-width. A bound at the
// half-width from the estimate p = k / n leaves beyond it the binomial's
// tail there, P(X <= k) at p + h for the upper bound and P(X >= k) at
// p - h for the lower, and a bound moves out as its level falls, so the
// interval meets the half-width exactly from twice the larger tail on. A
// side is widest where its far bound is near 1/2: an estimate near 1/2, or
// the half-width from it; the interval of n - k mirrors that of k, so the
// points above the centre stand for those below it. Between these points
// the widths vary by far less than the margin that planChecks adds to the
// level found here.
double levelAtTheWidest(uint64_t n, double halfwidth)
{
    const double draws = static_cast<double>(n);
    double most = 0.0;
    for (int j = 0; j <= 2; ++j) {
        const double whole = std::floor(0.5 * draws + j * halfwidth * draws / 2.0 + 0.5);
        const uint64_t k = whole > draws ? n : static_cast<uint64_t>(whole);
        const double p = static_cast<double>(k) / draws, kd = static_cast<double>(k);
        if (k < n && p + halfwidth < 1.0) {
            const double below = incompleteBeta(1.0 - (p + halfwidth), draws - kd, kd + 1.0);
            most = below > most ? below : most;
        }
        if (k > 0 && p - halfwidth > 0.0) {
            const double above = incompleteBeta(p - halfwidth, kd, draws - kd + 1.0);
            most = above > most ? above : most;
        }
    }
    return 2.0 * most;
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

// The z with P(Z > z) = tail for a standard normal Z, by bisection.
double upperNormalQuantile(double tail)
{
    double lo = 0.0, hi = 40.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (0.5 * std::erfc(mid / std::sqrt(2.0)) > tail)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

// The z with P(Z > z) = tail, for tail in (0, 1/2], to about nine digits
// by a rational approximation: a start for Newton's steps, not a bound.
double roughUpperQuantile(double tail)
{
    if (tail < 0.02425) {
        const double q = std::sqrt(-2.0 * std::log(tail));
        return -(((((-7.784894002430293e-03 * q - 3.223964580411365e-01) * q -
                    2.400758277161838e+00) * q - 2.549671348402504e+00) * q +
                  4.374664141464968e+00) * q + 2.938163982698783e+00) /
               ((((7.784695709041462e-03 * q + 3.224671290700398e-01) * q +
                  2.445134137142996e+00) * q + 3.754408661907416e+00) * q + 1.0);
    }
    const double q = tail - 0.5, r = q * q;
    return -(((((-3.969683028665376e+01 * r + 2.209460984245205e+02) * r -
                2.759285104469687e+02) * r + 1.383577518672690e+02) * r -
              3.066479806614716e+01) * r + 2.506628277517684e+00) * q /
           (((((-5.447609879822406e+01 * r + 1.615858368580409e+02) * r -
               1.556989798598866e+02) * r + 6.680131188771972e+01) * r -
             1.328068155288572e+01) * r + 1.0);
}

} // namespace

double incompleteBeta(double x, double a, double b)
{
    return incompleteBetaWith(x, a, b, logBeta(a, b));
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
    const double p = static_cast<double>(closed) / n;
    // Newton's starts: Wilson's score bounds, which lie close inside the
    // exact ones, so that a few steps reach them.
    const double z = roughUpperQuantile(side);
    const double z2n = z * z / n;
    const double spread = z * std::sqrt(p * (1.0 - p) / n + z2n / (4.0 * n));
    const double wilsonLow = (p + z2n / 2.0 - spread) / (1.0 + z2n);
    const double wilsonHigh = (p + z2n / 2.0 + spread) / (1.0 + z2n);
    // The bounds: P(X >= closed | low) = side, that is I_low(closed,
    // draws - closed + 1) = side; P(X <= closed | high) = side, that is
    // I_high(closed + 1, draws - closed) = 1 - side.
    if (closed == 0)
        *low = 0.0;
    else if (closed == draws)
        *low = std::pow(side, 1.0 / n);
    else
        *low = solveBeta(side, static_cast<double>(closed), static_cast<double>(draws - closed + 1),
                         0.0, p, wilsonLow);
    if (closed == draws)
        *high = 1.0;
    else if (closed == 0)
        *high = -std::expm1(std::log(side) / n);
    else
        *high = 1.0 - solveBeta(side, static_cast<double>(draws - closed),
                                static_cast<double>(closed + 1), 0.0, 1.0 - p,
                                1.0 - wilsonHigh);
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
    const uint64_t last = hoeffdingDraws(halfwidth, confidence);
    // The last check's share: the smallest that still meets the half-width
    // there for every outcome (Hoeffding's bound at the full miss
    // probability always does), but not below a millionth of it.
    const double least = levelAtTheWidest(last, halfwidth);
    const double floor = miss * 1e-6;
    const double found = (least > floor ? least : floor) * kLastLevelMargin;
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
    // The earlier checks share one level: one quantile serves them all.
    for (int32_t j = 0; j < schedule->checks; ++j)
        schedule->z[j] = j > 0 && schedule->level[j] == schedule->level[j - 1]
                             ? schedule->z[j - 1]
                             : upperNormalQuantile(schedule->level[j] / 2.0);
}

int32_t projectedCheck(const CheckSchedule *schedule, int32_t fromCheck, double p,
                       double halfwidth)
{
    const int32_t lastCheck = schedule->checks - 1;
    for (int32_t k = fromCheck < 0 ? 0 : fromCheck; k < lastCheck; ++k) {
        const double n = static_cast<double>(schedule->draws[k]);
        // The half-width of the approximation, with a draw's worth of room
        // for the exact interval's extra width near 0 and 1.
        const double z = schedule->z[k];
        if (z * std::sqrt(p * (1.0 - p) / n) + z * z / n <= halfwidth)
            return k;
    }
    return lastCheck;
}

uint64_t projectedDraws(const CheckSchedule *schedule, int32_t fromCheck, double p,
                        double halfwidth)
{
    return schedule->draws[projectedCheck(schedule, fromCheck, p, halfwidth)];
}

namespace {

// The main check's share of what the last check leaves of the miss
// probability; the fallback checks share the rest alike.
const double kMainShare = 0.8;

// How far the pilot's estimate is moved towards 1/2 before it projects the
// main count, in its standard deviations: a main check that fails costs
// the bin the fallback checks' wider intervals, which cost more than this
// margin on the count.
const double kPilotMargin = 1.25;

// The z with P(Z > z) = tail, for tail in (0, 1/2]: the rough quantile
// and one Newton step, for a projection, not a bound.
double projectionQuantile(double tail)
{
    const double z = roughUpperQuantile(tail);
    const double density = 0.39894228040143267794 * std::exp(-0.5 * z * z);
    return z + (0.5 * std::erfc(z / std::sqrt(2.0)) - tail) / density;
}

// The count, a multiple of the block below `last`, at which an estimate
// staying at p meets the half-width at `level`; `last` when none. The
// normal approximation with a draw's worth of room near 0 and 1, z s / sqrt(n)
// + z^2 / n <= halfwidth, solved for n, then a block less where the exact
// interval meets it there too: two intervals a bin, where a search over
// the blocks would take a dozen.
uint64_t mainCount(double p, double halfwidth, double level, uint64_t block, uint64_t last)
{
    const double z = projectionQuantile(level / 2.0);
    const double s = std::sqrt(p * (1.0 - p));
    const double root = (-z * s + std::sqrt(z * z * s * s + 4.0 * z * z * halfwidth)) / (2.0 * z * z);
    const double draws = 1.0 / (root * root);
    if (!(draws < static_cast<double>(last)))
        return last;
    auto meets = [&](uint64_t n) {
        const uint64_t k = static_cast<uint64_t>(std::floor(p * static_cast<double>(n) + 0.5));
        double low, high;
        clopperPearson(k, n, level, &low, &high);
        return withinHalfwidth(k, n, low, high, halfwidth);
    };
    uint64_t n = roundUpTo(draws, block);
    if (n > block && meets(n - block))
        n -= block;
    return n < last ? n : last;
}

} // namespace

bool planOwnChecks(const CheckSchedule *shared, double halfwidth, uint64_t drawsPerBlock,
                   uint64_t pilotClosed, uint64_t pilotDraws, bool firstCheckSpent,
                   CheckSchedule *own)
{
    const int32_t lastShared = shared->checks - 1;
    if (lastShared == 0 || pilotDraws == 0 || pilotDraws >= shared->draws[lastShared])
        return false;
    // What the shared schedule leaves beyond its first check where that
    // was spent, and the fresh draws that keep the bin within Hoeffding's
    // count.
    double budget = 0.0;
    for (int32_t k = firstCheckSpent ? 1 : 0; k <= lastShared; ++k)
        budget += shared->level[k];
    const uint64_t last = shared->draws[lastShared] - pilotDraws;
    const double least = levelAtTheWidest(last, halfwidth);
    const double lastLevel = (least > budget * 1e-6 ? least : budget * 1e-6) * kLastLevelMargin;
    if (!(lastLevel < budget))
        return false;
    const double rest = budget - lastLevel;
    own->checks = 1;
    own->draws[0] = last;
    own->level[0] = budget;
    // The pilot's estimate moved towards 1/2 by its spread, with a draw's
    // worth of spread where it saw none closed or all.
    const double n = static_cast<double>(pilotDraws);
    const double p0 = static_cast<double>(pilotClosed) / n;
    const double variance = p0 * (1.0 - p0) > 1.0 / n ? p0 * (1.0 - p0) : 1.0 / n;
    const double spread = kPilotMargin * std::sqrt(variance / n);
    double p = p0 < 0.5 ? p0 + spread : p0 - spread;
    p = (p0 < 0.5) == (p < 0.5) ? p : 0.5;
    const uint64_t main = mainCount(p, halfwidth, rest * kMainShare, drawsPerBlock, last);
    if (main >= last) {
        own->z[0] = projectionQuantile(budget / 2.0);
        return true;
    }
    int32_t fallbacks = 0;
    for (uint64_t m = roundUpTo(static_cast<double>(main) * kCheckGrowth, drawsPerBlock);
         m < last && fallbacks < kMostChecks - 2;
         m = roundUpTo(static_cast<double>(m) * kCheckGrowth, drawsPerBlock))
        own->draws[1 + fallbacks++] = m;
    own->draws[0] = main;
    own->level[0] = fallbacks > 0 ? rest * kMainShare : rest;
    for (int32_t j = 1; j <= fallbacks; ++j)
        own->level[j] = rest * (1.0 - kMainShare) / fallbacks;
    own->draws[fallbacks + 1] = last;
    own->level[fallbacks + 1] = lastLevel;
    own->checks = fallbacks + 2;
    for (int32_t j = 0; j < own->checks; ++j)
        own->z[j] = j > 1 && own->level[j] == own->level[j - 1]
                        ? own->z[j - 1]
                        : projectionQuantile(own->level[j] / 2.0);
    return true;
}
