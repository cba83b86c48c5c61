"""What the Python binding's count of stored zeros (the ExplicitZerosWarning)
costs: the cornertally call against the same call with the count taken out
(the time it adds), and the count alone against the whole call (its share).

    /usr/bin/python3 bench/zero_check_bench.py [--shared DIR]

Graphs: the bundled ego-Facebook graph, soc-Slashdot0902 from the shared
folder when present, and the two random graphs of python_bench.py (10^6
vertices, 1.6*10^7 stored entries), each with float64 values and int64
indices, as read_edges gives them. On one thread and on all the
processors, the three in turn, round after round; medians.
"""
import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from python_bench import chung_lu, erdos_renyi, from_file, median_time  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shared", default=os.path.join(REPO, "..", "shared", "data", "graphs"))
    args = parser.parse_args()
    sys.path = [p for p in sys.path if os.path.abspath(p or ".") != os.path.join(REPO, "python")]
    import tritally
    from tritally import _explicit_zeros

    graphs = [("facebook_combined", lambda: from_file(tritally.bundled_graph()))]
    slashdot = os.path.join(args.shared, "soc-Slashdot0902.txt.gz")
    if os.path.exists(slashdot):
        graphs.append(("soc-Slashdot0902", lambda: from_file(slashdot)))
    rng = np.random.default_rng(2026)
    graphs.append(("ER 1e6", lambda: erdos_renyi(10**6, 8 * 10**6, rng)))
    graphs.append(("Chung-Lu 1e6", lambda: chung_lu(10**6, 8 * 10**6, 2.1, rng)))

    every = str(os.cpu_count())
    print(f"{'graph':20} {'entries':>11} {'threads':>7} {'call':>10} {'uncounted':>10} "
          f"{'added':>7} {'count alone':>11} {'share':>6}")
    for name, make in graphs:
        A = make().astype(np.float64)
        A.indptr, A.indices = A.indptr.astype(np.int64), A.indices.astype(np.int64)
        runs = 21 if A.nnz < 10**6 else 9

        def uncounted():
            # The same call with the count taken out.
            tritally._explicit_zeros = lambda matrix: 0
            try:
                tritally.cornertally(A)
            finally:
                tritally._explicit_zeros = _explicit_zeros

        for threads in ("1", every):
            os.environ["OMP_NUM_THREADS"] = threads
            tritally.cornertally(A)
            rounds = [(median_time(lambda: tritally.cornertally(A), 1), median_time(uncounted, 1),
                       median_time(lambda: _explicit_zeros(A), 1)) for _ in range(runs)]
            call, bare, count = np.median(np.array(rounds), axis=0)
            print(f"{name:20} {A.nnz:>11,} {threads:>7} {call * 1e3:>8.2f}ms {bare * 1e3:>8.2f}ms "
                  f"{100 * (call - bare) / bare:>+6.1f}% {count * 1e3:>9.3f}ms "
                  f"{100 * count / call:>5.1f}%")
    os.environ.pop("OMP_NUM_THREADS", None)


if __name__ == "__main__":
    main()
