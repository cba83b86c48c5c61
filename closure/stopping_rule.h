// When a bin's draws may stop: a union bound over a geometric schedule of
// checks, each with an exact binomial interval.
//
// A bin's draws are looked at only at the schedule's draw counts n_1 <
// n_2 < ... < n_K, and at check k the bin's Clopper-Pearson interval is
// formed at miss probability a_k, with a_1 + ... + a_K = 1 - confidence.
// The bin stops at the first check whose interval lies within the
// half-width of the estimate on each side, and reports that interval.
// Whatever the checks' outcomes, the chance that any interval of the
// schedule misses the bin's value is at most the sum of the a_k, so the
// reported interval keeps its coverage under the data-dependent stop.
//
// A bin need not be looked at every check: one that skips checks spends
// less than its share, and the bound holds all the more. So a bin short
// of the half-width draws on to the check at which its estimate so far
// says it would stop, not to the next one.
//
// Why this rule and not a confidence sequence valid at every draw: the
// checks are few (about ten), so each costs only a modest widening (z of
// about 2.9 in place of 1.96 at 95%), the interval is exact for the
// binomial at every count rather than a bound, and it narrows with p(1-p),
// so bins near 0 or 1 stop at a fraction of the draws of a bin near 0.5.
//
// The last check comes at Hoeffding's draw count for the half-width and
// the confidence, exactly, the count a fixed-draw call needs for the same
// promise whatever the value; it takes the smallest share a_K at which its
// interval meets the half-width for every outcome, the earlier checks
// share the rest alike. The earlier counts are multiples of the draw
// block; the last need not be, and a bin's last block then draws only up
// to it. Capping the draws there costs the bound nothing: the cap is a
// check of the schedule, fixed before any draw, so it is one of the K
// intervals the union bound already counts, and no bin ever takes more
// draws than that fixed call.
//
// A second rule plans each bin's own checks from a pilot: on small
// graphs a block drawn before any check, on others the draws of the
// shared schedule's first check, at which a bin stops as under the first
// rule where it can. A bin short of it throws the pilot's draws away and
// fixes, from their estimate moved towards 1/2 by its own spread, a
// schedule of fresh draws from a stream of their own: a main check at the
// count at which the bin would stop, taking most of the miss probability
// the shared schedule leaves beyond its first check (z of about 2.2 at
// 95% in place of 2.8), a few fallback checks growing by half from it,
// and a last check at Hoeffding's count less the pilot's draws, at the
// level that meets the half-width there for every outcome. The union
// bound holds: a first check looked at spends its share; given its draws, the
// fresh schedule is fixed before any draw it looks at, and those draws
// are independent of the pilot's, so its misses add at most its shares,
// which add up to the rest. The pilot and the fresh draws together never
// pass Hoeffding's count, so no bin takes more draws than the fixed call.
#ifndef CLOSURE_STOPPING_RULE_H
#define CLOSURE_STOPPING_RULE_H

#include <cstdint>

const int32_t kMostChecks = 48;

struct CheckSchedule {
    int32_t checks;               // K, at least 1
    uint64_t draws[kMostChecks];  // n_k, increasing; all but the last multiples of the block
    double level[kMostChecks];    // a_k, the miss probability spent at check k
    double z[kMostChecks];        // the normal quantile of a_k / 2, for projections
};

// Hoeffding's draw count for an error within `halfwidth` at `confidence`:
// ceil(log(2 / (1 - confidence)) / (2 halfwidth^2)).
uint64_t hoeffdingDraws(double halfwidth, double confidence);

// The schedule for the half-width and confidence (as checkCurveRequest
// accepts them), every count but the last, Hoeffding's, a multiple of
// drawsPerBlock.
void planChecks(double halfwidth, double confidence, uint64_t drawsPerBlock,
                CheckSchedule *schedule);

// A bin's own schedule of fresh draws, planned from `pilotClosed` closed
// draws of `pilotDraws`: the shared schedule's first check's where
// `firstCheckSpent` (its share then spent), else a pilot never checked;
// false where the shared schedule has one check or the last check's level
// would not fit in what is left, and the bin goes on along the shared
// schedule.
bool planOwnChecks(const CheckSchedule *shared, double halfwidth, uint64_t drawsPerBlock,
                   uint64_t pilotClosed, uint64_t pilotDraws, bool firstCheckSpent,
                   CheckSchedule *own);

// The Clopper-Pearson interval of `closed` successes in `draws` trials at
// two-sided miss probability `level` (each side level / 2), into low and
// high; [0, 1] when no draw was made.
void clopperPearson(uint64_t closed, uint64_t draws, double level, double *low, double *high);

// Whether [low, high] lies within `halfwidth` of closed / draws on each
// side.
bool withinHalfwidth(uint64_t closed, uint64_t draws, double low, double high, double halfwidth);

// The draw count of the first check from `fromCheck` on at which a bin
// whose closed fraction stays at p would stop, by the normal approximation
// of its interval: what the bin would still need, as a cost to weigh.
uint64_t projectedDraws(const CheckSchedule *schedule, int32_t fromCheck, double p,
                        double halfwidth);

// The index of that check.
int32_t projectedCheck(const CheckSchedule *schedule, int32_t fromCheck, double p,
                       double halfwidth);

// The regularized incomplete beta function I_x(a, b), for a, b > 0.
double incompleteBeta(double x, double a, double b);

#endif
