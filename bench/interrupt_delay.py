"""Ctrl-C on dense graphs: the delay from SIGINT to the call's error, in
Octave and in Python, on K6000 and K10000 at 1, 2 and all threads, with the
signal sent at several moments of the call (fractions of its full length,
timed first in the same session).

    interrupt_delay.py MODULE_DIR PYTHON_PATH [--sizes 6000,10000]
                       [--threads 1,2,15] [--hosts octave,python]

MODULE_DIR holds the Octave modules (build/octave); PYTHON_PATH is put in
front of the child's PYTHONPATH ('' for the installed package)."""
import argparse
import os
import queue
import signal
import subprocess
import sys
import threading
import time

FRACTIONS = [0.02, 0.1, 0.3, 0.6, 0.9]

PYTHON_CHILD = r"""
import os, signal, sys, threading, time
import numpy as np, scipy.sparse as sp, tritally
# Python leaves SIGINT ignored where it started so (a background job of a
# shell): Ctrl-C's own handler, whatever the start.
signal.signal(signal.SIGINT, signal.default_int_handler)
n = int(sys.argv[1])
fractions = [float(f) for f in sys.argv[2].split(",")]
# The complete graph without a dense matrix: column k holds every row but k.
rows = np.tile(np.arange(n, dtype=np.int32), n).reshape(n, n)
keep = ~np.eye(n, dtype=bool)
indices = rows[keep]
del rows, keep
indptr = np.arange(0, n * (n - 1) + 1, n - 1, dtype=np.int64)
A = sp.csc_matrix((np.ones(indices.size, dtype=np.int8), indices, indptr), shape=(n, n))
start = time.perf_counter()
tritally.cornertally(A)
full = time.perf_counter() - start
print("full %.6f" % full, flush=True)
for f in fractions:
    sent = [0.0]
    def send():
        sent[0] = time.perf_counter()
        os.kill(os.getpid(), signal.SIGINT)
    timer = threading.Timer(f * full, send)
    start = time.perf_counter()
    timer.start()
    try:
        tritally.cornertally(A)
        timer.join()
        print("finished %.3f" % f, flush=True)
    except KeyboardInterrupt:
        print("caught %.3f %.6f" % (f, time.perf_counter() - sent[0]), flush=True)
"""


def python_delays(n, threads, pythonpath):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    if pythonpath:
        env["PYTHONPATH"] = pythonpath + os.pathsep + env.get("PYTHONPATH", "")
    out = subprocess.run([sys.executable, "-c", PYTHON_CHILD, str(n),
                          ",".join(str(f) for f in FRACTIONS)],
                         capture_output=True, text=True, env=env, timeout=3600)
    full, delays = None, []
    for line in out.stdout.splitlines():
        words = line.split()
        if words[0] == "full":
            full = float(words[1])
        elif words[0] == "caught":
            delays.append((float(words[1]), float(words[2])))
        elif words[0] == "finished":
            delays.append((float(words[1]), None))
    if full is None:
        raise RuntimeError(out.stdout + out.stderr)
    return full, delays


class Octave:
    def __init__(self, modules, threads):
        self.proc = subprocess.Popen(
            ["octave-cli", "--norc", "--no-history", "-q", "--interactive"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.send("PS1(''); addpath('%s'); setenv('OMP_NUM_THREADS', '%d');" % (modules, threads))

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def expect(self, words, timeout=3600):
        # A prompt may lead the line: what follows the first word wanted.
        if isinstance(words, str):
            words = (words,)
        deadline = time.time() + timeout
        while True:
            line = self.lines.get(timeout=max(deadline - time.time(), 0.01))
            at = [line.find(w) for w in words if w in line]
            if at:
                return line[min(at):]

    def close(self):
        try:
            self.send("exit")
            self.proc.wait(timeout=60)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


def octave_delays(n, threads, modules):
    octave = Octave(modules, threads)
    try:
        octave.send("K = ~speye(%d); disp('ready'); fflush(stdout);" % n)
        octave.expect("ready")
        octave.send("tic; cornertally(K); printf('full %.6f\\n', toc); fflush(stdout);")
        full = float(octave.expect("full").split()[1])
        delays = []
        for f in FRACTIONS:
            octave.send("disp('calling'); fflush(stdout); try; cornertally(K); "
                        "disp('finished'); catch err; printf('caught %s %.6f\\n', "
                        "err.identifier, time()); end; fflush(stdout);")
            octave.expect("calling")
            time.sleep(f * full)
            sent = time.time()
            octave.proc.send_signal(signal.SIGINT)
            line = octave.expect(("caught", "finished"))
            delays.append((f, float(line.split()[2]) - sent if line.startswith("caught")
                           else None))
        return full, delays
    finally:
        octave.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("modules")
    parser.add_argument("pythonpath")
    parser.add_argument("--sizes", default="6000,10000")
    parser.add_argument("--threads", default="1,2,%d" % os.cpu_count())
    parser.add_argument("--hosts", default="octave,python")
    args = parser.parse_args()
    print("Ctrl-C: seconds from SIGINT to the call's error, the signal at %s of the call's "
          "full length ('-' where the call ended first)." % ", ".join(str(f) for f in FRACTIONS),
          flush=True)
    print("%-7s %-7s %7s %9s  %s  %8s" % ("host", "graph", "threads", "full s",
                                         " ".join("%7s" % f for f in FRACTIONS), "worst"))
    worst_all = 0.0
    for host in args.hosts.split(","):
        for n in [int(s) for s in args.sizes.split(",")]:
            for t in [int(s) for s in args.threads.split(",")]:
                full, delays = (octave_delays(n, t, os.path.abspath(args.modules))
                                if host == "octave" else python_delays(n, t, args.pythonpath))
                seen = [d for _, d in delays if d is not None]
                worst = max(seen) if seen else 0.0
                worst_all = max(worst_all, worst)
                print("%-7s %-7s %7d %9.3f  %s  %8.3f" % (
                    host, "K%d" % n, t, full,
                    " ".join("%7s" % ("-" if d is None else "%.3f" % d) for _, d in delays),
                    worst), flush=True)
    print("worst delay %.3f s (target below 1 s)" % worst_all)


if __name__ == "__main__":
    main()
