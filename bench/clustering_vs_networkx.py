#!/usr/bin/python3
"""clusteringstats against networkx's transitivity and average_clustering.

Usage: /usr/bin/python3 bench/clustering_vs_networkx.py MODULEDIR FILE...

Each edge list is read twice: by readedges and clusteringstats in Octave
(with the modules of MODULEDIR), and here into a networkx graph built the
way readedges builds the matrix: every id of the file is a vertex, each
pair an undirected edge counted once, self-loops dropped. Prints both
values of each figure and their difference.
"""
import gzip
import subprocess
import sys
import time

import networkx as nx


def read_graph(path):
    opener = gzip.open if path.endswith(".gz") else open
    graph = nx.Graph()
    with opener(path, "rt") as lines:
        for line in lines:
            line = line.strip()
            if not line or line[0] in "#%":
                continue
            u, v = (int(x) for x in line.split()[:2])
            graph.add_node(u)
            graph.add_node(v)
            if u != v:
                graph.add_edge(u, v)
    return graph


def octave_figures(module_dir, path, root):
    script = (
        f"addpath('{root}/toolbox'); addpath('{module_dir}');"
        f"S = clusteringstats(readedges('{path}'));"
        "printf('%.17g %.17g\\n', S.transitivity, S.average);"
    )
    out = subprocess.run(["octave-cli", "--norc", "--no-history", "-q", "--eval", script],
                         capture_output=True, text=True, check=True).stdout
    transitivity, average = (float(x) for x in out.split()[-2:])
    return transitivity, average


def main():
    module_dir, files = sys.argv[1], sys.argv[2:]
    root = __file__.rsplit("/bench/", 1)[0] if "/bench/" in __file__ else "."
    print(f"networkx {nx.__version__}")
    print(f"{'graph':26} {'figure':14} {'clusteringstats':>20} {'networkx':>20} "
          f"{'difference':>11} {'nx time':>8}")
    worst = 0.0
    for path in files:
        name = path.rsplit("/", 1)[-1]
        ours = octave_figures(module_dir, path, root)
        graph = read_graph(path)
        start = time.perf_counter()
        theirs = (nx.transitivity(graph), nx.average_clustering(graph))
        elapsed = time.perf_counter() - start
        for label, a, b in zip(("transitivity", "average"), ours, theirs):
            worst = max(worst, abs(a - b))
            print(f"{name:26} {label:14} {a:20.17f} {b:20.17f} {a - b:11.1e} {elapsed:7.1f}s")
    print(f"largest difference: {worst:.1e}")


if __name__ == "__main__":
    main()
