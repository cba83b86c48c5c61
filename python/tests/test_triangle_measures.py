"""Edge triangles, weighted clustering and directed triangles against independent
computations: the sparse algebra, plain enumeration, networkx and igraph."""
import itertools
import os
import warnings

import networkx as nx
import numpy as np
import pytest
import scipy.sparse as sp

import tritally
from conftest import SHARED, random_pattern, read_edge_pairs


def _pattern(n, pairs):
    rows = [u for u, v in pairs] + [v for u, v in pairs]
    cols = [v for u, v in pairs] + [u for u, v in pairs]
    return sp.csc_array((np.ones(len(rows)), (rows, cols)), shape=(n, n))


# Degree 0 and 1 vertices, a shared edge, a hub, an empty graph.
SMALL = {
    "no vertices": (0, []),
    "isolated vertices": (3, []),
    "triangle with a pendant": (4, [(0, 1), (1, 2), (0, 2), (2, 3)]),
    "two triangles sharing an edge": (4, [(0, 1), (1, 2), (0, 2), (1, 3), (2, 3)]),
    "K5 and a lone vertex": (6, list(itertools.combinations(range(5), 2))),
    "wheel": (7, [(0, k) for k in range(1, 7)] + [(k, k % 6 + 1) for k in range(1, 7)]),
}


@pytest.mark.parametrize("name", list(SMALL) + ["random"])
def test_edge_triangles_are_the_sparse_algebra(name):
    if name == "random":
        A = sp.csc_array(random_pattern(300, 0.05, np.random.default_rng(1)))
    else:
        A = _pattern(*SMALL[name])
    for given in (A, sp.csr_array(A), sp.csc_matrix(A)):
        E = tritally.edge_triangles(given)
        assert isinstance(E, sp.csc_array) and E.dtype == np.int64
        reference = sp.csc_array((A @ A) * A)
        assert E.shape == A.shape and E.nnz == A.nnz  # the pattern kept, zeros included
        assert (E != reference).nnz == 0


def test_edge_triangles_keep_a_one_way_entry_and_warn():
    # The triangle 0-1-2 with edge 1-2 stored only at (1, 2): read both ways.
    A = sp.csc_array((np.ones(5), ([1, 2, 0, 0, 1], [0, 0, 1, 2, 2])), shape=(3, 3))
    with pytest.warns(tritally.NotSimpleGraphWarning, match="1 unpaired"):
        E = tritally.edge_triangles(A)
    assert E.nnz == 5 and (E.data == 1).all()


def _weighted(n, pairs, weights):
    G = nx.Graph()
    G.add_nodes_from(range(n))
    for (u, v), w in zip(pairs, weights):
        G.add_edge(u, v, weight=w)
    return G, nx.to_scipy_sparse_array(G, nodelist=range(n), format="csc")


def _weight_cases():
    rng = np.random.default_rng(7)
    cases = []
    for name, (n, pairs) in SMALL.items():
        if n == 0:  # networkx converts no graph without vertices
            continue
        cases.append((name + ", equal weights", n, pairs, [2.5] * len(pairs)))
        cases.append((name + ", unequal weights", n, pairs, list(rng.uniform(0.1, 5, len(pairs)))))
    G = nx.gnp_random_graph(120, 0.1, seed=3)
    pairs = list(G.edges())
    cases.append(("random", 120, pairs, list(rng.uniform(0.01, 10, len(pairs)))))
    return cases


@pytest.mark.parametrize("name,n,pairs,weights", _weight_cases(), ids=lambda c: str(c)[:40])
def test_onnela_is_networkx(name, n, pairs, weights):
    G, A = _weighted(n, pairs, weights)
    S = tritally.clustering_stats(A, [2, 4, np.inf], weights="onnela")
    expected = nx.clustering(G, weight="weight")
    np.testing.assert_allclose(S.local, [expected[v] for v in range(n)], rtol=0, atol=1e-12)
    if n:
        assert abs(S.average - nx.average_clustering(G, weight="weight")) <= 1e-12
    # The unweighted figures stay unweighted.
    assert (S.triangles == tritally.cornertally(A)).all()


@pytest.mark.parametrize("name,n,pairs,weights", _weight_cases(), ids=lambda c: str(c)[:40])
def test_barrat_is_igraph(name, n, pairs, weights):
    ig = pytest.importorskip("igraph")
    _, A = _weighted(n, pairs, weights)
    g = ig.Graph(n=n, edges=pairs)
    g.es["weight"] = weights
    expected = g.transitivity_local_undirected(weights="weight", mode="zero")
    S = tritally.clustering_stats(A, weights="barrat")
    np.testing.assert_allclose(S.local, expected, rtol=0, atol=1e-12)


def test_weighted_clustering_without_vertices():
    for method in ("onnela", "barrat"):
        S = tritally.clustering_stats(sp.csc_array((0, 0)), [2, np.inf], weights=method)
        assert S.local.shape == (0,) and np.isnan(S.average) and np.isnan(S.mean_local).all()


def test_weighted_clustering_of_csr_input_is_that_of_csc():
    G = nx.gnp_random_graph(60, 0.2, seed=4)
    for u, v in G.edges():
        G[u][v]["weight"] = 1 + (u * 7 + v) % 5
    A = nx.to_scipy_sparse_array(G, format="csr")
    for method in ("onnela", "barrat"):
        a = tritally.clustering_stats(A, weights=method).local
        b = tritally.clustering_stats(A.tocsc(), weights=method).local
        assert (a == b).all()


@pytest.mark.parametrize("values,error,message", [
    ([1, 1, 1, -2, 1, 1], ValueError, r"not be negative: G\(3, 2\) is -2"),
    ([1, np.nan, 1, 1, 1, 1], ValueError, r"finite: G\(3, 1\) is nan"),
    ([1, 1, 1, 1, 1, np.inf], ValueError, r"finite: G\(2, 3\) is inf"),
    ([1, 2, 1, 3, 2, 1], ValueError, r"symmetric: G\(2, 3\) is 1, G\(3, 2\) 3"),
])
def test_bad_weights_name_the_first_entry(values, error, message):
    K3 = _pattern(3, [(0, 1), (0, 2), (1, 2)])
    A = sp.csc_array((np.array(values, dtype=float), K3.indices, K3.indptr), shape=(3, 3))
    with pytest.raises(error, match=message):
        tritally.clustering_stats(A, weights="onnela")


def test_weight_method_and_kind_are_checked():
    A = _pattern(3, [(0, 1), (0, 2), (1, 2)])
    with pytest.raises(ValueError, match='"onnela" or "barrat"'):
        tritally.clustering_stats(A, weights="mean")
    with pytest.raises(TypeError, match='"onnela" or "barrat"'):
        tritally.clustering_stats(A, weights=3)
    with pytest.raises(TypeError, match="real"):
        tritally.clustering_stats(A.astype(complex), weights="barrat")


def _kinds_by_enumeration(n, arcs):
    a = np.zeros((n, n), dtype=np.int64)
    for u, v in arcs:
        a[u, v] = 1
    kinds = np.zeros((4, n), dtype=np.int64)
    for i, j, k in itertools.product(range(n), repeat=3):
        kinds[0, i] += a[i, j] * a[j, k] * a[k, i]
        kinds[1, i] += a[i, j] * a[k, j] * a[k, i]
        kinds[2, i] += a[j, i] * a[j, k] * a[k, i]
        kinds[3, i] += a[i, j] * a[j, k] * a[i, k]
    return kinds


def _digraph(n, arcs):
    D = nx.DiGraph()
    D.add_nodes_from(range(n))
    D.add_edges_from(arcs)
    return D, nx.to_scipy_sparse_array(D, nodelist=range(n))


DIRECTED = {
    "cycle": (3, [(0, 1), (1, 2), (2, 0)]),
    "transitive": (3, [(0, 1), (0, 2), (1, 2)]),
    "reciprocated triangle": (3, [(0, 1), (1, 0), (0, 2), (2, 0), (1, 2), (2, 1)]),
    "one reciprocated edge, a pendant, a lone vertex":
        (5, [(0, 1), (1, 0), (1, 2), (2, 0), (0, 3)]),
    "random": (30, list(nx.gnp_random_graph(30, 0.2, seed=5, directed=True).edges())),
}


@pytest.mark.parametrize("name", DIRECTED)
def test_directed_kinds_are_the_enumeration_and_local_is_networkx(name):
    n, arcs = DIRECTED[name]
    D, A = _digraph(n, arcs)
    r = tritally.directed_triangles(A)
    kinds = _kinds_by_enumeration(n, arcs)
    for k, got in enumerate((r.cycle, r.middle, r.in_, r.out)):
        assert (got == kinds[k]).all(), k
    assert (r.total == kinds.sum(axis=0)).all()
    expected = nx.clustering(D)
    np.testing.assert_allclose(r.local, [expected[v] for v in range(n)], rtol=0, atol=1e-12)


def test_directed_loops_and_repeats_warn_and_are_dropped():
    # The cycle 0 -> 1 -> 2 -> 0, a loop at 1, and 1 -> 2 stored twice (COO duplicates).
    A = sp.csc_matrix((np.ones(5), np.array([2, 0, 1, 1, 1]), np.array([0, 1, 3, 5])),
                      shape=(3, 3))
    with pytest.warns(tritally.NotSimpleGraphWarning, match="1 diagonal, 1 repeated"):
        r = tritally.directed_triangles(A)
    assert (r.cycle == 1).all() and (r.local == 0.5).all()


DIRECTED_SHARED = ["Wiki-Vote.txt.gz", "p2p-Gnutella31.txt.gz", "soc-Slashdot0902.txt.gz"]


@pytest.mark.parametrize("name", DIRECTED_SHARED)
def test_shared_directed_graphs_against_networkx(name):
    path = os.path.join(SHARED, name)
    if not os.path.exists(path):
        pytest.skip(f"shared graph {name} not present at {SHARED}")
    pairs = read_edge_pairs(path)
    D = nx.DiGraph()
    D.add_edges_from(pairs.tolist())
    D.remove_edges_from(list(nx.selfloop_edges(D)))
    nodes = sorted(D)
    A = nx.to_scipy_sparse_array(D, nodelist=nodes, format="csr")
    r = tritally.directed_triangles(A)
    expected = nx.clustering(D)
    np.testing.assert_allclose(r.local, [expected[v] for v in nodes], rtol=0, atol=1e-12)
    # ((A + A^T)^3)_ii / 2 and each kind's product, diag(X Y)_i = sum_j X_ij Y_ji.
    A = sp.csr_array(A, dtype=np.int64)
    S = A + A.T
    assert (r.total * 2 == ((S @ S) * S.T).sum(axis=1)).all()
    AA = A @ A
    assert (r.cycle == (AA * A.T).sum(axis=1)).all()
    assert (r.middle == ((A @ A.T) * A.T).sum(axis=1)).all()
    assert (r.in_ == ((A.T @ A) * A.T).sum(axis=1)).all()
    assert (r.out == (AA * A).sum(axis=1)).all()


def test_every_measure_is_the_same_on_one_and_on_all_threads(monkeypatch):
    # Above the entry count from which the calls use several threads.
    rng = np.random.default_rng(2)
    A = sp.csc_array(random_pattern(20000, 0.0008, rng))
    W = A.copy()
    W.data = rng.uniform(0.5, 2, W.nnz)
    W = (W + W.T) / 2
    D = sp.csc_array(random_pattern(20000, 0.0008, rng, symmetric=False))
    results = []
    for threads in ("1", str(max(2, os.cpu_count() or 2))):
        monkeypatch.setenv("OMP_NUM_THREADS", threads)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            r = tritally.directed_triangles(D)
            results.append([tritally.edge_triangles(A).data,
                            tritally.clustering_stats(W, weights="onnela").local,
                            tritally.clustering_stats(W, weights="barrat").local,
                            r.cycle, r.middle, r.in_, r.out, r.local])
    for one, many in zip(*results):
        assert one.tobytes() == many.tobytes()
