"""Graphs for the tests: the bundled one and, where present, the shared real graphs."""
import gzip
import os

import numpy as np
import pytest
import scipy.sparse as sp

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUNDLED = os.path.join(REPO, "data", "facebook_combined.txt")
SHARED = os.path.normpath(os.path.join(REPO, "..", "shared", "data", "graphs"))
SHARED_FILES = [
    "ca-GrQc.txt", "CA-HepTh.txt", "CA-CondMat.txt.gz", "CA-HepPh.txt.gz",
    "email-Enron.txt.gz", "Wiki-Vote.txt.gz", "p2p-Gnutella31.txt.gz",
    "email-Eu-core.txt.gz", "soc-Slashdot0902.txt.gz",
]


def read_edge_pairs(path):
    """The (u, v) id pairs of a whitespace edge list with # comment lines, read
    independently of the package's own loader."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        lines = [ln for ln in f.read().splitlines() if ln.strip() and not ln.lstrip().startswith(b"#")]
    fields = np.array(b" ".join(b" ".join(ln.split()[:2]) for ln in lines).split(), dtype=np.int64)
    return fields.reshape(-1, 2)


def bundled_pattern():
    """The bundled graph as a symmetric float64 CSC pattern, read by read_edge_pairs."""
    pairs = read_edge_pairs(BUNDLED)
    n = int(pairs.max()) + 1
    A = sp.csc_matrix((np.ones(len(pairs)), (pairs[:, 0], pairs[:, 1])), shape=(n, n))
    return ((A + A.T) > 0).astype(np.float64).tocsc()


@pytest.fixture(scope="module")
def facebook():
    return bundled_pattern()


def simple_graph(pairs):
    """The simple graph of the pairs, as networkx holds it (self-loops dropped)."""
    import networkx as nx
    G = nx.Graph()
    G.add_nodes_from(np.unique(pairs).tolist())
    G.add_edges_from(pairs.tolist())
    G.remove_edges_from(list(nx.selfloop_edges(G)))
    return G


def graph_params():
    params = [pytest.param(BUNDLED, id="facebook_combined")]
    for name in SHARED_FILES:
        path = os.path.join(SHARED, name)
        marks = [] if os.path.exists(path) else [
            pytest.mark.skip(reason=f"shared graph {name} not present at {SHARED}")]
        params.append(pytest.param(path, id=name.split(".")[0], marks=marks))
    return params


def random_pattern(n, density, rng, symmetric=True, diagonal=False):
    """A random 0/1 pattern as scipy CSC: symmetric without diagonal unless asked."""
    M = sp.random(n, n, density=density, random_state=rng, format="coo")
    keep = (M.row != M.col) | diagonal
    rows, cols = M.row[keep], M.col[keep]
    if symmetric:
        rows, cols = np.r_[rows, cols], np.r_[cols, rows]
    M = sp.csc_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n))
    M.data[:] = 1
    return M
