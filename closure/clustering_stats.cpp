/*
 * Turns per-vertex triangle counts and degrees into clustering ratios, first vertex by vertex,
 * then for the whole graph and for each degree bin. Both summaries only read the local values, so
 * these must be filled beforehand. They add up integers and local values in one pass and divide
 * once at the end. The per-bin summary first has the vertices grouped by degree and frees that
 * grouping itself.
 */
#include "clustering_stats.h"

#include <cmath>

#include "degree_bins.h"

void localClustering(const GraphView *view, const double *triangles, double *local)
{
    for (int32_t v = 0; v < view->n; ++v)
        local[v] = localClusteringOf(vertexDegree(view, v), triangles[v]);
}

ClusteringFigures clusteringFigures(const GraphView *view, const double *triangles,
                                    const double *local)
{
    // A triangle adds to corners at each of its three vertices. A lone triangle gives corners 3
    // and pairs 6, hence a transitivity of 3 / (6 / 2) = 1.
    uint64_t corners = 0, pairs = 0;
    double localSum = 0.0;
    for (int32_t v = 0; v < view->n; ++v) {
        const uint64_t d = vertexDegree(view, v);
        corners += static_cast<uint64_t>(triangles[v]);
        pairs += d < 2 ? 0 : d * (d - 1);
        localSum += local[v];
    }
    ClusteringFigures figures;
    figures.average = view->n == 0 ? NAN : localSum / view->n;
    // d (d - 1) is even, so the triples pairs / 2 are exact.
    figures.transitivity =
        pairs == 0 ? 0.0 : static_cast<double>(corners) / static_cast<double>(pairs / 2);
    return figures;
}

bool clusteringByBin(const GraphView *view, int32_t nb, const double *binsep,
                     const double *triangles, const double *local, const BinClustering *bins)
{
    DegreeBins binned;
    if (!binVerticesByDegree(view, nb, binsep, &binned))
        return false;
    for (int32_t b = 0; b < nb; ++b) {
        uint64_t wedges = 0, corners = 0;
        double localSum = 0.0;
        // Each bin lists its vertices in decreasing number: read from its
        // end, the sum of local runs in increasing vertex order.
        for (int32_t p = binned.binBounds[b + 1] - 1; p >= binned.binBounds[b]; --p) {
            const int32_t v = binned.binVertices[p];
            const uint64_t d = vertexDegree(view, v);
            // No guard for small degrees is needed: the binning puts degrees 0 and 1 in no bin, so
            // each vertex adds at least 2 and a bin with vertices never divides by zero below.
            wedges += d * (d - 1);
            corners += static_cast<uint64_t>(triangles[v]);
            localSum += local[v];
        }
        const uint64_t vertices =
            static_cast<uint64_t>(binned.binBounds[b + 1] - binned.binBounds[b]);
        bins->vertices[b] = vertices;
        bins->wedges[b] = wedges;
        bins->corners[b] = corners;
        bins->closure[b] =
            vertices == 0 ? 0.0 : static_cast<double>(2 * corners) / static_cast<double>(wedges);
        bins->meanLocal[b] = vertices == 0 ? NAN : localSum / static_cast<double>(vertices);
    }
    releaseDegreeBins(&binned);
    return true;
}
