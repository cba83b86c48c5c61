"""tritally.distributed on a localhost cluster against one process, and the
count from edges against building the scipy matrix for cornertally.

    /usr/bin/python3 bench/distributed_bench.py [--quick] [--workers W] [--scratch DIR]

1. The count from edges: tritally._core.tally_edges on int64 edge arrays
   against the scipy build of the same simple graph (ids numbered by
   np.unique, a COO matrix of both directions, tocsc, sum_duplicates) and
   tritally.cornertally on it, both on all the machine's threads; medians of 3.
2. The cluster against one process: each graph as 8 .npy files; one process
   loads them and counts them with tally_edges on all threads; the cluster
   (W workers of cores/W threads each, a fresh LocalCluster a graph) runs
   tritally.distributed.run on the files. Given: the wall time of each (files
   to counts), the plan's colours, the bytes the workers sent each other
   (their own totals) beside the plan's bound, and the peak resident memory
   of each worker process.
3. A graph whose whole-graph count needs more memory than a worker may give
   a task: workers with a memory limit below it, the plan's colours, the
   time, and the counts checked against the one-process count.

Graphs, built here with fixed seeds: Erdos-Renyi and Chung-Lu (exponent
2.1), 10^7 to 10^8 stored entries (2 per edge).
"""
import argparse
import logging
import os
import shutil
import tempfile
import time

import numpy as np
import scipy.sparse as sp

import tritally
from tritally import _core


def graph(kind, n, m, seed):
    rng = np.random.default_rng(seed)
    if kind == "ER":
        u, v = rng.integers(0, n, m), rng.integers(0, n, m)
    else:
        w = np.arange(1, n + 1) ** (-1.0 / 1.1)
        cdf = np.cumsum(w / w.sum())
        u = np.minimum(np.searchsorted(cdf, rng.random(m)), n - 1)
        v = np.minimum(np.searchsorted(cdf, rng.random(m)), n - 1)
    return u.astype(np.int64), v.astype(np.int64)


def median(f, runs=3):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - t)
    return float(np.median(times)), result


def scipy_build(u, v):
    ids, inverse = np.unique(np.r_[u, v], return_inverse=True)
    a, b = inverse[:u.size], inverse[u.size:]
    keep = a != b
    n = ids.size
    A = sp.coo_array((np.ones(2 * keep.sum()), (np.r_[a[keep], b[keep]], np.r_[b[keep], a[keep]])),
                     shape=(n, n)).tocsc()
    A.sum_duplicates()
    return ids, tritally.cornertally(A)


def kernel_against_scipy(graphs):
    print("## The count from edges against the scipy build and cornertally\n")
    print("| graph | entries | tally_edges s | scipy build + cornertally s | ratio |")
    print("|---|---|---|---|---|")
    for name, (u, v) in graphs:
        t_kernel, (ids, counts, _) = median(lambda: _core.tally_edges([(u, v)], 1, 0, [], 0))
        t_scipy, (ids2, counts2) = median(lambda: scipy_build(u, v))
        assert (ids == ids2).all() and (counts == counts2).all()
        print(f"| {name} | {2 * u.size:.3g} | {t_kernel:.3f} | {t_scipy:.3f} | "
              f"{t_scipy / t_kernel:.1f} |")
    print()


def worker_figures(dask_worker):
    # The process's own peak: VmHWM starts afresh at exec, unlike ru_maxrss.
    with open("/proc/self/status") as f:
        peak = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM"))
    return peak, int(getattr(dask_worker, "transfer_outgoing_bytes_total", 0))


def cluster_run(files, workers, threads, memory_limit="auto"):
    import distributed
    import tritally.distributed as td
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR,
                                  memory_limit=memory_limit) as cluster, \
            distributed.Client(cluster) as client:
        client.run(lambda: __import__("tritally.distributed"))  # imports outside the timing
        t = time.perf_counter()
        result = td.run(files, client)
        elapsed = time.perf_counter() - t
        figures = client.run(worker_figures)
    peaks = [f[0] for f in figures.values()]
    sent = sum(f[1] for f in figures.values())
    return elapsed, result, max(peaks), sent


def one_process(files):
    def count():
        pairs = [np.load(f) for f in files]
        lists = [(np.ascontiguousarray(p[:, 0]), np.ascontiguousarray(p[:, 1])) for p in pairs]
        return _core.tally_edges(lists, 1, 0, [], 0)
    return median(count, runs=1)


def write_files(folder, u, v, parts=8):
    files = []
    for k, (a, b) in enumerate(zip(np.array_split(u, parts), np.array_split(v, parts))):
        files.append(os.path.join(folder, f"part{k}.npy"))
        np.save(files[-1], np.c_[a, b])
    return files


def cluster_against_one_process(graphs, workers, threads, scratch):
    print(f"## {workers} workers of {threads} threads against one process of "
          f"{workers * threads} threads\n")
    print("| graph | entries | one process s | cluster s | ratio | colours | tasks | "
          "sent GiB (bound) | peak a worker GiB |")
    print("|---|---|---|---|---|---|---|---|---|")
    os.environ["OMP_NUM_THREADS"] = str(workers * threads)
    for name, (u, v) in graphs:
        folder = tempfile.mkdtemp(dir=scratch)
        files = write_files(folder, u, v)
        t_one, (ids, counts, _) = one_process(files)
        t_cluster, result, peak, sent = cluster_run(files, workers, threads)
        assert (result.ids == ids).all() and (result.triangles == counts).all()
        gib = 2.0 ** 30
        print(f"| {name} | {2 * u.size:.3g} | {t_one:.2f} | {t_cluster:.2f} | "
              f"{t_cluster / t_one:.2f} | {result.plan.colours} | {result.plan.tasks} | "
              f"{sent / gib:.2f} ({result.plan.shipped_bytes / gib:.2f}) | {peak / gib:.2f} |")
        shutil.rmtree(folder)
    del os.environ["OMP_NUM_THREADS"]
    print()


def larger_than_a_worker(u, v, workers, threads, scratch):
    import tritally.distributed as td
    folder = tempfile.mkdtemp(dir=scratch)
    files = write_files(folder, u, v, parts=16)
    t_one, (ids, counts, _) = one_process(files)
    whole = td._task_bytes(np.array([u.size]), np.array([ids.size]))[0]
    limit = int(whole * 0.8)
    t_cluster, result, peak, _ = cluster_run(files, workers, threads, memory_limit=limit)
    exact = (result.ids == ids).all() and (result.triangles == counts).all()
    gib = 2.0 ** 30
    print("## A graph larger than any worker\n")
    print(f"{2 * u.size:.3g} entries: the whole-graph task needs {whole / gib:.2f} GiB; "
          f"{workers} workers with a limit of {limit / gib:.2f} GiB each; plan: "
          f"{result.plan.colours} colours, {result.plan.tasks} tasks, largest "
          f"{result.plan.largest_task_bytes / gib:.2f} GiB; {t_cluster:.1f} s (one process "
          f"{t_one:.1f} s); peak a worker {peak / gib:.2f} GiB; counts exact: {exact}\n")
    shutil.rmtree(folder)
    assert exact


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="the smallest graphs only")
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--scratch", default=tempfile.gettempdir())
    args = parser.parse_args()
    cores = len(os.sched_getaffinity(0))
    threads = max(1, cores // args.workers)
    print(f"{cores} processors, load average {os.getloadavg()[0]:.1f} at the start\n")
    sizes = [("ER", 10**6, 5 * 10**6), ("Chung-Lu", 10**6, 5 * 10**6)]
    if not args.quick:
        sizes += [("ER", 5 * 10**6, 5 * 10**7), ("Chung-Lu", 5 * 10**6, 2.5 * 10**7)]
    graphs = [(f"{kind} {n:.0e}", graph(kind, n, int(m), 30 + k))
              for k, (kind, n, m) in enumerate(sizes)]
    kernel_against_scipy(graphs[:2] if args.quick else graphs[:3])
    cluster_against_one_process(graphs, args.workers, threads, args.scratch)
    big = graphs[1][1] if args.quick else graphs[2][1]
    larger_than_a_worker(big[0], big[1], args.workers, threads, args.scratch)
    print(f"load average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
