"""dravik_tools.balanced_partition: every part within the limit, the cut
exact, the same result on every call and thread, planted blocks found; its
errors and its warning; Ctrl-C and MemoryError (each in a child process).

Graphs are built with NumPy from fixed seeds. A failure on a generated
graph names the seed and the smallest size of the same graph that still
fails (with its arrays when it is tiny)."""

import json
import math
import os
import pickle
import random
import signal
import subprocess
import sys
import textwrap
import threading
import time
import warnings
from fractions import Fraction

import numpy as np
import pytest

import dravik
from dravik_tools import (BalanceWarning, CsrArrays, GraphError, balanced_limit, balanced_partition, check)

HERE = os.path.dirname(os.path.abspath(__file__))


# -- graphs -------------------------------------------------------------------

def from_pairs(n, pairs, weights=None, vwgt=None):
    """CsrArrays of undirected pairs (u, v), u != v, each stored from both
    ends, neighbours ascending."""
    pairs = np.asarray(pairs, dtype=np.int64).reshape(-1, 2)
    w = np.ones(len(pairs), dtype=np.int64) if weights is None else np.asarray(weights, dtype=np.int64)
    src = np.concatenate([pairs[:, 0], pairs[:, 1]])
    dst = np.concatenate([pairs[:, 1], pairs[:, 0]])
    ww = np.concatenate([w, w])
    order = np.lexsort((dst, src))
    xadj = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(np.bincount(src, minlength=n), out=xadj[1:])
    adjwgt = None if weights is None else ww[order]
    vw = None if vwgt is None else np.asarray(vwgt, dtype=np.int64)
    return CsrArrays(n, xadj, dst[order], adjwgt, vw)


def relabelled(arrays, rng):
    """The same graph with its vertices numbered in a random order."""
    n = arrays.n
    perm = rng.permutation(n)  # new id of each old vertex
    deg = np.diff(arrays.xadj)
    src = perm[np.repeat(np.arange(n), deg)]
    pairs = np.stack([src, perm[arrays.adjncy]], axis=1)
    keep = pairs[:, 0] < pairs[:, 1]
    weights = None if arrays.adjwgt is None else arrays.adjwgt[keep]
    vwgt = None
    if arrays.vwgt is not None:
        vwgt = np.empty(n, dtype=np.int64)
        vwgt[perm] = arrays.vwgt
    return from_pairs(n, pairs[keep], weights, vwgt)


def grid_pairs(rows, cols, diagonals=False):
    v = np.arange(rows * cols).reshape(rows, cols)
    pairs = [np.stack([v[:, :-1].ravel(), v[:, 1:].ravel()], 1), np.stack([v[:-1].ravel(), v[1:].ravel()], 1)]
    if diagonals:
        pairs.append(np.stack([v[:-1, :-1].ravel(), v[1:, 1:].ravel()], 1))
    return np.concatenate(pairs)


def shuffled_grid(rng, size):
    side = max(2, int(math.sqrt(size)))
    return relabelled(from_pairs(side * side, grid_pairs(side, side)), rng)


def triangle_mesh(rng, size):
    """A grid with one diagonal per square (every square two triangles),
    numbered at random."""
    side = max(2, int(math.sqrt(size)))
    return relabelled(from_pairs(side * side, grid_pairs(side, side, diagonals=True)), rng)


def power_law(rng, size):
    """Preferential attachment: each new vertex joins two distinct earlier
    vertices chosen with probability proportional to their degree."""
    n = max(size, 4)
    ends = [0, 1, 1, 2, 2, 0]
    pairs = {(0, 1), (1, 2), (0, 2)}
    for v in range(3, n):
        chosen = set()
        while len(chosen) < 2:
            chosen.add(ends[int(rng.integers(len(ends)))])
        for u in chosen:
            pairs.add((u, v))
            ends += [u, v]
    return from_pairs(n, sorted(pairs))


def planted_pairs(rng, blocks, size, p_inside, between):
    """`blocks` dense random blocks of `size` vertices, and `between` random
    edges joining different blocks: the planted cut."""
    pairs = set()
    for b in range(blocks):
        lo = b * size
        inside = rng.random((size, size)) < p_inside
        for u, v in zip(*np.nonzero(np.triu(inside, 1))):
            pairs.add((lo + int(u), lo + int(v)))
        for u in range(size - 1):  # a path, so that each block is connected
            pairs.add((lo + u, lo + u + 1))
    crossing = set()
    while len(crossing) < between:
        u, v = (int(x) for x in rng.integers(blocks * size, size=2))
        if u // size != v // size:
            crossing.add((min(u, v), max(u, v)))
    return sorted(pairs | crossing), len(crossing)


def planted(rng, size):
    pairs, _ = planted_pairs(rng, 8, max(size // 8, 4), 0.3, 24)
    return relabelled(from_pairs(8 * max(size // 8, 4), pairs), rng)


def disconnected(rng, size):
    """Pieces of different sizes (grids, paths) and isolated vertices."""
    pieces, n = [], 0
    while n < size:
        kind = int(rng.integers(3))
        if kind == 0:
            side = int(rng.integers(2, 12))
            pieces.append(grid_pairs(side, side) + n)
            n += side * side
        elif kind == 1:
            length = int(rng.integers(2, 40))
            pieces.append(np.stack([np.arange(length - 1), np.arange(1, length)], 1) + n)
            n += length
        else:
            n += int(rng.integers(1, 6))
    return relabelled(from_pairs(n, np.concatenate(pieces)), rng)


def weighted_mesh(rng, size):
    """A triangle mesh with vertex weights 1 to 20 and edge weights 1 to 9."""
    g = triangle_mesh(rng, size)
    keep = np.repeat(np.arange(g.n), np.diff(g.xadj)) < g.adjncy
    src = np.repeat(np.arange(g.n), np.diff(g.xadj))[keep]
    pairs = np.stack([src, g.adjncy[keep]], 1)
    return from_pairs(g.n, pairs, rng.integers(1, 10, len(pairs)), rng.integers(1, 21, g.n))


def weighted_with_lone_vertices(rng, size):
    """A weighted mesh beside as many vertices without neighbours, each
    weighing 1 to 20: the lone ones fill the room the mesh's parts leave."""
    g = weighted_mesh(rng, size // 2)
    lone = size - size // 2
    return CsrArrays(g.n + lone, np.concatenate([g.xadj, np.full(lone, g.xadj[-1])]), g.adjncy, g.adjwgt,
                     np.concatenate([g.vwgt, rng.integers(1, 21, lone)]))


CLASSES = {
    "shuffled grid": shuffled_grid,
    "triangle mesh": triangle_mesh,
    "power law": power_law,
    "planted blocks": planted,
    "disconnected": disconnected,
    "vertex and edge weights": weighted_mesh,
    "weighted, half the vertices alone": weighted_with_lone_vertices,
}


def part_weights(arrays, part, k):
    w = np.ones(arrays.n, dtype=np.int64) if arrays.vwgt is None else arrays.vwgt
    return np.bincount(np.asarray(part, dtype=np.int64), weights=w, minlength=k).astype(np.int64)


def faults(arrays, k, imbalance, result):
    """What is wrong with a result: parts out of range or over the limit, a
    cut other than dravik's edge cut of the parts."""
    cut, part = result
    found = []
    if len(part) != arrays.n or (len(part) and not (0 <= min(part) and max(part) < k)):
        return [f"part ids outside 0..{k - 1} or a list of {len(part)} for {arrays.n} vertices"]
    limit = balanced_limit(arrays.n if arrays.vwgt is None else int(arrays.vwgt.sum()), k, imbalance)
    heaviest = int(part_weights(arrays, part, k).max()) if k else 0
    if heaviest > limit:
        found.append(f"a part weighs {heaviest}, over the limit {limit}")
    exact = dravik.Graph(*arrays).edge_cut(part)
    if cut != exact:
        found.append(f"returned cut {cut}, edge cut of the parts {exact}")
    return found


def smallest_failure(build, seed, size, k, imbalance):
    """The smallest size (halving) at which the same class and seed still
    gives a faulty result, with the graph when it is small enough to read."""
    smallest = size
    while smallest > 8:
        trial = smallest // 2
        arrays = build(np.random.default_rng(seed), trial)
        if not faults(arrays, k, imbalance, balanced_partition(arrays, k, imbalance=imbalance)):
            break
        smallest = trial
    arrays = build(np.random.default_rng(seed), smallest)
    shown = f": {[a.tolist() if a is not None else None for a in arrays[1:]]}" if arrays.n <= 40 else ""
    return f"seed {seed}, smallest failing size {smallest} (n = {arrays.n}){shown}"


# -- results ------------------------------------------------------------------

@pytest.mark.parametrize("name", CLASSES)
def test_every_class_keeps_the_limit_with_the_exact_cut(name):
    build = CLASSES[name]
    for i, (size, k, imbalance) in enumerate([(600, 2, 0.03), (1500, 3, 0.03), (2000, 8, 0.03),
                                              (2000, 13, 0.0), (1200, 64, 0.1), (900, 8, 0.5)]):
        seed = 1000 + 17 * i + len(name)
        arrays = build(np.random.default_rng(seed), size)
        with warnings.catch_warnings():
            warnings.simplefilter("error", BalanceWarning)
            result = balanced_partition(arrays, k, imbalance=imbalance)
        found = faults(arrays, k, imbalance, result)
        assert not found, f"{name}, k={k}, imbalance={imbalance}: {found}; " + \
            smallest_failure(build, seed, size, k, imbalance)


def test_planted_blocks_are_found():
    # 8 blocks of 100 vertices, dense inside, 24 edges between blocks: the
    # planted partition is within the limit and its cut is far below any
    # other, so it is what a good partitioner returns.
    for seed in (1, 2, 3):
        rng = np.random.default_rng(seed)
        pairs, planted_cut = planted_pairs(rng, 8, 100, 0.2, 24)
        arrays = relabelled(from_pairs(800, pairs), rng)
        cut, part = balanced_partition(arrays, 8)
        assert cut <= planted_cut, f"seed {seed}: cut {cut}, planted {planted_cut}"
        assert not faults(arrays, 8, 0.03, (cut, part)), seed


def test_the_same_result_on_every_call_and_thread():
    graphs = [(CLASSES[name](np.random.default_rng(7), 1500), k)
              for name, k in [("power law", 8), ("triangle mesh", 5), ("disconnected", 16),
                              ("vertex and edge weights", 3)]]
    expected = [balanced_partition(a, k) for a, k in graphs]
    assert [balanced_partition(a, k) for a, k in graphs] == expected
    seen, errors = [], []
    barrier = threading.Barrier(4)

    def work():
        try:
            barrier.wait()
            seen.append([balanced_partition(a, k) for a, k in graphs])
        except BaseException as err:  # reported on the main thread
            errors.append(err)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not errors, errors
    assert len(seen) == 4 and all(s == expected for s in seen)


def test_inputs_of_any_integer_type_and_layout_give_the_same_result():
    arrays = CLASSES["vertex and edge weights"](np.random.default_rng(3), 400)
    expected = balanced_partition(arrays, 4)
    as_lists = CsrArrays(arrays.n, *(a.tolist() for a in arrays[1:]))
    as_int32 = CsrArrays(arrays.n, *(a.astype(np.int32) for a in arrays[1:]))
    strided = CsrArrays(arrays.n, *(np.repeat(a, 2)[::2] for a in arrays[1:]))
    plain_tuple = tuple(arrays)
    for variant in (as_lists, as_int32, strided, plain_tuple):
        assert balanced_partition(variant, 4) == expected


def test_self_loops_and_repeated_neighbours_count_as_the_edge_cut_counts_them():
    # check accepts both with a warning; the edge cut ignores a self loop and
    # counts a neighbour listed twice twice (from that end).
    n = 6
    pairs = [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (2, 3)]
    g = from_pairs(n, pairs)
    rows = [list(g.adjncy[g.xadj[u]:g.xadj[u + 1]]) for u in range(n)]
    rows[0].append(0)          # a self loop
    rows[2].append(3)          # 2 lists 3 twice
    rows[3].append(2)          # and 3 lists 2 twice, so the weights agree
    xadj = np.cumsum([0] + [len(r) for r in rows])
    arrays = CsrArrays(n, xadj, np.array([v for r in rows for v in r]))
    assert check(*arrays).ok and check(*arrays).warnings
    cut, part = balanced_partition(arrays, 2)
    assert cut == dravik.Graph(*arrays).edge_cut(part)
    assert sorted(np.bincount(part, minlength=2)) == [3, 3]
    assert cut == 2  # the triangle pairs apart: the doubled edge 2 - 3


@pytest.mark.parametrize("k, expected", [(1, "zeros"), (7, "identity"), (10, "identity"), (10**30, "identity")])
def test_one_part_and_at_least_n_parts(k, expected):
    arrays = from_pairs(7, [(0, 1), (1, 2), (2, 3), (4, 5), (5, 6)], weights=[1, 2, 3, 4, 5])
    cut, part = balanced_partition(arrays, k)
    if expected == "zeros":
        assert (cut, part) == (0, [0] * 7)
    else:
        assert (cut, part) == (15, list(range(7)))


def test_an_empty_graph_gives_an_empty_result():
    assert balanced_partition(CsrArrays(0, np.zeros(1, dtype=np.int64), np.zeros(0, dtype=np.int64)), 4) == (0, [])


@pytest.mark.parametrize("total, k, imbalance, limit", [
    (800, 8, 0.03, 102),            # 0.03 is stored as a little less than 0.03
    (800, 8, Fraction(3, 100), 103),
    (801, 8, 0.03, 104),            # ceil(801 / 8) = 101, 101 * 1.03 = 104.03
    (10, 3, 0, 4),
    (10, 3, 1, 8),
    (0, 5, 0.03, 0),
    (12, 5, float("inf"), 12),
    (2**62, 3, 0.5, (2**62 // 3 + 1) * 3 // 2),
])
def test_the_limit_is_exact(total, k, imbalance, limit):
    assert balanced_limit(total, k, imbalance) == limit


# -- what the caller can get wrong --------------------------------------------

def good_graph():
    return from_pairs(4, [(0, 1), (1, 2), (2, 3)])


@pytest.mark.parametrize("kwargs, error, text", [
    ({"nparts": 0}, ValueError, "nparts must be at least 1, got 0"),
    ({"nparts": -3}, ValueError, "nparts must be at least 1, got -3"),
    ({"nparts": 2.0}, TypeError, "'float' object cannot be interpreted as an integer"),
    ({"nparts": "2"}, TypeError, "'str' object cannot be interpreted as an integer"),
    ({"nparts": 2, "imbalance": -0.01}, ValueError, "imbalance must be at least 0, got -0.01"),
    ({"nparts": 2, "imbalance": float("nan")}, ValueError, "imbalance must be at least 0, got nan"),
    ({"nparts": 2, "imbalance": "0.1"}, TypeError, "imbalance must be a real number, got str"),
    ({"nparts": 2, "imbalance": None}, TypeError, "imbalance must be a real number, got NoneType"),
])
def test_bad_arguments_are_refused(kwargs, error, text):
    with pytest.raises(error) as info:
        balanced_partition(good_graph(), **kwargs)
    assert str(info.value) == text


def test_nparts_takes_what_operator_index_takes():
    assert balanced_partition(good_graph(), True) == (0, [0, 0, 0, 0])
    assert balanced_partition(good_graph(), np.int16(2)) == balanced_partition(good_graph(), 2)


def test_a_dravik_graph_is_refused_with_a_pointer_to_the_arrays():
    with pytest.raises(TypeError, match="CsrArrays"):
        balanced_partition(good_graph().graph(), 2)


def broken_graphs():
    g = good_graph()
    one_sided = CsrArrays(4, np.array([0, 1, 2, 4, 5]), np.array([1, 2, 1, 3, 2]))
    return {
        "one-sided": one_sided,
        "weight mismatch": g._replace(adjwgt=np.array([1, 2, 1, 1, 1, 1])),
        "id out of range": CsrArrays(4, g.xadj, np.where(g.adjncy == 3, 4, g.adjncy)),
        "negative vertex weight": g._replace(vwgt=np.array([1, -1, 1, 1])),
        "negative edge weight": g._replace(adjwgt=-np.ones(6, dtype=np.int64)),
        "xadj from 1": CsrArrays(4, g.xadj + 1, np.concatenate([[0], g.adjncy])),
        "xadj short": CsrArrays(4, g.xadj[:-1], g.adjncy),
        "vwgt short": g._replace(vwgt=np.ones(3, dtype=np.int64)),
        "weights beyond int64": g._replace(vwgt=np.array([2**63, 1, 1, 1], dtype=np.uint64)),
        "weights adding up beyond int64": g._replace(vwgt=np.array([2**62, 2**62, 1, 1])),
        "negative n": CsrArrays(-1, np.zeros(1, dtype=np.int64), np.zeros(0, dtype=np.int64)),
    }


@pytest.mark.parametrize("name", list(broken_graphs()))
def test_a_graph_that_check_refuses_raises_its_graph_error(name):
    arrays = broken_graphs()[name]
    expected = check(*arrays)
    assert not expected.ok
    with pytest.raises(GraphError) as info:
        balanced_partition(arrays, 2)
    assert str(info.value) == "the graph breaks dravik's input contract:\n" + str(expected)


def test_arrays_without_integers_are_refused_as_check_refuses_them():
    g = good_graph()
    with pytest.raises(TypeError, match="xadj must hold integers, got float64 values"):
        balanced_partition(g._replace(xadj=g.xadj.astype(float)), 2)


# -- the warning --------------------------------------------------------------

def test_a_vertex_heavier_than_the_limit_gets_the_smallest_largest_part_and_a_warning():
    # A path of 100 vertices of weight 1 and one of weight 500: no split into
    # 4 parts keeps the limit, and the best has that vertex alone.
    n = 101
    arrays = from_pairs(n, [(u, u + 1) for u in range(n - 1)], vwgt=[1] * 50 + [500] + [1] * 50)
    with pytest.warns(BalanceWarning, match=r"weighs 500, above the limit 154 = .*a vertex alone weighs 500"):
        cut, part = balanced_partition(arrays, 4)
    weights = part_weights(arrays, part, 4)
    assert weights.max() == 500 and cut == dravik.Graph(*arrays).edge_cut(part)
    with warnings.catch_warnings():
        warnings.simplefilter("error", BalanceWarning)
        with pytest.raises(BalanceWarning):
            balanced_partition(arrays, 4)
    assert issubclass(BalanceWarning, UserWarning)


def test_weights_no_split_fits_warn_without_blaming_a_vertex():
    # Three vertices of weight 2 in two parts: the limit is 3, a part holds
    # one vertex, so the best has a part of 4.
    arrays = from_pairs(3, [(0, 1), (1, 2)], vwgt=[2, 2, 2])
    with pytest.warns(BalanceWarning, match="the vertex weights leave no split within it"):
        cut, part = balanced_partition(arrays, 2)
    assert part_weights(arrays, part, 2).max() == 4


# -- Ctrl-C and memory --------------------------------------------------------

INTERRUPT_CHILD = textwrap.dedent(
    """
    import ctypes, json, signal, sys, time
    import numpy as np
    from dravik_tools import CsrArrays, balanced_partition

    signal.signal(signal.SIGINT, signal.default_int_handler)

    def grid(rows, cols):
        n = rows * cols
        v = np.arange(n, dtype=np.int64)
        r, c = v // cols, v % cols
        nbr = np.stack([v - cols, v - 1, v + 1, v + cols], axis=1)
        ok = np.stack([r > 0, c > 0, c < cols - 1, r < rows - 1], axis=1)
        xadj = np.zeros(n + 1, dtype=np.int64)
        np.cumsum(ok.sum(axis=1), out=xadj[1:])
        return CsrArrays(n, xadj, nbr[ok])

    mallinfo2 = getattr(ctypes.CDLL(None), "mallinfo2", None)
    class MallInfo2(ctypes.Structure):
        _fields_ = [(f, ctypes.c_size_t) for f in ("arena", "ordblks", "smblks", "hblks", "hblkhd",
                                                    "usmblks", "fsmblks", "uordblks", "fordblks", "keepcost")]
    if mallinfo2 is not None:
        mallinfo2.restype = MallInfo2

    def heap_in_use():
        info = mallinfo2() if mallinfo2 is not None else None
        return info.uordblks + info.hblkhd if info is not None else 0

    def emit(**record):
        print(json.dumps(record), flush=True)

    arrays = grid(700, 700)
    t0 = time.thread_time()
    expected = balanced_partition(arrays, 16)
    emit(calibrated=time.thread_time() - t0)
    for i in range(int(sys.argv[1])):
        emit(go=i)
        try:
            balanced_partition(arrays, 16)
        except KeyboardInterrupt:
            emit(stopped=i, cpu_ns=time.thread_time_ns(), heap=heap_in_use())
        else:
            emit(completed=i)
            time.sleep(30)
    emit(go="last")
    emit(same=balanced_partition(arrays, 16) == expected)
    """
)


def test_sigint_stops_a_call_promptly_and_keeps_nothing():
    seed = 20261213
    rng = random.Random(seed)
    rounds = 4
    proc = subprocess.Popen([sys.executable, "-c", INTERRUPT_CHILD, str(rounds)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)

    def receive():
        line = proc.stdout.readline()
        if not line:
            proc.wait(timeout=60)
            pytest.fail(f"child ended early (seed {seed}): {proc.stderr.read()}")
        return json.loads(line)

    def cpu_ns():
        with open(f"/proc/{proc.pid}/task/{proc.pid}/schedstat") as f:
            return int(f.read().split()[0])

    try:
        took = receive()["calibrated"]
        records = []
        for i in range(rounds):
            assert receive() == {"go": i}
            target = cpu_ns() + rng.uniform(0.15, 0.6) * took * 1e9
            deadline = time.monotonic() + 10
            while cpu_ns() < target and time.monotonic() < deadline:
                time.sleep(0.001)
            sent = cpu_ns()
            proc.send_signal(signal.SIGINT)
            record = receive()
            assert record.get("stopped") == i, f"seed {seed} round {i}: {record}"
            record["latency"] = (record["cpu_ns"] - sent) / 1e9
            records.append(record)
        assert receive() == {"go": "last"}
        assert receive() == {"same": True}
        assert proc.wait(timeout=60) == 0, proc.stderr.read()
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        proc.stdout.close()
        proc.stderr.close()
    for record in records:
        assert record["latency"] < 0.1, (seed, record)
    heap = [r["heap"] for r in records]
    assert max(heap[1:]) - heap[0] < 1 << 20, heap


LIMIT_CHILD = textwrap.dedent(
    """
    import json, pickle, resource, sys
    from dravik_tools import balanced_partition

    def vm(field):
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024

    with open(sys.argv[1], "rb") as f:
        arrays, k = pickle.load(f)
    if sys.argv[2] == "measure":
        before = vm("VmSize")
        result = balanced_partition(arrays, k)
        print(json.dumps({"before": before, "peak": vm("VmPeak"), "result": result[0]}))
        sys.exit(0)
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (vm("VmSize") + int(sys.argv[2]), hard))
    try:
        outcome = balanced_partition(arrays, k)[0]
    except MemoryError:
        outcome = "MemoryError"
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    after = balanced_partition(arrays, k)[0] if outcome == "MemoryError" else None
    print(json.dumps({"outcome": outcome, "after": after}))
    """
)


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer reserves terabytes of address space for its shadow")
def test_address_space_limits_give_the_result_or_memory_error(tmp_path):
    path = tmp_path / "graph.pickle"
    with open(path, "wb") as f:
        pickle.dump((power_law(np.random.default_rng(5), 20000), 8), f)

    def child(limit):
        proc = subprocess.run([sys.executable, "-c", LIMIT_CHILD, str(path), str(limit)],
                              capture_output=True, text=True, timeout=300)
        assert proc.returncode == 0, f"{limit} bytes to spare: exit status {proc.returncode}\n{proc.stderr[-2000:]}"
        return json.loads(proc.stdout)

    measured = child("measure")
    span = measured["peak"] - measured["before"]
    tried = {"result": 0, "MemoryError": 0}
    for limit in sorted({int(span * f) // 4096 * 4096 for f in (1.1, 0.9, 0.7, 0.5, 0.3, 0.15, 0.05, 0)}):
        got = child(limit)
        if got["outcome"] == "MemoryError":
            tried["MemoryError"] += 1
            assert got["after"] == measured["result"], f"wrong result after a MemoryError at {limit}"
        else:
            tried["result"] += 1
            assert got["outcome"] == measured["result"], f"wrong result under a limit of {limit}"
    assert tried["MemoryError"] > 0 and tried["result"] > 0, tried
