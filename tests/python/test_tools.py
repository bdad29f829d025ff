"""dravik_tools, the companion package: converters, check, report and the
worker-side partition call. The SciPy and NetworkX cases skip where those
are not installed (tools/test.sh and CI install them)."""

import gzip
import math
import random
import re
import subprocess
import sys
import warnings
from pathlib import Path

import pytest

np = pytest.importorskip("numpy")

import dravik  # noqa: E402
import dravik_tools  # noqa: E402
from _support import grid_pairs  # noqa: E402
from dravik_tools import (  # noqa: E402
    CsrArrays,
    GraphError,
    balance_limit,
    check,
    from_edges,
    from_labelled_edges,
    part_weights,
    partition_arrays,
    partition_batch,
    read_edge_list,
    read_graph,
    report,
)

DATA = Path(__file__).resolve().parents[1] / "data"
TRIANGLE = (3, [0, 2, 4, 6], [1, 2, 0, 2, 0, 1])


def lists(arrays):
    """A CsrArrays as plain lists (None stays None), for comparisons."""
    return tuple(a.tolist() if isinstance(a, np.ndarray) else a for a in arrays)


# -- the graph-file reader ---------------------------------------------------

@pytest.mark.parametrize("name", sorted(p.name for p in DATA.glob("*.graph")))
def test_read_graph_on_the_shipped_graphs(name):
    """Every file in tests/data reads into arrays that check finds clean,
    with the vertex and edge counts of its header."""
    path = DATA / name
    header = next(line for line in path.read_text().splitlines() if not line.startswith("%")).split()
    n, m = int(header[0]), int(header[1])
    fmt = header[2].zfill(3) if len(header) > 2 else "000"
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a clean file reads without a GraphFileWarning
        arrays = read_graph(path)
    assert (arrays.n, len(arrays.xadj), len(arrays.adjncy)) == (n, n + 1, 2 * m)
    assert (arrays.adjwgt is not None, arrays.vwgt is not None) == (fmt[2] == "1", fmt[1] == "1")
    assert check(*arrays) == []


@pytest.mark.parametrize(
    "text, expected",
    [
        # comments anywhere, an isolated vertex as an empty line
        ("% c\n3 1\n2\n% c\n1\n\n", (3, [0, 1, 2, 2], [1, 0], None, None)),
        # edge weights (fmt 1 and its three-digit spelling 001)
        ("2 1 1\n2 7\n1 7\n", (2, [0, 1, 2], [1, 0], [7, 7], None)),
        ("2 1 001\n2 7\n1 7\n", (2, [0, 1, 2], [1, 0], [7, 7], None)),
        # vertex weights, then both; a single constraint spelled out
        ("2 1 10\n5 2\n6 1\n", (2, [0, 1, 2], [1, 0], None, [5, 6])),
        ("2 1 11 1\n5 2 7\n6 1 7\n", (2, [0, 1, 2], [1, 0], [7, 7], [5, 6])),
        # vertex weights on a vertex without neighbours, no final newline
        ("3 1 10\n1 2\n1 1\n4", (3, [0, 1, 2, 2], [1, 0], None, [1, 1, 4])),
        # no vertices: nothing after the header is read
        ("0 0\n", (0, [0], [], None, None)),
        # Windows line ends, blanks around the values
        ("%c\r\n2 1 1\r\n 2  7 \r\n\t1 7\r\n", (2, [0, 1, 2], [1, 0], [7, 7], None)),
        # past the n-th vertex line: empty and blank lines, comments (the
        # last vertex is isolated, its line the first empty one)
        ("3 1\n2\n1\n\n\n \t\n% the end\n\n", (3, [0, 1, 2, 2], [1, 0], None, None)),
        ("3 1\r\n2\r\n1\r\n\r\n\r\n", (3, [0, 1, 2, 2], [1, 0], None, None)),
    ],
)
def test_read_graph_formats(tmp_path, text, expected):
    plain = tmp_path / "g.graph"
    plain.write_text(text)
    packed = tmp_path / "g.graph.gz"
    with gzip.open(packed, "wt") as f:
        f.write(text)
    assert lists(read_graph(plain)) == expected
    assert lists(read_graph(packed)) == expected


@pytest.mark.parametrize(
    "text, message",
    [
        # fewer vertex lines than n (an isolated last vertex still needs its empty line)
        ("3 1\n2\n1\n", ":3: the file ends after 2 of the 3 vertex lines that the header \\(line 1\\) announces"),
        # more: a line with anything on it past the n-th, also after empty lines and
        # comments, and one that an empty line in the middle pushed out
        ("3 2\n2\n1 3\n2\n1\n", ":5: a line past the 3 vertex lines that the header \\(line 1\\) announces"),
        ("%c\r\n2 1 1\r\n 2  7 \r\n\t1 7\r\n\r\n% c\r\nextra\r\n", ":7: a line past the 2 vertex lines"),
        ("3 2\n\n2\n1 3\n2\n", ":5: a line past .* \\(an empty line is a vertex without neighbours\\)"),
        # neighbour entries other than 2 m
        ("3 3\n2 3\n1 3\n1\n", ":1: the header says 3 edges, 6 neighbour entries .* but the vertex lines hold 5"),
        ("2 2 1\n2 7\n1 7\n", ":1: the header says 2 edges, 4 neighbour entries .* hold 2"),
        # lines that do not fit the format, named by their line in the file
        ("% c\n% c\n2 1 1\n2\n1 7\n", ":4: vertex 1: expected neighbour-weight pairs"),
        ("2 1 10\n\n1 1\n", ":2: vertex 1: expected a vertex weight"),
        ("2 1\n2\nx\n", ":3: vertex 2: a value is not a 64-bit integer"),
        # neighbour ids outside 1..n
        ("2 1\n3\n1\n", ":2: vertex 1: neighbour 3 is outside 1..2$"),
        ("2 1\n0\n1\n", ":2: vertex 1: neighbour 0 is outside 1..2 \\(ids in this format start at 1\\)"),
        # the header
        ("2 1 100\n1 2\n1 1\n", ":1: format 100 is not supported"),
        ("2 1 10 2\n1 1 2\n1 1 1\n", ":1: format 10 2 is not supported"),
        ("2 1 2\n2\n1\n", ":1: the format '2' is not up to three digits 0 or 1"),
        ("2 1 0011\n2\n1\n", ":1: the format '0011' is not up to three digits 0 or 1"),
        ("two 1\n", ":1: the header 'two 1' is not 'n m \\[fmt \\[ncon\\]\\]'"),
        ("2 x\n2\n1\n", ":1: the header .* is not 'n m \\[fmt \\[ncon\\]\\]'"),
        ("-2 1\n", ":1: the header .* is not 'n m \\[fmt \\[ncon\\]\\]'"),
        ("2\n2\n1\n", ":1: the header .* is not 'n m \\[fmt \\[ncon\\]\\]'"),
        ("2 1 0 1 7\n2\n1\n", ":1: the header .* is not 'n m \\[fmt \\[ncon\\]\\]'"),
    ],
)
def test_read_graph_refuses_what_it_cannot_read(tmp_path, text, message):
    path = tmp_path / "bad.graph"
    path.write_text(text)
    with pytest.raises(ValueError, match=f"^{re.escape(str(path))}{message}"):
        read_graph(path)


@pytest.mark.parametrize(
    "text, message, problems",
    [
        # an edge listed from one end only (the header's count of entries agrees)
        ("3 1\n2\n3\n\n", ":2: adjncy[0], vertex 0: edge (0, 1) is stored from vertex 0 only: it counts half "
         "in every cut; ids counted from 0, as in the arrays; 1 more problem: check(*arrays) lists them", 2),
        # its two ends with different weights
        ("2 1 1\n2 5\n1 6\n", ":2: adjwgt[0], vertex 0: edge (0, 1) weighs 5 from 0 and 6 from 1 (adjwgt[1]); "
         "ids counted from 0, as in the arrays", 1),
        # a negative vertex weight, on the second vertex line
        ("% c\n2 1 10\n1 2\n-3 1\n", ":4: vwgt[1], vertex 1: weight -3 is negative; ids counted", 1),
        # self loops: dravik takes them, check warns
        ("2 2\n1 2\n1 2\n", ":2: adjncy[0], vertex 0: self loop: it never crosses a cut; ids counted from 0, "
         "as in the arrays; 1 more problem", 2),
    ],
)
def test_read_graph_warns_about_a_file_that_check_finds_fault_with(tmp_path, text, message, problems):
    """Read as written, with one warning naming the line of the first
    problem that check finds, pointing at the caller's line."""
    path = tmp_path / "odd.graph"
    path.write_text(text)
    with pytest.warns(dravik_tools.GraphFileWarning) as caught:
        arrays = read_graph(path)
    assert len(caught) == 1 and caught[0].filename == __file__
    assert str(caught[0].message).startswith(f"{path}{message}")
    assert sum(check(*arrays, limit=10**6).counts.values()) == problems


# -- check: every kind of violation ------------------------------------------------

I64 = 2**63 - 1


@pytest.mark.parametrize(
    "graph, kind, array, vertex, entry, text",
    [
        # lengths: nothing else is looked at
        ((2, [0, 1], [1, 0]), "length", "xadj", None, None, "xadj has length 2, not n + 1 = 3"),
        ((2, [0, 1, 2], [1, 0], [1]), "length", "adjwgt", None, None, "adjwgt has length 1"),
        ((2, [0, 1, 2], [1, 0], None, [1]), "length", "vwgt", None, None, "vwgt has length 1"),
        # xadj: start, order, end
        ((2, [1, 1, 2], [1, 0]), "xadj", "xadj", 0, 0, "xadj[0] is 1, not 0: adjncy[0:1] belongs to no vertex (1-based?)"),
        ((3, [0, 2, 1, 2], [1, 2]), "xadj", "xadj", 1, 2, "xadj decreases at vertex 1: 2 then 1"),
        ((2, [0, 1, 1], [1, 0]), "xadj", "xadj", None, 2, "xadj[n] is 1, not len(adjncy) = 2: adjncy[1:] belongs to no vertex"),
        ((2, [0, 1, 3], [1, 0]), "xadj", "xadj", None, 2, "xadj[n] is 3, not len(adjncy) = 2: past the end"),
        # ids
        ((2, [0, 1, 2], [1, 5]), "id-range", "adjncy", 1, 1, "neighbour id 5 is out of range 0..1"),
        ((3, [0, 1, 3, 4], [2, 1, 3, 2]), "id-range", "adjncy", 1, 2, "out of range 0..2: the ids look 1-based"),
        ((2, [0, 1, 2], np.array([1, 2**64 - 1], dtype=np.uint64)), "id-range", "adjncy", 1, 1,
         f"neighbour id {2**64 - 1} is out of range"),
        ((2, [0, 1, 2], [1, -1]), "id-range", "adjncy", 1, 1, "neighbour id -1 is out of range"),
        # symmetry
        ((3, [0, 1, 2, 2], [1, 2]), "one-sided", "adjncy", 0, 0, "edge (0, 1) is stored from vertex 0 only"),
        ((2, [0, 1, 2], [1, 0], [3, 4]), "weight-mismatch", "adjwgt", 0, 0, "edge (0, 1) weighs 3 from 0 and 4 from 1 (adjwgt[1])"),
        ((3, [0, 2, 3, 4], [2, 1, 0, 0], [5, 6, 6, 7]), "weight-mismatch", "adjwgt", 0, 0,
         "edge (0, 2) weighs 5 from 0 and 7 from 2 (adjwgt[3])"),
        # weights
        ((2, [0, 1, 2], [1, 0], [-1, -1]), "negative-weight", "adjwgt", 0, 0, "edge (0, 1): weight -1 is negative"),
        ((2, [0, 1, 2], [1, 0], None, [1, -2]), "negative-weight", "vwgt", 1, 1, "weight -2 is negative"),
        ((2, [0, 1, 2], [1, 0], None, [2**62, 2**62]), "overflow", "vwgt", 1, 1, "the vertex weights add up beyond 2**63 - 1"),
        ((2, [0, 1, 2], [1, 0], [-(2**63), -(2**63)]), "overflow", "adjwgt", 0, 0, "the edge weights add up beyond"),
        ((2, [0, 1, 2], [1, 0], None, [1, 2**63]), "overflow", "vwgt", 1, 1, f"weight {2**63} is beyond the signed 64-bit range"),
        # warnings
        ((2, [0, 2, 3], [0, 1, 0]), "self-loop", "adjncy", 0, 0, "self loop"),
        ((2, [0, 2, 4], [1, 1, 0, 0]), "repeated", "adjncy", 0, 1, "neighbour 1 listed twice"),
    ],
)
def test_check_names_kind_array_vertex_and_entry(graph, kind, array, vertex, entry, text):
    problems = check(*graph)
    first = next(p for p in problems if p.kind == kind)
    assert (first.array, first.vertex, first.entry) == (array, vertex, entry), problems
    assert text in str(first)
    assert first.severity == ("warning" if kind in ("self-loop", "repeated") else "error")
    assert problems.ok == (kind in ("self-loop", "repeated"))


def test_check_passes_clean_graphs_in_any_container():
    n, xadj, adjncy = TRIANGLE
    for args in [
        (n, xadj, adjncy, [2] * 6, [1, 2, 3]),
        (np.int64(n), np.array(xadj, dtype=np.int32), np.array(adjncy, dtype=">i8"), bytes([2] * 6), None),
        (n, range(0, 7, 2), tuple(adjncy), None, memoryview(bytes([1, 2, 3]))),
        (0, [0], [], None, None),
    ]:
        result = check(*args)
        assert result == [] and result.ok and str(result) == "no problems found", args


def test_check_counts_all_but_lists_at_most_limit_of_each_kind():
    # A path 0 -> 1 -> ... -> 5 stored one way: five one-sided edges.
    result = check(6, [0, 1, 2, 3, 4, 5, 5], [1, 2, 3, 4, 5], limit=3)
    assert [p.entry for p in result] == [0, 1, 2]
    assert result.counts == {"one-sided": 5}
    assert str(result).endswith("... and 2 more of kind one-sided")


def test_check_refuses_what_dravik_refuses_at_construction():
    with pytest.raises(TypeError, match="adjwgt must hold integers, got float64"):
        check(*TRIANGLE, adjwgt=np.full(6, 0.5))
    with pytest.raises(TypeError, match="adjwgt: 'float' object cannot be interpreted as an integer"):
        check(*TRIANGLE, adjwgt=[1, 1, 1, 1, 1, 0.5])
    with pytest.raises(TypeError):
        check(3, [0, 2, 4, 6], ["1", "2", "0", "2", "0", "1"])


def test_raise_on_error_ignores_warnings():
    check(2, [0, 2, 3], [0, 1, 0]).raise_on_error()  # a self loop only
    with pytest.raises(GraphError, match=r"(?s)input contract:\nerror: adjncy\[0\], vertex 0: edge \(0, 1\)"):
        check(3, [0, 1, 2, 2], [1, 2]).raise_on_error()


def reference_check(n, xadj, adjncy, adjwgt, vwgt):
    """What check must find, by plain loops: {(kind, array, vertex, entry)}."""
    found = set()
    if len(xadj) != n + 1 or (adjwgt is not None and len(adjwgt) != len(adjncy)) or (vwgt is not None and len(vwgt) != n):
        return {("length", None, None, None)}
    m = len(adjncy)
    if xadj[0] != 0:
        found.add(("xadj", "xadj", 0, 0))
    for u in range(n):
        if xadj[u + 1] < xadj[u]:
            found.add(("xadj", "xadj", u, u + 1))
    if xadj[n] != m:
        found.add(("xadj", "xadj", None, n))
    if any(k[3] != 0 and k[2] is not None for k in found) or xadj[0] < 0 or xadj[n] > m:
        return found
    first = {}  # (u, v) -> entry of its first occurrence
    for u in range(n):
        for e in range(xadj[u], xadj[u + 1]):
            v = adjncy[e]
            if adjwgt is not None and adjwgt[e] < 0:
                found.add(("negative-weight", "adjwgt", u, e))
            if not 0 <= v < n:
                found.add(("id-range", "adjncy", u, e))
                continue
            if v == u:
                found.add(("self-loop", "adjncy", u, e))
            if (u, v) in first:
                found.add(("repeated", "adjncy", u, e))
            else:
                first[(u, v)] = e
    for (u, v), e in first.items():
        back = first.get((v, u))
        if back is None:
            found.add(("one-sided", "adjncy", u, e))
        elif adjwgt is not None and u < v and adjwgt[e] != adjwgt[back]:
            found.add(("weight-mismatch", "adjwgt", u, e))
    for u, w in enumerate(vwgt or []):
        if w < 0:
            found.add(("negative-weight", "vwgt", u, u))
    return found


def random_graph(rng, n):
    """A random symmetric graph on n vertices, as lists, with weights."""
    edges = {}
    for _ in range(rng.randint(0, 3 * n)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            edges[(min(u, v), max(u, v))] = rng.randint(0, 9)
    rows = [[] for _ in range(n)]
    for (u, v), w in edges.items():
        rows[u].append((v, w))
        rows[v].append((u, w))
    for row in rows:
        row.sort()
    xadj = [0]
    for row in rows:
        xadj.append(xadj[-1] + len(row))
    return xadj, [v for row in rows for v, _ in row], [w for row in rows for _, w in row], rows


def corrupt(rng, n, xadj, adjncy, adjwgt, rows):
    """Breaks the graph in 0 to 3 random ways, keeping xadj consistent
    (xadj faults have their own cases above)."""
    vwgt = [rng.randint(1, 5) for _ in range(n)]
    for _ in range(rng.randint(0, 3)):
        fault = rng.choice(["drop", "weight", "loop", "repeat", "range", "negative", "shuffle", "vnegative"])
        u = rng.randrange(n)
        if fault == "drop" and rows[u]:
            rows[u].pop(rng.randrange(len(rows[u])))
        elif fault == "weight" and rows[u]:
            i = rng.randrange(len(rows[u]))
            rows[u][i] = (rows[u][i][0], rows[u][i][1] + 1)
        elif fault == "loop":
            rows[u].append((u, 1))
        elif fault == "repeat" and rows[u]:
            rows[u].append(rng.choice(rows[u]))
        elif fault == "range":
            rows[u].append((rng.choice([n, n + 3, -1]), 1))
        elif fault == "negative" and rows[u]:
            i = rng.randrange(len(rows[u]))
            rows[u][i] = (rows[u][i][0], -rows[u][i][1] - 1)
        elif fault == "shuffle":
            rng.shuffle(rows[u])
        elif fault == "vnegative":
            vwgt[u] = -1
    xadj = [0]
    for row in rows:
        xadj.append(xadj[-1] + len(row))
    return xadj, [v for row in rows for v, _ in row], [w for row in rows for _, w in row], vwgt


def test_check_agrees_with_plain_loops_on_random_broken_graphs():
    """Seeded; sizes grow with the seed, so the first failure reported is
    among the smallest inputs that fail."""
    for seed in range(400):
        rng = random.Random(seed)
        n = 1 + seed // 20
        xadj, adjncy, adjwgt, rows = random_graph(rng, n)
        xadj, adjncy, adjwgt, vwgt = corrupt(rng, n, xadj, adjncy, adjwgt, rows)
        for weights in (adjwgt, None):
            args = (n, xadj, adjncy, weights, vwgt)
            got = {(p.kind, p.array, p.vertex, p.entry) for p in check(*args, limit=10**6)}
            expected = reference_check(*args)
            assert got == expected, f"seed {seed}: check{args}\n  missing {expected - got}\n  extra {got - expected}"


def test_check_finds_a_single_fault_in_a_large_graph():
    """The vectorised paths (rows sorted, rows unsorted) on a graph big
    enough that a fault cannot hide in a special case of small sizes."""
    rng = np.random.default_rng(5)
    arrays = from_edges(np.array(grid_pairs(60, 70)), rng.integers(1, 9, size=len(grid_pairs(60, 70))))
    assert check(*arrays) == []
    for shuffle in (False, True):
        adjncy, adjwgt = arrays.adjncy.copy(), arrays.adjwgt.copy()
        if shuffle:  # rows in another order: same graph, still clean
            for u in range(0, arrays.n, 7):
                s, t = arrays.xadj[u], arrays.xadj[u + 1]
                order = s + rng.permutation(t - s)
                adjncy[s:t], adjwgt[s:t] = adjncy[order], adjwgt[order]
            assert check(arrays.n, arrays.xadj, adjncy, adjwgt) == []
        e = int(arrays.xadj[1234]) + 1
        adjwgt[e] += 1
        problems = check(arrays.n, arrays.xadj, adjncy, adjwgt)
        assert [(p.kind, p.vertex) for p in problems] == [("weight-mismatch", min(1234, int(adjncy[e])))]


# -- report ----------------------------------------------------------------------

def test_balance_limit_is_computed_in_double_precision_in_dravik_order():
    assert balance_limit(1000, 8) == 132  # 1050 / 8 = 131.25
    assert balance_limit(20, 1) == 21
    assert balance_limit(7, 0) == 8  # nparts 0 makes one part
    # 2**53 + 1 is not a double: dravik rounds the total first.
    total = 2**53 + 1
    assert balance_limit(total, 1) == math.ceil(float(total) * 1.05)
    # x 1.05 before / nparts: the other order rounds 20 / 3 first and lands above 7.
    assert balance_limit(20, 3) == 7 and math.ceil(20 / 3 * 1.05) == 8


def test_part_weights_and_report():
    part = [0, 0, 2, 2, 2]
    assert part_weights(part, 3).tolist() == [2, 0, 3]
    assert part_weights(part, 3, vwgt=[1, 1, 5, 5, 5]).tolist() == [2, 0, 15]
    r = report(part, 3, 7, vwgt=[1, 1, 5, 5, 5])
    assert (r.part_weights, r.total, r.limit, r.largest, r.empty_parts, r.over_limit) == ((2, 0, 15), 17, 6, 15, (1,), (2,))
    assert not r.balanced and r.imbalance == pytest.approx(15 / (17 / 3))
    assert r.warnings() == [
        "1 part above the balance limit 6; the heaviest, part 2, weighs 15 (2.65 times the average 5.7)",
        "1 of 3 parts empty: 1",
    ]
    assert str(r) == (
        "3 parts, edge cut 7\n"
        "part weights: min 0, max 15 (part 2), average 5.7, total 17\n"
        "largest / average 2.647; balance limit 6: exceeded by 1 part\n"
        "empty parts: 1"
    )
    even = report([0, 1, 1, 0], 2, 2)
    assert even.balanced and even.warnings() == [] and "balance limit 3: held" in str(even)
    assert report([], 4, 0).empty_parts == (0, 1, 2, 3)


def test_report_refuses_a_part_id_out_of_range():
    with pytest.raises(ValueError, match=r"part\[1\] is 3, outside 0\.\.2"):
        report([0, 3], 3, 0)
    with pytest.raises(ValueError, match="vwgt has length 1, part 2"):
        report([0, 1], 2, 0, vwgt=[1])


@pytest.mark.parametrize("nparts", [2**40, 2**64 - 1])
def test_report_into_a_huge_number_of_parts(nparts):
    """dravik takes any nparts up to 2**64 - 1 (at least n puts vertex v
    into part v): the report holds only the parts that have weight, so it
    costs what its four vertices cost, and its figures are those of any
    other nparts."""
    r = report([0, 1, 2, 2], nparts, 3, vwgt=[4, 0, 1, 1])
    # part 1 holds a vertex of weight 0: it is empty, as at any nparts
    assert (r.nparts, r.total, r.largest, r.limit, r.balanced) == (nparts, 6, 4, 1, False)
    assert r.part_weights[:4] == (4, 0, 2, 0) and r.part_weights[-1] == 0
    assert r.over_limit == (0, 2)
    empty = r.empty_parts
    assert empty[:3] == (1, 3, 4) and empty[-1] == nparts - 1 and empty.size == nparts - 2
    assert (1 in empty, 2 in empty, nparts - 1 in empty, nparts in empty) == (True, False, True, False)
    assert str(r) == (
        f"{nparts} parts, edge cut 3\n"
        f"part weights: min 0, max 4 (part 0), average {6 / nparts:.1f}, total 6\n"
        f"largest / average {4 / (6 / nparts):.3f}; balance limit 1: exceeded by 2 parts\n"
        f"empty parts: 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, ... ({nparts - 2} in all)"
    )
    assert r.warnings()[1].startswith(f"{nparts - 2} of {nparts} parts empty: 1, 3, 4, 5,")
    assert r == report([0, 1, 2, 2], nparts, 3, vwgt=[4, 0, 1, 1])


@pytest.mark.parametrize("nparts", [2**40, 2**63 - 1])
def test_part_weights_refuses_an_array_beyond_memory_before_allocating(nparts):
    """Its result holds every part's weight, as np.bincount(part,
    minlength=nparts) would: one that cannot fit is a MemoryError that
    says so, raised before anything that size is allocated."""
    with pytest.raises(MemoryError, match=f"^part_weights: {nparts} parts need an array of .* GiB, more than this "
                                          r"machine's .* GiB; report\(\) works with any number of parts$"):
        part_weights([0, 1, 2], nparts)


def test_report_figures_match_the_weight_of_every_part():
    """Seeded: the report, which holds only the parts of nonzero weight,
    against the plain list of every part's weight, for ids few enough to be
    counted in an array and for ids spread far apart (sorted instead), with
    weights of 0 (such a part counts as empty) and below 0 (the limit too)."""
    for seed in range(300):
        rng = random.Random(seed)
        n, nparts = rng.randint(0, 8), rng.choice([0, 1, 2, 5, 3000])
        k = max(nparts, 1)
        part = [rng.randrange(k) for _ in range(n)]
        vwgt = rng.choice([None, [rng.randint(-2, 5) for _ in range(n)]])
        weights = [0] * k
        for p, w in zip(part, vwgt or [1] * n):
            weights[p] += w
        limit = balance_limit(sum(weights), k)
        where = f"seed {seed}: report({part}, {nparts}, 7, vwgt={vwgt})"
        r = report(part, nparts, 7, vwgt)
        assert part_weights(part, nparts, vwgt).tolist() == weights, where
        assert (r.limit, r.total, r.largest, r.balanced) == (limit, sum(weights), max(weights), max(weights) <= limit), where
        assert f"min {min(weights)}, max {max(weights)} (part {weights.index(max(weights))})" in str(r), where
        expected = {
            "part_weights": tuple(weights),
            "empty_parts": tuple(p for p, w in enumerate(weights) if w == 0),
            "over_limit": tuple(p for p, w in enumerate(weights) if w > limit),
        }
        for name, items in expected.items():
            seq = getattr(r, name)
            assert seq == items and items == seq and hash(seq) == hash(items), (where, name)
            assert (len(seq), tuple(seq), seq[1:9:3], seq[::-1][:4]) == (len(items), items, items[1:9:3], items[::-1][:4])
            assert [seq[i] for i in (0, -1, len(items) // 2) if items] == [items[i] for i in (0, -1, len(items) // 2) if items]
            assert [p in seq for p in (-1, 0, 1, k - 1, k)] == [p in items for p in (-1, 0, 1, k - 1, k)], (where, name)
        over = expected["over_limit"]
        if over:
            heaviest = max(over, key=weights.__getitem__)
            assert f"the heaviest, part {heaviest}, weighs {weights[heaviest]} " in r.warnings()[0], where
        assert len(r.warnings()) == bool(over) + bool(expected["empty_parts"]), where


# -- edge lists ----------------------------------------------------------------

def test_from_edges_stores_both_ends_in_order():
    arrays = from_edges([(2, 0), (0, 1), (3, 3), (1, 2)], weights=[5, 6, 9, 7])
    assert lists(arrays) == (4, [0, 2, 4, 6, 6], [1, 2, 0, 2, 0, 1], [6, 5, 6, 7, 5, 7], None)
    assert check(*arrays) == []
    assert lists(from_edges(np.array([[0, 1]]), n=3)) == (3, [0, 1, 2, 2], [1, 0], None, None)


@pytest.mark.parametrize("combine, weights, expected", [("max", [3, 4], [4, 4]), ("sum", [3, 4], [7, 7]), ("sum", None, [2, 2]), ("max", None, None)])
def test_from_edges_merges_repeated_edges(combine, weights, expected):
    arrays = from_edges([(0, 1), (1, 0)], weights=weights, combine=combine)
    assert arrays.adjncy.tolist() == [1, 0]
    assert (arrays.adjwgt.tolist() if arrays.adjwgt is not None else None) == expected


@pytest.mark.parametrize(
    "edges, weights, error, message",
    [
        ([(0, 3)], None, ValueError, r"edge 0 \(0, 3\): ids must be in 0\.\.2"),
        ([(0, 1)], [-2], ValueError, "negative weight"),
        ([(0, 1), (1, 2)], [1], ValueError, "fewer weights than edges"),
        ([(0, 1, 2)], None, ValueError, r"an \(m, 2\) array"),
        ([(0.5, 1)], None, TypeError, "edge ids must be integers"),
        ([("a", "b")], None, TypeError, "edge ids must be integers"),
    ],
)
def test_from_edges_refuses(edges, weights, error, message):
    with pytest.raises(error, match=message):
        from_edges(edges, weights, n=3)


def test_from_edges_gives_the_same_partition_as_hand_made_arrays():
    n = 6 * 5
    arrays = from_edges(reversed(grid_pairs(6, 5)))
    by_hand = from_edges(grid_pairs(6, 5))
    assert dravik.partition(arrays.graph(), 4) == dravik.partition(dravik.Graph(*by_hand), 4)
    assert arrays.n == n


def test_from_labelled_edges():
    arrays, labels = from_labelled_edges([("b", "a"), ((1, 2), "b"), ("a", (1, 2))], weights=[1, 2, 3])
    assert labels == ["b", "a", (1, 2)]
    assert lists(arrays) == (3, [0, 2, 4, 6], [1, 2, 0, 2, 0, 1], [1, 2, 1, 3, 2, 3], None)
    cut, part = partition_arrays(arrays, 3)
    assert dravik_tools.label_parts(labels, part) == {"b": 0, "a": 1, (1, 2): 2}
    with pytest.raises(ValueError, match="must be a pair"):
        from_labelled_edges([("a", "b", "c")])


def test_read_edge_list(tmp_path):
    path = tmp_path / "edges.txt"
    path.write_text("# comment\nalice bob 3\n\n  bob carol 1\n% comment\ncarol alice 2\n")
    arrays, labels = read_edge_list(path)
    assert labels == ["alice", "bob", "carol"]
    assert lists(arrays) == (3, [0, 2, 4, 6], [1, 2, 0, 2, 0, 1], [3, 2, 3, 1, 2, 1], None)
    path.write_text("10 3\n3 7\n")  # integer labels are labels too
    arrays, labels = read_edge_list(path)
    assert labels == ["10", "3", "7"] and arrays.adjncy.tolist() == [1, 0, 2, 1]
    path.write_bytes("# from somewhere\r\n%\r\n\u00e9t\u00e9 x\r\n   # indented comment\r\nx y\r\n".encode())
    arrays, labels = read_edge_list(path)
    assert labels == ["\u00e9t\u00e9", "x", "y"] and arrays.adjncy.tolist() == [1, 0, 2, 1]
    for text, message in [
        ("a b\nb c 2\n", "some edges have a weight and some do not"),
        ("a b\na b c d\n", ":2: expected 'u v' or 'u v weight'"),
        ("a b 1\nb c 1.5\n", ":2: the weight '1.5' is not a 64-bit integer"),
        ("a b 1\n# x\nb c -4\n", ":3: negative weight -4"),
    ]:
        path.write_text(text)
        with pytest.raises(ValueError, match=message):
            read_edge_list(path)


# -- SciPy -----------------------------------------------------------------------

def test_from_scipy_makes_a_symmetric_integer_graph():
    sp = pytest.importorskip("scipy.sparse")
    from dravik_tools import from_scipy

    # Unsymmetric, with a diagonal, negative and fractional values.
    dense = np.array([[4.0, -1.5, 0.0], [0.0, 4.0, -0.2], [-2.6, 0.0, 4.0]])
    arrays = from_scipy(sp.csr_array(dense), scale=1.0)
    # round(|a|), at least 1, the larger of the two ends
    assert lists(arrays) == (3, [0, 2, 4, 6], [1, 2, 0, 2, 0, 1], [2, 3, 2, 1, 3, 1], None)
    assert check(*arrays) == []
    assert from_scipy(sp.csr_matrix(dense)).adjwgt is None
    graph = from_scipy(dense, scale=10.0).graph()  # dense input is fine too
    assert graph.edge_cut([0, 1, 1]) == 15 + 26
    with pytest.raises(ValueError, match="square"):
        from_scipy(sp.csr_array(np.ones((2, 3))))
    with pytest.raises(ValueError, match="beyond the signed 64-bit range"):
        from_scipy(dense, scale=1e300)


def test_graph_of_a_laplacian_is_the_grid():
    sp = pytest.importorskip("scipy.sparse")
    from dravik_tools import from_scipy

    def line(k):
        return sp.diags_array([-1.0, 2.0, -1.0], offsets=[-1, 0, 1], shape=(k, k))

    laplacian = sp.kron(sp.eye_array(6), line(5)) + sp.kron(line(6), sp.eye_array(5))
    assert lists(from_scipy(laplacian)) == lists(from_edges(grid_pairs(6, 5)))


# -- NetworkX ------------------------------------------------------------------

def test_from_networkx_keeps_the_node_order_and_labels():
    nx = pytest.importorskip("networkx")
    from dravik_tools import from_networkx

    g = nx.grid_2d_graph(3, 4)  # nodes are (row, column) tuples
    g.add_edge((0, 0), (0, 0))  # a self loop, dropped
    arrays, nodes = from_networkx(g)
    assert nodes == list(g) and arrays.n == 12 and arrays.adjwgt is None
    index = {node: i for i, node in enumerate(nodes)}
    expected = from_edges([(index[u], index[v]) for u, v in g.edges() if u != v], n=12)
    assert lists(arrays) == lists(expected)

    w = nx.Graph()
    w.add_edge("a", "b", weight=5)
    w.add_edge("b", "c")  # no attribute: weight 1
    w.nodes["a"]["size"] = 3
    arrays, nodes = from_networkx(w, weight="weight", node_weight="size")
    assert nodes == ["a", "b", "c"] and arrays.vwgt.tolist() == [3, 1, 1]
    graph = arrays.graph()
    assert graph.edge_cut([0, 1, 1]) == 5 and graph.edge_cut([0, 0, 1]) == 1


def test_from_networkx_on_views_and_graphs_whose_edges_share_no_dicts():
    """The fast path pairs the two ends of an edge by their shared attribute
    dict; a subgraph view, or a graph whose ends do not share one, must come
    out the same as looking every label up."""
    nx = pytest.importorskip("networkx")
    from dravik_tools import from_networkx

    g = nx.les_miserables_graph()
    view = g.subgraph(list(g)[::2])
    odd = nx.Graph()
    odd.add_nodes_from(g)
    for u, v, data in g.edges(data=True):
        odd._adj[u][v] = dict(data)  # each end its own dict
        odd._adj[v][u] = dict(data)
    for graph in (g, view, odd):
        arrays, nodes = from_networkx(graph, weight="weight")
        index = {node: i for i, node in enumerate(nodes)}
        edges = [(index[u], index[v]) for u, v in graph.edges()]
        weights = [d["weight"] for _, _, d in graph.edges(data=True)]
        assert lists(arrays) == lists(from_edges(edges, weights, n=len(nodes)))


@pytest.mark.parametrize("kind", ["DiGraph", "MultiGraph"])
def test_from_networkx_refuses_directed_and_multigraphs(kind):
    nx = pytest.importorskip("networkx")
    from dravik_tools import from_networkx

    with pytest.raises(TypeError, match="undirected simple graph"):
        from_networkx(getattr(nx, kind)([(0, 1)]))


def test_from_networkx_float_weights_need_a_scale():
    nx = pytest.importorskip("networkx")
    from dravik_tools import from_networkx

    g = nx.Graph()
    g.add_edge("a", "b", weight=0.5)
    g.add_edge("b", "c", weight=2.26)
    with pytest.raises(TypeError, match=r"edge \('a', 'b'\): weight 0.5 is not an integer \(pass scale="):
        from_networkx(g, weight="weight")
    arrays, _ = from_networkx(g, weight="weight", scale=10)
    assert arrays.adjwgt.tolist() == [5, 5, 23, 23]


# -- the worker-side calls -------------------------------------------------------

BROKEN = CsrArrays(2, np.array([0, 1, 2]), np.array([1, 5]))  # neighbour id 5 >= n


def test_partition_arrays_turns_the_internal_failure_into_an_exception():
    assert partition_arrays(CsrArrays(*TRIANGLE), 2) == dravik.partition(dravik.Graph(*TRIANGLE), 2)
    assert partition_arrays(TRIANGLE, 2) == (2, [0, 1, 1])  # any tuple of Graph's arguments
    with pytest.raises(GraphError, match=r"^dravik: index 5 out of range for \w+ of length 2$") as info:
        partition_arrays(BROKEN, 2)
    assert isinstance(info.value, ValueError)
    assert isinstance(info.value.__cause__, dravik.Graph.InternalError)


def test_partition_batch_keeps_each_outcome_in_its_slot():
    grid = from_edges(grid_pairs(8, 8))
    outcomes = partition_batch([grid, BROKEN, CsrArrays(3, [0, 1], [1]), grid], 4)
    assert outcomes[0] == outcomes[3] == dravik.partition(grid.graph(), 4)
    assert isinstance(outcomes[1], GraphError) and "index 5 out of range" in str(outcomes[1])
    assert isinstance(outcomes[2], ValueError) and "xadj must have length n + 1" in str(outcomes[2])


def test_graph_batch_gives_back_exactly_what_it_packed():
    """Whatever the graphs hold (weights or not, wrong lengths, bytes), the
    batch iterates back to the same arrays, also after a pickle round trip,
    and partitions to the same outcomes as the graphs one by one."""
    import pickle

    from dravik_tools import GraphBatch

    grid = from_edges(grid_pairs(5, 6), weights=range(len(grid_pairs(5, 6))))
    graphs = [
        grid,
        grid._replace(vwgt=np.arange(30)),
        CsrArrays(*TRIANGLE),
        BROKEN,
        CsrArrays(3, [0, 1], [1]),  # xadj too short
        CsrArrays(3, bytes([0, 2, 4, 6]), [1, 2, 0, 2, 0, 1], None, [1, 2, 3]),
        CsrArrays(0, [0], []),
    ]
    batch = pickle.loads(pickle.dumps(GraphBatch.pack(graphs)))
    assert len(batch) == len(graphs)
    for original, copy in zip(graphs, batch):
        assert lists(copy) == lists(CsrArrays(*(np.asarray(list(a)) if isinstance(a, bytes) else a for a in original)))
    outcomes = partition_batch(batch, 3)
    assert [str(o) if isinstance(o, Exception) else o for o in outcomes] == [
        str(o) if isinstance(o, Exception) else o for o in partition_batch(graphs, 3)]
    with pytest.raises(TypeError, match="must hold integers"):
        GraphBatch.pack([CsrArrays(2, [0, 1, 2], [1, 0], [0.5, 0.5])])


def test_graph_error_pickles():
    import pickle

    err = pickle.loads(pickle.dumps(GraphError("dravik: text")))
    assert type(err) is GraphError and err.args == ("dravik: text",)


# -- the package as installed ------------------------------------------------------

def test_the_package_imports_with_numpy_alone_and_leaves_the_module_as_it_is():
    code = (
        "import sys, dravik, dravik_tools\n"
        "assert not {'scipy', 'networkx'} & set(sys.modules), sorted(sys.modules)\n"
        "assert sorted(n for n in dir(dravik) if not n.startswith('_')) == ['Graph', 'partition']\n"
        "print(sorted(dravik_tools.__all__) == sorted(n for n in vars(dravik_tools) if n in dravik_tools.__all__))\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=Path(__file__).parent)
    assert out.returncode == 0 and out.stdout == "True\n", out.stderr


def test_the_package_is_typed():
    assert (Path(dravik_tools.__file__).parent / "py.typed").exists()
