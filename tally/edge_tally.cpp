// The count from edge lists: the kept edges gathered in blocks on the
// call's threads, the vertices numbered, the simple graph's pattern built
// column by column and counted by the tally.
#include "edge_tally.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../bridge/graph_view.h"
#include "../closure/clustering_stats.h"
#include "triangle_tally.h"

namespace {

// Edges a block of the gathering passes holds, and columns a block of the
// ordering pass: small enough for the blocks to balance the threads, large
// enough for each block's bookkeeping to vanish.
const uint64_t kEdgeBlock = uint64_t{1} << 16;
const uint64_t kColumnBlock = uint64_t{1} << 12;
// Columns up to this length are ordered by insertion, longer ones by sort.
const uint64_t kInsertionLength = 32;
const uint64_t kSignBit = uint64_t{1} << 63;

uint64_t mix64(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// The hash of every id under one seed: the key is mixed once a call.
uint64_t colourKey(uint64_t seed)
{
    return mix64(seed + 0x9e3779b97f4a7c15ULL);
}

uint64_t idHash(int64_t id, uint64_t key)
{
    return mix64(static_cast<uint64_t>(id) ^ key);
}

// A hash's colour among p: its high 32 bits scaled to [0, p), so that no
// colour is favoured beyond one part in 2^32.
uint32_t colourOfHash(uint64_t hash, uint32_t p)
{
    return static_cast<uint32_t>(((hash >> 32) * p) >> 32);
}

// The gathering's view of the colour set: for each colour whether it is a
// member, and which.
struct SetFilter {
    bool restricted;
    uint32_t size;
    uint32_t colours;
    uint64_t key;
    uint8_t member[kMaxColours];  // 1 + the member's index, 0 for none
};

// The member index + 1 of an id's colour, 0 when it is not in the set.
inline uint32_t memberOf(const SetFilter *filter, int64_t id)
{
    return filter->member[colourOfHash(idHash(id, filter->key), filter->colours)];
}

// Whether a call for the set needs the edge: both colours in the set, and
// for three colours distinct ones (an edge within one class is in no
// triangle of three colours).
inline bool keepEdge(const SetFilter *filter, int64_t u, int64_t v)
{
    if (!filter->restricted)
        return true;
    const uint32_t a = memberOf(filter, u), b = memberOf(filter, v);
    return a != 0 && b != 0 && (filter->size < 3 || a != b);
}

bool makeFilter(const ColourSet *set, SetFilter *filter)
{
    std::memset(filter, 0, sizeof *filter);
    if (set == nullptr || set->size == 0)
        return true;
    if (set->colours < 1 || set->colours > kMaxColours || set->size > 3)
        return false;
    filter->restricted = true;
    filter->size = set->size;
    filter->colours = set->colours;
    filter->key = colourKey(set->seed);
    for (uint32_t i = 0; i < set->size; ++i) {
        const uint32_t c = set->members[i];
        if (c >= set->colours || filter->member[c] != 0)
            return false;
        filter->member[c] = static_cast<uint8_t>(i + 1);
    }
    return true;
}

// The blocks of the edge lists, numbered across the lists.
struct EdgeBlocks {
    const EdgeList *lists;
    uint32_t listCount;
    uint64_t *firstBlock;  // listCount + 1 entries
};

uint64_t blockCount(const EdgeBlocks *blocks)
{
    return blocks->firstBlock[blocks->listCount];
}

// The list and edge range of block b.
void blockRange(const EdgeBlocks *blocks, uint64_t b, const EdgeList **list, uint64_t *begin,
                uint64_t *end)
{
    const uint64_t *first = blocks->firstBlock;
    const uint32_t l = static_cast<uint32_t>(
        std::upper_bound(first, first + blocks->listCount + 1, b) - first - 1);
    *list = &blocks->lists[l];
    *begin = (b - first[l]) * kEdgeBlock;
    *end = std::min((*list)->count, *begin + kEdgeBlock);
}

// What the first gathering pass learns of a block.
struct BlockSummary {
    uint64_t kept;
    int64_t lowest;
    int64_t highest;
};

// Everything a call takes, released in one place on every path.
struct Work {
    uint64_t *firstBlock;
    BlockSummary *summaries;
    uint64_t *keptStart;
    int64_t *sources;  // the kept edges, later as vertex numbers
    int64_t *targets;
    uint32_t *rangeRank;
    uint64_t *keys;
    uint64_t *keyBuffer;
    int64_t *ids;
    uint64_t *jc;
    uint64_t *ir;
    uint64_t *distinct;
    double *counts;
    uint8_t *memberOfVertex;
    uint64_t *monoJc;
    uint64_t *monoIr;
    double *monoCounts;
    uint64_t *triangles;
    uint64_t *degrees;
};

void releaseWork(Work *w)
{
    std::free(w->firstBlock);
    std::free(w->summaries);
    std::free(w->keptStart);
    std::free(w->sources);
    std::free(w->targets);
    std::free(w->rangeRank);
    std::free(w->keys);
    std::free(w->keyBuffer);
    std::free(w->ids);
    std::free(w->jc);
    std::free(w->ir);
    std::free(w->distinct);
    std::free(w->counts);
    std::free(w->memberOfVertex);
    std::free(w->monoJc);
    std::free(w->monoIr);
    std::free(w->monoCounts);
    std::free(w->triangles);
    std::free(w->degrees);
    std::memset(w, 0, sizeof *w);
}

template <typename T>
T *allocate(uint64_t count)
{
    return static_cast<T *>(std::malloc(sizeof(T) * (count > 0 ? count : 1)));
}

EdgeTallyStatus fromRun(RunStatus status)
{
    return status == kRunDone ? kEdgeTallyDone
           : status == kRunInterrupted ? kEdgeTallyInterrupted
                                       : kEdgeTallyOutOfMemory;
}

// Runs `work` over `blocks` blocks on the call's threads.
template <typename Fn>
EdgeTallyStatus runEdgePass(RunCall *call, uint64_t blocks, Fn &work)
{
    return fromRun(runPass(call, threadsFor(call, kWorkEdgeListBlocks, blocks), blocks, work));
}

// LSD radix sort of unsigned keys, a byte a pass, passes whose byte is the
// same in every key skipped.
void radixSort(uint64_t *keys, uint64_t *buffer, uint64_t count)
{
    static const int kDigits = 8;
    uint64_t histogram[kDigits][256];
    std::memset(histogram, 0, sizeof histogram);
    for (uint64_t i = 0; i < count; ++i)
        for (int d = 0; d < kDigits; ++d)
            ++histogram[d][(keys[i] >> (8 * d)) & 255];
    uint64_t *from = keys, *to = buffer;
    for (int d = 0; d < kDigits; ++d) {
        if (histogram[d][(keys[0] >> (8 * d)) & 255] == count)
            continue;
        uint64_t start = 0;
        for (int digit = 0; digit < 256; ++digit) {
            const uint64_t c = histogram[d][digit];
            histogram[d][digit] = start;
            start += c;
        }
        for (uint64_t i = 0; i < count; ++i)
            to[histogram[d][(from[i] >> (8 * d)) & 255]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys)
        std::memcpy(keys, from, sizeof(uint64_t) * count);
}

// Sorts a column's rows and drops repeats; returns the rows kept.
uint64_t orderColumn(uint64_t *rows, uint64_t length)
{
    if (length <= kInsertionLength) {
        for (uint64_t i = 1; i < length; ++i) {
            const uint64_t value = rows[i];
            uint64_t j = i;
            for (; j > 0 && rows[j - 1] > value; --j)
                rows[j] = rows[j - 1];
            rows[j] = value;
        }
    } else {
        std::sort(rows, rows + length);
    }
    return static_cast<uint64_t>(std::unique(rows, rows + length) - rows);
}

// Gathers the edges the filter keeps into w->sources/targets; returns the
// count through *kept and the id bounds through *lowest, *highest.
EdgeTallyStatus gatherEdges(const EdgeBlocks *blocks, const SetFilter *filter,
                            RunCall *call, Work *w, uint64_t *kept,
                            int64_t *lowest, int64_t *highest)
{
    const uint64_t nb = blockCount(blocks);
    w->summaries = allocate<BlockSummary>(nb);
    w->keptStart = allocate<uint64_t>(nb + 1);
    if (w->summaries == nullptr || w->keptStart == nullptr)
        return kEdgeTallyOutOfMemory;
    BlockSummary *summaries = w->summaries;
    auto summarise = [blocks, filter, summaries](uint64_t b, uint32_t) {
        const EdgeList *list;
        uint64_t begin, end;
        blockRange(blocks, b, &list, &begin, &end);
        BlockSummary s{0, INT64_MAX, INT64_MIN};
        for (uint64_t i = begin; i < end; ++i) {
            const int64_t u = list->sources[i], v = list->targets[i];
            if (keepEdge(filter, u, v)) {
                ++s.kept;
                s.lowest = std::min(s.lowest, std::min(u, v));
                s.highest = std::max(s.highest, std::max(u, v));
            }
        }
        summaries[b] = s;
    };
    EdgeTallyStatus status = runEdgePass(call, nb, summarise);
    if (status != kEdgeTallyDone)
        return status;
    uint64_t total = 0;
    *lowest = INT64_MAX;
    *highest = INT64_MIN;
    for (uint64_t b = 0; b < nb; ++b) {
        w->keptStart[b] = total;
        total += summaries[b].kept;
        if (summaries[b].kept > 0) {
            *lowest = std::min(*lowest, summaries[b].lowest);
            *highest = std::max(*highest, summaries[b].highest);
        }
    }
    w->keptStart[nb] = total;
    *kept = total;
    w->sources = allocate<int64_t>(total);
    w->targets = allocate<int64_t>(total);
    if (w->sources == nullptr || w->targets == nullptr)
        return kEdgeTallyOutOfMemory;
    int64_t *sources = w->sources, *targets = w->targets;
    const uint64_t *keptStart = w->keptStart;
    auto gather = [blocks, filter, sources, targets, keptStart](uint64_t b, uint32_t) {
        const EdgeList *list;
        uint64_t begin, end;
        blockRange(blocks, b, &list, &begin, &end);
        uint64_t out = keptStart[b];
        for (uint64_t i = begin; i < end; ++i) {
            const int64_t u = list->sources[i], v = list->targets[i];
            if (keepEdge(filter, u, v)) {
                sources[out] = u;
                targets[out] = v;
                ++out;
            }
        }
    };
    return runEdgePass(call, nb, gather);
}

// Numbers the vertices 0 .. n-1 by increasing id: fills w->ids and
// replaces every kept endpoint by its number.
EdgeTallyStatus numberVertices(uint64_t kept, int64_t lowest, int64_t highest,
                               RunCall *call, Work *w, uint64_t *n)
{
    int64_t *sources = w->sources, *targets = w->targets;
    const uint64_t base = static_cast<uint64_t>(lowest);
    const uint64_t span = static_cast<uint64_t>(highest) - base;  // the range less one
    const uint64_t blocks = (kept + kEdgeBlock - 1) / kEdgeBlock;
    if (span < UINT32_MAX && span / 8 < kept) {
        // The id range path: a mark a value, then each value's number.
        uint32_t *rank = w->rangeRank = static_cast<uint32_t *>(std::calloc(span + 1, 4));
        if (rank == nullptr)
            return kEdgeTallyOutOfMemory;
        for (uint64_t i = 0; i < kept; ++i) {
            rank[static_cast<uint64_t>(sources[i]) - base] = 1;
            rank[static_cast<uint64_t>(targets[i]) - base] = 1;
        }
        uint64_t count = 0;
        for (uint64_t value = 0; value <= span; ++value) {
            if (rank[value] != 0) {
                rank[value] = static_cast<uint32_t>(count + 1);
                if (++count > kMaxGraphCount)
                    return kEdgeTallyTooLarge;
            }
        }
        w->ids = allocate<int64_t>(count);
        if (w->ids == nullptr)
            return kEdgeTallyOutOfMemory;
        for (uint64_t value = 0; value <= span; ++value)
            if (rank[value] != 0)
                w->ids[rank[value] - 1] = static_cast<int64_t>(base + value);
        *n = count;
        auto renumber = [sources, targets, rank, base, kept](uint64_t b, uint32_t) {
            const uint64_t end = std::min(kept, (b + 1) * kEdgeBlock);
            for (uint64_t i = b * kEdgeBlock; i < end; ++i) {
                sources[i] = rank[static_cast<uint64_t>(sources[i]) - base] - 1;
                targets[i] = rank[static_cast<uint64_t>(targets[i]) - base] - 1;
            }
        };
        EdgeTallyStatus status = runEdgePass(call, blocks, renumber);
        std::free(w->rangeRank);
        w->rangeRank = nullptr;
        return status;
    }
    // The id sort path: the endpoints as unsigned keys in id order, sorted,
    // their distinct values the ids, each endpoint's number found by search.
    const uint64_t endpoints = 2 * kept;
    w->keys = allocate<uint64_t>(endpoints);
    w->keyBuffer = allocate<uint64_t>(endpoints);
    if (w->keys == nullptr || w->keyBuffer == nullptr)
        return kEdgeTallyOutOfMemory;
    for (uint64_t i = 0; i < kept; ++i) {
        w->keys[2 * i] = static_cast<uint64_t>(sources[i]) ^ kSignBit;
        w->keys[2 * i + 1] = static_cast<uint64_t>(targets[i]) ^ kSignBit;
    }
    radixSort(w->keys, w->keyBuffer, endpoints);
    std::free(w->keyBuffer);
    w->keyBuffer = nullptr;
    const uint64_t count = static_cast<uint64_t>(std::unique(w->keys, w->keys + endpoints) -
                                                 w->keys);
    if (count > kMaxGraphCount)
        return kEdgeTallyTooLarge;
    w->ids = allocate<int64_t>(count);
    if (w->ids == nullptr)
        return kEdgeTallyOutOfMemory;
    for (uint64_t r = 0; r < count; ++r)
        w->ids[r] = static_cast<int64_t>(w->keys[r] ^ kSignBit);
    *n = count;
    const int64_t *ids = w->ids;
    auto renumber = [sources, targets, ids, count, kept](uint64_t b, uint32_t) {
        const uint64_t end = std::min(kept, (b + 1) * kEdgeBlock);
        for (uint64_t i = b * kEdgeBlock; i < end; ++i) {
            sources[i] = std::lower_bound(ids, ids + count, sources[i]) - ids;
            targets[i] = std::lower_bound(ids, ids + count, targets[i]) - ids;
        }
    };
    EdgeTallyStatus status = runEdgePass(call, blocks, renumber);
    std::free(w->keys);
    w->keys = nullptr;
    return status;
}

// The simple graph's pattern from the numbered edges: every edge in both
// columns, each column sorted with its repeats dropped.
EdgeTallyStatus buildPattern(uint64_t kept, uint64_t n, RunCall *call, Work *w)
{
    const int64_t *sources = w->sources, *targets = w->targets;
    uint64_t *jc = w->jc = static_cast<uint64_t *>(std::calloc(n + 1, sizeof(uint64_t)));
    w->distinct = allocate<uint64_t>(n);
    if (jc == nullptr || w->distinct == nullptr)
        return kEdgeTallyOutOfMemory;
    // jc[v + 1] counts v's entries, then holds where v's next entry goes,
    // and after the scatter where v's entries end.
    for (uint64_t i = 0; i < kept; ++i) {
        if (sources[i] != targets[i]) {
            ++jc[sources[i] + 1];
            ++jc[targets[i] + 1];
        }
    }
    uint64_t start = 0;
    for (uint64_t v = 0; v < n; ++v) {
        const uint64_t c = jc[v + 1];
        jc[v + 1] = start;
        start += c;
    }
    uint64_t *ir = w->ir = allocate<uint64_t>(start);
    if (ir == nullptr)
        return kEdgeTallyOutOfMemory;
    for (uint64_t i = 0; i < kept; ++i) {
        const uint64_t u = static_cast<uint64_t>(sources[i]);
        const uint64_t v = static_cast<uint64_t>(targets[i]);
        if (u != v) {
            ir[jc[u + 1]++] = v;
            ir[jc[v + 1]++] = u;
        }
    }
    std::free(w->sources);
    std::free(w->targets);
    w->sources = w->targets = nullptr;
    uint64_t *distinct = w->distinct;
    auto order = [jc, ir, distinct, n](uint64_t b, uint32_t) {
        const uint64_t end = std::min(n, (b + 1) * kColumnBlock);
        for (uint64_t v = b * kColumnBlock; v < end; ++v)
            distinct[v] = orderColumn(ir + jc[v], jc[v + 1] - jc[v]);
    };
    EdgeTallyStatus status = runEdgePass(call, (n + kColumnBlock - 1) / kColumnBlock, order);
    if (status != kEdgeTallyDone)
        return status;
    // Each column moved down to follow the one before, repeats left behind.
    uint64_t written = 0;
    for (uint64_t v = 0; v < n; ++v) {
        const uint64_t from = jc[v];
        jc[v] = written;
        std::memmove(ir + written, ir + from, sizeof(uint64_t) * distinct[v]);
        written += distinct[v];
    }
    jc[n] = written;
    if (written > kMaxGraphCount)
        return kEdgeTallyTooLarge;
    return kEdgeTallyDone;
}

EdgeTallyStatus countPattern(uint64_t n, const uint64_t *jc, const uint64_t *ir, double *counts,
                             RunCall *call)
{
    const GraphView view{static_cast<int32_t>(n), jc, ir};
    return fromRun(tallyTrianglesWith(&view, counts, call->control, kTallyFastest, nullptr));
}

// For a set of two colours: the triangles and edges within one class,
// counted on the pattern of those edges alone, taken from the totals.
EdgeTallyStatus removeOneClass(uint64_t n, const SetFilter *filter, RunCall *call,
                               Work *w)
{
    w->memberOfVertex = allocate<uint8_t>(n);
    w->monoJc = allocate<uint64_t>(n + 1);
    if (w->memberOfVertex == nullptr || w->monoJc == nullptr)
        return kEdgeTallyOutOfMemory;
    for (uint64_t v = 0; v < n; ++v)
        w->memberOfVertex[v] = static_cast<uint8_t>(memberOf(filter, w->ids[v]));
    const uint64_t *jc = w->jc, *ir = w->ir;
    const uint8_t *member = w->memberOfVertex;
    uint64_t stored = 0;
    for (uint64_t v = 0; v < n; ++v) {
        w->monoJc[v] = stored;
        for (uint64_t p = jc[v]; p < jc[v + 1]; ++p)
            stored += member[ir[p]] == member[v];
    }
    w->monoJc[n] = stored;
    w->monoIr = allocate<uint64_t>(stored);
    w->monoCounts = allocate<double>(n);
    if (w->monoIr == nullptr || w->monoCounts == nullptr)
        return kEdgeTallyOutOfMemory;
    for (uint64_t v = 0, out = 0; v < n; ++v)
        for (uint64_t p = jc[v]; p < jc[v + 1]; ++p)
            if (member[ir[p]] == member[v])
                w->monoIr[out++] = ir[p];
    EdgeTallyStatus status = countPattern(n, w->monoJc, w->monoIr, w->monoCounts, call);
    if (status != kEdgeTallyDone)
        return status;
    for (uint64_t v = 0; v < n; ++v) {
        w->triangles[v] -= static_cast<uint64_t>(w->monoCounts[v]);
        w->degrees[v] -= w->monoJc[v + 1] - w->monoJc[v];
    }
    return kEdgeTallyDone;
}

EdgeTallyStatus tallyInto(const EdgeList *lists, uint32_t listCount, const SetFilter *filter,
                          RunCall *call, Work *w, EdgeTally *result)
{
    w->firstBlock = allocate<uint64_t>(uint64_t{listCount} + 1);
    if (w->firstBlock == nullptr)
        return kEdgeTallyOutOfMemory;
    w->firstBlock[0] = 0;
    for (uint32_t l = 0; l < listCount; ++l)
        w->firstBlock[l + 1] = w->firstBlock[l] + (lists[l].count + kEdgeBlock - 1) / kEdgeBlock;
    const EdgeBlocks blocks{lists, listCount, w->firstBlock};
    uint64_t kept = 0, n = 0;
    int64_t lowest = 0, highest = 0;
    EdgeTallyStatus status = gatherEdges(&blocks, filter, call, w, &kept, &lowest, &highest);
    if (status != kEdgeTallyDone || kept == 0)
        return status;
    status = numberVertices(kept, lowest, highest, call, w, &n);
    if (status != kEdgeTallyDone)
        return status;
    status = buildPattern(kept, n, call, w);
    if (status != kEdgeTallyDone)
        return status;
    w->counts = allocate<double>(n);
    w->triangles = allocate<uint64_t>(n);
    w->degrees = allocate<uint64_t>(n);
    if (w->counts == nullptr || w->triangles == nullptr || w->degrees == nullptr)
        return kEdgeTallyOutOfMemory;
    status = countPattern(n, w->jc, w->ir, w->counts, call);
    if (status != kEdgeTallyDone)
        return status;
    for (uint64_t v = 0; v < n; ++v) {
        w->triangles[v] = static_cast<uint64_t>(w->counts[v]);
        // No edge has three colours.
        w->degrees[v] = filter->size == 3 ? 0 : w->jc[v + 1] - w->jc[v];
    }
    if (filter->size == 2) {
        status = removeOneClass(n, filter, call, w);
        if (status != kEdgeTallyDone)
            return status;
    }
    result->n = n;
    result->ids = w->ids;
    result->triangles = w->triangles;
    result->degrees = w->degrees;
    w->ids = nullptr;
    w->triangles = w->degrees = nullptr;
    return kEdgeTallyDone;
}

} // namespace

uint32_t vertexColour(int64_t id, uint32_t colours, uint64_t seed)
{
    return colourOfHash(idHash(id, colourKey(seed)), colours);
}

EdgeTallyStatus tallyTrianglesFromEdges(const EdgeList *lists, uint32_t listCount,
                                        const ColourSet *set, const RunControl *control,
                                        EdgeTally *result)
{
    std::memset(result, 0, sizeof *result);
    SetFilter filter;
    if (!makeFilter(set, &filter))
        return kEdgeTallyBadColours;
    // One call's threads for every pass, the tally's included.
    RunCall call(control);
    Work w;
    std::memset(&w, 0, sizeof w);
    const EdgeTallyStatus status = tallyInto(lists, listCount, &filter, &call, &w, result);
    releaseWork(&w);
    if (status != kEdgeTallyDone)
        freeEdgeTally(result);
    return status;
}

void freeEdgeTally(EdgeTally *result)
{
    std::free(result->ids);
    std::free(result->triangles);
    std::free(result->degrees);
    std::memset(result, 0, sizeof *result);
}

uint64_t edgeTallyWorkingBytes(uint64_t edges, uint64_t vertices, uint64_t range)
{
    // Every array a call takes, as if all were held at once: the kept edges
    // and the numbering (the id range's marks or the sort's keys and buffer),
    // the pattern's rows (2 an edge) and, for a set of two colours, those of
    // one class; the tally's block (2 words a vertex and a row) run on one of
    // them at a time; 12 words a vertex of column starts, lengths, ids,
    // counts and results, and the classes' byte.
    const uint64_t numbering = range > 0 && range / 8 < edges ? 4 * range : 32 * edges;
    return 16 * edges + numbering + 16 * edges + 16 * edges + 8 * (2 * vertices + 2 * edges + 1) +
           97 * vertices + 256;
}

void bucketEdgesByColour(const EdgeList *list, uint32_t colours, uint64_t seed, uint64_t *order,
                         uint64_t *starts)
{
    const uint64_t key = colourKey(seed);
    const uint64_t buckets = uint64_t{colours} * colours;
    std::memset(starts, 0, sizeof(uint64_t) * (buckets + 1));
    // A counting sort: the sizes, then the positions, each edge's bucket
    // found again rather than held (8 bytes an edge saved).
    for (uint64_t pass = 0; pass < 2; ++pass) {
        for (uint64_t i = 0; i < list->count; ++i) {
            uint32_t a = colourOfHash(idHash(list->sources[i], key), colours);
            uint32_t b = colourOfHash(idHash(list->targets[i], key), colours);
            if (a > b)
                std::swap(a, b);
            const uint64_t k = uint64_t{a} * colours + b;
            if (pass == 0)
                ++starts[k + 1];
            else
                order[starts[k]++] = i;
        }
        if (pass == 0)
            for (uint64_t k = 0; k < buckets; ++k)
                starts[k + 1] += starts[k];
    }
    // Each start was moved on to its bucket's end, the next one's start.
    for (uint64_t k = buckets; k > 0; --k)
        starts[k] = starts[k - 1];
    starts[0] = 0;
}

void censusEdgesByColour(const EdgeList *list, uint32_t maxColours, uint64_t seed,
                         uint64_t *edgeCounts)
{
    const uint64_t key = colourKey(seed);
    for (uint64_t i = 0; i < list->count; ++i) {
        const uint64_t hu = idHash(list->sources[i], key), hv = idHash(list->targets[i], key);
        for (uint32_t p = 1; p <= maxColours; ++p) {
            uint32_t a = colourOfHash(hu, p), b = colourOfHash(hv, p);
            if (a > b)
                std::swap(a, b);
            ++edgeCounts[colourTableOffset(p) + uint64_t{a} * p + b];
        }
    }
}

void censusVerticesByColour(const int64_t *ids, uint64_t count, uint32_t maxColours,
                            uint64_t seed, uint64_t *vertexCounts)
{
    const uint64_t key = colourKey(seed);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t h = idHash(ids[i], key);
        for (uint32_t p = 1; p <= maxColours; ++p)
            ++vertexCounts[colourClassOffset(p) + colourOfHash(h, p)];
    }
}

void censusIdRange(int64_t lowest, uint64_t count, uint32_t maxColours, uint64_t seed,
                   uint64_t *vertexCounts)
{
    const uint64_t key = colourKey(seed);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t h = idHash(static_cast<int64_t>(static_cast<uint64_t>(lowest) + i), key);
        for (uint32_t p = 1; p <= maxColours; ++p)
            ++vertexCounts[colourClassOffset(p) + colourOfHash(h, p)];
    }
}

void clusteringFromCounts(const uint64_t *triangles, const uint64_t *degrees, uint64_t n,
                          double *local, ClusteringTotals *totals)
{
    // Sums rather than clusteringFigures' ratios: a run adds them over its
    // parts, whose triples together may pass 64 bits.
    for (uint64_t v = 0; v < n; ++v) {
        const uint64_t d = degrees[v];
        const uint64_t triples = d < 2 ? 0 : d * (d - 1) / 2;
        local[v] = localClusteringOf(d, static_cast<double>(triangles[v]));
        totals->corners += triangles[v];
        totals->triplesLow += triples;
        totals->triplesHigh += totals->triplesLow < triples;
        totals->localSum += local[v];
    }
    totals->vertices += n;
}
