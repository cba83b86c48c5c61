#!/usr/bin/env bash
# The Python package installed as a user installs it, offline: pip install
# into a fresh virtual environment that sees Debian's packages (numpy,
# scipy, setuptools, wheel, pybind11), from a copy of the files the
# package is built from, so that nothing is written into the source tree
# and a file the build needs but the copy lacks shows.
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON=${PYTHON:-/usr/bin/python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/tritally-venv.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
cp -r sources.txt bridge tally closure loader "$work/tree/"
mkdir "$work/tree/data"
cp data/facebook_combined.txt "$work/tree/data/"
mkdir "$work/tree/python"
cp -r python/setup.py python/pyproject.toml python/src python/tritally "$work/tree/python/"
"$PYTHON" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --no-index --no-build-isolation --quiet "$work/tree/python"
cd "$work"
"$work/venv/bin/python" - <<'PY'
import numpy as np, scipy.sparse as sp, sys, tritally
assert tritally.__file__.startswith(sys.prefix), tritally.__file__
T = tritally.cornertally(sp.csc_matrix(np.ones((5, 5)) - np.eye(5)))
assert T.tolist() == [6, 6, 6, 6, 6], T
# The bundled graph from the installed copy, not from the tree it was built from.
path = tritally.bundled_graph("facebook")
assert path.startswith(sys.prefix), path
A, ids = tritally.read_edges(path)
assert A.shape == (4039, 4039) and tritally.cornertally(A).sum() // 3 == 1612010
print("test_python_venv: tritally", tritally.__version__, "installed into a fresh environment")
PY
