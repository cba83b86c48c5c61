"""wedgeprobe's bins, draws and statistics; reproducible for a seed, the
same for every thread count."""
import numpy as np
import pytest

import tritally
from conftest import random_pattern

LOG_SEPS = [2, 4, 8, 16, 32, 64, 128, 256, np.inf]


def scan_bin(degree, binsep):
    """The bin rule as documented: j advances while j < nb and d >= s[j+1]."""
    nb = len(binsep) - 1
    if degree < 2:
        return None
    j = 0
    while j < nb and degree >= binsep[j + 1]:
        j += 1
    return None if j == nb else j


BIN_CASES = [
    pytest.param(LOG_SEPS, id="ascending, inf at the end"),
    pytest.param([0, 3, 5, 9], id="top degrees in no bin"),
    pytest.param([7, 9, 3, 12, np.inf], id="not ascending"),
    pytest.param([0, 4, np.nan, 10, np.inf], id="nan stops the scan"),
    pytest.param([5], id="one separator: no bin"),
    pytest.param(np.array([[0, 3, np.inf]]), id="one row"),
    pytest.param(np.array([[0, 1], [4, 1], [np.inf, 1]]), id="first column of a matrix"),
    pytest.param(np.array([2, 4, 100], dtype=np.int16), id="integer class"),
]


@pytest.mark.parametrize("binsep", BIN_CASES)
def test_bins_follow_the_rule(binsep):
    A = random_pattern(300, 0.03, np.random.default_rng(5))
    seps = np.asarray(binsep, dtype=float)
    seps = seps.reshape(-1) if seps.ndim < 2 or seps.shape[0] == 1 else seps[:, 0]
    nb = len(seps) - 1
    degree = np.diff(A.indptr)
    bins = [scan_bin(d, seps) for d in degree]
    vertices = [sum(b == j for b in bins) for j in range(nb)]
    wedges = [sum(d * (d - 1) for d, b in zip(degree, bins) if b == j) for j in range(nb)]

    P, S = tritally.wedgeprobe(A, binsep, 2000, seed=3)
    C = tritally.clustering_stats(A, binsep)
    assert P.shape == (nb,) and S.interval.shape == (nb, 2)
    for got in (S, C):
        np.testing.assert_array_equal(got.vertices, vertices)
        np.testing.assert_array_equal(got.wedges, wedges)
    empty = np.asarray(vertices) == 0
    np.testing.assert_array_equal(P[empty], 0.0)
    np.testing.assert_array_equal(S.draws, np.where(empty, 0, 2000))
    np.testing.assert_array_equal(P[~empty], S.closed[~empty] / 2000)
    assert np.isnan(C.mean_local[empty]).all() and (C.closure[empty] == 0).all()


@pytest.mark.parametrize("nsamples, draws, value", [
    (100.9, 100, None), (0.5, 0, "nan"), (0, 0, "nan"), (-3.7, 0, "-0"), (np.int8(7), 7, None),
])
def test_draw_counts_truncate_toward_zero(facebook, nsamples, draws, value):
    P, S = tritally.wedgeprobe(facebook, LOG_SEPS, nsamples, seed=1)
    np.testing.assert_array_equal(S.draws, draws)
    if value == "nan":
        assert np.isnan(P).all() and np.isnan(S.stderr).all() and np.isnan(S.interval).all()
    elif value == "-0":
        assert (P == 0).all() and np.signbit(P).all()
    else:
        np.testing.assert_array_equal(P, S.closed / draws)


def test_estimates_hold_the_exact_closure(facebook):
    exact = tritally.clustering_stats(facebook, LOG_SEPS).closure
    P, S = tritally.wedgeprobe(facebook, LOG_SEPS, 20000, seed=11)
    # Six standard errors: a fixed seed, so this either holds or never does.
    spread = np.sqrt(exact * (1 - exact) / 20000)
    assert (np.abs(P - exact) <= 6 * spread + 1e-12).all()
    assert (S.interval[:, 0] <= P).all() and (P <= S.interval[:, 1]).all()
    np.testing.assert_allclose(S.stderr, np.sqrt(P * (1 - P) / 20000))


def test_reproducible_for_a_seed_and_fresh_without_one(facebook):
    P1, S1 = tritally.wedgeprobe(facebook, LOG_SEPS, 5000, seed=42)
    P2 = tritally.wedgeprobe(facebook, LOG_SEPS, 5000, seed=np.random.default_rng(42), stats=False)
    np.testing.assert_array_equal(P1, P2)
    assert not np.array_equal(P1, tritally.wedgeprobe(facebook, LOG_SEPS, 5000, seed=43)[0])
    fresh = [tritally.wedgeprobe(facebook, LOG_SEPS, 5000, stats=False) for _ in range(2)]
    assert not np.array_equal(*fresh)
    # A generator is drawn from, so consecutive calls on it differ.
    rng = np.random.default_rng(9)
    first, second = (tritally.wedgeprobe(facebook, LOG_SEPS, 5000, seed=rng, stats=False)
                     for _ in range(2))
    assert not np.array_equal(first, second)


def test_results_do_not_depend_on_the_thread_count(facebook, monkeypatch):
    results = []
    for threads in ["1", "3", "8"]:
        monkeypatch.setenv("OMP_NUM_THREADS", threads)
        assert tritally.threads() == int(threads)
        results.append((tritally.wedgeprobe(facebook, LOG_SEPS, 30000, seed=5, stats=False),
                        tritally.cornertally(facebook)))
    for P, T in results[1:]:
        np.testing.assert_array_equal(P, results[0][0])
        np.testing.assert_array_equal(T, results[0][1])
