"""The triangle measures against the peers that have them, on the shared
graphs: weighted clustering by Onnela's formula against networkx's
clustering(G, weight=), by Barrat's against igraph's
transitivity_local_undirected(weights=), directed clustering against
networkx's clustering of a DiGraph, and the triangles at each edge against
scipy's (A @ A) * A (no peer counts them). Each figure is the median of a
few whole calls, graph construction apart, with the largest difference in
the values; the weights are uniform on [0.5, 1.5) from a fixed seed.

    /usr/bin/python3 bench/measures_peers.py --shared DIR
"""
import argparse
import gzip
import os
import time

import numpy as np
import scipy.sparse as sp

import tritally


def median_time(f, runs):
    times = []
    result = None
    for _ in range(runs):
        t = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - t)
    return float(np.median(times)), result


def read_pairs(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        lines = [ln for ln in f.read().splitlines() if ln.strip() and not ln.startswith(b"#")]
    fields = np.array(b" ".join(b" ".join(ln.split()[:2]) for ln in lines).split(), dtype=np.int64)
    pairs = fields.reshape(-1, 2)
    _, index = np.unique(pairs, return_inverse=True)
    return index.reshape(-1, 2), int(index.max()) + 1


def undirected(path, rng):
    import networkx as nx
    import igraph as ig
    pairs, n = read_pairs(path)
    pairs = pairs[pairs[:, 0] != pairs[:, 1]]
    pairs = np.unique(np.sort(pairs, axis=1), axis=0)
    w = rng.uniform(0.5, 1.5, len(pairs))
    A = sp.csc_array((np.r_[w, w], (np.r_[pairs[:, 0], pairs[:, 1]], np.r_[pairs[:, 1], pairs[:, 0]])),
                     shape=(n, n))
    G = nx.Graph()
    G.add_nodes_from(range(n))
    G.add_weighted_edges_from((int(u), int(v), float(x)) for (u, v), x in zip(pairs, w))
    g = ig.Graph(n=n, edges=pairs.tolist())
    g.es["weight"] = w.tolist()
    return A, G, g


def directed(path):
    import networkx as nx
    pairs, n = read_pairs(path)
    pairs = np.unique(pairs[pairs[:, 0] != pairs[:, 1]], axis=0)
    A = sp.csc_array((np.ones(len(pairs)), (pairs[:, 0], pairs[:, 1])), shape=(n, n))
    D = nx.DiGraph()
    D.add_nodes_from(range(n))
    D.add_edges_from(pairs.tolist())
    return A, D


def line(graph, what, ours, peer_name, peer, difference):
    print(f"{graph:24s} {what:22s} tritally {ours:9.4f} s  {peer_name:34s} {peer:9.3f} s  "
          f"{peer / ours:8.0f}x  max difference {difference:.1e}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shared", required=True)
    args = parser.parse_args()
    rng = np.random.default_rng(1)
    print(f"threads: {tritally.threads()}")
    for name in ["facebook_combined.txt", "email-Enron.txt.gz", "CA-HepPh.txt.gz"]:
        path = os.path.join(args.shared, name)
        if not os.path.exists(path):
            continue
        import networkx as nx
        A, G, g = undirected(path, rng)
        label = name.split(".")[0]
        for method in ("onnela", "barrat"):
            ours, S = median_time(lambda: tritally.clustering_stats(A, weights=method), 5)
            if method == "onnela":
                peer, c = median_time(lambda: nx.clustering(G, weight="weight"), 1)
                expected = np.array([c[v] for v in range(A.shape[0])])
                peer_name = "networkx clustering(weight=)"
            else:
                peer, c = median_time(
                    lambda: g.transitivity_local_undirected(weights="weight", mode="zero"), 3)
                expected = np.array(c)
                peer_name = "igraph transitivity_local(weights=)"
            line(label, "weighted " + method, ours, peer_name, peer,
                 float(np.abs(S.local - expected).max()))
        P = sp.csc_array((np.ones(A.nnz), A.indices, A.indptr), shape=A.shape)
        ours, E = median_time(lambda: tritally.edge_triangles(P), 5)
        peer, R = median_time(lambda: (P @ P) * P, 3)
        line(label, "edge triangles", ours, "scipy (A @ A) * A", peer,
             float(abs(E - R).max()))
    for name in ["Wiki-Vote.txt.gz", "p2p-Gnutella31.txt.gz", "soc-Slashdot0902.txt.gz"]:
        path = os.path.join(args.shared, name)
        if not os.path.exists(path):
            continue
        import networkx as nx
        A, D = directed(path)
        ours, r = median_time(lambda: tritally.directed_triangles(A), 5)
        peer, c = median_time(lambda: nx.clustering(D), 1)
        expected = np.array([c[v] for v in range(A.shape[0])])
        line(name.split(".")[0], "directed clustering", ours, "networkx clustering(DiGraph)",
             peer, float(np.abs(r.local - expected).max()))


if __name__ == "__main__":
    main()
