"""Ctrl-C stops a long call with KeyboardInterrupt, on one thread and on
several, and the next call runs normally."""
import os
import subprocess
import sys
import tempfile

import pytest

from conftest import BUNDLED

CHILD = r"""
import os, signal, sys, threading, time
import numpy as np, scipy.sparse as sp, tritally
pairs = np.loadtxt(sys.argv[1], dtype=np.int64)
n = int(pairs.max()) + 1
A = sp.csc_matrix((np.ones(len(pairs)), (pairs[:, 0], pairs[:, 1])), shape=(n, n))
A = ((A + A.T) > 0).astype(np.float64).tocsc()
seps = [2, 4, 8, 16, 32, 64, 128, 256, np.inf]
threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
start = time.perf_counter()
try:
    tritally.wedgeprobe(A, seps, 2**31 - 1, seed=1)   # minutes of draws
    print("finished")
except KeyboardInterrupt:
    print("interrupted after %.2f s" % (time.perf_counter() - start))
print("next call:", tritally.wedgeprobe(A, seps, 100, seed=1, stats=False).shape)
"""


@pytest.mark.parametrize("threads", ["1", "4"])
def test_ctrl_c_stops_a_long_call(threads):
    env = dict(os.environ, OMP_NUM_THREADS=threads)
    result = subprocess.run([sys.executable, "-c", CHILD, BUNDLED], capture_output=True,
                            text=True, env=env, cwd=tempfile.gettempdir(), timeout=120)
    lines = result.stdout.splitlines()
    assert lines and lines[0].startswith("interrupted after"), result.stdout + result.stderr
    assert float(lines[0].split()[2]) < 5.0
    assert lines[1] == "next call: (8,)"
