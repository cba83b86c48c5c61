"""Counts on random patterns against a dense reference, in every index width
and format, and the warning for patterns that are not simple graphs."""
import warnings

import numpy as np
import pytest
import scipy.sparse as sp

import tritally
from conftest import random_pattern


def dense_triangles(A):
    """diag(A^3) / 2 of the 0/1 pattern: the triangles at each vertex of a simple graph."""
    D = (A.toarray() != 0).astype(np.int64)
    return np.diag(D @ D @ D) // 2


def with_wide_indices(M):
    M = M.copy()
    M.indptr = M.indptr.astype(np.int64)
    M.indices = M.indices.astype(np.int64)
    return M


def shuffled_columns(M, rng):
    """The same CSC matrix with each column's row indices in random order."""
    M = M.copy()
    for k in range(M.shape[1]):
        lo, hi = M.indptr[k], M.indptr[k + 1]
        order = rng.permutation(hi - lo) + lo
        M.indices[lo:hi] = M.indices[order]
    M.has_sorted_indices = False
    return M


FORMS = {
    "csc": lambda M, rng: M,
    "csc int64": lambda M, rng: with_wide_indices(M),
    "csr": lambda M, rng: M.tocsr(),
    "csr int64": lambda M, rng: with_wide_indices(M.tocsr()),
    "coo": lambda M, rng: M.tocoo(),
    "csc_array": lambda M, rng: sp.csc_array(M),
    "unsorted columns": shuffled_columns,
}


@pytest.mark.parametrize("form", FORMS)
def test_simple_graphs_counted_exactly_without_warning(form):
    rng = np.random.default_rng(len(form))
    for n, density in [(1, 0.0), (2, 1.0), (40, 0.3), (200, 0.05), (120, 0.9)]:
        M = random_pattern(n, density, rng)
        with warnings.catch_warnings():
            warnings.simplefilter("error", tritally.NotSimpleGraphWarning)
            T = tritally.cornertally(FORMS[form](M, rng))
        assert T.dtype == np.int64
        np.testing.assert_array_equal(T, dense_triangles(M))


NOT_SIMPLE = {
    "one direction only": lambda M: sp.triu(M, format="csc"),
    "diagonal": lambda M: (M + sp.eye(M.shape[0])).tocsc(),
    "one stray entry": lambda M: (M + sp.csc_matrix(([1.0], ([0], [M.shape[0] - 1])),
                                                    shape=M.shape)).tocsc(),
}


@pytest.mark.parametrize("change", NOT_SIMPLE)
def test_not_simple_warns_and_csr_is_read_as_the_matrix_not_its_transpose(change):
    M = random_pattern(60, 0.2, np.random.default_rng(2))
    M[0, M.shape[0] - 1] = M[M.shape[0] - 1, 0] = 0
    M.eliminate_zeros()
    A = NOT_SIMPLE[change](M)
    with pytest.warns(tritally.NotSimpleGraphWarning, match="not a simple graph"):
        T = tritally.cornertally(A)
    for form in (A.tocsr(), A.tocoo(), with_wide_indices(A.tocsr())):
        with pytest.warns(tritally.NotSimpleGraphWarning):
            np.testing.assert_array_equal(tritally.cornertally(form), T)
    with pytest.warns(tritally.NotSimpleGraphWarning):
        S = tritally.clustering_stats(A.tocsr())
    np.testing.assert_array_equal(S.triangles, T)
    np.testing.assert_array_equal(S.degree, np.diff(A.indptr))
    # The wedge draws read the same columns whatever the format (they warn
    # only where they meet what is not simple).
    seps = [2, 8, 32, np.inf]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tritally.NotSimpleGraphWarning)
        np.testing.assert_array_equal(tritally.wedgeprobe(A.tocsr(), seps, 500, seed=4)[0],
                                      tritally.wedgeprobe(A, seps, 500, seed=4)[0])


def test_csr_asymmetric_fixture_tells_matrix_from_transpose():
    # The fixture above only shows a transposition fault where the two differ.
    M = random_pattern(60, 0.2, np.random.default_rng(2))
    A = sp.triu(M, format="csc")
    with pytest.warns(tritally.NotSimpleGraphWarning):
        assert not np.array_equal(tritally.cornertally(A), tritally.cornertally(A.T.tocsc()))


@pytest.mark.parametrize("change", NOT_SIMPLE)
def test_simple_graph_of_a_pattern(change):
    M = random_pattern(50, 0.2, np.random.default_rng(6))
    A = NOT_SIMPLE[change](M)
    A.data[::3] = 0  # explicitly stored zeros stay edges, with a word
    with pytest.warns(tritally.ExplicitZerosWarning):
        S = tritally.simple_graph(A)
    D = (A.toarray() != 0) | (A.toarray() == 0) & _stored(A)
    D = (D | D.T) & ~np.eye(50, dtype=bool)
    np.testing.assert_array_equal(S.toarray(), D.astype(float))
    with warnings.catch_warnings():
        warnings.simplefilter("error", tritally.NotSimpleGraphWarning)
        np.testing.assert_array_equal(tritally.cornertally(S), dense_triangles(S))
    with pytest.warns(tritally.ExplicitZerosWarning):
        assert isinstance(tritally.simple_graph(sp.csr_array(A)), sp.csc_array)


@pytest.mark.parametrize("form", FORMS)
def test_simple_graph_of_every_form(form):
    rng = np.random.default_rng(9)
    M = sp.triu(random_pattern(70, 0.2, rng), format="csc") + sp.eye(70, format="csc")
    A = FORMS[form](sp.csc_matrix(M), rng)
    D = A.toarray() != 0
    D = (D | D.T) & ~np.eye(70, dtype=bool)
    S = tritally.simple_graph(A)
    assert isinstance(S, sp.csc_array if form == "csc_array" else sp.csc_matrix)
    assert S.indices.dtype == S.indptr.dtype == np.int32
    assert sp.csc_matrix(S.copy()).has_canonical_format  # computed afresh by scipy
    np.testing.assert_array_equal(S.toarray(), D.astype(float))


def test_simple_graph_of_repeated_coordinates_counts_their_zeros_one_by_one():
    # (0, 1) twice, 1 and -1: no stored zero, though the conversion sums them to one.
    A = sp.coo_array(([1.0, -1.0, 0.0], ([0, 0, 2], [1, 1, 2])), shape=(3, 3))
    with pytest.warns(tritally.ExplicitZerosWarning, match=r"stores 1 explicit zero,"):
        S = tritally.simple_graph(A)
    np.testing.assert_array_equal(S.toarray(), [[0, 1, 0], [1, 0, 0], [0, 0, 0]])
    B = sp.coo_array(([1.0, -1.0], ([0, 0], [1, 1])), shape=(3, 3))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert tritally.simple_graph(B).nnz == 2


def _stored(A):
    """True where A stores an entry, whatever its value."""
    P = A.copy()
    P.data[:] = 1
    return P.toarray() != 0


def test_every_not_simple_warning_ends_with_pythons_remedy():
    # A triangle stored one way: the tally counts it, the draws meet it.
    A = sp.csc_array(([1.0, 1.0, 1.0], ([0, 0, 1], [1, 2, 2])), shape=(3, 3))
    calls = {
        "cornertally": lambda: tritally.cornertally(A),
        "clustering_stats": lambda: tritally.clustering_stats(A, [0, np.inf]),
        "wedgeprobe": lambda: tritally.wedgeprobe(A, [0, np.inf], 2000, seed=1),
        "clustering_curve": lambda: tritally.clustering_curve(A, [0, np.inf], seed=1),
    }
    for name, call in calls.items():
        with pytest.warns(tritally.NotSimpleGraphWarning) as caught:
            call()
        text = str(caught[0].message)
        assert text.startswith("the pattern is not a simple graph"), (name, text)
        assert text.endswith(" use S = tritally.simple_graph(A)"), (name, text)
        assert "G = " not in text, (name, text)
