"""Ctrl-C stops a long call with KeyboardInterrupt, on one thread and on
several, and the next call runs normally."""
import os
import subprocess
import sys
import tempfile

import pytest

CHILD = r"""
import os, signal, sys, threading, time
import numpy as np, scipy.sparse as sp, tritally
# A Python started with SIGINT ignored (a background job of a shell) keeps
# it so: Ctrl-C's own handler, however the tests were started.
signal.signal(signal.SIGINT, signal.default_int_handler)
n = 3000                                   # the complete graph: seconds of counting
A = sp.csc_matrix(np.ones((n, n)) - np.eye(n))
seps = [2, 4, 8, 16, 32, 64, 128, 256, np.inf]
calls = {
    "cornertally": lambda: tritally.cornertally(A),
    "wedgeprobe": lambda: tritally.wedgeprobe(A, seps, 2**31 - 1, seed=1),  # minutes of draws
}
call = calls[sys.argv[1]]
# The disposition under test, whatever the child inherited: a shell's
# background job or nohup starts it with SIGINT ignored, and Python then
# installs no handler of its own.
signal.signal(signal.SIGINT, signal.default_int_handler)
threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
start = time.perf_counter()
try:
    call()
    print("finished after %.2f s" % (time.perf_counter() - start))
except KeyboardInterrupt:
    print("interrupted after %.2f s" % (time.perf_counter() - start))
small = sp.csc_matrix(np.ones((4, 4)) - np.eye(4))
print("next call:", tritally.cornertally(small).tolist())
"""


@pytest.mark.parametrize("threads", ["1", "4"])
@pytest.mark.parametrize("function", ["cornertally", "wedgeprobe"])
def test_ctrl_c_stops_a_long_call(function, threads):
    env = dict(os.environ, OMP_NUM_THREADS=threads)
    result = subprocess.run([sys.executable, "-c", CHILD, function], capture_output=True,
                            text=True, env=env, cwd=tempfile.gettempdir(), timeout=600)
    lines = result.stdout.splitlines()
    assert lines and lines[0].startswith("interrupted after"), result.stdout + result.stderr
    assert float(lines[0].split()[2]) < 2.0
    assert lines[1] == "next call: [3, 3, 3, 3]"
