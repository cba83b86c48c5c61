"""clustering_curve: the exact bins equal clustering_stats, every bin meets the
half-width or says not, the seed and not the threads fix the result, and the
options' errors."""
import os

import numpy as np
import pytest
import scipy.sparse as sp

import tritally
from conftest import random_pattern

SEPS = [2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 128, 256, np.inf]


@pytest.mark.parametrize("estimand, field", [("closure", "closure"), ("meanLocal", "mean_local")])
def test_exact_bins_equal_clustering_stats(facebook, estimand, field):
    exact = tritally.clustering_stats(facebook, SEPS)
    C, S = tritally.clustering_curve(facebook, SEPS, halfwidth=0.002, estimand=estimand, seed=1)
    counted = np.array([m == "exact" for m in S.method])
    assert counted.any()
    np.testing.assert_array_equal(C[counted], getattr(exact, field)[counted])
    np.testing.assert_array_equal(S.interval[counted], np.c_[C[counted], C[counted]])
    np.testing.assert_array_equal(S.vertices, exact.vertices)
    np.testing.assert_array_equal(S.wedges, exact.wedges)


@pytest.mark.parametrize("halfwidth", [0.02, 0.005])
def test_every_bin_meets_the_halfwidth(facebook, halfwidth):
    C, S = tritally.clustering_curve(facebook, SEPS, halfwidth=halfwidth, confidence=0.99, seed=2)
    assert S.met.dtype == np.bool_ and S.met.all()
    assert np.all(C - S.interval[:, 0] <= halfwidth)
    assert np.all(S.interval[:, 1] - C <= halfwidth)
    sampled = np.array([m == "sampled" for m in S.method])
    np.testing.assert_array_equal(C[sampled], S.closed[sampled] / S.draws[sampled])


def test_a_spent_budget_marks_every_bin(facebook):
    C, S = tritally.clustering_curve(facebook, SEPS, halfwidth=1e-4, seconds=1e-9, seed=3)
    assert not S.met.any()
    assert np.isnan(C).all()
    np.testing.assert_array_equal(S.interval, np.tile([0.0, 1.0], (len(C), 1)))


def test_the_seed_fixes_the_result_on_any_thread_count(monkeypatch):
    A = random_pattern(3000, 0.006, np.random.default_rng(5))
    seps = [2, 12, 16, 20, 24, np.inf]
    runs = []
    for threads in ("1", "4"):
        monkeypatch.setenv("OMP_NUM_THREADS", threads)
        runs.append(tritally.clustering_curve(A, seps, halfwidth=0.005, seed=9))
    (C1, S1), (C4, S4) = runs
    assert "sampled" in S1.method
    np.testing.assert_array_equal(C1, C4)
    np.testing.assert_array_equal(S1.draws, S4.draws)
    assert S1.method == S4.method
    C_csr, _ = tritally.clustering_curve(A.tocsr(), seps, halfwidth=0.005, seed=9)
    np.testing.assert_array_equal(C_csr, C1)
    other, _ = tritally.clustering_curve(A, seps, halfwidth=0.005, seed=10)
    assert not np.array_equal(other, C1)


@pytest.mark.parametrize("kwargs, error, text", [
    (dict(halfwidth=0), ValueError, "halfwidth must be a real number from 1e-4 to 0.5"),
    (dict(halfwidth="0.1"), TypeError, "halfwidth must be a real number"),
    (dict(confidence=1.0), ValueError, "confidence must be a real number from 0.5 to 0.999999"),
    (dict(seconds=0), ValueError, "seconds must be a positive real number or Inf"),
    (dict(estimand="local"), ValueError, "estimand must be 'closure' or 'meanLocal'"),
    (dict(estimand=1), TypeError, "estimand must be 'closure' or 'meanLocal'"),
    (dict(seed="x"), TypeError, "seed must be None"),
])
def test_option_errors(kwargs, error, text):
    A = random_pattern(50, 0.1, np.random.default_rng(1))
    with pytest.raises(error, match=text):
        tritally.clustering_curve(A, [2, np.inf], **kwargs)


@pytest.mark.parametrize("A, seps, error", [
    (np.eye(3), [2, np.inf], TypeError),
    (sp.csc_matrix((3, 3)), [], ValueError),
    (sp.csc_matrix((3, 3)), "ab", TypeError),
])
def test_argument_errors(A, seps, error):
    with pytest.raises(error, match="expects sparse matrix and bin separators as input"):
        tritally.clustering_curve(A, seps)


def test_not_simple_warning():
    A = sp.csc_matrix(([1.0, 1, 1, 1], ([0, 0, 1, 2], [1, 2, 2, 2])), shape=(3, 3))
    with pytest.warns(tritally.NotSimpleGraphWarning, match="tritally.simple_graph"):
        tritally.clustering_curve(A, [0, 1, np.inf], seed=1)
