"""Exact per-vertex triangle counts of graphs no single process holds, on Dask distributed.

The workers read the edge files themselves, so the whole graph is never in
one process. Every vertex gets one of p colours by a hash of its id; for
every set S of one, two or three colours a task counts, from the edges whose
colours lie in S, the triangles whose vertices' colours are exactly S, and
each vertex's edges whose endpoints' colours are exactly S. Every triangle
and every edge has exactly one such set, so a vertex's counts summed over
the tasks are its triangles and degree in the whole graph: the same numbers
as ``tritally.read_edges`` and ``tritally.cornertally`` give in one process.

Cost at p colours, for m listed edges: p + p(p-1)/2 + p(p-1)(p-2)/6 tasks;
the largest holds about 6m/p^2 edges (3m/p^2 on average); about (p - 1)m
edges are shipped between workers in all. A vertex of high degree enlarges
only the tasks of its own colour. :func:`plan` chooses p from the workers'
memory limits, so that no task can take more memory than a worker may use,
and says before anything is counted what the run will cost.

Each worker runs one read or count at a time, on all the threads it was
given (its ``nthreads``), whatever ``OMP_NUM_THREADS`` Dask sets in it; its
other threads meanwhile fetch the next tasks' edges. A worker lost during
the run costs only time: Dask runs its lost tasks again from the files.

Input files: every format :func:`tritally.read_edges` reads (edge lists,
MatrixMarket, plain or gzip), or ``.npy`` files holding an (m, 2) array of
integer vertex ids. An edge may be listed in any file, in either direction,
any number of times. Each file is read whole by one worker: a file larger
than a worker's memory must be cut into several.

Recipes (docs/distributed.md has more)::

    # One machine: the cores as worker processes, memory shared out among them.
    from dask.distributed import Client, LocalCluster
    import tritally.distributed as td
    with LocalCluster(n_workers=4, threads_per_worker=4) as cluster, Client(cluster) as client:
        print(td.plan("graph/part-*.txt.gz", client))
        ids, T = td.cornertally("graph/part-*.txt.gz", client)

    # A cluster under SLURM: a scheduler and workers sharing a scheduler file.
    dask-scheduler --scheduler-file $HOME/sched.json &
    srun dask-worker --scheduler-file $HOME/sched.json --nthreads 16 --memory-limit 60GB &
    python3 -m tritally.distributed 'graph/*.gz' --scheduler-file $HOME/sched.json --out result

The shell command writes the result as MAT files under ``--out`` (see
:func:`run`), which Octave's and MATLAB's ``load`` read, as does :func:`load`.
"""
from __future__ import annotations

import argparse
import glob as _glob
import operator
import os
import sys
import threading
import time
import uuid
from dataclasses import dataclass, field
from typing import Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core, read_edges

__all__ = ["plan", "run", "cornertally", "clustering_stats", "load", "Plan", "Result"]

# The colour counts the plan considers; p = 40 makes 11,480 count tasks.
MAX_COLOURS = 40
# The key of the colouring: any fixed value gives exact counts.
SEED = 0x7472697461
# The share of a worker's memory limit the plan lets a task use, less what
# the worker process takes beyond the data it holds: Dask starts moving held
# data to disk at 0.6 of the limit, pauses a worker at 0.8 and ends it at 0.95.
MEMORY_SHARE = 0.6
# Bytes a kept edge and a vertex take in a count task beyond the kernel's
# working memory: the shipped ids (two int64 an edge), the result and its
# split by colour (three int64 a vertex, twice).
INPUT_BYTES_PER_EDGE = 16
RESULT_BYTES_PER_VERTEX = 48
# Bytes a listed edge of a file takes while it is read: the loader's peak
# (about 32 a line), the edges as id pairs and their census.
READ_BYTES_PER_EDGE = 80

EdgeFiles = Union[str, "os.PathLike", Sequence[Union[str, "os.PathLike"]]]

# One read or count at a time in each worker process, on all its threads.
_HEAVY = threading.Lock()


# ---------------------------------------------------------------- the tasks


def _worker_threads() -> int:
    """The threads the worker running this task was given (1 outside a worker)."""
    try:
        from distributed import get_worker
        worker = get_worker()
    except (ImportError, ValueError):
        return 1
    state = getattr(worker, "state", None)
    return max(1, int(state.nthreads if state is not None else worker.nthreads))


def _read_file(path: str):
    """(sources, targets, edge census, vertex census) of one file, the ids int64.

    Edge lists and MatrixMarket files go through read_edges, which gives their simple
    graph: each edge is kept once (u < v by id), a vertex without edges (a self-loop's)
    as the self-loop (id, id), so that it is counted with no triangles. The census
    tallies the edges by colour pair and the vertices by colour for every colour count
    up to MAX_COLOURS, for the plan.
    """
    with _HEAVY:
        if path.endswith(".npy"):
            pairs = np.load(path, mmap_mode="r", allow_pickle=False)
            if pairs.ndim != 2 or pairs.shape[1] != 2 or not np.issubdtype(pairs.dtype, np.integer):
                raise ValueError(f"{path}: expects an (m, 2) array of integer vertex ids, "
                                 f"not {pairs.dtype} of shape {pairs.shape}")
            if pairs.dtype == np.uint64 and pairs.size and pairs.max() > np.iinfo(np.int64).max:
                raise ValueError(f"{path}: vertex ids beyond the signed 64-bit range")
            u = np.ascontiguousarray(pairs[:, 0], dtype=np.int64)
            v = np.ascontiguousarray(pairs[:, 1], dtype=np.int64)
            ids = np.zeros(0, np.int64)  # the census bounds the vertices by the endpoints
        else:
            A, ids = read_edges(path)
            degree = np.diff(A.indptr)
            column = np.repeat(np.arange(ids.size), degree)
            upper = A.indices > column
            lonely = ids[degree == 0]
            u = np.concatenate([ids[column[upper]], lonely])
            v = np.concatenate([ids[A.indices[upper]], lonely])
            del A, column, upper
        edges, vertices = _core.census(u, v, ids, MAX_COLOURS, SEED)
        bounds = (int(min(u.min(), v.min())), int(max(u.max(), v.max()))) if u.size else None
        return u, v, edges, vertices, bounds


def _census_of(part):
    return part[2], part[3], part[4]


def _split(part, colours: int):
    """The edges of a read file in buckets by their colours: {a * colours + b: (u, v)}."""
    u, v = part[0], part[1]
    order, starts = _core.bucket_edges(u, v, colours, SEED)
    buckets = {}
    for k in np.flatnonzero(np.diff(starts)):
        take = order[starts[k]:starts[k + 1]]
        buckets[int(k)] = (u[take], v[take])
    return buckets


_NO_EDGES = (np.zeros(0, np.int64), np.zeros(0, np.int64))


def _take(mapping, key):
    return mapping.get(key, _NO_EDGES) if isinstance(mapping, dict) else mapping[key]


def _count(members: Tuple[int, ...], colours: int, *lists):
    """The counts of one colour set, split by colour: a tuple with, for each member,
    (ids, triangles, degrees) of its vertices."""
    lists = [pair for pair in lists if pair[0].size]
    with _HEAVY:
        ids, triangles, degrees = _core.tally_edges(lists, colours, SEED, list(members),
                                                    _worker_threads())
    del lists
    colour = _core.vertex_colours(ids, colours, SEED)
    parts = []
    for c in members:
        keep = colour == c
        parts.append((ids[keep], triangles[keep], degrees[keep]))
    return tuple(parts)


def _merge(parts):
    """One colour class's vertices from its tasks' parts: ids sorted, counts summed."""
    parts = [p for p in parts if p[0].size]
    if not parts:
        empty = np.zeros(0, np.int64)
        return empty, empty, empty
    ids = np.concatenate([p[0] for p in parts])
    order = np.argsort(ids, kind="stable")
    ids = ids[order]
    starts = np.flatnonzero(np.r_[True, ids[1:] != ids[:-1]])
    triangles = np.add.reduceat(np.concatenate([p[1] for p in parts])[order], starts)
    degrees = np.add.reduceat(np.concatenate([p[2] for p in parts])[order], starts)
    return ids[starts], triangles, degrees


def _reduce(colour: int, out: Optional[str], *parts):
    """A colour class's result: its vertices' counts and clustering, kept or written to
    `out` as part-CCC.mat; with the class's totals for the whole graph's figures."""
    ids, triangles, degrees = _merge(parts)
    local, totals = _core.clustering(triangles, degrees)
    if out is None:
        return ids, triangles, degrees, local, totals
    from scipy.io import savemat
    path = os.path.join(out, f"part-{colour:03d}.mat")
    savemat(path, {"ids": ids.reshape(-1, 1), "triangles": triangles.reshape(-1, 1),
                   "degree": degrees.reshape(-1, 1), "local": local.reshape(-1, 1)},
            do_compression=False, oned_as="column")
    return path, totals


# ---------------------------------------------------------------- the plan


@dataclass
class Plan:
    """What a run will cost, before anything is counted.

    Attributes
    ----------
    colours : the number of colours p.
    tasks : the count tasks, p + p(p-1)/2 + p(p-1)(p-2)/6.
    largest_task_bytes : the most memory one count task may take (an upper bound).
    shipped_bytes : the bytes the count tasks fetch in all (an upper bound).
    edges : the edges the files list (each file's repeats merged).
    files : the files read.
    worker_bytes : the memory the plan lets one task of the smallest worker take.
    workers : the workers seen.
    """

    colours: int
    tasks: int
    largest_task_bytes: int
    shipped_bytes: int
    edges: int
    files: int
    worker_bytes: int
    workers: int

    def __str__(self) -> str:
        gib = 2.0 ** 30
        return (f"{self.files} files, {self.edges} edges listed; {self.colours} colours, "
                f"{self.tasks} count tasks; largest task {self.largest_task_bytes / gib:.3g} GiB "
                f"(a worker may use {self.worker_bytes / gib:.3g} GiB for one); "
                f"{self.shipped_bytes / gib:.3g} GiB shipped; {self.workers} workers")


def _task_sizes(edge_table: np.ndarray, vertex_table: np.ndarray, p: int):
    """(edges, vertices) bounds of every count task at p colours, as two flat arrays."""
    E = edge_table[_core_table_offset(p):_core_table_offset(p) + p * p].reshape(p, p)
    M = np.triu(E) + np.triu(E, 1).T  # M[a, b] = edges between a and b, either order
    V = vertex_table[p * (p - 1) // 2: p * (p - 1) // 2 + p]
    a, b = np.triu_indices(p, 1)
    edges = [np.diag(M), M[a, a] + M[b, b] + M[a, b]]
    vertices = [V, V[a] + V[b]]
    if p >= 3:
        x, y, z = np.array([t for t in _combinations(p, 3)]).T
        edges.append(M[x, y] + M[x, z] + M[y, z])
        vertices.append(V[x] + V[y] + V[z])
    return np.concatenate(edges), np.concatenate(vertices)


def _core_table_offset(p: int) -> int:
    q = p - 1
    return q * (q + 1) * (2 * q + 1) // 6


def _combinations(p: int, r: int):
    from itertools import combinations
    return combinations(range(p), r)


def _colour_sets(p: int) -> List[Tuple[int, ...]]:
    """Every set of one to three colours, in the order of _task_sizes."""
    return ([(a,) for a in range(p)] + list(_combinations(p, 2))
            + (list(_combinations(p, 3)) if p >= 3 else []))


def _task_bytes(edges: np.ndarray, vertices: np.ndarray) -> np.ndarray:
    work = np.array([_core.working_bytes(int(e), int(n), 0) for e, n in zip(edges, vertices)],
                    dtype=np.float64)
    return INPUT_BYTES_PER_EDGE * edges + RESULT_BYTES_PER_VERTEX * vertices + work


def _choose(edge_table, vertex_table, colours: Optional[int], budget: int, nthreads: int,
            workers: int, files: int, read_peak: int) -> Plan:
    """The plan for the census: the fewest colours whose tasks all fit the budget and
    that give every worker a task, or the colours asked for."""
    total_edges = int(edge_table[0])
    if read_peak > budget:
        raise MemoryError(
            f"tritally.distributed: reading the largest file needs about {read_peak / 2**30:.3g} "
            f"GiB, more than a worker may use ({budget / 2**30:.3g} GiB): cut it into smaller files")
    choices = [colours] if colours is not None else range(1, MAX_COLOURS + 1)
    best = None
    for p in choices:
        edges, vertices = _task_sizes(edge_table, vertex_table, p)
        need = _task_bytes(edges, vertices)
        # The worker's other threads hold the edges of the tasks they fetch meanwhile.
        largest = int(need.max() + (nthreads - 1) * INPUT_BYTES_PER_EDGE * edges.max())
        candidate = Plan(colours=p, tasks=len(edges), largest_task_bytes=largest,
                         shipped_bytes=int(INPUT_BYTES_PER_EDGE * edges.sum()
                                           + 24 * vertices.sum()),
                         edges=total_edges, files=files, worker_bytes=int(budget),
                         workers=workers)
        if largest <= budget:
            best = candidate
            if colours is not None or len(edges) >= workers:
                return candidate
        elif best is not None:
            return best
        last = candidate
    if best is not None:
        return best
    if colours is not None:
        raise MemoryError(
            f"tritally.distributed: at {colours} colours the largest task needs "
            f"{last.largest_task_bytes / 2**30:.3g} GiB, more than a worker may use "
            f"({budget / 2**30:.3g} GiB); leave colours to the plan or give the workers more memory")
    raise MemoryError(
        f"tritally.distributed: no colouring up to {MAX_COLOURS} colours fits the workers: the "
        f"largest task needs {last.largest_task_bytes / 2**30:.3g} GiB at {MAX_COLOURS} colours, "
        f"a worker may use {budget / 2**30:.3g} GiB; give the workers more memory")


def _worker_budget(client) -> Tuple[int, int, int]:
    """(bytes a task may take on the smallest worker, its threads at most, workers)."""
    # A worker lost just before, its loss not yet seen by the scheduler, answers with
    # an error rather than its memory: it counts as holding none.
    held = {a: m for a, m in client.run(_process_memory, on_error="return").items()
            if isinstance(m, int)}
    info = client.scheduler_info()["workers"]
    if not info:
        raise RuntimeError("tritally.distributed: the cluster has no workers")
    totals = None
    budgets, threads = [], []
    for address, w in info.items():
        limit = w.get("memory_limit") or 0
        if not limit:
            if totals is None:
                totals = {a: m for a, m in client.run(_host_memory, on_error="return").items()
                          if isinstance(m, int)}
            same_host = sum(1 for x in info.values() if x.get("host") == w.get("host"))
            limit = totals.get(address, 0) // max(1, same_host)
        budgets.append(int(MEMORY_SHARE * limit) - held.get(address, 0))
        threads.append(int(w.get("nthreads", 1)))
    return max(0, min(budgets)), max(threads), len(info)


def _process_memory(dask_worker=None) -> int:
    """The worker's resident memory beyond the data it holds (which it can move to
    disk), once the memory its heap kept of earlier tasks has been handed back (that
    memory is the worker's to reuse, not taken)."""
    try:
        import ctypes
        ctypes.CDLL("libc.so.6").malloc_trim(0)
    except (OSError, AttributeError):
        pass
    import psutil
    state = getattr(dask_worker, "state", None)
    held = int(getattr(state, "nbytes", 0) or 0)
    return max(0, int(psutil.Process().memory_info().rss) - held)


def _host_memory() -> int:
    import psutil
    return int(psutil.virtual_memory().total)


def _files(edges: EdgeFiles) -> List[str]:
    items = [edges] if isinstance(edges, (str, bytes, os.PathLike)) else list(edges)
    files: List[str] = []
    for item in items:
        name = os.fsdecode(item)
        matched = sorted(_glob.glob(name)) if _glob.has_magic(name) else [name]
        if not matched:
            raise FileNotFoundError(f"tritally.distributed: no file matches {name}")
        files.extend(matched)
    if not files:
        raise ValueError("tritally.distributed: no edge files given")
    for f in files:
        if not os.path.isfile(f):
            raise FileNotFoundError(f"tritally.distributed: {f}: no such file")
    return [os.path.abspath(f) for f in files]


class _Session:
    """The client of a call: the one given, the default one, or a LocalCluster of the
    machine's cores started for the call and closed after it."""

    def __init__(self, client):
        self.own = None
        if client is None:
            from distributed import Client, get_client
            try:
                client = get_client()
            except ValueError:
                from distributed import LocalCluster
                self.own = LocalCluster(processes=True)
                client = Client(self.own)
        self.client = client

    def close(self):
        if self.own is not None:
            self.client.close()
            self.own.close()


def _read_and_plan(client, files: List[str], colours: Optional[int], tag: str):
    budget, nthreads, workers = _worker_budget(client)
    reads = [client.submit(_read_file, f, key=f"tritally-read-{tag}-{i}", pure=False)
             for i, f in enumerate(files)]
    censuses = [client.submit(_census_of, r, key=f"tritally-census-{tag}-{i}")
                for i, r in enumerate(reads)]
    _wait_through_lost_workers(client, censuses, tag)
    censuses = client.gather(censuses)
    edge_table = np.sum([c[0] for c in censuses], axis=0)
    vertex_table = _vertex_bound(np.sum([c[1] for c in censuses], axis=0),
                                 [c[2] for c in censuses if c[2] is not None])
    read_peak = READ_BYTES_PER_EDGE * max(int(c[0][0]) for c in censuses)
    try:
        the_plan = _choose(edge_table, vertex_table, colours, budget, nthreads, workers,
                           len(files), read_peak)
    except MemoryError:
        client.cancel(reads)
        raise
    return the_plan, reads


# The most ids whose colours the client tallies to bound the vertices of each
# class (for every colour count, about a second's work).
ID_RANGE_CENSUS = 2**25


def _vertex_bound(summed: np.ndarray, bounds) -> np.ndarray:
    """The vertices of each class, bounded: the files' own tallies summed (a vertex in
    several files counted in each, an .npy file's endpoints counted each), and, where
    the ids span few enough values, every id of the span tallied, whichever is less."""
    if not bounds:
        return summed
    lowest = min(b[0] for b in bounds)
    span = max(b[1] for b in bounds) - lowest + 1
    if span > ID_RANGE_CENSUS:
        return summed
    return np.minimum(summed, _core.census_range(lowest, span, MAX_COLOURS, SEED))


def plan(edges: EdgeFiles, client=None, *, colours: Optional[int] = None) -> Plan:
    """What counting the graph of `edges` will cost, before anything is counted.

    The workers read the files and tally their edges by colour; from that the plan
    takes the fewest colours p (at most ``MAX_COLOURS``) whose every task fits the
    memory a worker may give it (``MEMORY_SHARE`` of its limit, less what it holds
    already, its other threads' fetched edges counted) and that give every worker a
    task, or checks the `colours` asked for.

    Raises
    ------
    MemoryError
        No colouring fits (or the one asked for does not), or a file is too large for
        a worker to read: nothing is counted.
    FileNotFoundError, ValueError
        A file that is missing or not an edge file (the reader's message).
    """
    session = _Session(client)
    try:
        the_plan, reads = _read_and_plan(session.client, _files(edges), colours,
                                         uuid.uuid4().hex[:8])
        session.client.cancel(reads)
        return the_plan
    finally:
        session.close()


# ---------------------------------------------------------------- the run


@dataclass
class Result:
    """The counts of a run and the clustering figures from them.

    Attributes
    ----------
    ids : int64 (n,), the vertex ids, increasing (None when written to `out`).
    triangles : int64 (n,), the triangles at each vertex.
    degree : int64 (n,), each vertex's distinct neighbours.
    local : float64 (n,), ``2 t / (d (d - 1))``, 0 below degree 2.
    vertices : int, n.
    triangle_count : int, the graph's triangles (the sum of ``triangles`` / 3).
    average : float, the mean of ``local`` (NaN for no vertex).
    transitivity : float, 3 x triangles / connected triples (0 without triples).
    plan : the :class:`Plan` the run followed.
    parts : the files written under `out` (empty otherwise).
    """

    ids: Optional[np.ndarray]
    triangles: Optional[np.ndarray]
    degree: Optional[np.ndarray]
    local: Optional[np.ndarray]
    vertices: int
    triangle_count: int
    average: float
    transitivity: float
    plan: Optional[Plan] = None
    parts: List[str] = field(default_factory=list)


def _figures(totals: Iterable[tuple]) -> Tuple[int, int, float, float]:
    """The whole graph's figures from the parts' totals, summed as Python integers: the
    triples of many parts pass 64 bits, and ``corners / triples`` is then still one
    correctly rounded division."""
    vertices = corners = triples = 0
    local_sum = 0.0
    for n, c, t, s in totals:
        vertices += n
        corners += c
        triples += t
        local_sum += s
    average = local_sum / vertices if vertices else float("nan")
    transitivity = corners / triples if triples else 0.0
    return vertices, corners // 3, average, transitivity


def run(edges: EdgeFiles, client=None, *, colours: Optional[int] = None,
        out: Optional[Union[str, "os.PathLike"]] = None) -> Result:
    """Count the graph of `edges` on a Dask cluster: exact counts and clustering.

    Parameters
    ----------
    edges : a file name or glob, or a list of them
        The edge files (see the module's help); every worker must be able to open them
        by the same names.
    client : distributed.Client, optional
        The cluster; by default the current client, else a ``LocalCluster`` of this
        machine's cores, started for the call.
    colours : int, optional
        The number of colours; by default the plan's.
    out : folder, optional
        Write the result there rather than return it, for graphs whose result does not
        fit the client: ``part-CCC.mat``, one for each colour class written by the worker
        that merged it, with the column vectors ``ids`` (int64, increasing within the
        part), ``triangles``, ``degree`` (int64) and ``local`` (double); and
        ``summary.mat`` with ``colours``, ``vertices``, ``triangle_count``, ``average``,
        ``transitivity``. Earlier ``part-*.mat`` and ``summary.mat`` files there are
        removed first. The workers must see the folder by the same name.

    Returns
    -------
    Result
        Sorted ids with their triangles, degrees and local clustering (or, with `out`,
        the files written), and the whole graph's figures.

    Raises
    ------
    EngineFault
        (a RuntimeError) The scheduler made no progress with the run for
        ``STALL_SECONDS`` (300 s): no task of the run done for the first time, none
        executing for longer than at the last look, checked every
        ``STRANDED_CHECK_SECONDS``. Debian 12's Dask can break its own books after
        a lost worker and stop scheduling; the message says so where the scheduler
        shows it. A task whose workers all died (Dask's ``KilledWorker``) while the
        scheduler's books are broken is this fault too. Rerunning helps, on a
        restarted scheduler if the fault recurs.
    MemoryError, FileNotFoundError, ValueError
        As :func:`plan` raises them, before anything is counted.
    """
    session = _Session(client)
    files = _files(edges)
    try:
        for attempt in range(RUNS):
            try:
                return _run(session.client, files, colours, out)
            except _LOST_STATE:
                if attempt + 1 == RUNS:
                    raise
            except Exception as error:
                # A task whose workers all died is the scheduler's fault, not the
                # task's, where the scheduler's books are broken: it failed the
                # transitions that would have let the task finish.
                from distributed import KilledWorker
                if not isinstance(error, KilledWorker):
                    raise
                fault = _scheduler_fault(session.client)
                if not fault:
                    raise
                raise EngineFault(_stall_message(None, fault)) from error
    finally:
        session.close()


def _run(client, files, colours, out) -> Result:
    tag = uuid.uuid4().hex[:8]
    if out is not None:
        out = os.path.abspath(os.fsdecode(out))
        os.makedirs(out, exist_ok=True)
        for old in _glob.glob(os.path.join(out, "part-*.mat")) + [os.path.join(out, "summary.mat")]:
            if os.path.exists(old):
                os.remove(old)
    the_plan, reads = _read_and_plan(client, files, colours, tag)
    p = the_plan.colours
    splits = [client.submit(_split, r, p, key=f"tritally-split-{tag}-{i}", retries=RETRIES)
              for i, r in enumerate(reads)]
    del reads
    buckets = {}

    def bucket(i: int, a: int, b: int):
        k = min(a, b) * p + max(a, b)
        if (i, k) not in buckets:
            buckets[i, k] = client.submit(_take, splits[i], k, retries=RETRIES,
                                          key=f"tritally-bucket-{tag}-{i}-{k}")
        return buckets[i, k]

    counts = {}
    for members in _colour_sets(p):
        if len(members) == 1:
            pairs = [(members[0], members[0])]
        elif len(members) == 2:
            a, b = members
            pairs = [(a, a), (b, b), (a, b)]
        else:
            a, b, c = members
            pairs = [(a, b), (a, c), (b, c)]
        lists = [bucket(i, x, y) for i in range(len(splits)) for x, y in pairs]
        name = "-".join(map(str, members))
        counts[members] = client.submit(_count, members, p, *lists, retries=RETRIES,
                                        key=f"tritally-count-{tag}-{name}")
    # The client lets go of what only the count tasks need, so that Dask frees it
    # as they end.
    splits.clear()
    buckets.clear()
    classes = []
    for c in range(p):
        parts = [client.submit(operator.getitem, future, members.index(c), retries=RETRIES,
                               key=f"tritally-part-{tag}-{'-'.join(map(str, members))}-{c}")
                 for members, future in counts.items() if c in members]
        classes.append(client.submit(_reduce, c, out, *parts, retries=RETRIES,
                                     key=f"tritally-reduce-{tag}-{c}"))
    del counts
    _wait_through_lost_workers(client, classes, tag)
    results = client.gather(classes)
    del classes
    vertices, triangle_count, average, transitivity = _figures(r[-1] for r in results)
    if out is not None:
        from scipy.io import savemat
        parts = [r[0] for r in results]
        savemat(os.path.join(out, "summary.mat"),
                {"colours": float(p), "vertices": float(vertices),
                 "triangle_count": np.array([[triangle_count]], np.int64), "average": average,
                 "transitivity": transitivity})
        return Result(None, None, None, None, vertices, triangle_count, average, transitivity,
                      the_plan, parts)
    ids = np.concatenate([r[0] for r in results])
    order = np.argsort(ids, kind="stable")
    pick = lambda k: np.concatenate([r[k] for r in results])[order]  # noqa: E731
    return Result(ids[order], pick(1), pick(2), pick(3), vertices, triangle_count, average,
                  transitivity, the_plan)


# Dask runs a task again this many times when it fails for a lost worker's sake: in
# Debian 12's Dask a task can start on a worker that lost, with another worker, the
# data it was sent to use (a KeyError of that data's key).
RETRIES = 3
# The whole run is made again, from the files, this many times in all where the
# tasks' retries did not suffice: the counts are exact, whatever the attempt.
RUNS = 3


def _lost_state_errors():
    errors = [KeyError]
    try:
        from distributed.comm.core import CommClosedError
        errors.append(CommClosedError)
    except ImportError:
        pass
    return tuple(errors)


_LOST_STATE = _lost_state_errors()


# How often the client looks for tasks that a lost worker left stranded.
STRANDED_CHECK_SECONDS = 5.0


def _stranded_tasks(dask_scheduler, tag: str) -> dict:
    """The run's tasks assigned to a worker although data they need is no longer held,
    with that worker's address: after a lost worker, Debian 12's Dask can leave a task
    so, computing its data again only once the task is done, which it never is."""
    stranded = {}
    for key, task in dask_scheduler.tasks.items():
        if task.state != "processing" or tag not in str(key) or task.processing_on is None:
            continue
        if any(dep.state != "memory" for dep in task.dependencies):
            stranded[key] = task.processing_on.address
    return stranded


async def _leave() -> None:
    """Ends this worker process at once: its nanny, where it has one, starts another.
    (A coroutine, as Dask runs only those without waiting for their answer.)"""
    os._exit(1)


# How long the run may go without progress before it is given up: no task of the run
# done for the first time, and none reported executing on a worker for longer than at
# the last look. A wait longer than this for one task's data to be shipped is taken
# as a stall too.
STALL_SECONDS = 300.0


class EngineFault(RuntimeError):
    """The Dask scheduler stopped making progress with the run (its own fault, seen in
    Debian 12's Dask after a worker was lost): the run is given up and can be rerun."""


def _progress(dask_scheduler, tag: str):
    """(the run's tasks whose data is held, the run's tasks executing on workers with
    the time they have run, the scheduler's own fault or ''): what tells a slow run
    from a stalled one."""
    held = [str(key) for key, ts in dask_scheduler.tasks.items()
            if ts.state == "memory" and tag in str(key)]
    executing = []
    for ws in dask_scheduler.workers.values():
        for ts, seconds in getattr(ws, "executing", {}).items():
            if tag in str(ts.key):
                executing.append((str(ts.key), round(float(seconds), 1)))
    faults = []
    if not dask_scheduler.workers:
        faults.append("it has no workers left (those lost were not started again)")
    try:
        dask_scheduler.total_occupancy
    except AssertionError as error:
        faults.append(f"its occupancy books are broken ({error})")
    return held, sorted(executing), "; ".join(faults)


def _scheduler_fault(client) -> str:
    """What the scheduler shows of its own fault ('' where none or where it cannot
    be asked)."""
    try:
        return client.run_on_scheduler(_progress, tag="tritally-none")[2]
    except (OSError, TimeoutError):
        return ""


def _stall_message(seconds: Optional[float], fault: str) -> str:
    what = ("made no progress with the run for " + f"{seconds:g} s" if seconds is not None
            else "failed the run")
    return (f"tritally.distributed: the Dask scheduler {what}" + (f": {fault}" if fault else "")
            + "; the run was given up. This is a fault of the scheduler, not of the graph: "
            "run it again (on a restarted cluster if it recurs)")


def _wait_through_lost_workers(client, futures, tag: str) -> None:
    """Waits for the futures. A worker found twice in a row with a stranded task is
    ended, as if lost: Dask then schedules its tasks again, the data they need
    computed again from the files, by the path every lost worker takes. A run that
    makes no progress for STALL_SECONDS (no task of the run done for the first time,
    none executing longer than before) raises EngineFault."""
    from distributed import wait
    suspects: dict = {}
    done: set = set()
    executing: list = []
    since = time.monotonic()
    while True:
        try:
            wait(futures, timeout=STRANDED_CHECK_SECONDS)
            return
        except TimeoutError:
            pass
        try:
            held, now_executing, fault = client.run_on_scheduler(_progress, tag=tag)
            reached = True
        except (OSError, TimeoutError) as error:
            held, now_executing, fault = [], executing, f"it cannot be reached ({error})"
            reached = False
        new = set(held) - done
        if new or now_executing != executing:
            done |= new
            since = time.monotonic()
        executing = now_executing
        if time.monotonic() - since > STALL_SECONDS:
            raise EngineFault(_stall_message(STALL_SECONDS, fault))
        if not reached:
            continue
        stranded = client.run_on_scheduler(_stranded_tasks, tag=tag)
        again = {address for key, address in stranded.items() if suspects.get(key) == address}
        if again:
            try:
                client.run(_leave, workers=sorted(again), wait=False)
            except OSError:
                pass  # the worker is going already: the scheduler will see it lost
        suspects = {k: a for k, a in stranded.items() if a not in again}


def cornertally(edges: EdgeFiles, client=None, *, colours: Optional[int] = None,
                out: Optional[Union[str, "os.PathLike"]] = None):
    """``ids, T``: the sorted vertex ids of the graph of `edges` and the exact number of
    triangles at each, as int64 arrays, counted on a Dask cluster (see :func:`run`).

    With `out`, the result is written there as :func:`run` writes it and the list of
    part files is returned instead.
    """
    result = run(edges, client, colours=colours, out=out)
    if out is not None:
        return result.parts
    return result.ids, result.triangles


def clustering_stats(edges: EdgeFiles, client=None, *, colours: Optional[int] = None,
                     out: Optional[Union[str, "os.PathLike"]] = None) -> Result:
    """The counts with local clustering, its average and the transitivity: :func:`run`."""
    return run(edges, client, colours=colours, out=out)


def load(out: Union[str, "os.PathLike"]) -> Result:
    """The result a run wrote under `out`, its parts merged in id order."""
    from scipy.io import loadmat
    out = os.fsdecode(out)
    parts = sorted(_glob.glob(os.path.join(out, "part-*.mat")))
    if not parts:
        raise FileNotFoundError(f"tritally.distributed: no part-*.mat files in {out}")
    data = [loadmat(f) for f in parts]
    summary = loadmat(os.path.join(out, "summary.mat"))
    ids = np.concatenate([d["ids"].reshape(-1) for d in data]).astype(np.int64)
    order = np.argsort(ids, kind="stable")
    column = lambda name, kind: np.concatenate(  # noqa: E731
        [d[name].reshape(-1) for d in data]).astype(kind)[order]
    return Result(ids[order], column("triangles", np.int64), column("degree", np.int64),
                  column("local", np.float64), int(summary["vertices"].item()),
                  int(summary["triangle_count"].item()), float(summary["average"].item()),
                  float(summary["transitivity"].item()), None, parts)


# ---------------------------------------------------------------- the shell command


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m tritally.distributed",
        description="Exact per-vertex triangle counts and clustering of the graph of edge "
                    "files, on a Dask cluster; the result as MAT files under --out.")
    parser.add_argument("edges", nargs="+", help="edge files or globs (quoted)")
    parser.add_argument("--scheduler-file", help="the cluster's scheduler file "
                        "(default: a LocalCluster of this machine's cores)")
    parser.add_argument("--colours", type=int, help="the number of colours (default: the plan's)")
    parser.add_argument("--plan", action="store_true", help="print the plan and stop")
    parser.add_argument("--out", help="the folder of the result (needed unless --plan)")
    args = parser.parse_args(argv)
    if args.out is None and not args.plan:
        parser.error("--out is needed to run")
    client = None
    try:
        from distributed import Client
        if args.scheduler_file:
            client = Client(scheduler_file=args.scheduler_file)
        if args.plan:
            print(plan(args.edges, client, colours=args.colours))
            return 0
        result = run(args.edges, client, colours=args.colours, out=args.out)
    except (MemoryError, OSError, ValueError, RuntimeError) as error:
        print(f"tritally.distributed: {error}".replace("tritally.distributed: tritally.distributed: ",
                                                        "tritally.distributed: "), file=sys.stderr)
        return 1
    finally:
        if client is not None:
            client.close()
    print(result.plan)
    print(f"{result.vertices} vertices, {result.triangle_count} triangles, average clustering "
          f"{result.average:.6g}, transitivity {result.transitivity:.6g}; "
          f"{len(result.parts)} parts in {os.path.abspath(args.out)}")
    return 0


if __name__ == "__main__":
    # Run from the module under its own name, so that the tasks' functions reach
    # the workers as references to it rather than as copies of this script's.
    from tritally.distributed import main as _main
    sys.exit(_main())
