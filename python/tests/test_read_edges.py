"""read_edges: the simple graph of a file, ids exact, index arrays read in
place by the counting functions, and the reader's errors as Python's."""
import gzip
import os
import warnings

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


def test_a_name_holding_a_nul_is_refused_not_cut_short(tmp_path):
    # The C string would end at the NUL and open the file named before it.
    path = tmp_path / "g.txt"
    path.write_text("1 2\n")
    for name in (str(path) + "\0.bak", os.fsencode(path) + b"\0.bak"):
        with pytest.raises(ValueError, match="the file name holds a NUL character"):
            tritally.read_edges(name)


# ---------------------------------------------------------------- files as people write them

def karate_edges():
    import networkx as nx
    return [(int(u), int(v)) for u, v in nx.karate_club_graph().edges()]


def to_csv_text(rows, columns, sep=",", index=None, index_name=""):
    """The text DataFrame(rows, columns=columns).to_csv(path, sep=sep) writes: the
    index first (unless index is False), floats as repr, one LF per line."""
    def cell(x):
        return repr(x) if isinstance(x, float) else str(x)
    head = ([index_name] if index is not False else []) + list(columns)
    lines = [sep.join(head)]
    for k, row in zip(index if index is not None and index is not False else range(len(rows)), rows):
        cells = ([str(k)] if index is not False else []) + [cell(x) for x in row]
        lines.append(sep.join(cells))
    return "\n".join(lines) + "\n"


def karate_forms():
    edges = karate_edges()
    weighted = [(u, v, 1.0 + (u * v) % 3 / 2) for u, v in edges]
    order = np.random.default_rng(7).permutation(len(edges))
    shuffled = [weighted[k] for k in order]
    cols = ["source", "target", "weight"]
    return {
        "default": to_csv_text(weighted, cols),
        "tab": to_csv_text(weighted, cols, sep="\t"),
        "shuffled rows": to_csv_text(shuffled, cols, index=order.tolist()),
        "named index": to_csv_text(weighted, cols, index_name="edge_id"),
        "columns reordered": to_csv_text([(w, v, u) for u, v, w in weighted],
                                         ["weight", "target", "source"], index=False),
    }


@pytest.mark.parametrize("form", ["default", "tab", "shuffled rows", "named index",
                                  "columns reordered"])
def test_pandas_written_karate_is_the_karate_graph(tmp_path, form):
    import networkx as nx
    path = tmp_path / "karate.csv"
    path.write_text(karate_forms()[form])
    A, ids, info = tritally.read_edges(path, info=True)
    G = nx.karate_club_graph()
    np.testing.assert_array_equal(ids, np.arange(34))
    expected = nx.to_scipy_sparse_array(G, nodelist=range(34), format="csc")
    np.testing.assert_array_equal(A.toarray() != 0, expected.toarray() != 0)
    assert tritally.cornertally(A).sum() // 3 == sum(nx.triangles(G).values()) // 3 == 45
    assert info.column_names == ("source", "target") and info.edges == 78


def test_fixtures_are_what_pandas_writes(tmp_path):
    pd = pytest.importorskip("pandas")
    edges = karate_edges()
    weighted = [(u, v, 1.0 + (u * v) % 3 / 2) for u, v in edges]
    df = pd.DataFrame(weighted, columns=["source", "target", "weight"])
    order = np.random.default_rng(7).permutation(len(edges))
    named = df.copy()
    named.index.name = "edge_id"
    written = {
        "default": df.to_csv(),
        "tab": df.to_csv(sep="\t"),
        "shuffled rows": df.iloc[order].to_csv(),
        "named index": named.to_csv(),
        "columns reordered": df[["weight", "target", "source"]].to_csv(index=False),
    }
    assert written == karate_forms()


def test_aligned_table_with_a_blank_before_its_header_is_read_by_its_names(tmp_path):
    text = (" source  target  weight\n      1       2       5\n"
            "      2       3       5\n      3       1       5\n")
    path = tmp_path / "aligned.txt"; path.write_text(text)
    A, ids, info = tritally.read_edges(path, info=True)
    np.testing.assert_array_equal(ids, [1, 2, 3])
    assert tritally.cornertally(A).sum() // 3 == 1


def test_karate_printed_as_a_right_aligned_table_is_the_karate_graph(tmp_path):
    # What DataFrame.to_string(index=False) prints: every line, the header
    # included, starts with blanks; with the index, its column comes first.
    pd = pytest.importorskip("pandas")
    import networkx as nx
    df = pd.DataFrame([(u, v, 1.0 + (u * v) % 3 / 2) for u, v in karate_edges()],
                      columns=["source", "target", "weight"])
    G = nx.karate_club_graph()
    for index in (False, True):
        path = tmp_path / "karate.txt"
        path.write_text(df.to_string(index=index) + "\n")
        A, ids, info = tritally.read_edges(path, info=True)
        np.testing.assert_array_equal(ids, np.arange(34))
        assert tritally.cornertally(A).sum() // 3 == sum(nx.triangles(G).values()) // 3 == 45
        assert info.column_names == ("source", "target")
        assert info.columns == ((0, 1) if not index else (1, 2))


HEADERS = [
    # (content, columns read, the warning's start or None)
    (b"id,source,weight\n7,1,2\n", (0, 1), 'the header on line 1 names one end only, "source" (field 2)'),
    (b"edge_id origin destination\n7 1 2\n", (0, 1),
     'names one end only, "destination" (field 3): the ids were read by place, from fields 1 and 2'),
    (b"source,dest_node\n1,2\n", (0, 1), None),
    (b",weight,target\n0,1,2\n", (1, 2), None),
]


@pytest.mark.parametrize("content, columns, words", HEADERS)
def test_a_header_naming_one_end_elsewhere_warns_which_columns_were_read(tmp_path, content,
                                                                          columns, words):
    path = tmp_path / "g.csv"
    path.write_bytes(content)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        A, ids, info = tritally.read_edges(path, info=True)
    assert info.columns == columns and A.nnz == 2
    raised = [w for w in caught if issubclass(w.category, tritally.HeaderColumnsWarning)]
    assert len(raised) == len(caught) == (words is not None)
    if words is not None:
        assert str(raised[0].message).startswith(f"{path}: ") and words in str(raised[0].message)
        assert raised[0].filename == __file__
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            warnings.simplefilter("ignore", tritally.HeaderColumnsWarning)
            tritally.read_edges(path)
        assert not caught
    assert issubclass(tritally.HeaderColumnsWarning, UserWarning)
    assert "HeaderColumnsWarning" in tritally.__all__


def test_info_counts_lines_repeats_and_loops(tmp_path):
    path = tmp_path / "g.csv"
    path.write_bytes(b"to;w;from\n2;0.5;1\n1;1;2\n3;1;3\n2;1;1\n3;1;2\n4;1;4\n")
    for p in (path, tmp_path / "g.csv.gz"):
        if p.suffix == ".gz":
            p.write_bytes(gzip.compress(path.read_bytes()))
        A, ids, info = tritally.read_edges(p, info=True)
        assert info == tritally.EdgeFileInfo("edge list", p.suffix == ".gz", (2, 0), ("from", "to"),
                                             6, 2, 2, info.side)
        assert info.side.size == 0
        B, same = tritally.read_edges(p)  # two elements unless asked
        assert (A != B).nnz == 0 and (ids == same).all()


def test_two_mode_file_keeps_the_sides_apart(tmp_path):
    import networkx as nx
    lines = "".join(f"{l} {r} 1\n" for l in range(1, 5) for r in range(1, 4))
    path = tmp_path / "out.k43"
    path.write_text("% bip unweighted\n% 12 4 3\n" + lines)
    A, ids, info = tritally.read_edges(path, info=True)
    K = nx.complete_bipartite_graph(4, 3)
    np.testing.assert_array_equal(A.toarray(), nx.to_numpy_array(K, nodelist=range(7)))
    np.testing.assert_array_equal(ids, [1, 2, 3, 4, 1, 2, 3])
    np.testing.assert_array_equal(info.side, [1, 1, 1, 1, 2, 2, 2])
    assert info.format == "two-mode edge list"
    assert not tritally.cornertally(A).any()


def test_directed_keeps_each_lines_direction(tmp_path):
    path = tmp_path / "arcs.txt"
    path.write_bytes(b"1 2\n2 1\n1 2\n3 1\n3 3\n")
    A, ids, info = tritally.read_edges(path, directed=True, info=True)
    np.testing.assert_array_equal(A.toarray(), [[0, 1, 0], [1, 0, 0], [1, 0, 0]])
    assert (info.duplicates, info.self_loops) == (1, 1)
    U, _ = tritally.read_edges(path)
    np.testing.assert_array_equal(U.toarray(), [[0, 1, 1], [1, 0, 0], [1, 0, 0]])


EMPTY = [
    ("empty.txt", b"", "the file is empty"),
    ("comments.txt", b"# a\n% b\n\n", "only comments and blank lines"),
    ("header.csv", b"source,target\n", 'line 1, "source,target", was read as a header'),
    ("names.txt", b"alice bob", 'line 1, "alice bob", was read as a header'),
    ("loop.txt", b"7 7\n", "its one data line is a self-loop"),
    ("none.mtx", b"%%MatrixMarket matrix coordinate pattern general\n3 3 0\n", "declares no entries"),
    ("edge.txt", b"alice bob\n1 2\n", None),
]


@pytest.mark.parametrize("name, content, words", EMPTY, ids=[e[0] for e in EMPTY])
def test_empty_graph_warns_exactly_when_no_edge(tmp_path, name, content, words):
    path = tmp_path / name
    path.write_bytes(content)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        A, _ = tritally.read_edges(path)
    raised = [w for w in caught if issubclass(w.category, tritally.EmptyGraphWarning)]
    if words is None:
        assert not caught and A.nnz > 0
        return
    assert len(raised) == 1 and len(caught) == 1 and A.nnz == 0
    assert str(raised[0].message).startswith(f"{path}: no edge: ") and words in str(raised[0].message)
    assert raised[0].filename == __file__  # the caller's line, not the package's
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", tritally.EmptyGraphWarning)
        tritally.read_edges(path)
    assert not caught


MISREADS = [
    ("arabic.txt", "\u0661 \u0662\n".encode(), ValueError, "line 1: vertex ids must be written with the digits 0-9"),
    ("fullwidth.txt", "\uff11 \uff12\n".encode(), ValueError, "line 1: vertex ids must be written with the digits 0-9"),
    ("banner.mtx", b"%\n%%MatrixMarket matrix coordinate pattern general\n3 3 1\n1 2\n", ValueError,
     'line 2: "%%MatrixMarket" opens a MatrixMarket file only at the very start of line 1'),
    ("vtab.txt", b"1\x0b2\n", ValueError, "line 1: a vertical tab or form feed, which does not separate fields"),
    ("short.csv", b",source,target\n0,1\n", ValueError, "line 2: expected 3 fields or more"),
    ("huge.mtx", b"%%MatrixMarket matrix coordinate pattern general\n2147483647 2147483647 1\n1 2\n",
     MemoryError, "line 2: 2147483647 vertices need 80.0 GiB or more, and "),
]


def available_gib():
    with open("/proc/meminfo") as f:
        fields = dict(line.split(":", 1) for line in f)
    return sum(int(fields[k].split()[0]) for k in ("MemAvailable", "SwapFree")) / 2**20


@pytest.mark.parametrize("name, content, exception, fragment", MISREADS, ids=[m[0] for m in MISREADS])
def test_misreads_are_errors_naming_the_line(tmp_path, name, content, exception, fragment):
    if exception is MemoryError and os.path.exists("/proc/meminfo") and available_gib() >= 80:
        pytest.skip("a machine that could hold 2^31 - 1 vertices")
    path = tmp_path / name
    path.write_bytes(content)
    with pytest.raises(exception) as info:
        tritally.read_edges(path)
    assert str(info.value).startswith(f"{path}, {fragment}")


@pytest.mark.skipif(not os.path.exists("/dev/zero"), reason="no /dev/zero")
def test_an_endless_line_is_an_error_not_all_of_memory():
    with pytest.raises(ValueError, match=r"^/dev/zero, line 1: a line of 64 MiB or more"):
        tritally.read_edges("/dev/zero")


def test_home_folder_is_expanded(tmp_path, monkeypatch):
    (tmp_path / "g.txt").write_bytes(b"1 2\n2 3\n")
    monkeypatch.setenv("HOME", str(tmp_path))
    A, ids = tritally.read_edges("~/g.txt")
    np.testing.assert_array_equal(ids, [1, 2, 3])
    with pytest.raises(FileNotFoundError, match=r"^~/missing\.txt: cannot open"):
        tritally.read_edges("~/missing.txt")
