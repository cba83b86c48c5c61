"""The mistakes a call can hold, each told: an argument that is not a sparse
matrix (what it is and how to convert it), stored zeros that count as edges,
column starts that do not match the shape; and the bundled graph the
examples read, from any folder."""
import os
import re
import warnings

import networkx as nx
import numpy as np
import pytest
import scipy.sparse as sp

import tritally
from conftest import REPO

TALLY = "expects sparse matrix"
PROBE = "expects sparse matrix, #samples, and bin separators as input"
SEPS = [2, 4, 8, np.inf]
README = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      "README.md")

CALLS = {
    "cornertally": (lambda A: tritally.cornertally(A), TALLY),
    "wedgeprobe": (lambda A: tritally.wedgeprobe(A, SEPS, 200, seed=1), PROBE),
    "clustering_stats": (lambda A: tritally.clustering_stats(A), TALLY),
    "clustering_stats with bins": (lambda A: tritally.clustering_stats(A, SEPS), PROBE),
    "simple_graph": (lambda A: tritally.simple_graph(A), TALLY),
}

NOT_SPARSE = [
    # (argument, the type the message names, the conversion it gives)
    (nx.karate_club_graph(), "networkx.classes.graph.Graph",
     'networkx.to_scipy_sparse_array(G, format="csc")'),
    (nx.DiGraph([(0, 1)]), "networkx.classes.digraph.DiGraph",
     'networkx.to_scipy_sparse_array(G, format="csc")'),
    (np.eye(3), "numpy.ndarray", "scipy.sparse.csc_array(M)"),
    ([[0, 1], [1, 0]], "list", "scipy.sparse.csc_array(M)"),
    (None, "NoneType", "scipy.sparse.csc_array(M)"),
]


@pytest.mark.parametrize("name", CALLS)
@pytest.mark.parametrize("argument, kind, conversion", NOT_SPARSE,
                         ids=[case[1] for case in NOT_SPARSE])
def test_a_dense_or_graph_argument_names_its_type_and_the_conversion(name, argument, kind,
                                                                     conversion):
    call, usage = CALLS[name]
    with pytest.raises(TypeError) as info:
        call(argument)
    assert str(info.value) == f"{usage}: got {kind}; convert it with {conversion}"


def test_the_conversion_the_message_gives_is_accepted():
    G = nx.karate_club_graph()
    with pytest.raises(TypeError) as info:
        tritally.cornertally(G)
    conversion = str(info.value).rsplit("convert it with ", 1)[1]
    A = eval(conversion, {"networkx": nx, "G": G})
    assert tritally.cornertally(A).sum() // 3 == sum(nx.triangles(G).values()) // 3


def thresholded(n=120, cut=0.5, seed=3):
    """A symmetric weight matrix thresholded the usual way: the small weights set
    to 0 in place, so that they stay stored."""
    rng = np.random.default_rng(seed)
    W = sp.triu(sp.random(n, n, density=0.3, random_state=rng), 1)
    W = (W + W.T).tocsc()
    zeros = int(np.count_nonzero(W.data < cut))
    W.data[W.data < cut] = 0
    return W, zeros


FORMATS = {
    "csc": lambda W: W,
    "csr": lambda W: W.tocsr(),
    "coo": lambda W: W.tocoo(),
    "csc_array": lambda W: sp.csc_array(W),
}


@pytest.mark.parametrize("name", CALLS)
@pytest.mark.parametrize("fmt", FORMATS)
def test_stored_zeros_warn_with_their_count_and_the_remedy(name, fmt):
    W, zeros = thresholded()
    assert zeros > 0
    call, _ = CALLS[name]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", tritally.NotSimpleGraphWarning)
        warned = call(FORMATS[fmt](W))
    found = [w for w in caught if issubclass(w.category, tritally.ExplicitZerosWarning)]
    assert len(found) == 1, [str(w.message) for w in caught]
    text = str(found[0].message)
    assert f"stores {zeros} explicit zeros" in text and "A.eliminate_zeros()" in text
    assert found[0].filename == __file__  # the caller's line, not the package's
    # Silenced, the result is the same: the warning changes nothing.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", tritally.NotSimpleGraphWarning)
        warnings.simplefilter("ignore", tritally.ExplicitZerosWarning)
        silenced = call(FORMATS[fmt](W))
    assert not caught, [str(w.message) for w in caught]
    first, second = (warned[0], silenced[0]) if isinstance(warned, tuple) else (warned, silenced)
    if isinstance(first, np.ndarray):
        np.testing.assert_array_equal(first, second)
    elif sp.issparse(first):
        assert (first != second).nnz == 0
    else:
        np.testing.assert_array_equal(first.triangles, second.triangles)


def test_after_the_remedy_the_counts_are_the_thresholded_graph():
    W, _ = thresholded()
    expected = nx.triangles(nx.from_numpy_array((W.toarray() > 0).astype(int)))
    with pytest.warns(tritally.ExplicitZerosWarning):
        with_zeros = tritally.cornertally(W)
    W.eliminate_zeros()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        remedied = tritally.cornertally(W)
    np.testing.assert_array_equal(remedied, [expected[k] for k in range(W.shape[0])])
    assert with_zeros.sum() > remedied.sum()  # the zeros were counted as edges


def test_the_warning_is_a_runtime_warning_exported():
    assert issubclass(tritally.ExplicitZerosWarning, RuntimeWarning)
    assert "ExplicitZerosWarning" in tritally.__all__
    assert not issubclass(tritally.ExplicitZerosWarning, tritally.NotSimpleGraphWarning)


def test_no_warning_for_a_matrix_without_stored_zeros():
    A = nx.to_scipy_sparse_array(nx.karate_club_graph(), format="csc")
    # Zeros past the stored entries (room scipy keeps) are no entries.
    A.data = np.r_[A.data, np.zeros(5)]
    A.indices = np.r_[A.indices, np.zeros(5, dtype=A.indices.dtype)]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert tritally.cornertally(A).sum() // 3 == 45


def with_indptr(fmt, length, dtype):
    """A 60x60 matrix whose column (or row) starts are `length` long, set after
    construction as a caller's own arrays can be."""
    A = nx.to_scipy_sparse_array(nx.gnp_random_graph(60, 0.1, seed=2), format=fmt)
    A.indices = A.indices.astype(dtype)
    indptr = A.indptr.astype(dtype)
    if length > indptr.size:
        indptr = np.r_[indptr, np.full(length - indptr.size, indptr[-1], dtype=dtype)]
    A.indptr = indptr[:length]
    return A


@pytest.mark.parametrize("fmt", ["csc", "csr"])
@pytest.mark.parametrize("dtype", [np.int32, np.int64])
@pytest.mark.parametrize("length", [71, 62, 60, 31, 1])
def test_column_starts_of_another_length_than_the_shape_are_malformed(fmt, dtype, length):
    A = with_indptr(fmt, length, dtype)
    for name, (call, _) in CALLS.items():
        with pytest.raises(ValueError, match=r"^malformed sparse matrix: .*"
                           rf"{length} .* needs 61"):
            call(A)


def test_column_starts_that_match_the_shape_are_read():
    for fmt in ("csc", "csr"):
        A = with_indptr(fmt, 61, np.int64)
        assert tritally.cornertally(A).shape == (60,)


def test_the_bundled_graph_from_any_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    path = tritally.bundled_graph()
    assert os.path.isabs(path) and path == tritally.bundled_graph("facebook")
    A, ids = tritally.read_edges(path)
    assert A.nnz == 2 * 88234 and ids.size == 4039
    assert tritally.cornertally(A).sum() // 3 == 1612010


@pytest.mark.parametrize("name", ["karate", "facebook_combined.txt", "", 3, None])
def test_other_names_are_refused(name):
    with pytest.raises(ValueError, match=r"^expects the name of a bundled graph \('facebook'\)"):
        tritally.bundled_graph(name)


def readme_python_example():
    """The indented code block under the README's "### Python" heading."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text.split("### Python", 1)[1].split("\n## ", 1)[0]
    block = re.search(r"\n\n((?:    .*\n)+)", section).group(1)
    return "\n".join(line[4:] for line in block.splitlines())


def test_the_readme_example_runs_as_written_from_any_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    code = readme_python_example()
    assert "tritally.read_edges(" in code
    scope = {}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(compile(code, README, "exec"), scope)
    assert scope["T"].sum() // 3 == 45
    assert scope["A"].nnz == 2 * 88234  # the last line reads the bundled graph


@pytest.mark.parametrize("dtype", [np.bool_, np.int8, np.uint16, np.int32, np.int64, np.float16,
                                   np.float32, np.float64, np.complex64, np.complex128])
def test_stored_zeros_are_counted_as_numpy_compares_in_every_dtype(dtype):
    # More values than one block of the count, so that several threads share it.
    rng = np.random.default_rng(8)
    A = sp.triu(sp.random(1500, 1500, density=0.3, random_state=rng), 1)
    A = (A + A.T).tocsc().astype(dtype)
    A.data[:] = 1
    A.data[::7] = 0
    special = {}
    if np.issubdtype(dtype, np.floating) or np.issubdtype(dtype, np.complexfloating):
        special = {1: -0.0, 2: np.nan}  # -0.0 is zero, NaN is not
    if np.issubdtype(dtype, np.complexfloating):
        special[3] = 1j  # a zero real part alone is not zero
    for position, value in special.items():
        A.data[position] = value
    zeros = int(A.nnz - np.count_nonzero(A.data))
    assert A.nnz > 2**19 and zeros > A.nnz // 8
    with pytest.warns(tritally.ExplicitZerosWarning, match=f"stores {zeros} explicit zeros"):
        tritally.cornertally(A)


def test_the_version_is_the_release_in_sources_txt():
    with open(os.path.join(REPO, "sources.txt")) as f:
        release = re.search(r"(?m)^VERSION\s*=\s*(\S+)", f.read()).group(1)
    assert tritally.__version__ == release
