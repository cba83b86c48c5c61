/*
 * Counts the triangles at each vertex of one benchmark graph by several rival methods, so that
 * they can be timed alike. Each prepare function does its conversion up front and returns a
 * closure that does only the count and writes it into the caller's vector, which must already hold
 * one element per vertex. The closures for cornertally and the stamp method keep a reference to
 * the graph, so it must outlive them; those for igraph and GraphBLAS share ownership of a
 * converted copy.
 */
#include "peers.h"

extern "C" {
#include <GraphBLAS.h>
}
#include <igraph/igraph.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tally/tally_internal.h"
#include "tally/triangle_tally.h"

void plainStampTally(const GraphView *view, double *counts)
{
    const uint64_t n = static_cast<uint64_t>(view->n);
    const uint64_t *jc = view->jc;
    // The rows are copied because the ordering step takes them by mutable pointer, while the
    // view's own arrays must stay as they are for the other peers. The ends start at the full
    // column ends and bound every later scan.
    std::vector<uint64_t> degrees(n), ends(n), stamp(n, 0), rows(view->ir, view->ir + jc[n]);
    for (uint64_t v = 0; v < n; ++v) {
        degrees[v] = jc[v + 1] - jc[v];
        ends[v] = jc[v + 1];
        counts[v] = 0;
    }
    orderForwardNeighbors(view, degrees.data(), rows.data(), ends.data());
    for (uint64_t v = 0; v < n; ++v) {
        // Stamping with v + 1 keeps 0 free for never stamped and saves clearing between vertices:
        // marks of 1 left by vertex 0 fail the test for 2 at vertex 1.
        for (uint64_t p = jc[v]; p < ends[v]; ++p)
            stamp[rows[p]] = v + 1;
        for (uint64_t p = jc[v]; p < ends[v]; ++p) {
            const uint64_t u = rows[p];
            for (uint64_t q = jc[u]; q < ends[u]; ++q) {
                const uint64_t w = rows[q];
                // With forward lists 0: {1, 2} and 1: {2}, vertex 0 stamps 1 and 2, then u = 1
                // reaches w = 2 and all three corners gain 1 at once.
                if (stamp[w] == v + 1) {
                    counts[v] += 1;
                    counts[u] += 1;
                    counts[w] += 1;
                }
            }
        }
    }
}

using Count = std::function<void(std::vector<double> *)>;

namespace {

Count prepareOurs(const BenchGraph &g)
{
    return prepareOursThreads(g, 1);
}

Count preparePlainStamp(const BenchGraph &g)
{
    return [&g](std::vector<double> *counts) {
        GraphView view = g.view();
        plainStampTally(&view, counts->data());
    };
}

Count prepareIgraph(const BenchGraph &g)
{
    auto graph = std::shared_ptr<igraph_t>(new igraph_t, [](igraph_t *p) {
        igraph_destroy(p);
        delete p;
    });
    igraph_vector_int_t edges;
    igraph_vector_int_init(&edges, 0);
    // The pattern holds each edge in both columns, so only rows beyond the column are taken: entry
    // (2, 0) gives the pair 0, 2, its mirror (0, 2) is skipped, and so is the diagonal.
    for (uint64_t k = 0; k < g.vertices(); ++k)
        for (uint64_t p = g.jc[k]; p < g.jc[k + 1]; ++p)
            if (g.ir[p] > k) {
                igraph_vector_int_push_back(&edges, static_cast<igraph_integer_t>(k));
                igraph_vector_int_push_back(&edges, static_cast<igraph_integer_t>(g.ir[p]));
            }
    igraph_create(graph.get(), &edges, static_cast<igraph_integer_t>(g.vertices()), IGRAPH_UNDIRECTED);
    igraph_vector_int_destroy(&edges);
    return [graph](std::vector<double> *counts) {
        igraph_vector_t result;
        igraph_vector_init(&result, 0);
        igraph_adjacent_triangles(graph.get(), &result, igraph_vss_all());
        for (igraph_integer_t k = 0; k < igraph_vector_size(&result); ++k)
            (*counts)[k] = VECTOR(result)[k];
        igraph_vector_destroy(&result);
    };
}

} // namespace

std::function<void(std::vector<double> *)> prepareOursThreads(const BenchGraph &g,
                                                              uint32_t threads)
{
    return [&g, threads](std::vector<double> *counts) {
        GraphView view = g.view();
        RunControl control = {threads, nullptr, nullptr};
        // Any outcome but a finished run aborts, so a partial count never passes for a timing.
        if (tallyTrianglesWith(&view, counts->data(), &control, kTallyFastest, nullptr) !=
            kRunDone)
            std::abort();
    };
}

namespace {

// GraphBLAS's count C<A> = A*B with PLUS_PAIR, then row sums, on the given
// number of threads (set again at each count, so that counts prepared for
// other thread counts may alternate with it). `mask` makes B the
// transpose (GrB_DESC_ST1: dot products) or A itself (GrB_DESC_S: by rows,
// the pattern being symmetric).
std::function<void(std::vector<double> *)> prepareGraphBlasMasked(const BenchGraph &g,
                                                                  int threads,
                                                                  GrB_Descriptor mask)
{
    GrB_init(GrB_NONBLOCKING);
    GxB_Global_Option_set(GxB_GLOBAL_NTHREADS, threads);
    const GrB_Index n = g.vertices(), entries = g.ir.size();
    std::vector<GrB_Index> rows(g.ir.begin(), g.ir.end()), cols(entries);
    // Spells out the column of every entry, as the build takes coordinates: starts 0, 2, 3 give
    // columns 0, 0, 1.
    for (GrB_Index k = 0; k < n; ++k)
        for (uint64_t p = g.jc[k]; p < g.jc[k + 1]; ++p)
            cols[p] = k;
    auto matrix = std::shared_ptr<GrB_Matrix>(new GrB_Matrix, [](GrB_Matrix *m) {
        GrB_Matrix_free(m);
        delete m;
    });
    GrB_Matrix_new(matrix.get(), GrB_BOOL, n, n);
    // A plain array, since std::vector<bool> has no bool pointer to hand over.
    std::unique_ptr<bool[]> values(new bool[entries > 0 ? entries : 1]);
    for (GrB_Index p = 0; p < entries; ++p)
        values[p] = true;
    GrB_Matrix_build_BOOL(*matrix, rows.data(), cols.data(), values.get(), entries, GrB_LOR);
    // In nonblocking mode the build may be deferred; waiting here keeps its cost out of the first
    // count.
    GrB_Matrix_wait(*matrix, GrB_MATERIALIZE);
    return [matrix, n, threads, mask](std::vector<double> *counts) {
        GxB_Global_Option_set(GxB_GLOBAL_NTHREADS, threads);
        GrB_Matrix common;
        GrB_Vector perVertex;
        GrB_Matrix_new(&common, GrB_UINT32, n, n);
        GrB_Vector_new(&perVertex, GrB_UINT32, n);
        // Common neighbours of every adjacent pair.
        GrB_mxm(common, *matrix, GrB_NULL, GxB_PLUS_PAIR_UINT32, *matrix, *matrix, mask);
        GrB_Matrix_reduce_Monoid(perVertex, GrB_NULL, GrB_NULL, GrB_PLUS_MONOID_UINT32, common,
                                 GrB_NULL);
        GrB_Index found = 0;
        GrB_Vector_nvals(&found, perVertex);
        std::vector<GrB_Index> index(found);
        std::vector<uint32_t> value(found);
        GrB_Vector_extractTuples_UINT32(index.data(), value.data(), &found, perVertex);
        // The reduced vector has no entry for a vertex without common neighbours, so zeros are
        // laid down first.
        std::fill(counts->begin(), counts->end(), 0.0);
        // Each triangle shows up under both of its edges at a vertex: in a lone triangle, row 0
        // holds 1 and 1, and the sum 2 halves to 1.
        for (GrB_Index k = 0; k < found; ++k)
            (*counts)[index[k]] = value[k] / 2.0;
        GrB_Matrix_free(&common);
        GrB_Vector_free(&perVertex);
    };
}

}  // namespace

std::function<void(std::vector<double> *)> prepareGraphBlas(const BenchGraph &g, int threads)
{
    return prepareGraphBlasMasked(g, threads, GrB_DESC_ST1);
}

std::function<void(std::vector<double> *)> prepareGraphBlasByRows(const BenchGraph &g,
                                                                  int threads)
{
    return prepareGraphBlasMasked(g, threads, GrB_DESC_S);
}

std::vector<Peer> peers()
{
    return {
        {"cornertally 1t", prepareOurs},
        {"plain stamp", preparePlainStamp},
        {"igraph", prepareIgraph},
        {"GraphBLAS 1t", [](const BenchGraph &g) { return prepareGraphBlas(g, 1); }},
        {"GraphBLAS all", [](const BenchGraph &g) {
             return prepareGraphBlas(g, static_cast<int>(std::thread::hardware_concurrency()));
         }},
    };
}
