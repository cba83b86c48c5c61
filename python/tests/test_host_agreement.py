"""The Python functions and the Octave modules give the same results on the
same pattern: the bundled graph, and a pattern that is not a simple graph
(where the counts depend on which column holds which entry). wedgeprobe
seeds its draws from one value of the host's random stream; handed the same
seed, the binding's call must give the host's estimates and statistics."""
import gzip
import os
import shutil
import subprocess

import numpy as np
import pytest
import scipy.sparse as sp

import tritally
from tritally import _core
from conftest import BUNDLED, REPO, bundled_pattern, random_pattern

MODULES = os.path.join(REPO, "build", "octave")
SEPS = [2, 4, 8, 16, 32, 64, 128, 256, 512, 1024]

pytestmark = [
    pytest.mark.skipif(shutil.which("octave-cli") is None, reason="octave-cli not installed"),
    pytest.mark.skipif(not os.path.exists(os.path.join(MODULES, "cornertally.mex")),
                       reason=f"Octave modules not built in {MODULES} (make build)"),
]

OCTAVE_SCRIPT = r"""
addpath('{modules}');
names = {{{names}}};
for k = 1:numel(names)
  t = dlmread([names{{k}} '.in']);
  G = sparse(t(2:end, 1), t(2:end, 2), 1, t(1, 1), t(1, 1));
  warning('off', 'all');
  T = cornertally(G);
  rand('state', k);
  seed = rand();
  rand('state', k);
  [P, S] = wedgeprobe(G, {seps}, 3000);
  f = fopen([names{{k}} '.out'], 'w');
  fprintf(f, '%d\n', T);
  fprintf(f, '%.17g\n', seed, P, S.vertices, S.wedges, S.draws, S.closed, S.stderr, ...
          S.interval);
  fclose(f);
end
if exist('readedges') == 3
  [G, ids] = readedges('{gzipped}');
  [i, j] = find(G);
  f = fopen('read.out', 'w');
  fprintf(f, '%d %d\n', size(G, 1), nnz(G));
  fprintf(f, '%d\n', ids, i - 1, j - 1);
  fclose(f);
end
"""


def patterns():
    facebook = bundled_pattern()
    M = random_pattern(300, 0.08, np.random.default_rng(8))
    skewed = (sp.triu(M) + sp.eye(300) + M[:, ::-1].multiply(M)).tocsc()
    skewed.data[:] = 1
    return {"facebook": facebook, "not_simple": skewed}


def test_python_and_octave_agree(tmp_path):
    graphs = patterns()
    for name, A in graphs.items():
        coo = A.tocoo()
        with open(tmp_path / f"{name}.in", "w") as f:
            f.write(f"{A.shape[0]} {A.shape[0]}\n")
            np.savetxt(f, np.c_[coo.row + 1, coo.col + 1], fmt="%d")
    gzipped = tmp_path / "facebook.txt.gz"
    with open(BUNDLED, "rb") as f:
        gzipped.write_bytes(gzip.compress(f.read()))
    script = OCTAVE_SCRIPT.format(modules=MODULES, names=",".join(f"'{n}'" for n in graphs),
                                  seps="[" + " ".join(map(str, SEPS)) + "]", gzipped=gzipped)
    subprocess.run(["octave-cli", "--norc", "--no-history", "-q", "--eval", script],
                   cwd=tmp_path, check=True, timeout=300)
    for name, A in graphs.items():
        host = np.loadtxt(tmp_path / f"{name}.out")
        n, nb = A.shape[0], len(SEPS) - 1
        if name == "facebook":
            T = tritally.cornertally(A)
        else:
            with pytest.warns(tritally.NotSimpleGraphWarning):
                T = tritally.cornertally(A)
        np.testing.assert_array_equal(T, host[:n])
        seed = int(np.float64(host[n]).view(np.uint64))
        P, S, _ = _core.wedgeprobe(A.indptr, A.indices, False, np.array(SEPS, float), 3000,
                                   seed, True)
        fields = host[n + 1:].reshape(-1, nb)
        for got, expected in zip([P, S["vertices"], S["wedges"], S["draws"], S["closed"],
                                  S["stderr"], S["interval"][:, 0], S["interval"][:, 1]],
                                 fields):
            np.testing.assert_array_equal(got, expected)

    # The same reader behind readedges and read_edges, on a gzip'd list.
    if not (tmp_path / "read.out").exists():
        pytest.skip("no readedges module among the Octave modules")
    with open(tmp_path / "read.out") as f:
        n, stored = map(int, f.readline().split())
        host = np.loadtxt(f, dtype=np.int64)
    A, ids = tritally.read_edges(gzipped)
    np.testing.assert_array_equal(ids, host[:n])
    coo = A.tocoo()
    np.testing.assert_array_equal(coo.row, host[n:n + stored])
    np.testing.assert_array_equal(coo.col, host[n + stored:])

