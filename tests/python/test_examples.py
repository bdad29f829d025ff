"""The recipes in examples/: their functions on small inputs, and every script
run the way a user would. Recipes that need SciPy, NetworkX or matplotlib
skip where those are not installed (CI installs them)."""

import gzip
import operator
import os
import subprocess
import sys
from pathlib import Path

import pytest

import dravik

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"
DATA = REPO / "tests" / "data"
sys.path.insert(0, str(EXAMPLES))

from check_graph import balance, check_graph, part_weights  # noqa: E402
from from_edge_list import csr_from_edges, read_edge_list  # noqa: E402
from partition_file import read_graph  # noqa: E402

TRIANGLE = (3, [0, 2, 4, 6], [1, 2, 0, 2, 0, 1])


def grid_edges(rows, cols):
    """(u, v) pairs of the 4-neighbour grid, vertex r * cols + c."""
    edges = []
    for r in range(rows):
        for c in range(cols):
            u = r * cols + c
            if c + 1 < cols:
                edges.append((u, u + 1))
            if r + 1 < rows:
                edges.append((u, u + cols))
    return edges


# -- the graph-file reader ---------------------------------------------------

@pytest.mark.parametrize("name", sorted(p.name for p in DATA.glob("*.graph")))
def test_read_graph_on_the_shipped_graphs(name):
    """Every file in tests/data reads into arrays that the checker finds
    clean, with the vertex and edge counts of its header."""
    path = DATA / name
    header = next(line for line in path.read_text().splitlines() if not line.startswith("%")).split()
    n, m = int(header[0]), int(header[1])
    fmt = header[2].zfill(3) if len(header) > 2 else "000"
    n_read, xadj, adjncy, adjwgt, vwgt = read_graph(path)
    assert (n_read, len(xadj), len(adjncy)) == (n, n + 1, 2 * m)
    assert (adjwgt is not None, vwgt is not None) == (fmt[2] == "1", fmt[1] == "1")
    assert check_graph(n, xadj, adjncy, adjwgt, vwgt) == []


@pytest.mark.parametrize(
    "text, expected",
    [
        # comments anywhere, an isolated vertex as an empty line
        ("% c\n3 1\n2\n% c\n1\n\n", (3, [0, 1, 2, 2], [1, 0], None, None)),
        # edge weights (fmt 1 and its three-digit spelling 001)
        ("2 1 1\n2 7\n1 7\n", (2, [0, 1, 2], [1, 0], [7, 7], None)),
        ("2 1 001\n2 7\n1 7\n", (2, [0, 1, 2], [1, 0], [7, 7], None)),
        # vertex weights, then both
        ("2 1 10\n5 2\n6 1\n", (2, [0, 1, 2], [1, 0], None, [5, 6])),
        ("2 1 11\n5 2 7\n6 1 7\n", (2, [0, 1, 2], [1, 0], [7, 7], [5, 6])),
        # no vertices: nothing after the header is read
        ("0 0\n", (0, [0], [], None, None)),
    ],
)
def test_read_graph_formats(tmp_path, text, expected):
    plain = tmp_path / "g.graph"
    plain.write_text(text)
    packed = tmp_path / "g.graph.gz"
    with gzip.open(packed, "wt") as f:
        f.write(text)
    assert read_graph(plain) == expected
    assert read_graph(packed) == expected


def test_read_graph_refuses_a_short_file(tmp_path):
    path = tmp_path / "short.graph"
    path.write_text("3 1\n2\n1\n")
    with pytest.raises(ValueError, match="expected 3 vertex lines, found 2"):
        read_graph(path)


# -- checking a graph and a result -------------------------------------------

@pytest.mark.parametrize(
    "graph, problem",
    [
        ((3, [0, 1, 2, 2], [1, 2]), "stored from vertex 0 only"),
        ((3, [0, 1, 3, 4], [2, 1, 3, 2]), "look 1-based"),
        ((2, [0, 1, 2], [1, 5]), "neighbour id 5 is out of range"),
        ((2, [0, 2, 3], [0, 1, 0]), "vertex 0: self loop"),
        ((2, [0, 2, 3], [1, 1, 0]), "neighbour 1 listed twice"),
        ((2, [0, 1, 2], [1, 0], [3, 4]), "weighs 3 from 0 and 4 from 1"),
        ((2, [0, 1, 2], [1, 0], [-1, -1]), "weight -1 is negative"),
        ((2, [0, 1, 2], [1, 0], None, [1, -2]), "vertex 1: weight -2 is negative"),
        ((2, [0, 1, 2], [1, 0], None, [2**62, 2**62]), "vertex weights add up beyond"),
        ((3, [0, 2, 1, 2], [1, 2]), "xadj decreases at vertex 1"),
        ((2, [0, 1], [1, 0]), "xadj has length 2, not n + 1 = 3"),
        ((2, [0, 1, 1], [1, 0]), "xadj[n] is 1, not len(adjncy) = 2"),
        ((2, [1, 1, 2], [1, 0]), "xadj[0] is 1, not 0"),
        ((2, [0, 1, 2], [1, 0], [1]), "adjwgt has length 1"),
        ((2, [0, 1, 2], [1, 0], None, [1]), "vwgt has length 1"),
    ],
)
def test_check_graph_names_the_fault(graph, problem):
    problems = check_graph(*graph)
    assert problems, graph
    assert problem in problems[0]


def test_check_graph_passes_a_clean_graph_and_stops_at_the_limit():
    assert check_graph(*TRIANGLE, adjwgt=[2] * 6, vwgt=[1, 2, 3]) == []
    one_sided = check_graph(6, [0, 1, 2, 3, 4, 5, 5], [1, 2, 3, 4, 5], limit=3)
    assert len(one_sided) == 3


def test_part_weights_and_balance():
    part = [0, 0, 2, 2, 2]
    assert part_weights(part, 3) == [2, 0, 3]
    assert part_weights(part, 3, vwgt=[1, 1, 5, 5, 5]) == [2, 0, 15]
    assert balance(part, 3) == (pytest.approx(3 / (5 / 3)), 1)
    assert balance([], 4) == (1.0, 4)


# -- edge lists ----------------------------------------------------------------

def test_csr_from_edges_stores_both_ends_in_order():
    xadj, adjncy, adjwgt = csr_from_edges(4, [(2, 0), (0, 1), (3, 3), (1, 2)], weights=[5, 6, 9, 7])
    assert (xadj, adjncy, adjwgt) == ([0, 2, 4, 6, 6], [1, 2, 0, 2, 0, 1], [6, 5, 6, 7, 5, 7])
    assert check_graph(4, xadj, adjncy, adjwgt) == []


@pytest.mark.parametrize("combine, weight", [(max, 4), (operator.add, 7)])
def test_csr_from_edges_merges_repeated_edges(combine, weight):
    _, adjncy, adjwgt = csr_from_edges(2, [(0, 1), (1, 0)], weights=[3, 4], combine=combine)
    assert (adjncy, adjwgt) == ([1, 0], [weight, weight])


@pytest.mark.parametrize(
    "edges, weights, message",
    [
        ([(0, 3)], None, r"ids must be in 0\.\.2"),
        ([(0, 1)], [-2], "negative weight"),
        ([(0, 1), (1, 2)], [1], "fewer weights than edges"),
    ],
)
def test_csr_from_edges_refuses(edges, weights, message):
    with pytest.raises(ValueError, match=message):
        csr_from_edges(3, edges, weights)


def test_csr_from_edges_gives_the_same_partition_as_hand_made_arrays():
    n = 6 * 5
    xadj, adjncy, adjwgt = csr_from_edges(n, reversed(grid_edges(6, 5)))
    by_hand = dravik.Graph(n, *csr_from_edges(n, grid_edges(6, 5))[:2])
    assert dravik.partition(dravik.Graph(n, xadj, adjncy, adjwgt), 4) == dravik.partition(by_hand, 4)


def test_read_edge_list(tmp_path):
    path = tmp_path / "edges.txt"
    path.write_text("# comment\nalice bob 3\n\nbob carol 1\n% comment\ncarol alice 2\n")
    assert read_edge_list(path) == (["alice", "bob", "carol"], [(0, 1), (1, 2), (2, 0)], [3, 1, 2])
    path.write_text("a b\nb c 2\n")
    with pytest.raises(ValueError, match="some edges have a weight"):
        read_edge_list(path)
    path.write_text("a b c d\n")
    with pytest.raises(ValueError, match=":1: expected"):
        read_edge_list(path)


# -- SciPy ---------------------------------------------------------------------

def test_graph_from_sparse_makes_a_symmetric_integer_graph():
    np = pytest.importorskip("numpy")
    sp = pytest.importorskip("scipy.sparse")
    from from_scipy import graph_from_sparse, symmetric_adjacency

    # Unsymmetric, with a diagonal, negative and fractional values.
    dense = np.array([[4.0, -1.5, 0.0], [0.0, 4.0, -0.2], [-2.6, 0.0, 4.0]])
    a = symmetric_adjacency(sp.csr_array(dense), scale=1.0)
    assert a.indptr.tolist() == [0, 2, 4, 6]
    assert a.indices.tolist() == [1, 2, 0, 2, 0, 1]
    assert a.data.tolist() == [2, 3, 2, 1, 3, 1]  # round(|a|), at least 1, larger of the two ends
    assert check_graph(3, a.indptr, a.indices, a.data) == []
    assert symmetric_adjacency(sp.csr_matrix(dense)).data.tolist() == [1] * 6
    graph = graph_from_sparse(dense, scale=10.0)  # dense input is fine too
    assert graph.edge_cut([0, 1, 1]) == 15 + 26
    with pytest.raises(ValueError, match="square"):
        symmetric_adjacency(sp.csr_array(np.ones((2, 3))))


def test_graph_of_a_laplacian_is_the_grid():
    pytest.importorskip("scipy")
    from from_scipy import graph_from_sparse, poisson_2d

    graph = graph_from_sparse(poisson_2d(5, 6))
    xadj, adjncy, _ = csr_from_edges(30, grid_edges(6, 5))
    assert dravik.partition(graph, 4) == dravik.partition(dravik.Graph(30, xadj, adjncy), 4)


def test_partition_reordered_answers_in_the_original_numbering():
    np = pytest.importorskip("numpy")
    sp = pytest.importorskip("scipy.sparse")
    from reorder import partition_reordered

    # A 40 x 40 grid stored in a shuffled order: one part takes nearly all
    # of it; renumbered by reverse Cuthill-McKee it splits nearly evenly.
    n = 1600
    new_id = np.random.default_rng(3).permutation(n)
    edges = [(int(new_id[u]), int(new_id[v])) for u, v in grid_edges(40, 40)]
    xadj, adjncy, adjwgt = csr_from_edges(n, edges)
    adjacency = sp.csr_array((np.asarray(adjwgt), adjncy, xadj), shape=(n, n))
    graph = dravik.Graph(n, xadj, adjncy)
    cut, part = partition_reordered(adjacency, 2)
    assert graph.edge_cut(part) == cut
    assert balance(part, 2)[0] < 1.2  # 1.12
    assert balance(dravik.partition(graph, 2)[1], 2)[0] > 1.5


# -- NetworkX ------------------------------------------------------------------

def test_graph_from_networkx():
    nx = pytest.importorskip("networkx")
    from from_networkx import graph_from_networkx

    g = nx.grid_2d_graph(3, 4)  # nodes are (row, column) tuples
    g.add_edge((0, 0), (0, 0))  # a self loop, dropped
    graph, nodes = graph_from_networkx(g)
    assert nodes == list(g) and graph.n == 12
    index = {node: i for i, node in enumerate(nodes)}
    xadj, adjncy, _ = csr_from_edges(12, [(index[u], index[v]) for u, v in g.edges()])
    assert dravik.partition(graph, 3) == dravik.partition(dravik.Graph(12, xadj, adjncy), 3)

    w = nx.Graph()
    w.add_edge("a", "b", weight=5)
    w.add_edge("b", "c")  # no attribute: weight 1
    w.nodes["a"]["size"] = 3
    graph, nodes = graph_from_networkx(w, weight="weight", node_weight="size")
    assert nodes == ["a", "b", "c"]
    assert graph.edge_cut([0, 1, 1]) == 5 and graph.edge_cut([0, 0, 1]) == 1


@pytest.mark.parametrize("kind", ["DiGraph", "MultiGraph"])
def test_graph_from_networkx_refuses_directed_and_multigraphs(kind):
    nx = pytest.importorskip("networkx")
    from from_networkx import graph_from_networkx

    with pytest.raises(TypeError, match="undirected simple graph"):
        graph_from_networkx(getattr(nx, kind)([(0, 1)]))


def test_graph_from_networkx_names_a_float_weight():
    nx = pytest.importorskip("networkx")
    from from_networkx import graph_from_networkx

    g = nx.Graph()
    g.add_edge("a", "b", weight=0.5)
    with pytest.raises(TypeError, match=r"edge \('a', 'b'\): weight 0.5 is not an integer"):
        graph_from_networkx(g, weight="weight")


# -- every script, run as a user would ----------------------------------------

def run(*args, cwd=REPO):
    return subprocess.run([sys.executable, *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=300)


def test_readme_command():
    """The README's first command, word for word after the install."""
    result = run("examples/partition_file.py", "examples/mesh.graph", "8")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("Graph(n=576, edges=3266) into 8 parts: edge cut ")


@pytest.mark.parametrize(
    "script, args, needs, expect",
    [
        ("check_graph.py", [DATA / "3elt.graph", 8], [], "8 parts: edge cut 510"),
        ("from_edge_list.py", ["EDGES", 2], [], "# 4 vertices, 4 edges"),
        ("from_scipy.py", [4], ["scipy"], "4 parts: edge cut"),
        ("from_networkx.py", [2], ["networkx"], "karate club: 34 members"),
        ("reorder.py", [DATA / "3elt.graph", 2], ["scipy"], "RCM order:"),
        ("plot_partition.py", ["OUTDIR"], ["matplotlib"], "partition_shuffled.png"),
    ],
)
def test_script_runs(tmp_path, script, args, needs, expect):
    for module in needs:
        pytest.importorskip(module)
    edges = tmp_path / "edges.txt"
    edges.write_text("a b\nb c\nc a\nc d\n")
    args = [edges if a == "EDGES" else tmp_path if a == "OUTDIR" else a for a in args]
    result = run(EXAMPLES / script, *args, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert expect in result.stdout
    if script == "plot_partition.py":
        for name in ("partition_mesh.png", "partition_shuffled.png"):
            assert (tmp_path / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_check_graph_script_reports_a_bad_file(tmp_path):
    path = tmp_path / "one_sided.graph"
    path.write_text("3 2\n2\n3\n\n")  # edges stored from one end only
    result = run(EXAMPLES / "check_graph.py", path, cwd=tmp_path)
    assert result.returncode == 1
    assert "problem: edge (0, 1) is stored from vertex 0 only" in result.stdout


if os.environ.get("DRAVIK_REQUIRE_OPTIONAL") == "1":
    # CI sets this where it has installed every optional dependency, so that
    # a missing one fails instead of skipping half of this file.
    def test_optional_dependencies_present():
        for module in ("numpy", "scipy", "networkx", "matplotlib", "mypy"):
            __import__(module)
