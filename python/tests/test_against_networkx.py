"""Every figure against networkx on the bundled graph and the shared real graphs.

networkx takes seconds a pass on the larger graphs, so the triangle counts
are held against it on every graph and the clustering figures (three more
passes each) on the graphs of up to 100,000 edges."""
import networkx as nx
import numpy as np
import pytest

import tritally
from conftest import graph_params, read_edge_pairs, simple_graph

CLUSTERING_EDGE_LIMIT = 100_000


@pytest.fixture(scope="module", params=graph_params())
def real_graph(request):
    G = simple_graph(read_edge_pairs(request.param))
    nodes = list(G)
    return G, nodes, nx.to_scipy_sparse_array(G, nodelist=nodes, format="csc")


def test_triangles_match_networkx(real_graph):
    G, nodes, A = real_graph
    triangles = nx.triangles(G)
    np.testing.assert_array_equal(tritally.cornertally(A), [triangles[v] for v in nodes])


def test_clustering_figures_match_networkx(real_graph):
    G, nodes, A = real_graph
    if G.number_of_edges() > CLUSTERING_EDGE_LIMIT:
        pytest.skip(f"{G.number_of_edges()} edges: networkx's clustering passes too slow here")
    S = tritally.clustering_stats(A)
    clustering = nx.clustering(G)
    np.testing.assert_array_equal(S.degree, [G.degree(v) for v in nodes])
    np.testing.assert_allclose(S.local, [clustering[v] for v in nodes], rtol=0, atol=1e-12)
    assert S.average == pytest.approx(nx.average_clustering(G), abs=1e-12)
    assert S.transitivity == pytest.approx(nx.transitivity(G), abs=1e-12)
