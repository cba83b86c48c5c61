"""tritally.distributed on localhost clusters of worker processes: exactly the
counts of read_edges and cornertally in one process, through lost workers and
under memory limits, and the shell command with a scheduler file."""
import logging
import math
import os
import shutil
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import tritally
from conftest import SHARED

distributed = pytest.importorskip("distributed")
import tritally.distributed as td  # noqa: E402
from distributed.diagnostics.plugin import SchedulerPlugin  # noqa: E402

# Every wait on the cluster is bounded; these are generous for a loaded 2-core machine.
TIMEOUT = 120


def cluster(**options):
    settings = dict(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                    silence_logs=logging.ERROR)
    settings.update(options)
    return distributed.LocalCluster(**settings)


@pytest.fixture(scope="module")
def client():
    with cluster() as c, distributed.Client(c, timeout=TIMEOUT) as cl:
        yield cl


def write_list(path, edges):
    with open(path, "w") as f:
        f.write("".join(f"{a} {b}\n" for a, b in edges))
    return str(path)


def single_process(files):
    """ids and counts of the graph of the files, read and counted in one process."""
    joined = os.path.join(os.path.dirname(files[0]), "joined.txt")
    with open(joined, "w") as out:
        for name in files:
            if name.endswith(".npy"):
                out.write("".join(f"{a} {b}\n" for a, b in np.load(name)))
            else:
                with open(name) as f:
                    out.write(f.read().rstrip("\n") + "\n")
    A, ids = tritally.read_edges(joined)
    os.remove(joined)
    return ids, tritally.cornertally(A), tritally.clustering_stats(A)


def erdos_renyi(rng, n, m):
    return np.c_[rng.integers(0, n, m), rng.integers(0, n, m)]


def chung_lu(rng, n, m, exponent=2.1):
    w = np.arange(1, n + 1) ** (-1.0 / (exponent - 1))
    w /= w.sum()
    return np.c_[rng.choice(n, m, p=w), rng.choice(n, m, p=w)]


def split_into_files(folder, edges, parts):
    """The edges over `parts` text files, every other line reversed."""
    edges = edges.copy()
    edges[1::2] = edges[1::2, ::-1]
    return [write_list(folder / f"part{k}.txt", chunk)
            for k, chunk in enumerate(np.array_split(edges, parts))]


def assert_same(result, ids, counts, stats=None):
    np.testing.assert_array_equal(result.ids, ids)
    np.testing.assert_array_equal(result.triangles, counts)
    if stats is not None:
        np.testing.assert_array_equal(result.degree, stats.degree)
        np.testing.assert_array_equal(result.local, stats.local)
        assert result.transitivity == pytest.approx(stats.transitivity, rel=1e-12)
        assert result.average == pytest.approx(stats.average, rel=1e-12)
        assert result.triangle_count == counts.sum() // 3


def graph_files(kind, folder):
    rng = np.random.default_rng(30)
    if kind == "er":
        return split_into_files(folder, erdos_renyi(rng, 3000, 30000), 3)
    if kind == "chung-lu":
        return split_into_files(folder, chung_lu(rng, 5000, 40000), 3)
    path = os.path.join(SHARED, "CA-HepTh.txt")
    if not os.path.exists(path):
        pytest.skip(f"shared graph CA-HepTh.txt not present at {SHARED}")
    return [path]


@pytest.mark.parametrize("kind", ["er", "chung-lu", "CA-HepTh"])
def test_exact_for_every_colour_count(client, tmp_path, kind):
    files = graph_files(kind, tmp_path)
    ids, counts, stats = single_process(files)
    for p in range(1, 7):
        result = td.run(files, client, colours=p)
        assert result.plan.colours == p and result.plan.tasks == p + math.comb(p, 2) + math.comb(p, 3)
        assert_same(result, ids, counts, stats)


BIG = 2**63 - 1
CASES = [
    # (name, files: each a list of edges, or ("npy", edges)): the cases that break
    # schemes which drop, double or misplace an edge or a vertex
    ("empty colour classes", [[(1, 2), (2, 3), (3, 1)]]),
    ("a hub larger than a block",
     [[(0, k) for k in range(1, 3001)], [(k, k % 3000 + 1) for k in range(1, 3001)]]),
    ("ids near both ends of 64 bits",
     [[(-BIG - 1, BIG), (BIG, BIG - 1), (BIG - 1, -BIG - 1), (-BIG, -BIG - 1), (-BIG, BIG)],
      ("npy", [(BIG - 1, -BIG), (-BIG - 1, 2**62)])]),
    ("one edge split across files in both directions",
     [[(1, 2), (2, 3)], [(3, 1)], [(1, 3)], [(2, 1), (4, 4)]]),
    ("repeats across files",
     [[(1, 2), (2, 3), (3, 4), (4, 1), (1, 3)]] * 3 + [("npy", [(2, 4), (4, 2), (1, 3)])]),
]


@pytest.mark.parametrize("files", [c[1] for c in CASES], ids=[c[0] for c in CASES])
def test_cases_that_break_naive_schemes(client, tmp_path, files):
    names = []
    for k, f in enumerate(files):
        if isinstance(f, tuple):
            names.append(str(tmp_path / f"f{k}.npy"))
            np.save(names[-1], np.array(f[1], dtype=np.int64))
        else:
            names.append(write_list(tmp_path / f"f{k}.txt", f))
    ids, counts, stats = single_process(names)
    for p in (1, 2, 4, 6):
        assert_same(td.run(names, client, colours=p), ids, counts, stats)


def test_globs_gzip_and_the_result_written_in_parts(client, tmp_path):
    rng = np.random.default_rng(4)
    files = split_into_files(tmp_path, chung_lu(rng, 2000, 15000), 2)
    import gzip
    with open(files[1], "rb") as f, gzip.open(files[1] + ".gz", "wb") as g:
        g.write(f.read())
    ids, counts, stats = single_process(files)
    os.remove(files[1])
    out = tmp_path / "out"
    out.mkdir()
    (out / "part-099.mat").write_bytes(b"an earlier run's")
    parts = td.cornertally(str(tmp_path / "part*"), client, colours=3, out=out)
    assert sorted(os.path.basename(p) for p in parts) == ["part-000.mat", "part-001.mat",
                                                          "part-002.mat"]
    assert_same(td.load(out), ids, counts, stats)
    got_ids, got_counts = td.cornertally([str(tmp_path / "part*")], client)
    np.testing.assert_array_equal(got_ids, ids)
    np.testing.assert_array_equal(got_counts, counts)


def test_errors_before_anything_is_counted(client, tmp_path):
    with pytest.raises(FileNotFoundError, match="no file matches"):
        td.plan(str(tmp_path / "none*.txt"), client)
    with pytest.raises(FileNotFoundError, match="no such file"):
        td.plan([str(tmp_path / "missing.txt")], client)
    bad = write_list(tmp_path / "bad.txt", [(1, 2)])
    with open(bad, "a") as f:
        f.write("3 x\n")
    with pytest.raises(ValueError, match="line 2"):
        td.run([bad], client)
    np.save(tmp_path / "floats.npy", np.zeros((3, 2)))
    with pytest.raises(ValueError, match="integer vertex ids"):
        td.run([str(tmp_path / "floats.npy")], client)


def test_the_plan_refuses_what_fits_no_colouring():
    """A plan's choice from a census (the tables as the workers return them): the
    fewest colours that fit, and a clear refusal where none does, as where one hub's
    edges within its own class exceed any worker."""
    u = np.zeros(50000, np.int64)
    v = np.arange(1, 50001, dtype=np.int64)
    ids = np.unique(np.r_[u, v])
    edges, vertices = td._core.census(u, v, ids, td.MAX_COLOURS, td.SEED)
    roomy = td._choose(edges, vertices, None, 10**9, 1, 1, 1, 0)
    assert roomy.colours == 1 and roomy.tasks == 1
    # The hub's edges to each class stay together: at 40 colours still too many.
    with pytest.raises(MemoryError, match="no colouring up to 40 colours fits"):
        td._choose(edges, vertices, None, 10**5, 1, 1, 1, 0)
    with pytest.raises(MemoryError, match="at 3 colours the largest task needs"):
        td._choose(edges, vertices, 3, 10**5, 1, 1, 1, 0)
    with pytest.raises(MemoryError, match="cut it into smaller files"):
        td._choose(edges, vertices, None, 10**9, 1, 1, 1, 2 * 10**9)
    many_workers = td._choose(edges, vertices, None, 10**9, 1, 30, 1, 0)
    assert many_workers.tasks >= 30


class KillWorkers(SchedulerPlugin):
    """Kills, with SIGKILL, the worker that holds a count task's result as the share
    of count tasks done first reaches each of `fractions`."""

    def __init__(self, scheduler, total, fractions):
        self.scheduler = scheduler
        self.marks = [math.ceil(f * total) for f in fractions]
        self.done = 0
        self.killed = []

    def transition(self, key, start, finish, *args, **kwargs):
        if finish != "memory" or not str(key).startswith("tritally-count-") or not self.marks:
            return
        self.done += 1
        if self.done < self.marks[0]:
            return
        task = self.scheduler.tasks.get(key)
        holders = list(task.who_has) if task is not None else []
        if holders and holders[0].pid:
            self.marks.pop(0)
            os.kill(holders[0].pid, signal.SIGKILL)
            self.killed.append(self.done)


def test_exact_through_workers_killed_at_30_and_70_percent(tmp_path, monkeypatch):
    rng = np.random.default_rng(7)
    files = split_into_files(tmp_path, chung_lu(rng, 20000, 120000), 4)
    ids, counts, stats = single_process(files)
    p = 6
    # This run takes seconds: a minute without progress is a stall.
    monkeypatch.setattr(td, "STALL_SECONDS", 60.0)
    # Now and then, after a worker killed so, Debian 12's Dask breaks its own books and
    # stops scheduling: only that fault, which run() reports as EngineFault, is met with
    # a fresh cluster, at most 3 attempts in all. A wrong count fails at once.
    for attempt in range(3):
        with cluster() as c, distributed.Client(c, timeout=TIMEOUT) as client:
            killer = KillWorkers(c.scheduler, p + math.comb(p, 2) + math.comb(p, 3), [0.3, 0.7])
            c.scheduler.add_plugin(killer)
            try:
                result = td.run(files, client, colours=p)
            except td.EngineFault:
                if attempt == 2:
                    raise
                continue
            assert killer.killed == [13, 29]
            assert_same(result, ids, counts, stats)
            return


def test_memory_limit_below_the_graph_chooses_the_colours(tmp_path):
    rng = np.random.default_rng(8)
    edges = erdos_renyi(rng, 300000, 4000000)
    files = []
    for k, chunk in enumerate(np.array_split(edges, 12)):
        files.append(str(tmp_path / f"chunk{k}.npy"))
        np.save(files[-1], chunk)
    limit = 320 * 2**20
    with cluster(memory_limit=limit) as c, distributed.Client(c, timeout=TIMEOUT) as client:
        with pytest.raises(MemoryError, match="at 1 colours the largest task needs"):
            td.plan(files, client, colours=1)
        the_plan = td.plan(files, client)
        whole = td._task_bytes(np.array([the_plan.edges]), np.array([300000]))[0]
        assert whole > limit
        assert the_plan.colours > 1 and the_plan.largest_task_bytes <= the_plan.worker_bytes
        result = td.run(files, client)
        assert result.plan.colours > 1
        assert result.plan.largest_task_bytes <= result.plan.worker_bytes
    u, v = edges[:, 0].astype(np.int64), edges[:, 1].astype(np.int64)
    want_ids, want, _ = tritally._core.tally_edges([(u, v)], 1, 0, [], 0)
    np.testing.assert_array_equal(result.ids, want_ids)
    np.testing.assert_array_equal(result.triangles, want)


def _sleep_then(seconds, value):
    time.sleep(seconds)
    return value


@pytest.mark.parametrize("name, options, stalls", [
    ("a task no worker can take", dict(resources={"absent": 1}), True),
    ("a task that runs longer than the stall limit", {}, False),
])
def test_a_stalled_run_ends_and_a_long_task_does_not(client, monkeypatch, name, options, stalls):
    monkeypatch.setattr(td, "STALL_SECONDS", 3.0)
    monkeypatch.setattr(td, "STRANDED_CHECK_SECONDS", 0.5)
    tag = f"stall{int(stalls)}"
    future = client.submit(_sleep_then, 8.0, 42, key=f"tritally-test-{tag}", **options)
    start = time.monotonic()
    try:
        if stalls:
            with pytest.raises(td.EngineFault, match="made no progress with the run for 3 s"):
                td._wait_through_lost_workers(client, [future], tag)
            assert time.monotonic() - start < 3.0 + 30
        else:
            td._wait_through_lost_workers(client, [future], tag)
            assert future.result() == 42
    finally:
        client.cancel(future)


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"no {what} within {TIMEOUT} s")
        time.sleep(0.1)


def test_shell_command_with_a_scheduler_file(tmp_path):
    rng = np.random.default_rng(9)
    files = split_into_files(tmp_path, chung_lu(rng, 3000, 20000), 2)
    ids, counts, stats = single_process(files)
    scheduler_file = str(tmp_path / "scheduler.json")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(os.path.dirname(os.path.abspath(tritally.__file__)))]
        + [p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p])
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    scheduler = subprocess.Popen([shutil.which("dask-scheduler") or "dask-scheduler",
                                  "--scheduler-file", scheduler_file, "--host", "127.0.0.1",
                                  "--port", "0", "--dashboard-address", "127.0.0.1:0"], **quiet)
    workers = None
    try:
        wait_for(lambda: os.path.exists(scheduler_file) and os.path.getsize(scheduler_file) > 0,
                 "scheduler file")
        workers = subprocess.Popen([shutil.which("dask-worker") or "dask-worker",
                                    "--scheduler-file", scheduler_file, "--nworkers", "2",
                                    "--nthreads", "2", "--no-dashboard"], **quiet)
        with distributed.Client(scheduler_file=scheduler_file, timeout=TIMEOUT) as client:
            client.wait_for_workers(2, timeout=TIMEOUT)
        out = tmp_path / "result"
        command = [sys.executable, "-m", "tritally.distributed", *files,
                   "--scheduler-file", scheduler_file, "--colours", "4", "--out", str(out)]
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=TIMEOUT)
        assert done.returncode == 0, done.stderr
        assert f"{ids.size} vertices, {counts.sum() // 3} triangles" in done.stdout
        assert "4 colours, 14 count tasks" in done.stdout
        assert_same(td.load(out), ids, counts, stats)
        planned = subprocess.run(command[:-2] + ["--plan"], env=env, capture_output=True,
                                 text=True, timeout=TIMEOUT)
        assert planned.returncode == 0 and "largest task" in planned.stdout
        missing = subprocess.run(command[:3] + [str(tmp_path / "none.txt"), "--scheduler-file",
                                                scheduler_file, "--out", str(out)],
                                 env=env, capture_output=True, text=True, timeout=TIMEOUT)
        assert missing.returncode == 1 and "no such file" in missing.stderr
        octave = shutil.which("octave-cli")
        if octave:
            script = ("n = 0; t = int64(0); for f = dir(fullfile(d, 'part-*.mat'))', "
                      "s = load(fullfile(d, f.name)); assert(isa(s.ids, 'int64')); "
                      "n = n + numel(s.ids); t = t + sum(s.triangles); end; "
                      "printf('%d %d\\n', n, t / 3);")
            read = subprocess.run([octave, "--norc", "--no-history", "-q", "--eval",
                                   f"d = '{out}'; {script}"], capture_output=True, text=True,
                                  timeout=TIMEOUT)
            assert read.returncode == 0, read.stderr
            assert read.stdout.split() == [str(ids.size), str(counts.sum() // 3)]
    finally:
        for process in (workers, scheduler):
            if process is not None:
                process.terminate()
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
