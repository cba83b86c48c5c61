"""Arguments that must be refused, with the host functions' messages, and
the patterns that must still be counted."""
import os
import subprocess
import sys
import tempfile

import numpy as np
import pytest
import scipy.sparse as sp

import tritally
from tritally import _core

TALLY = "expects sparse matrix"
PROBE = "expects sparse matrix, #samples, and bin separators as input"
SQUARE = "expects square sparse matrix"
MALFORMED = "malformed sparse matrix"
TRIANGLE = sp.csc_matrix(np.ones((3, 3)) - np.eye(3))
SEPS = [2, 4, np.inf]


def tall_matrix(row):
    """A 4x3 CSC matrix with an entry in row `row` of column 0."""
    return sp.csc_matrix(([1.0], ([row], [0])), shape=(4, 3))


def broken(indptr, indices, dtype=np.int64):
    """A CSC matrix whose index arrays break scipy's rules, set after construction."""
    M = sp.csc_matrix((len(indptr) - 1, len(indptr) - 1))
    M.indptr = np.asarray(indptr, dtype=dtype)
    M.indices = np.asarray(indices, dtype=dtype)
    M.data = np.ones(len(indices))
    return M


def decreasing_at(position, dtype):
    """Column starts that decrease once, from `position` to the next: the checks run in
    blocks of 2^18 starts, and a block's first start (2^18 - 1 to 2^18) must still be
    held against the one before it."""
    n = position + 2
    indptr = np.zeros(n + 1, dtype=dtype)
    indptr[position] = 1
    indptr[position + 1:] = 0
    indptr[-1] = 1
    return broken(indptr, [0], dtype)


ERRORS = [
    # (call, exception, start of the message)
    (lambda: tritally.cornertally(np.eye(3)), TypeError, TALLY),
    (lambda: tritally.cornertally([[0, 1], [1, 0]]), TypeError, TALLY),
    (lambda: tritally.cornertally(None), TypeError, TALLY),
    (lambda: tritally.cornertally(tall_matrix(3)), ValueError, SQUARE),
    *[case for dtype in (np.int32, np.int64) for case in [
        (lambda d=dtype: tritally.cornertally(broken([0, 1, 1, 1], [-1], d)), ValueError, SQUARE),
        (lambda d=dtype: tritally.cornertally(broken([0, 2, 1, 2], [1, 2], d)), ValueError, MALFORMED),
        (lambda d=dtype: tritally.cornertally(broken([1, 1, 1, 2], [1, 2], d)), ValueError, MALFORMED),
        (lambda d=dtype: tritally.cornertally(broken([0, 1, 2, 5], [1, 2], d)), ValueError, MALFORMED),
        (lambda d=dtype: tritally.cornertally(broken([0, 1, -1, 2], [1, 2], d)), ValueError, MALFORMED),
        (lambda d=dtype: tritally.cornertally(decreasing_at(2**18, d)), ValueError, MALFORMED),
        (lambda d=dtype: tritally.cornertally(decreasing_at(2**18 - 1, d)), ValueError, MALFORMED),
    ]],
    (lambda: tritally.clustering_stats(np.eye(3)), TypeError, TALLY),
    (lambda: tritally.wedgeprobe(np.eye(3), SEPS, 10), TypeError, PROBE),
    (lambda: tritally.wedgeprobe(tall_matrix(3), SEPS, 10), ValueError, SQUARE),
    (lambda: tritally.wedgeprobe(TRIANGLE, [], 10), ValueError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, np.zeros((2, 2, 2)), 10), ValueError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, ["a", "b"], 10), TypeError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, [True, False], 10), TypeError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, [1 + 2j, 3], 10), TypeError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, "10"), TypeError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, True), TypeError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, None), TypeError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, np.nan), ValueError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, -np.inf), ValueError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, 2**31), ValueError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, -2**31 - 1), ValueError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, 10**400), ValueError, PROBE),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, 10, seed="7"), TypeError, "seed"),
    (lambda: tritally.wedgeprobe(TRIANGLE, SEPS, 10, seed=1.5), TypeError, "seed"),
    (lambda: tritally.clustering_stats(TRIANGLE, []), ValueError, PROBE),
]


@pytest.mark.parametrize("call, exception, message", ERRORS)
def test_refused_with_the_host_message(call, exception, message):
    with pytest.raises(exception) as info:
        call()
    assert str(info.value).startswith(message)


def test_accepted_shapes_and_classes():
    # Any dtype, any format, pattern only; explicit zeros are edges.
    for M in [TRIANGLE.astype(np.bool_), TRIANGLE.astype(np.complex128), TRIANGLE.tocsr(),
              TRIANGLE.tocoo(), TRIANGLE.todok(), TRIANGLE.tolil(), sp.csc_array(TRIANGLE)]:
        np.testing.assert_array_equal(tritally.cornertally(M), [1, 1, 1])
    with pytest.warns(tritally.ExplicitZerosWarning, match="6 explicit zeros"):
        np.testing.assert_array_equal(tritally.cornertally(sp.csr_array(TRIANGLE) * 0), [1, 1, 1])
    # More rows than columns, every row index below the column count (an
    # entry without its mirror: counted, with the warning).
    with pytest.warns(tritally.NotSimpleGraphWarning):
        np.testing.assert_array_equal(tritally.cornertally(tall_matrix(2)), [0, 0, 0])
    # Empty graphs.
    assert tritally.cornertally(sp.csc_matrix((0, 0))).shape == (0,)
    np.testing.assert_array_equal(tritally.cornertally(sp.csc_matrix((5, 5))), np.zeros(5))
    P, S = tritally.wedgeprobe(sp.csc_matrix((0, 0)), SEPS, 10, seed=1)
    np.testing.assert_array_equal(P, [0, 0])
    np.testing.assert_array_equal(S.draws, [0, 0])


def test_the_limits_of_the_algorithms_are_checked_before_anything_is_read(tmp_path):
    # 2^31 columns or stored entries: index arrays mapped from a sparse
    # file, so that only what the check reads is ever touched.
    big = 2**31 + 1
    path = tmp_path / "indices"
    with open(path, "wb") as f:
        f.truncate(8 * big)
    zeros = np.memmap(path, dtype=np.int64, mode="r", shape=(big,))
    with pytest.raises(ValueError, match="graph too large"):
        _core.cornertally(zeros, np.zeros(0, np.int64), False)
    with pytest.raises(ValueError, match="graph too large"):
        _core.cornertally(np.array([0, 2**31]), zeros, False)


def test_index_arrays_of_other_types_are_refused_by_the_core():
    with pytest.raises(TypeError):
        _core.cornertally(np.array([0, 0], np.int32), np.zeros(0, np.int64), False)
    with pytest.raises(TypeError):
        _core.cornertally(np.array([0.0, 0.0]), np.zeros(0), False)
    with pytest.raises(ValueError):
        _core.cornertally(np.zeros((2, 1), np.int64)[::2], np.zeros(0, np.int64), False)


def test_exhausted_heap_is_a_memory_error():
    # In a child whose address space stops a little above what it holds
    # once the graph is built: the tally's working memory cannot be had.
    script = """
import resource, numpy as np, scipy.sparse as sp, tritally
n = 4_000_000
cols = np.arange(n)
A = sp.csc_matrix((np.ones(2 * n), (np.r_[cols, (cols + 1) % n], np.r_[(cols + 1) % n, cols])), shape=(n, n))
A = A + A.T
used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + 120 * 2**20, resource.RLIM_INFINITY))
try:
    tritally.cornertally(A)
except MemoryError:
    print('MemoryError')
"""
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            cwd=tempfile.gettempdir(), timeout=120)
    assert result.stdout.strip() == "MemoryError", result.stderr
