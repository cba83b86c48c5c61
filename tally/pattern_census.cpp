// The census of a pattern: what keeps it from being a simple graph, and
// which vertices the general path must treat apart. It counts, on a copy
// of every column sorted in `sorted` (m words), the diagonal, unpaired and
// repeated entries, and marks in `unclean` every vertex whose column holds
// itself or an entry twice (kLoopOrCopy), and both ends of every entry
// stored without its mirror (kLone). A pair with a member not marked kLone
// is adjacent the same way whichever of the two columns is searched.
#include "tally_passes.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace tallypass {

namespace {

// Copies every column into `sorted`, sorting only what is out of order:
// a column in order is copied, one whose last entry alone is out of place
// (a loop added last) gets it shifted in; the marks are cleared.
RunStatus sortColumns(const Call *call, uint32_t *sorted, std::atomic<uint8_t> *unclean)
{
    const uint64_t *jc = call->view->jc;
    const uint64_t *ir = call->view->ir;
    auto sortSome = [&](uint64_t begin, uint64_t end, uint32_t) {
        for (uint64_t k = begin; k < end; ++k) {
            uint64_t descents = 0, lastDescent = 0;
            for (uint64_t p = jc[k]; p < jc[k + 1]; ++p) {
                sorted[p] = static_cast<uint32_t>(ir[p]);
                if (p > jc[k] && sorted[p] < sorted[p - 1]) {
                    ++descents;
                    lastDescent = p;
                }
            }
            if (descents == 1 && lastDescent + 1 == jc[k + 1]) {
                const uint32_t last = sorted[lastDescent];
                uint32_t *at = std::upper_bound(sorted + jc[k], sorted + lastDescent, last);
                std::move_backward(at, sorted + lastDescent, sorted + lastDescent + 1);
                *at = last;
            } else if (descents > 0) {
                std::sort(sorted + jc[k], sorted + jc[k + 1]);
            }
            new (unclean + k) std::atomic<uint8_t>(0);
        }
    };
    return forWeighted(call, call->threads, static_cast<uint64_t>(call->view->n), jc, sortSome);
}

// The census's counts as its passes gather them.
struct CensusCounts {
    std::atomic<uint64_t> diagonal, unpaired, repeated;
};

// The census on the call's threads: each entry's mirror sought by
// bisection of the other column.
RunStatus countByBisection(const Call *call, const uint32_t *sorted,
                           std::atomic<uint8_t> *unclean, CensusCounts *counts)
{
    const uint64_t *jc = call->view->jc;
    auto count = [&](uint64_t begin, uint64_t end, uint32_t) {
        uint64_t diag = 0, lone = 0, again = 0;
        for (uint64_t k = begin; k < end; ++k) {
            uint8_t found = 0;
            for (uint64_t p = jc[k]; p < jc[k + 1]; ++p) {
                const uint32_t u = sorted[p];
                if (p > jc[k] && sorted[p - 1] == u) {
                    ++again;
                    found |= kLoopOrCopy;
                } else if (u == k) {
                    ++diag;
                    found |= kLoopOrCopy;
                } else if (!sortedHolds(sorted + jc[u], sorted + jc[u + 1],
                                        static_cast<uint32_t>(k))) {
                    ++lone;
                    found |= kLone;
                    unclean[u].fetch_or(kLone, std::memory_order_relaxed);
                }
            }
            if (found != 0)
                unclean[k].fetch_or(found, std::memory_order_relaxed);
        }
        counts->diagonal.fetch_add(diag, std::memory_order_relaxed);
        counts->unpaired.fetch_add(lone, std::memory_order_relaxed);
        counts->repeated.fetch_add(again, std::memory_order_relaxed);
    };
    return forWeighted(call, call->threads, static_cast<uint64_t>(call->view->n), jc, count);
}

// The census on one worker: each entry above the diagonal met at a cursor
// into its mirror's column, in place of a search; `cursor` is n words.
RunStatus countByCursors(const Call *call, const uint32_t *sorted, std::atomic<uint8_t> *unclean,
                         uint32_t *cursor, CensusCounts *counts)
{
    const uint64_t n = static_cast<uint64_t>(call->view->n);
    const uint64_t *jc = call->view->jc;
    uint64_t diag = 0, lone = 0, again = 0;
    for (uint64_t k = 0; k < n; ++k)
        cursor[k] = static_cast<uint32_t>(jc[k]);
    auto isCopy = [&](uint64_t column, uint64_t p) {
        return p > jc[column] && sorted[p - 1] == sorted[p];
    };
    auto loneAt = [&](uint64_t row, uint64_t column) {
        ++lone;
        unclean[row].fetch_or(kLone, std::memory_order_relaxed);
        unclean[column].fetch_or(kLone, std::memory_order_relaxed);
    };
    uint64_t checkAt = 0;
    for (uint64_t k = 0; k < n; ++k) {
        if (stopAtColumn(call->run, jc, k, &checkAt))
            return kRunInterrupted;
        // Every column below k has met its entries k here: what is left
        // below the diagonal has no mirror.
        uint64_t p = cursor[k];
        for (; p < jc[k + 1] && sorted[p] < k; ++p)
            if (!isCopy(k, p))
                loneAt(sorted[p], k);
        for (p = jc[k]; p < jc[k + 1]; ++p) {
            const uint32_t u = sorted[p];
            if (isCopy(k, p)) {
                ++again;
                unclean[k].fetch_or(kLoopOrCopy, std::memory_order_relaxed);
            } else if (u == k) {
                ++diag;
                unclean[k].fetch_or(kLoopOrCopy, std::memory_order_relaxed);
            } else if (u > k) {
                // Column u's entries below k that no column met have no
                // mirror; then k itself, with its copies.
                uint64_t c = cursor[u];
                for (; c < jc[u + 1] && sorted[c] < k; ++c)
                    if (!isCopy(u, c))
                        loneAt(sorted[c], u);
                if (c < jc[u + 1] && sorted[c] == k)
                    while (c < jc[u + 1] && sorted[c] == k)
                        ++c;
                else
                    loneAt(u, k);
                cursor[u] = static_cast<uint32_t>(c);
            }
        }
    }
    counts->diagonal.store(diag, std::memory_order_relaxed);
    counts->unpaired.store(lone, std::memory_order_relaxed);
    counts->repeated.store(again, std::memory_order_relaxed);
    return kRunDone;
}

} // namespace

RunStatus takeCensus(const Call *call, uint32_t *sorted, std::atomic<uint8_t> *unclean,
                     uint32_t *cursors, PatternCensus *census)
{
    RunStatus status = sortColumns(call, sorted, unclean);
    if (status != kRunDone)
        return status;
    CensusCounts counts;
    counts.diagonal.store(0);
    counts.unpaired.store(0);
    counts.repeated.store(0);
    // The cursors need one worker; a search each entry does not.
    if (call->threads == 1 && call->path != kTallyGeneralCensusBisection)
        status = countByCursors(call, sorted, unclean, cursors, &counts);
    else
        status = countByBisection(call, sorted, unclean, &counts);
    census->diagonal = counts.diagonal.load();
    census->unpaired = counts.unpaired.load();
    census->repeated = counts.repeated.load();
    return status;
}

} // namespace tallypass
