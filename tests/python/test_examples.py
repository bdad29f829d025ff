"""The recipes in examples/, run the way a user would, and the functions
that some of them define. The recipes are short scripts over dravik_tools,
whose own tests are in test_tools.py. Recipes that need SciPy, NetworkX,
matplotlib or Dask skip where those are not installed (tools/test.sh and CI
install them)."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

import dravik
from _support import grid_pairs

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"
DATA = REPO / "tests" / "data"
sys.path.insert(0, str(EXAMPLES))


def test_partition_reordered_answers_in_the_original_numbering():
    np = pytest.importorskip("numpy")
    sp = pytest.importorskip("scipy.sparse")
    from reorder import partition_reordered

    from dravik_tools import from_edges, report

    # A 40 x 40 grid stored in a shuffled order: one part takes nearly all
    # of it; renumbered by reverse Cuthill-McKee it splits nearly evenly.
    n = 1600
    new_id = np.random.default_rng(3).permutation(n)
    arrays = from_edges(new_id[np.array(grid_pairs(40, 40))])
    adjacency = sp.csr_array((np.ones(len(arrays.adjncy)), arrays.adjncy, arrays.xadj), shape=(n, n))
    graph = arrays.graph()
    cut, part = partition_reordered(adjacency, 2)
    assert graph.edge_cut(part) == cut
    assert report(part, 2, cut).imbalance < 1.2  # 1.12
    stored_cut, stored = dravik.partition(graph, 2)
    assert report(stored, 2, stored_cut).imbalance > 1.5


# -- every script, run as a user would ----------------------------------------

def run(*args, cwd=REPO):
    return subprocess.run([sys.executable, *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=300)


def test_readme_command():
    """The README's first command, word for word after the install."""
    result = run("examples/partition_file.py", "examples/mesh.graph", "8")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("Graph(n=576, edges=3266) into 8 parts: edge cut ")
    assert "part weights: min 64, max 96 (part 0), average 72.0, total 576" in result.stdout
    assert result.stderr.startswith("warning: 2 parts above the balance limit 76")


@pytest.mark.parametrize(
    "script, args, needs, expect, warns",
    [
        ("partition_file.py", [DATA / "add20.graph", 8], [], "8 parts, edge cut", "3 of 8 parts empty: 1, 2, 3"),
        ("partition_file.py", [DATA / "3elt.graph", 2], [], "balance limit 2478: held", None),
        ("check_graph.py", [DATA / "3elt.graph", 8], [], "8 parts, edge cut 510", "4 parts above the balance limit 620"),
        ("from_edge_list.py", ["EDGES", 2], [], "# 4 vertices, 4 edges", None),
        ("from_edge_list.py", ["STAR", 3], [], "# 10 vertices, 10 edges", "1 part above the balance limit 4"),
        ("from_scipy.py", [8], ["scipy"], "8 parts, edge cut", "3 parts above the balance limit 315"),
        ("from_networkx.py", [3], ["networkx"], "karate club: 34 members", "1 part above the balance limit 12"),
        ("reorder.py", [DATA / "add20.graph", 8], ["scipy"], "RCM order:", "warning (stored order): 3 of 8 parts empty"),
        ("plot_partition.py", ["OUTDIR"], ["matplotlib"], "partition_shuffled.png", "3 of 8 parts empty"),
    ],
)
def test_script_runs_and_warns_about_balance(tmp_path, script, args, needs, expect, warns):
    """Each recipe runs from anywhere with dravik installed (no path set
    up), and says on stderr when a part is above the balance limit or
    empty, and only then."""
    for module in needs:
        pytest.importorskip(module)
    edges = tmp_path / "edges.txt"
    edges.write_text("a b\nb c\nc a\nc d\n")
    star = tmp_path / "star.txt"
    star.write_text("".join(f"0 {i}\n" for i in range(1, 10)) + "1 2\n")
    inputs = {"EDGES": edges, "STAR": star, "OUTDIR": tmp_path}
    result = run(EXAMPLES / script, *[inputs.get(a, a) if isinstance(a, str) else a for a in args], cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert expect in result.stdout
    if warns is None:
        assert "warning" not in result.stderr
    else:
        assert "warning" in result.stderr and warns in result.stderr, result.stderr
    if script == "plot_partition.py":
        for name in ("partition_mesh.png", "partition_shuffled.png"):
            assert (tmp_path / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_check_graph_script_reports_a_bad_file(tmp_path):
    path = tmp_path / "one_sided.graph"
    path.write_text("3 1\n2\n3\n\n")  # edges stored from one end only (two entries: the header's one edge)
    result = run(EXAMPLES / "check_graph.py", path, cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == ""  # every problem is in the list, none also as the reader's warning
    assert "error: adjncy[0], vertex 0: edge (0, 1) is stored from vertex 0 only" in result.stdout
    assert "error: adjncy[1], vertex 1: edge (1, 2) is stored from vertex 1 only" in result.stdout


@pytest.mark.parametrize(
    "script, args, needs, message",
    [
        ("partition_file.py", ["MISSING", 8], [], "partition_file.py: error: [Errno 2] No such file or directory: 'missing.graph'"),
        ("partition_file.py", ["LONG", 8], [], "partition_file.py: error: long.graph:4: a line past the 2 vertex lines"),
        ("partition_file.py", [DATA / "3elt.graph", "eight"], [], "NPARTS must be a whole number from 0 to 2**64 - 1, not 'eight'"),
        ("partition_file.py", [DATA / "3elt.graph", -1], [], "NPARTS must be a whole number from 0 to 2**64 - 1, not '-1'"),
        ("partition_file.py", [DATA / "3elt.graph", 2**64], [], f"not '{2**64}'"),
        ("check_graph.py", ["LONG"], [], "check_graph.py: error: long.graph:4: a line past the 2 vertex lines"),
        ("check_graph.py", [DATA / "3elt.graph", "1.5"], [], "check_graph.py: error: NPARTS must be a whole number"),
        ("from_edge_list.py", ["MISSING", 2], [], "from_edge_list.py: error: [Errno 2] No such file or directory"),
        ("from_edge_list.py", ["LONG", 2], [], "from_edge_list.py: error: long.graph:2: expected 'u v' or 'u v weight'"),
        ("from_scipy.py", ["MISSING", 8], ["scipy"], "from_scipy.py: error: "),
        ("from_scipy.py", ["LONG", 8], ["scipy"], "from_scipy.py: error: "),
        ("from_scipy.py", ["8.5"], ["scipy"], "from_scipy.py: error: NPARTS must be a whole number"),
        ("from_networkx.py", [-2], ["networkx"], "from_networkx.py: error: NPARTS must be a whole number"),
        ("reorder.py", ["MISSING", 8], ["scipy"], "reorder.py: error: [Errno 2] No such file or directory"),
        ("plot_partition.py", ["no_such_dir", 8], ["matplotlib"], "plot_partition.py: error: OUTDIR 'no_such_dir' is not a directory"),
        ("plot_partition.py", ["OUTDIR", "x"], ["matplotlib"], "plot_partition.py: error: NPARTS must be a whole number"),
        ("partition_cluster.py", ["x"], ["distributed"], "partition_cluster.py: error: argument nparts: a whole number from 0"),
        ("partition_cluster.py", ["--workers", 0], ["distributed"],
         "partition_cluster.py: error: argument --workers: a whole number of at least 1 is needed, not '0'"),
        ("partition_file.py", [], [], "usage: python examples/partition_file.py GRAPH_FILE NPARTS"),
    ],
)
def test_script_says_what_is_wrong_with_its_input_in_one_line(tmp_path, script, args, needs, message):
    """A missing or malformed file, a directory that is not there, an
    NPARTS that dravik would refuse: one line on stderr, exit status 2 (as
    argparse does), nothing on stdout, no traceback."""
    for module in needs:
        pytest.importorskip(module)
    (tmp_path / "long.graph").write_text("2 1\n2\n1\n1\n")  # one vertex line more than the header's 2
    inputs = {"MISSING": "missing.graph", "LONG": "long.graph", "OUTDIR": tmp_path}
    result = run(EXAMPLES / script, *[inputs.get(a, a) if isinstance(a, str) else a for a in args], cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr.count("\n")) == (2, "", 1), result.stderr
    assert message in result.stderr, result.stderr


# -- many graphs on a Dask cluster ------------------------------------------------

@pytest.fixture(scope="module")
def cluster_client():
    """A local cluster of two worker processes, one thread each, on the
    loopback interface."""
    pytest.importorskip("distributed")
    from dask.distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        yield client


@pytest.mark.parametrize("batch", [1, 3])
def test_cluster_partitions_a_batch_with_a_broken_graph(cluster_client, batch):
    """Every good graph comes back with the result a local call gives, in
    input order; the broken one (a neighbour id >= n) fails alone, with
    dravik's message, in its own task (batch 1) or its own slot."""
    np = pytest.importorskip("numpy")
    from partition_cluster import mesh, partition_on_cluster

    from dravik_tools import CsrArrays, GraphError

    graphs = [mesh(30 + step, 20, step) for step in range(7)]
    graphs.insert(4, CsrArrays(3, np.array([0, 1, 2, 2]), np.array([1, 7])))
    outcomes = partition_on_cluster(cluster_client, graphs, 4, batch=batch)
    assert len(outcomes) == len(graphs)
    for i, (arrays, outcome) in enumerate(zip(graphs, outcomes)):
        if i == 4:
            assert isinstance(outcome, GraphError), outcome
            assert str(outcome) == "dravik: index 7 out of range for part of length 3"
        else:
            assert outcome == dravik.partition(arrays.graph(), 4), i
    # The workers are still there, and still work.
    assert partition_on_cluster(cluster_client, graphs[:2], 2) == [dravik.partition(g.graph(), 2) for g in graphs[:2]]


def test_cluster_script_runs(tmp_path):
    pytest.importorskip("distributed")
    result = run(EXAMPLES / "partition_cluster.py", "4", "--graphs", "3", "--broken", cwd=tmp_path)
    assert result.returncode == 1, result.stderr  # one graph failed
    lines = result.stdout.splitlines()
    assert lines[1] == "graph 1: failed: dravik: index 7 out of range for part of length 3"
    assert lines[0].startswith("graph 0: 12000 vertices, edge cut ")
    assert lines[-1] == "3 of 4 graphs partitioned, 1 failed"


if os.environ.get("DRAVIK_REQUIRE_OPTIONAL") == "1":
    # CI sets this where it has installed every optional dependency, so that
    # a missing one fails instead of skipping half of this file.
    def test_optional_dependencies_present():
        for module in ("numpy", "scipy", "networkx", "matplotlib", "mypy", "distributed"):
            __import__(module)
