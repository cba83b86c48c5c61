"""The Python binding's speed: tritally.cornertally against the Octave call
on the same graphs, against networkx and python-igraph, and what widening
scipy's 32-bit index arrays costs.

    /usr/bin/python3 bench/python_bench.py [--shared DIR] [--quick] [--threads N]

Graphs: the bundled ego-Facebook graph, email-Enron and soc-Slashdot0902
from the shared folder when present, and two random graphs of 10^6
vertices and 1.6*10^7 stored entries (Erdos-Renyi and Chung-Lu, exponent
2.1) built here with a fixed seed. Each graph is written as the binary
edge list the other benchmarks read, so that Octave times cornertally(G)
on exactly the same pattern. Times are medians; networkx is timed on the
graphs of up to 1.1*10^6 entries (seconds to minutes a call), igraph on
all, graph construction apart. The Python times are of the whole call from a CSC matrix with
scipy's own int32 indices (widened once) and with int64 indices (read in
place); the memory figures are the peak resident size a call adds, in a
child process of its own.
"""
import argparse
import gzip
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.sparse as sp

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def median_time(f, runs):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return float(np.median(times))


def runs_for(entries):
    return 11 if entries < 10**6 else 5


def read_pairs(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        lines = [ln for ln in f.read().splitlines() if ln.strip() and not ln.startswith(b"#")]
    return np.array(b" ".join(b" ".join(ln.split()[:2]) for ln in lines).split(),
                    dtype=np.int64).reshape(-1, 2)


def simple_csc(u, v, n):
    """The symmetric 0/1 pattern without diagonal of the pairs, CSC, int32 indices."""
    keep = u != v
    u, v = u[keep], v[keep]
    A = sp.csc_matrix((np.ones(2 * len(u), np.int8), (np.r_[u, v], np.r_[v, u])), shape=(n, n))
    A.sum_duplicates()
    A.data[:] = 1
    return A


def from_file(path):
    pairs = read_pairs(path)
    ids, index = np.unique(pairs, return_inverse=True)
    index = index.reshape(-1, 2)
    return simple_csc(index[:, 0], index[:, 1], len(ids))


def erdos_renyi(n, edges, rng):
    return simple_csc(rng.integers(0, n, edges), rng.integers(0, n, edges), n)


def chung_lu(n, edges, gamma, rng):
    weights = np.arange(1, n + 1, dtype=np.float64) ** (-1.0 / (gamma - 1.0))
    cumulative = np.cumsum(weights / weights.sum())
    pick = lambda: np.minimum(np.searchsorted(cumulative, rng.random(edges)), n - 1)
    return simple_csc(pick(), pick(), n)


def write_bin(A, path):
    """The benchmarks' binary edge list: n, 0, then each edge u < v as two uint32."""
    upper = sp.triu(A, k=1).tocoo()
    with open(path, "wb") as f:
        np.array([A.shape[0], 0], np.uint32).tofile(f)
        np.c_[upper.row, upper.col].astype(np.uint32).tofile(f)


OCTAVE_TIMER = r"""
addpath('{modules}');
files = {{{files}}};
for k = 1:numel(files)
  fid = fopen(files{{k}}, 'r');
  header = fread(fid, 2, 'uint32');
  pairs = fread(fid, [2, Inf], 'uint32=>double');
  fclose(fid);
  n = header(1);
  G = sparse([pairs(1, :), pairs(2, :)] + 1, [pairs(2, :), pairs(1, :)] + 1, 1, n, n);
  clear pairs
  runs = 11 - 6 * (nnz(G) >= 1e6);
  cornertally(G);
  t = zeros(runs, 1);
  for r = 1:runs
    tic; T = cornertally(G); t(r) = toc;
  end
  printf('%s %.9f %d\n', files{{k}}, median(t), sum(T));
  clear G T
end
"""


def octave_times(paths):
    modules = os.path.join(REPO, "build", "octave")
    if not os.path.exists(os.path.join(modules, "cornertally.mex")):
        print(f"(no Octave modules in {modules}: run make build for the host column)")
        return {}
    script = OCTAVE_TIMER.format(modules=modules, files=",".join(f"'{p}'" for p in paths))
    out = subprocess.run(["octave-cli", "--norc", "--no-history", "-q", "--eval", script],
                         capture_output=True, text=True, check=True).stdout
    result = {}
    for line in out.splitlines():
        path, seconds, total = line.split()
        result[path] = (float(seconds), int(total))
    return result


PEAK_CHILD = r"""
import sys, numpy as np, scipy.sparse as sp, tritally
npz = np.load(sys.argv[1])
A = sp.csc_matrix((npz['data'], npz['indices'], npz['indptr']), shape=tuple(npz['shape']))
if sys.argv[2] == 'int64':
    A.indptr = A.indptr.astype(np.int64); A.indices = A.indices.astype(np.int64)
def rss(field):
    for line in open('/proc/self/status'):
        if line.startswith(field):
            return int(line.split()[1]) * 1024
before = rss('VmRSS')
open('/proc/self/clear_refs', 'w').write('5')
tritally.cornertally(A)
print(rss('VmHWM') - before)
"""


def peak_added(A, form, folder):
    path = os.path.join(folder, "peak.npz")
    if not os.path.exists(path):
        np.savez(path, data=A.data, indices=A.indices, indptr=A.indptr, shape=A.shape)
    out = subprocess.run([sys.executable, "-c", PEAK_CHILD, path, form], capture_output=True,
                         text=True, check=True, cwd=tempfile.gettempdir()).stdout
    return int(out.strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shared", default=os.path.join(REPO, "..", "shared", "data", "graphs"))
    parser.add_argument("--quick", action="store_true", help="the real graphs only")
    parser.add_argument("--threads", help="OMP_NUM_THREADS for every call (default: unset)")
    args = parser.parse_args()
    if args.threads:
        os.environ["OMP_NUM_THREADS"] = args.threads
    sys.path = [p for p in sys.path if os.path.abspath(p or ".") != os.path.join(REPO, "python")]
    import tritally

    graphs = [("facebook_combined", lambda: from_file(os.path.join(REPO, "data", "facebook_combined.txt")))]
    for name in ["email-Enron.txt.gz", "soc-Slashdot0902.txt.gz"]:
        path = os.path.join(args.shared, name)
        if os.path.exists(path):
            graphs.append((name.split(".")[0], lambda path=path: from_file(path)))
    if not args.quick:
        rng = np.random.default_rng(2026)
        graphs.append(("ER 1e6", lambda: erdos_renyi(10**6, 8 * 10**6, rng)))
        graphs.append(("Chung-Lu 1e6", lambda: chung_lu(10**6, 8 * 10**6, 2.1, rng)))

    load = open("/proc/loadavg").read().split()[:3]
    print(f"threads: {tritally.threads()}; load average before: {' '.join(load)}")
    with tempfile.TemporaryDirectory() as folder:
        built = []
        for name, make in graphs:
            A = make()
            path = os.path.join(folder, name.replace(" ", "_") + ".bin")
            write_bin(A, path)
            built.append((name, A, path))
        # Octave before and after the Python runs: the mean of the two
        # medians, so that a drift of the machine weighs on both alike.
        paths = [path for _, _, path in built]
        host_before = octave_times(paths)

        print(f"\n{'graph':20} {'entries':>11} {'python i32':>11} {'python i64':>11} "
              f"{'octave':>9} {'py/oct':>7} {'networkx':>9} {'igraph':>9}")
        widening = []
        python_times = {}
        for name, A, path in built:
            A64 = A.copy()
            A64.indptr, A64.indices = A.indptr.astype(np.int64), A.indices.astype(np.int64)
            tritally.cornertally(A)
            # The two index widths in turn, round after round.
            rounds = [(median_time(lambda: tritally.cornertally(A), 1),
                       median_time(lambda: tritally.cornertally(A64), 1))
                      for _ in range(runs_for(A.nnz))]
            python_times[path] = np.median(np.array(rounds), axis=0)
        host_after = octave_times(paths)
        for name, A, path in built:
            T = tritally.cornertally(A)
            t32, t64 = python_times[path]
            oct_time, oct_total = float("nan"), None
            if path in host_before and path in host_after:
                oct_time = (host_before[path][0] + host_after[path][0]) / 2
                oct_total = host_before[path][1]
            if oct_total is not None and oct_total != int(T.sum()):
                print(f"  {name}: Octave's total {oct_total} differs from {int(T.sum())}")
            nx_text = "-"
            if A.nnz <= 1.1 * 10**6:
                nx_time, same = time_networkx(A, T)
                nx_text = f"{nx_time:.3f}s" + ("" if same else " DIFFERENT")
            ig_time, same = time_igraph(A, T)
            ig_text = f"{ig_time:.4f}s" + ("" if same else " DIFFERENT")
            print(f"{name:20} {A.nnz:>11,} {t32:>10.4f}s {t64:>10.4f}s {oct_time:>8.4f}s "
                  f"{t32 / oct_time:>6.2f}x {nx_text:>9} {ig_text:>9}")
            widening.append((name, A, t32, t64))

        print(f"\nwidening scipy's int32 indices: peak memory a call adds (child process)")
        print(f"{'graph':20} {'entries':>11} {'int32 peak':>11} {'int64 peak':>11} {'difference':>11} "
              f"{'8(n+nnz)':>10} {'time i32-i64':>13}")
        for name, A, t32, t64 in widening:
            sub = tempfile.mkdtemp(dir=folder)
            p32, p64 = peak_added(A, "int32", sub), peak_added(A, "int64", sub)
            mib = 2.0**20
            print(f"{name:20} {A.nnz:>11,} {p32 / mib:>9.1f}Mi {p64 / mib:>9.1f}Mi "
                  f"{(p32 - p64) / mib:>9.1f}Mi {8 * (A.shape[0] + 1 + A.nnz) / mib:>8.1f}Mi "
                  f"{(t32 - t64) * 1e3:>10.2f} ms")
    load = open("/proc/loadavg").read().split()[:3]
    print(f"\nload average after: {' '.join(load)}")


def time_networkx(A, T):
    import networkx as nx
    G = nx.from_scipy_sparse_array(A)
    start = time.perf_counter()
    counts = nx.triangles(G)
    elapsed = time.perf_counter() - start
    return elapsed, all(counts[v] == T[v] for v in range(A.shape[0]))


def time_igraph(A, T):
    import igraph
    upper = sp.triu(A, k=1).tocoo()
    G = igraph.Graph(n=A.shape[0], edges=np.c_[upper.row, upper.col].tolist())
    degree = np.diff(A.indptr).astype(np.float64)

    def count():
        local = np.array(G.transitivity_local_undirected(mode="zero"))
        return np.rint(local * degree * (degree - 1) / 2).astype(np.int64)

    counts = count()
    return median_time(count, 3), np.array_equal(counts, T)


if __name__ == "__main__":
    main()
