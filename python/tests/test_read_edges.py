"""read_edges: the simple graph of a file, ids exact, index arrays read in
place by the counting functions, and the reader's errors as Python's."""
import gzip

import numpy as np
import pytest
import scipy.sparse as sp

import tritally
from conftest import BUNDLED, read_edge_pairs


def test_bundled_graph_read_as_its_simple_graph():
    A, ids = tritally.read_edges(BUNDLED)
    pairs = read_edge_pairs(BUNDLED)
    np.testing.assert_array_equal(ids, np.unique(pairs))
    u, v = np.searchsorted(ids, pairs[:, 0]), np.searchsorted(ids, pairs[:, 1])
    n = ids.size
    expected = sp.csc_matrix((np.ones(2 * len(u)), (np.r_[u, v], np.r_[v, u])), shape=(n, n))
    expected.sum_duplicates()
    assert isinstance(A, sp.csc_array) and A.indices.dtype == np.int64
    np.testing.assert_array_equal(A.indptr, expected.indptr)
    np.testing.assert_array_equal(A.indices, expected.indices)
    assert (A.data == 1.0).all()
    assert tritally.cornertally(A).sum() // 3 == 1612010


BIG = 2**62 + 3
FILES = [
    # (name, content, expected ids, expected undirected edges as id pairs)
    ("plain.txt", b"# comment\n1 2\n2 3 7.5\n3 1\n1 1\n\n", [1, 2, 3], [(1, 2), (2, 3), (1, 3)]),
    ("header.csv", b"source,target\r\n5,9\r\n9,5\r\n", [5, 9], [(5, 9)]),
    ("inline.txt", b"4 -2 # one edge\n", [-2, 4], [(-2, 4)]),
    ("wide.txt", f"{BIG} {BIG + 1}\n".encode(), [BIG, BIG + 1], [(BIG, BIG + 1)]),
    ("gzipped.gz", gzip.compress(b"1 2\n2 3\n"), [1, 2, 3], [(1, 2), (2, 3)]),
    ("market.mtx", b"%%MatrixMarket matrix coordinate pattern symmetric\n3 3 2\n2 1\n3 2\n",
     [1, 2, 3], [(1, 2), (2, 3)]),
]


@pytest.mark.parametrize("name, content, ids, edges", FILES, ids=[f[0] for f in FILES])
def test_formats(tmp_path, name, content, ids, edges):
    path = tmp_path / name
    path.write_bytes(content)
    A, got = tritally.read_edges(path)
    np.testing.assert_array_equal(got, ids)
    assert got.dtype == np.int64
    index = {v: k for k, v in enumerate(ids)}
    D = np.zeros((len(ids), len(ids)))
    for a, b in edges:
        D[index[a], index[b]] = D[index[b], index[a]] = 1
    np.testing.assert_array_equal(A.toarray(), D)


ERRORS = [
    ("missing.txt", None, FileNotFoundError, "missing.txt"),
    ("folder", "folder", FileNotFoundError, "folder"),
    ("bad.txt", b"1 2\n3 x\n", ValueError, "line 2"),
    ("one_field.txt", b"1 2\n3\n", ValueError, "line 2"),
    ("bzip.bz2", b"BZh91AY&SY", ValueError, "bzip2"),
    ("broken.gz", gzip.compress(b"1 2\n" * 100)[:-6], ValueError, "ends early"),
]


@pytest.mark.parametrize("name, content, exception, fragment", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_name_the_file(tmp_path, name, content, exception, fragment):
    path = tmp_path / name
    if content == "folder":
        path.mkdir()
    elif content is not None:
        path.write_bytes(content)
    with pytest.raises(exception) as info:
        tritally.read_edges(str(path))
    assert str(path) in str(info.value) and fragment in str(info.value)
