"""The count from edge lists and its colour sets, in one process, against the
counts of the simple graph built by scipy and counted by cornertally."""
import itertools

import numpy as np
import pytest
import scipy.sparse as sp

import tritally
from tritally import _core

TOP = np.iinfo(np.int64).max
BOTTOM = np.iinfo(np.int64).min


def reference(lists):
    """(ids, triangles, degrees) of the simple graph of the lists, built by scipy."""
    u = np.concatenate([np.asarray(a, np.int64) for a, _ in lists] + [np.zeros(0, np.int64)])
    v = np.concatenate([np.asarray(b, np.int64) for _, b in lists] + [np.zeros(0, np.int64)])
    ids = np.unique(np.r_[u, v])
    a, b = np.searchsorted(ids, u), np.searchsorted(ids, v)
    keep = a != b
    n = ids.size
    A = sp.csc_array((np.ones(2 * keep.sum()), (np.r_[a[keep], b[keep]], np.r_[b[keep], a[keep]])),
                     shape=(n, n))
    A.sum_duplicates()
    return ids, tritally.cornertally(A), np.diff(A.indptr)


def pairs(*edges):
    e = np.array(edges, dtype=np.int64).reshape(-1, 2)
    return e[:, 0].copy(), e[:, 1].copy()


def wheel(spokes, hub=0):
    """A hub joined to every vertex of a cycle: each spoke vertex in 2 triangles,
    the hub in `spokes`."""
    rim = np.arange(1, spokes + 1, dtype=np.int64)
    return (np.r_[np.full(spokes, hub), rim], np.r_[rim, np.roll(rim, -1)])


def random_edges(rng, n, m, spread=1):
    u = rng.integers(0, n, m) * spread
    v = rng.integers(0, n, m) * spread
    return u.astype(np.int64), v.astype(np.int64)


rng = np.random.default_rng(30)
CASES = [
    # (name, lists): each list a (sources, targets) pair
    ("empty", [pairs()]),
    ("no lists", []),
    ("self-loops only", [pairs((5, 5), (7, 7), (5, 5))]),
    ("triangle listed both ways, repeated, with a loop",
     [pairs((1, 2), (2, 3), (3, 1), (2, 1), (1, 2), (3, 3))]),
    ("one edge split across lists", [pairs((1, 2), (2, 3)), pairs((3, 1)), pairs((1, 3))]),
    ("ids at both ends of the range",
     [pairs((BOTTOM, TOP), (TOP, TOP - 1), (TOP - 1, BOTTOM), (BOTTOM, BOTTOM + 1), (0, BOTTOM + 1))]),
    ("hub with a long rim", [wheel(3000)]),
    ("dense ids", [random_edges(rng, 2000, 30000)]),
    ("ids spread over 2^40", [random_edges(rng, 2000, 30000, spread=2**40 + 7)]),
    ("negative ids", [tuple(-x for x in random_edges(rng, 500, 5000))]),
    ("many lists", [random_edges(rng, 300, 700) for _ in range(9)]),
]


@pytest.mark.parametrize("lists", [c[1] for c in CASES], ids=[c[0] for c in CASES])
@pytest.mark.parametrize("threads", [1, 4])
def test_counts_of_the_simple_graph(lists, threads):
    ids, triangles, degrees = _core.tally_edges(lists, 1, 0, [], threads)
    want = reference(lists)
    np.testing.assert_array_equal(ids, want[0])
    np.testing.assert_array_equal(triangles, want[1])
    np.testing.assert_array_equal(degrees, want[2])
    assert ids.dtype == triangles.dtype == degrees.dtype == np.int64


def colour_sets(p):
    return [list(s) for r in (1, 2, 3) for s in itertools.combinations(range(p), r)]


SET_CASES = [c for c in CASES if c[0] in (
    "triangle listed both ways, repeated, with a loop", "ids at both ends of the range",
    "hub with a long rim", "dense ids", "ids spread over 2^40", "many lists")]


@pytest.mark.parametrize("p", [1, 2, 3, 4, 6, 9])
@pytest.mark.parametrize("lists", [c[1] for c in SET_CASES], ids=[c[0] for c in SET_CASES])
def test_colour_sets_add_up_to_the_graph(lists, p):
    """Every vertex's counts over the sets of one to three colours are its own: each
    triangle and each edge in exactly one set, empty classes included (p = 9 on a
    triangle)."""
    ids, triangles, degrees = reference(lists)
    total_t = np.zeros(ids.size, np.int64)
    total_d = np.zeros(ids.size, np.int64)
    seed = 12345
    for members in colour_sets(p):
        got_ids, t, d = _core.tally_edges(lists, p, seed, members, 3)
        colour = _core.vertex_colours(got_ids, p, seed)
        assert np.isin(colour, members).all()
        at = np.searchsorted(ids, got_ids)
        assert (ids[at] == got_ids).all()
        total_t[at] += t
        total_d[at] += d
    np.testing.assert_array_equal(total_t, triangles)
    np.testing.assert_array_equal(total_d, degrees)


def test_a_set_needs_only_the_edges_within_it():
    """A call for a set counts the same from the whole list and from the edges whose
    colours lie in the set (which is what the tasks are sent)."""
    u, v = random_edges(np.random.default_rng(3), 400, 6000)
    p, seed = 5, 99
    cu, cv = _core.vertex_colours(u, p, seed), _core.vertex_colours(v, p, seed)
    for members in ([1], [0, 3], [1, 2, 4]):
        inside = np.isin(cu, members) & np.isin(cv, members)
        whole = _core.tally_edges([(u, v)], p, seed, members, 2)
        part = _core.tally_edges([(u[inside].copy(), v[inside].copy())], p, seed, members, 2)
        for a, b in zip(whole, part):
            np.testing.assert_array_equal(a, b)


def test_buckets_hold_each_edge_once_by_its_colours():
    u, v = random_edges(np.random.default_rng(4), 300, 5000)
    u[:10] = v[:10]  # self-loops go to (a, a)
    p, seed = 6, 7
    order, starts = _core.bucket_edges(u, v, p, seed)
    np.testing.assert_array_equal(np.sort(order), np.arange(u.size))
    assert starts[0] == 0 and starts[-1] == u.size and (np.diff(starts) >= 0).all()
    cu, cv = _core.vertex_colours(u, p, seed), _core.vertex_colours(v, p, seed)
    key = np.minimum(cu, cv) * p + np.maximum(cu, cv)
    bucket_of_position = np.repeat(np.arange(p * p), np.diff(starts))
    np.testing.assert_array_equal(key[order], bucket_of_position)
    # Within a bucket the edges keep their order.
    for k in range(p * p):
        assert (np.diff(order[starts[k]:starts[k + 1]]) > 0).all()


def test_census_counts_every_colour_count():
    u, v = random_edges(np.random.default_rng(5), 200, 3000)
    ids = np.unique(np.r_[u, v])
    edges, vertices = _core.census(u, v, ids, 7, 11)
    for p in range(1, 8):
        offset = sum(r * r for r in range(1, p))
        table = edges[offset:offset + p * p].reshape(p, p)
        _, starts = _core.bucket_edges(u, v, p, 11)
        np.testing.assert_array_equal(table.reshape(-1), np.diff(starts))
        classes = vertices[p * (p - 1) // 2:p * (p - 1) // 2 + p]
        np.testing.assert_array_equal(classes,
                                      np.bincount(_core.vertex_colours(ids, p, 11), minlength=p))
    # Without the ids, every endpoint counts: a bound for files whose ids are not
    # gathered.
    _, bound = _core.census(u, v, np.zeros(0, np.int64), 7, 11)
    classes = bound[3 * 2 // 2:3 * 2 // 2 + 3]
    np.testing.assert_array_equal(
        classes, np.bincount(_core.vertex_colours(np.r_[u, v], 3, 11), minlength=3))


ERRORS = [
    # (lists, colours, members, error, text)
    ([pairs((1, 2))], 3, [3], ValueError, "below the colour count"),
    ([pairs((1, 2))], 3, [1, 1], ValueError, "distinct"),
    ([pairs((1, 2))], 5, [0, 1, 2, 3], ValueError, "one to three"),
    ([pairs((1, 2))], 0, [0], ValueError, "from 1 to 255"),
    ([pairs((1, 2))], 256, [0], ValueError, "from 1 to 255"),
    ([(np.array([1, 2]), np.array([3]))], 1, [], ValueError, "as many sources as targets"),
    ([(np.array([1.0]), np.array([2.0]))], 1, [], TypeError, "int64"),
    ([(np.array([1, 2], np.int32), np.array([2, 3], np.int32))], 1, [], TypeError, "int64"),
    ([(np.arange(4)[::2], np.arange(2))], 1, [], TypeError, "contiguous"),
    ([(np.arange(2),)], 1, [], ValueError, "pair"),
]


@pytest.mark.parametrize("lists, colours, members, error, text", ERRORS)
def test_errors(lists, colours, members, error, text):
    with pytest.raises(error, match=text):
        _core.tally_edges(lists, colours, 0, members, 1)


def test_clustering_from_counts():
    triangles = np.array([0, 1, 3, 0, 5], np.int64)
    degrees = np.array([0, 2, 3, 1, 5], np.int64)
    local, (n, corners, triples, local_sum) = _core.clustering(triangles, degrees)
    np.testing.assert_allclose(local, [0, 1, 1, 0, 0.5])
    assert (n, corners, triples) == (5, 9, 1 + 3 + 10)
    assert local_sum == pytest.approx(2.5)
    # The triples are summed past 2^64.
    big = np.full(9, 2**32 - 1, np.int64)
    _, (_, _, triples, _) = _core.clustering(np.zeros(9, np.int64), big)
    assert triples == 9 * ((2**32 - 1) * (2**32 - 2) // 2)


@pytest.mark.parametrize("lowest", [-5, 2**63 - 100])
def test_census_of_an_id_range(lowest):
    ids = (np.arange(100, dtype=np.uint64) + np.uint64(lowest % 2**64)).astype(np.int64)
    table = _core.census_range(lowest, 100, 5, 3)
    for p in range(1, 6):
        classes = table[p * (p - 1) // 2:p * (p - 1) // 2 + p]
        np.testing.assert_array_equal(classes,
                                      np.bincount(_core.vertex_colours(ids, p, 3), minlength=p))
