"""Triangle statistics of sparse graphs.

The graph is the pattern of a square scipy.sparse matrix (array or matrix
class, any format, any dtype): vertex k is column k and the rows stored in
column k are its neighbours; values are never read (but as edge weights by
``clustering_stats(A, weights=...)``), so an explicitly stored zero is an
edge. :func:`directed_triangles` reads ``A[i, j]`` as an edge from i to j. The results are exact for a simple graph (symmetric
pattern, empty diagonal); other patterns are counted by the same fixed
procedure as in the Octave and MATLAB modules, with a
:class:`NotSimpleGraphWarning`.

A CSC matrix is read in place (32-bit index arrays are widened once to the
algorithms' 64 bits, 64-bit ones are read as they are, so they must not
change while a call runs); a CSR matrix of a simple graph is its own
transpose, so its arrays serve unchanged; any other matrix is converted to
CSC first. A matrix that stores entries of value 0 (a weight matrix
thresholded by ``W.data[W.data < t] = 0``) gives an
:class:`ExplicitZerosWarning`: they are edges here.

Each call runs without the GIL on ``OMP_NUM_THREADS`` threads when that
holds a positive integer, else on the processors available to the process,
with the same results for every thread count; Ctrl-C stops it with
``KeyboardInterrupt``. The threads stay, asleep, between calls, and end
with the process.
"""
from __future__ import annotations

import numbers
import os
import warnings
from dataclasses import dataclass
from typing import Any, Optional, Sequence, Tuple, Union

import numpy as np
import scipy.sparse as sp

from . import _core

__all__ = [
    "cornertally",
    "edge_triangles",
    "directed_triangles",
    "DirectedTriangles",
    "wedgeprobe",
    "clustering_stats",
    "clustering_curve",
    "read_edges",
    "ClusteringStats",
    "CurveStats",
    "WedgeprobeStats",
    "NotSimpleGraphWarning",
    "EmptyGraphWarning",
    "HeaderColumnsWarning",
    "EdgeFileInfo",
    "ExplicitZerosWarning",
    "bundled_graph",
    "simple_graph",
    "threads",
]

__version__ = _core.version

_TALLY_USAGE = "expects sparse matrix"
_PROBE_USAGE = "expects sparse matrix, #samples, and bin separators as input"
_CURVE_USAGE = "expects sparse matrix and bin separators as input"

SeedLike = Union[None, int, np.integer, np.random.Generator]
# Any scipy.sparse matrix or array (spmatrix, and sparray from scipy 1.11 on).
SparseMatrix = Any
# Separators: a vector of real numbers, or a matrix whose first column (or one row) they are.
Separators = Union[Sequence[float], np.ndarray]


class NotSimpleGraphWarning(RuntimeWarning):
    """The matrix's pattern is not a simple graph: asymmetric, diagonal or repeated entries."""


class ExplicitZerosWarning(RuntimeWarning):
    """The matrix stores entries whose value is 0, which count as edges: only the
    pattern is read. ``A.eliminate_zeros()`` drops them, as a thresholded weight
    matrix (``W.data[W.data < t] = 0``) usually means to."""


def _not_sparse(A, usage: str) -> TypeError:
    """The error for an argument that is not a scipy.sparse matrix: what it is, and
    how to make the matrix from it."""
    kind = type(A)
    name = kind.__qualname__ if kind.__module__ == "builtins" else f"{kind.__module__}.{kind.__qualname__}"
    if kind.__module__.split(".")[0] == "networkx":
        how = 'networkx.to_scipy_sparse_array(G, format="csc")'
    else:
        how = "scipy.sparse.csc_array(M)"
    return TypeError(f"{usage}: got {name}; convert it with {how}")


def _explicit_zeros(A) -> int:
    """The stored entries of a compressed matrix whose value is 0 (counted on the
    call's threads for the usual dtypes)."""
    stored = int(A.indptr[-1]) if A.indptr.size else 0
    data = A.data
    stored = max(0, min(stored, data.size))
    counted = _core.count_zeros(data, stored) if data.ndim == 1 else None
    if counted is None:
        data = data.reshape(-1)[:stored]
        counted = data.size - np.count_nonzero(data)
    return int(counted)


def _warn_explicit_zeros(count: int) -> None:
    if count:
        warnings.warn(_core.stored_zeros_text(count), ExplicitZerosWarning, stacklevel=3)


def simple_graph(A: SparseMatrix) -> SparseMatrix:
    """The simple graph of a pattern: every stored entry of ``A`` (explicit zeros
    included) an edge both ways, the diagonal dropped, repeats merged.

    Returns a CSC matrix of the same kind as ``A`` (``csc_array`` for a sparse array,
    ``csc_matrix`` otherwise) holding 1.0 at each edge, with sorted indices: what the
    functions here count without a :class:`NotSimpleGraphWarning`. Stored zeros give an
    :class:`ExplicitZerosWarning`, as they become edges; ``A.eliminate_zeros()`` first
    drops them.
    """
    if not sp.issparse(A):
        raise _not_sparse(A, _TALLY_USAGE)
    if A.shape[0] != A.shape[1]:
        raise ValueError("expects square sparse matrix")
    # The simple graph of a pattern is that of its transpose too: CSR arrays
    # serve as they are.
    pattern = _pattern(A, _TALLY_USAGE)
    zeros = pattern.zeros
    if A.format == "coo":
        # Its stored entries, before the conversion merged repeats.
        zeros = int(A.data.size - np.count_nonzero(A.data))
    indptr, indices = _core.simple_graph(pattern.indptr, pattern.indices)
    _warn_explicit_zeros(zeros)
    kind = sp.csc_array if _is_sparse_array(A) else sp.csc_matrix
    S = kind((np.ones(indices.size), indices, indptr), shape=A.shape)
    S.has_canonical_format = True
    return S


class EmptyGraphWarning(UserWarning):
    """A graph file gave a graph without an edge (empty, comments only, a header
    alone, self-loops only, a MatrixMarket file of no entries); the text says which."""


class HeaderColumnsWarning(UserWarning):
    """A graph file's header names one end of the edges only (``id,source,weight``),
    and not in a column read as that end: the ids were read by place; the text says
    from which columns. As ``readedges:header`` in the host function."""


@dataclass(frozen=True)
class EdgeFileInfo:
    """What :func:`read_edges` read (``info=True``), as the host function's third output.

    Attributes
    ----------
    format : str
        ``"edge list"``, ``"two-mode edge list"`` (a first comment line ``% bip``) or
        ``"MatrixMarket"``.
    gzip : bool
        The file was gzip-compressed.
    columns : tuple of two ints
        The fields (from 0) that held each edge's ids, its from end first: ``(0, 1)``
        unless a header chose others.
    column_names : tuple of two str
        Those fields' names in the header, ``("", "")`` without one.
    edges : int
        Data lines (MatrixMarket entries) read, repeats and self-loops included.
    duplicates : int
        Lines naming an edge already read (in either direction, unless ``directed``).
    self_loops : int
        Lines dropped as self-loops.
    side : numpy.ndarray of int8, shape (n,) or (0,)
        Two-mode files: 1 for each left vertex, 2 for each right one (the left
        vertices come first); empty for other files.
    """

    format: str
    gzip: bool
    columns: Tuple[int, int]
    column_names: Tuple[str, str]
    edges: int
    duplicates: int
    self_loops: int
    side: np.ndarray


def read_edges(path: Union[str, bytes, "os.PathLike"], info: bool = False,
               directed: bool = False):
    """Read a graph file into its simple graph.

    Formats, told apart by the content: edge lists (two fields of each line are
    integer vertex ids, in the signed 64-bit range, written with the digits 0-9;
    fields separated by spaces and tabs, commas or semicolons; other fields ignored;
    ``#`` and ``%`` comment lines, ``#`` starting a comment anywhere; a header line
    skipped, whose names choose the id columns as in ``help readedges``: the first
    two endpoint names such as source/target, from/to, u/v, else after an empty
    first field the next two, else the first two; a space-separated header that
    starts with a blank has an empty first field only when the first data line has
    as many fields, so that a right-aligned table such as
    ``DataFrame.to_string(index=False)`` prints is read by its names), two-mode files (a first comment
    line ``% bip``: left vertices first, in id order, then the right ones, each side
    numbered on its own) and MatrixMarket coordinate files (vertices 1..n), either of
    them plain or gzip-compressed. ``~`` and ``~/...`` stand for the home folder.

    Parameters
    ----------
    path : str, bytes or os.PathLike
    info : bool
        Also return an :class:`EdgeFileInfo` of what was read.
    directed : bool
        Keep each line ``u v`` as the entry ``A[u, v]`` alone (repeats merged,
        self-loops dropped), not both directions; a MatrixMarket file whose symmetry
        is not ``general`` still gives both.

    Returns
    -------
    A : scipy.sparse.csc_array of float64, shape (n, n)
        Every edge stored both ways once (``directed``: as listed) with the value
        1.0, self-loops dropped (their vertex kept), repeats merged, rows sorted;
        vertices numbered in increasing id order. The index arrays are int64, which
        the functions here read in place.
    ids : numpy.ndarray of int64, shape (n,)
        ``ids[k]`` is the file's id of vertex k (exact over the whole 64-bit range).
    info : EdgeFileInfo
        Only with ``info=True``, as a third element.

    Warns
    -----
    EmptyGraphWarning
        The graph has no edge; the text says why (a one-line file such as
        ``alice bob`` is read as a header, and warned about).
    HeaderColumnsWarning
        The header names one end only (``id,source,weight``) and the rule does not
        read that column as that end; the text names the columns read.

    Raises
    ------
    FileNotFoundError
        The file is missing, unreadable or a folder.
    ValueError
        A line the format does not allow (the message gives the file, the line number
        and the line's start; also a line of 64 MiB or more), or a compression that is
        not read or damaged; "the file name holds a NUL character" for a path that
        would end early at one.
    MemoryError
        Also when a MatrixMarket size line declares more vertices than the memory
        available can hold (the message names the line), before any is taken.
    """
    name = os.fsdecode(path)
    indptr, indices, ids, about = _core.read_edges(os.fsencode(path), name, bool(directed))
    n = ids.size
    # Assigned, not passed to the constructor, which would copy them to int32.
    A = sp.csc_array((n, n))
    A.indptr, A.indices, A.data = indptr, indices, np.ones(indices.size)
    A.has_sorted_indices = True
    A.check_format(full_check=False)
    if about["header_warning"]:
        warnings.warn(about["header_warning"], HeaderColumnsWarning, stacklevel=2)
    if about["warning"]:
        warnings.warn(about["warning"], EmptyGraphWarning, stacklevel=2)
    if not info:
        return A, ids
    side = np.empty(0, dtype=np.int8)
    if about["left"] is not None:
        side = np.full(n, 2, dtype=np.int8)
        side[: about["left"]] = 1
    names = tuple(b.decode("utf-8", "replace") for b in about["column_names"])
    return A, ids, EdgeFileInfo(about["format"], about["gzip"], tuple(about["columns"]), names,
                                about["edges"], about["duplicates"], about["self_loops"], side)


# The graph files that come with the package: name -> file.
_BUNDLED = {"facebook": "facebook_combined.txt"}


def bundled_graph(name: str = "facebook") -> str:
    """The full path of a graph file that comes with the package.

    ``"facebook"`` is the ego-Facebook edge list (4,039 vertices, 88,234 edges,
    1,612,010 triangles) that the examples read, so that they run from any folder::

        A, ids = tritally.read_edges(tritally.bundled_graph("facebook"))
        tritally.cornertally(A).sum() // 3        # 1612010

    The installed package holds it in its ``data`` folder; used from a source tree
    (``python/`` on the path) it is the tree's own ``data/facebook_combined.txt``.

    Raises
    ------
    ValueError
        ``name`` is not the name of a bundled graph.
    FileNotFoundError
        The package was copied without its data.
    """
    file = _BUNDLED.get(name.lower()) if isinstance(name, str) else None
    if file is None:
        known = ", ".join(repr(k) for k in _BUNDLED)
        raise ValueError(f"expects the name of a bundled graph ({known}), got {name!r}")
    here = os.path.dirname(os.path.abspath(__file__))
    folders = [os.path.join(here, "data"),
               os.path.join(os.path.dirname(os.path.dirname(here)), "data")]
    for folder in folders:
        path = os.path.join(folder, file)
        if os.path.isfile(path):
            return path
    raise FileNotFoundError(f"the bundled graph {file} is not in {folders[0]} nor in {folders[1]}")


def _is_sparse_array(A) -> bool:
    """True for scipy's sparse array classes (which before scipy 1.11 derive from the
    matrix classes), false for the matrix classes."""
    array_base = getattr(sp, "sparray", None)
    if array_base is not None:
        return isinstance(A, array_base)
    return any(cls.__name__ == "_sparray" for cls in type(A).__mro__)


def threads() -> int:
    """The number of threads a call would use now (``OMP_NUM_THREADS`` or the processors)."""
    return int(_core.threads())


class _Pattern:
    """The compressed-column index arrays of a matrix, as the algorithms read them, and
    the number of its stored entries whose value is 0."""

    __slots__ = ("matrix", "indptr", "indices", "transposed", "zeros")

    def __init__(self, matrix, transposed: bool):
        self.matrix = matrix
        self.transposed = transposed
        _check_starts(matrix)
        self.zeros = _explicit_zeros(matrix)
        self.indptr = _index_array(matrix.indptr)
        self.indices = _index_array(matrix.indices)
        if self.indptr.dtype != self.indices.dtype:
            wide = np.int64
            self.indptr = self.indptr.astype(wide)
            self.indices = self.indices.astype(wide)

    def as_own(self) -> "_Pattern":
        """The same matrix read from its own columns (for CSR arrays that were the transpose)."""
        return _Pattern(self.matrix.tocsc(), False)


def _check_starts(A) -> None:
    """One start a column (a row for CSR) and one more: the core takes the vertex
    count from the starts, so any other length would count another graph."""
    rows, columns = A.shape
    text = _core.start_count_text(A.indptr.size, A.indptr.ndim == 1, rows, columns,
                                  A.format != "csc")
    if text:
        raise ValueError(text)


def _index_array(a: np.ndarray) -> np.ndarray:
    if a.dtype != np.int32 and a.dtype != np.int64:
        a = a.astype(np.int64)
    return np.ascontiguousarray(a)


def _pattern(A, usage: str) -> _Pattern:
    if not sp.issparse(A):
        raise _not_sparse(A, usage)
    fmt = A.format
    if fmt == "csc":
        return _Pattern(A, False)
    if fmt == "csr" and A.shape[0] == A.shape[1]:
        return _Pattern(A, True)
    if fmt == "csr":
        _check_starts(A)  # before scipy's own conversion reads them
    return _Pattern(A.tocsc(), False)


def _on_pattern(call, pattern: _Pattern, *args) -> Tuple[tuple, _Pattern]:
    """``call(indptr, indices, transposed, *args)`` on the pattern, called again on its
    own columns when the core returns None (transposed arrays that are not the matrix's
    own): the result and the pattern it was read from."""
    result = call(pattern.indptr, pattern.indices, pattern.transposed, *args)
    if result is None:
        pattern = pattern.as_own()
        result = call(pattern.indptr, pattern.indices, False, *args)
    return result, pattern


def _count(pattern: _Pattern) -> Tuple[np.ndarray, str, _Pattern]:
    """The counts, the warning text (empty for a simple graph) and the pattern counted."""
    (counts, finding), pattern = _on_pattern(_core.cornertally, pattern)
    return counts, finding, pattern


def cornertally(A: SparseMatrix) -> np.ndarray:
    """Number of triangles at every vertex.

    Parameters
    ----------
    A : scipy.sparse array or matrix
        The adjacency pattern, square, of any dtype (values are not read).

    Returns
    -------
    numpy.ndarray of int64, shape (n,)
        ``T[k]`` is the number of triangles containing vertex k; ``T.sum() // 3`` is
        the graph's triangle count.

    Raises
    ------
    TypeError
        ``A`` is not a scipy.sparse matrix ("expects sparse matrix: got TYPE; convert
        it with ..." naming ``networkx.to_scipy_sparse_array(G, format="csc")`` for a
        networkx graph, ``scipy.sparse.csc_array(M)`` otherwise).
    ValueError
        A row index of n or more ("expects square sparse matrix"), 2^31 or more
        vertices or stored entries ("graph too large: ..."), or index arrays that
        break scipy's own rules ("malformed sparse matrix: ...", an ``indptr`` of
        other than ``shape[1] + 1`` column starts among them).
    MemoryError
        The working memory could not be allocated.

    Warns
    -----
    NotSimpleGraphWarning
        The pattern is not a simple graph; the counts are still those of the
        documented procedure.
    ExplicitZerosWarning
        ``A`` stores entries of value 0, which count as edges; the warning gives
        their number. ``A.eliminate_zeros()`` drops them.
    """
    pattern = _pattern(A, _TALLY_USAGE)
    counts, finding, _ = _count(pattern)
    if finding:
        warnings.warn(finding, NotSimpleGraphWarning, stacklevel=2)
    _warn_explicit_zeros(pattern.zeros)
    return counts


@dataclass
class WedgeprobeStats:
    """Per-bin figures of one :func:`wedgeprobe` call, each of shape (nb,) unless said.

    Attributes
    ----------
    vertices : int64, the vertices in the bin.
    wedges : int64, the ordered wedges centred at them, the sum of d (d - 1): a wedge is
        a centre with an ordered pair of its neighbours.
    draws : int64, the wedges drawn (0 for an empty bin or a count that is not positive).
    closed : int64, the drawn wedges that were closed; ``P = closed / draws``.
    stderr : float64, ``sqrt(P (1 - P) / draws)``, NaN where no draws were made.
    interval : float64, shape (nb, 2), the 95% Wilson interval, NaN where no draws were made.
    """

    vertices: np.ndarray
    wedges: np.ndarray
    draws: np.ndarray
    closed: np.ndarray
    stderr: np.ndarray
    interval: np.ndarray


@dataclass
class CurveStats:
    """Per-bin figures of one :func:`clustering_curve` call, each of shape (nb,) unless said.

    Attributes
    ----------
    vertices : int64, the vertices in the bin.
    wedges : int64, the ordered wedges centred at them, the sum of d (d - 1).
    method : list of str, ``"exact"`` (counted), ``"sampled"`` (drawn) or ``"empty"``.
    draws : int64, the draws the value rests on (0 for exact and empty bins).
    closed : int64, the closed draws (``C = closed / draws`` for a sampled bin); for an
        exact bin the closed wedges counted.
    interval : float64, shape (nb, 2), the interval at the confidence asked: ``[C, C]``
        for an exact bin, NaN for an empty one.
    seconds : float64, the time spent on the bin, summed over the threads.
    met : bool, whether the interval is within the half-width: every bin unless the
        budget ran out.
    """

    vertices: np.ndarray
    wedges: np.ndarray
    method: list
    draws: np.ndarray
    closed: np.ndarray
    interval: np.ndarray
    seconds: np.ndarray
    met: np.ndarray


@dataclass
class ClusteringStats:
    """Exact clustering figures from the triangle counts.

    Attributes
    ----------
    triangles : int64 (n,), triangles at each vertex.
    degree : int64 (n,), stored entries in each column.
    local : float64 (n,), ``2 t / (d (d - 1))``, 0 where the degree is below 2.
    average : float, the mean of ``local`` over all vertices (NaN for no vertex).
    transitivity : float, 3 x triangles / connected triples (0 without triples).
    vertices, wedges, closure, mean_local : (nb,) arrays, only with ``binsep``: the
        vertices of each bin (wedgeprobe's bins for the same separators), the ordered
        wedges centred there (the sum of d (d - 1), as wedgeprobe counts them), the exact closed-wedge fraction that wedgeprobe estimates (0 for
        an empty bin) and the mean of ``local`` over the bin (NaN for an empty bin).
    """

    triangles: np.ndarray
    degree: np.ndarray
    local: np.ndarray
    average: float
    transitivity: float
    vertices: Optional[np.ndarray] = None
    wedges: Optional[np.ndarray] = None
    closure: Optional[np.ndarray] = None
    mean_local: Optional[np.ndarray] = None


def _separators(binsep) -> np.ndarray:
    """The separators as wedgeprobe reads them: a vector, or the first column of a matrix."""
    try:
        s = np.asarray(binsep)
    except Exception:
        raise TypeError(_PROBE_USAGE) from None
    if s.dtype == np.bool_ or not (np.issubdtype(s.dtype, np.integer) or
                                   np.issubdtype(s.dtype, np.floating)):
        raise TypeError(_PROBE_USAGE)
    separators = _core.separators(s.astype(np.float64, copy=False))
    if separators is None:
        raise ValueError(_PROBE_USAGE)
    return separators


def _draw_count(nsamples) -> int:
    if isinstance(nsamples, (bool, np.bool_)) or not isinstance(nsamples, numbers.Real):
        raise TypeError(_PROBE_USAGE)
    try:
        value = float(nsamples)
    except OverflowError:
        raise ValueError(_PROBE_USAGE) from None
    count = _core.draw_count(value)
    if count is None:
        raise ValueError(_PROBE_USAGE)
    return int(count)


def _seed64(seed: SeedLike) -> int:
    if seed is None:
        rng = np.random.default_rng()
    elif isinstance(seed, np.random.Generator):
        rng = seed
    elif isinstance(seed, (numbers.Integral, np.integer)) and not isinstance(seed, (bool, np.bool_)):
        rng = np.random.default_rng(int(seed))
    else:
        raise TypeError("seed must be None, an int or a numpy.random.Generator")
    return int(rng.integers(0, 2**64, dtype=np.uint64))


def wedgeprobe(
    A: SparseMatrix,
    binsep: Separators,
    nsamples: Union[int, float],
    *,
    seed: SeedLike = None,
    stats: bool = True,
) -> Union[np.ndarray, Tuple[np.ndarray, "WedgeprobeStats"]]:
    """Clustering by degree bin, estimated by wedge sampling.

    Parameters
    ----------
    A : scipy.sparse array or matrix
        The adjacency pattern (values are not read).
    binsep : array_like of real numbers
        The nb + 1 separators: a vector, or the first column of a matrix (its row when it
        has one row). Only vertices of degree 2 or more are binned: starting at bin 0, a
        vertex moves up while its degree reaches the next separator; one that reaches
        every separator after the first is in no bin (end with ``inf`` to bin them all).
    nsamples : real number
        Wedges drawn in each non-empty bin, truncated toward zero; it must fit a signed
        32-bit integer.
    seed : None, int or numpy.random.Generator
        Where the call's random stream comes from: one 64-bit value is drawn from the
        generator (``numpy.random.default_rng(seed)`` for an int, numpy's default
        generator, freshly seeded, for None). The result depends on the seed only, never
        on the thread count.
    stats : bool
        Return the per-bin :class:`WedgeprobeStats` beside the estimates.

    Returns
    -------
    P : numpy.ndarray of float64, shape (nb,)
        The fraction of closed wedges among the drawn wedges of each bin: 0 for an empty
        bin, NaN for a non-empty bin with no draws, -0.0 when nsamples is negative.
    stats : WedgeprobeStats
        Only when ``stats`` is true.

    Raises
    ------
    TypeError, ValueError, MemoryError
        As :func:`cornertally` for ``A``; "expects sparse matrix, #samples, and bin
        separators as input" for separators or a draw count that cannot be read.

    Warns
    -----
    NotSimpleGraphWarning, ExplicitZerosWarning
        As :func:`cornertally`.
    """
    pattern = _pattern(A, _PROBE_USAGE)
    separators = _separators(binsep)
    count = _draw_count(nsamples)
    seed_value = _seed64(seed)
    (estimates, fields, finding), pattern = _on_pattern(_core.wedgeprobe, pattern, separators,
                                                        count, seed_value, stats)
    if finding:
        warnings.warn(finding, NotSimpleGraphWarning, stacklevel=2)
    _warn_explicit_zeros(pattern.zeros)
    if not stats:
        return estimates
    for name in ("vertices", "wedges", "draws", "closed"):
        fields[name] = fields[name].astype(np.int64)
    return estimates, WedgeprobeStats(**fields)


def _real_option(value, name: str) -> float:
    """A real number for an option; the core checks its range."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(name + " must be a real number")
    return float(value)


def clustering_curve(
    A: SparseMatrix,
    binsep: Separators,
    *,
    halfwidth: float = 0.01,
    confidence: float = 0.95,
    seconds: Optional[float] = None,
    estimand: str = "closure",
    seed: SeedLike = None,
) -> Tuple[np.ndarray, CurveStats]:
    """Clustering by degree bin to a stated precision.

    Each bin is drawn until its interval at ``confidence`` lies within ``halfwidth`` of
    the estimate on each side, or counted exactly where that costs less than the draws
    it would still need. The stopping rule: each bin draws to a first check where a bin
    near 0 or 1 can stop; one that cannot throws those draws away and, from their
    estimate, fixes its own checks on fresh draws before making any: a main check where
    it expects to stop, taking most of the miss probability, a few fallbacks, and a
    last one where all its draws reach Hoeffding's count, which no bin exceeds (on
    graphs below about half a million entries the pilot is a block of 256 draws made
    before any check). At each
    the exact binomial (Clopper-Pearson) interval is formed at its share, so a union
    bound keeps the confidence although the stop depends on the draws. Where
    Hoeffding's count is below 2,048 the bins share one geometric schedule instead.
    The help of the host function ``clusteringcurve`` says why and how exact bins are
    chosen.

    Parameters
    ----------
    A : scipy.sparse array or matrix
        The adjacency pattern (values are not read).
    binsep : array_like of real numbers
        Separators as for :func:`wedgeprobe`.
    halfwidth : real, 1e-4 to 0.5
        The most each bin's interval may reach on each side of its estimate.
    confidence : real, 0.5 to 0.999999
        The probability that a bin's interval holds its exact value.
    seconds : real or None
        A time budget; when it runs out each bin keeps what it reached and
        ``stats.met`` marks the bins short of the half-width. None: no budget.
    estimand : "closure" or "meanLocal"
        ``"closure"``: closed wedges over the bin's wedges, what :func:`wedgeprobe`
        estimates (high-degree vertices count most; transitivity by degree).
        ``"meanLocal"``: the mean local clustering of the bin's vertices, the C(k) curve
        of the literature (each vertex counts alike). :func:`clustering_stats` gives
        both exactly, as ``closure`` and ``mean_local``.
    seed : None, int or numpy.random.Generator
        As for :func:`wedgeprobe`: the result depends on the seed only, never on the
        thread count (unless the budget runs out).

    Returns
    -------
    C : numpy.ndarray of float64, shape (nb,)
        Each bin's estimate: 0 (closure) or NaN (meanLocal) for an empty bin, NaN for a
        bin the budget left without a round of draws.
    stats : CurveStats

    Raises
    ------
    TypeError, ValueError, MemoryError
        As :func:`cornertally` for ``A``; "expects sparse matrix and bin separators as
        input" for separators that cannot be read; the option's reason for an option
        out of its range.
    """
    pattern = _pattern(A, _CURVE_USAGE)
    try:
        separators = _separators(binsep)
    except (TypeError, ValueError) as error:
        raise type(error)(_CURVE_USAGE) from None
    h = _real_option(halfwidth, "halfwidth")
    c = _real_option(confidence, "confidence")
    budget = float("inf") if seconds is None else _real_option(seconds, "seconds")
    if not isinstance(estimand, str):
        raise TypeError("estimand must be 'closure' or 'meanLocal'")
    seed_value = _seed64(seed)
    (values, fields, finding), _ = _on_pattern(_core.clustering_curve, pattern, separators, h,
                                               c, budget, estimand, seed_value)
    if finding:
        warnings.warn(finding, NotSimpleGraphWarning, stacklevel=2)
    for name in ("vertices", "wedges", "draws", "closed"):
        fields[name] = fields[name].astype(np.int64)
    fields["met"] = fields["met"].astype(bool)
    return values, CurveStats(**fields)


def _own_columns(A, usage: str) -> _Pattern:
    """The pattern read from A's own columns, never a transpose's."""
    pattern = _pattern(A, usage)
    return pattern.as_own() if pattern.transposed else pattern


def edge_triangles(A: SparseMatrix) -> sp.csc_array:
    """Number of triangles at every edge.

    Parameters
    ----------
    A : scipy.sparse array or matrix
        The adjacency pattern, square, of any dtype (values are not read).

    Returns
    -------
    scipy.sparse.csc_array of int64
        With A's pattern and shape: ``E[i, j]`` is the number of triangles that contain
        the edge {i, j} (0 where none does, the entry kept); for a simple graph
        ``E == (A @ A) * A`` with A's values read as 1.

    Raises
    ------
    TypeError, ValueError, MemoryError
        As :func:`cornertally`.

    Warns
    -----
    NotSimpleGraphWarning
        The pattern is not a simple graph: it is read as the undirected graph of its
        off-diagonal entries, each mirrored and each once.
    """
    pattern = _own_columns(A, _TALLY_USAGE)
    counts, finding = _core.edge_triangles(pattern.indptr, pattern.indices)
    if finding:
        warnings.warn(finding, NotSimpleGraphWarning, stacklevel=2)
    return sp.csc_array((counts.astype(np.int64), pattern.indices, pattern.indptr),
                        shape=pattern.matrix.shape)


@dataclass
class DirectedTriangles:
    """The directed triangles at each vertex, each field of shape (n,), with a(i, j) = 1
    for an edge from i to j.

    Attributes
    ----------
    cycle : int64, ``(A^3)[i, i]``: i -> j -> k -> i.
    middle : int64, ``(A A^T A)[i, i]``: i -> j, k -> j, k -> i.
    in_ : int64, ``(A^T A A)[i, i]``: j -> i, j -> k, k -> i.
    out : int64, ``(A A A^T)[i, i]``: i -> j, j -> k, i -> k.
    total : int64, their sum, ``((A + A^T)^3)[i, i] / 2``.
    local : float64, ``total / (dt (dt - 1) - 2 db)``, dt the in- plus out-degree and
        db the reciprocated pairs at i, 0 without triangles: networkx's ``clustering``
        of the DiGraph.
    """

    cycle: np.ndarray
    middle: np.ndarray
    in_: np.ndarray
    out: np.ndarray
    total: np.ndarray
    local: np.ndarray


def directed_triangles(A: SparseMatrix) -> DirectedTriangles:
    """Fagiolo's four kinds of directed triangle at every vertex, and directed clustering.

    Parameters
    ----------
    A : scipy.sparse array or matrix
        The directed adjacency pattern, square: ``A[i, j]`` stored for an edge from i to
        j, as ``networkx.to_scipy_sparse_array`` writes a DiGraph (values are not read).

    Returns
    -------
    DirectedTriangles

    Raises
    ------
    TypeError, ValueError, MemoryError
        As :func:`cornertally`.

    Warns
    -----
    NotSimpleGraphWarning
        A diagonal entry (not read) or an entry stored twice (read once).
    """
    pattern = _own_columns(A, _TALLY_USAGE)
    fields, finding = _core.directed_triangles(pattern.indptr, pattern.indices)
    if finding:
        warnings.warn(finding, NotSimpleGraphWarning, stacklevel=2)
    counts = fields[:5].astype(np.int64)
    return DirectedTriangles(counts[0], counts[1], counts[2], counts[3], counts[4],
                             fields[5].copy())


def _weighted_local(A, method: str, usage: str) -> Tuple[np.ndarray, str]:
    if not isinstance(method, str):
        raise TypeError('weights must be "onnela" or "barrat"')
    pattern = _own_columns(A, usage)
    data = pattern.matrix.data
    if np.iscomplexobj(data) or not (np.issubdtype(data.dtype, np.number)
                                     or data.dtype == np.bool_):
        raise TypeError("weights must be real numbers")
    values = np.ascontiguousarray(data, dtype=np.float64)
    return _core.weighted_clustering(pattern.indptr, pattern.indices, values, method)


def clustering_stats(A: SparseMatrix, binsep: Optional[Separators] = None,
                     weights: Optional[str] = None) -> ClusteringStats:
    """Exact clustering statistics from the triangle counts.

    Parameters
    ----------
    A : scipy.sparse array or matrix
        The adjacency pattern (values are not read).
    binsep : array_like, optional
        Separators as for :func:`wedgeprobe`; with them the per-bin fields are filled.
    weights : {"onnela", "barrat"}, optional
        Read A's values as edge weights: ``local`` (and so ``average`` and
        ``mean_local``) is then the weighted local clustering, with k the degree, w the
        weights and the sums over the triangles {i, j, h} at i:

        - ``"onnela"``: ``2 / (k (k - 1)) * sum((w_ij w_ih w_jh / max(w)^3) ** (1/3))``,
          networkx's ``clustering(G, weight=...)`` and ``average_clustering``;
        - ``"barrat"``: ``1 / (s_i (k - 1)) * sum(w_ij + w_ih)``, s_i the sum of the
          weights at i, igraph's ``transitivity_local_undirected(weights=...)``.

        0 where k < 2. The weights must be finite, not negative and equal on both sides
        of an edge (else ValueError naming the first entry that is not). The other
        fields stay the unweighted counts.

    Returns
    -------
    ClusteringStats
        ``local``, ``average`` and ``transitivity`` are networkx's ``clustering``,
        ``average_clustering`` and ``transitivity`` on a simple graph.
    """
    pattern = _pattern(A, _TALLY_USAGE if binsep is None else _PROBE_USAGE)
    separators = None if binsep is None else _separators(binsep)
    triangles, finding, pattern = _count(pattern)
    if finding:
        warnings.warn(finding, NotSimpleGraphWarning, stacklevel=2)
    _warn_explicit_zeros(pattern.zeros)
    local = None
    if weights is not None:
        local, _ = _weighted_local(A, weights, _TALLY_USAGE)
    fields = _core.clustering_stats(pattern.indptr, pattern.indices, triangles, local, separators)
    return ClusteringStats(triangles, **fields)
