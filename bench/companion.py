"""dravik_tools against dravik.partition, and what a Graph and a call hold.

Three tables:

1. check: `dravik_tools.check` on the 1000 x 1000 grid (1 M vertices, 4 M
   adjacency entries) and on the same grid stored in a shuffled order,
   without and with edge weights, as a multiple of one `partition` call (8
   parts) on the same graph;
2. converters: each converter on an input of its kind against one
   `partition` call on the graph it makes: a NetworkX 300 x 300 grid (tuple
   labels, as networkx.grid_2d_graph makes them, and integer labels), edge
   lists of 0.5 M and 1 M edges (an int64 array, and a file of string labels),
   the 5-point Laplacian of the 1000 x 1000 grid (SciPy), and the grid's
   graph file;
3. memory: a Graph's bytes (sys.getsizeof) and the peak of one partition
   call (into 8 parts), per vertex and per adjacency entry, fitted over
   graphs of 1 M vertices with 2, 4 and 6 entries per vertex, each measured
   in a child process of its own.

Every time is the median of --runs calls after one warm-up call, CPU time
(user + system) beside wall time; the ratios are of CPU times, measured in
the same run.

    python bench/companion.py [--runs 5] [--skip-memory]
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import dravik
import dravik_tools as tools

HERE = Path(__file__).resolve().parent


def measure(call, runs):
    """(median CPU s, median wall s) of `runs` calls after a warm-up call."""
    call()
    cpu, wall = [], []
    for _ in range(runs):
        c, w = time.process_time(), time.perf_counter()
        call()
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - w)
    return statistics.median(cpu), statistics.median(wall)


def grid(cols, rows, shuffle=None):
    ids = np.arange(cols * rows, dtype=np.int64).reshape(rows, cols)
    edges = np.concatenate([np.column_stack([ids[:, :-1].ravel(), ids[:, 1:].ravel()]),
                            np.column_stack([ids[:-1, :].ravel(), ids[1:, :].ravel()])])
    if shuffle is not None:
        edges = np.random.default_rng(shuffle).permutation(cols * rows)[edges]
    return edges


def fmt(t):
    return f"{t[0]:.3g} / {t[1]:.3g}"


def check_table(runs):
    print("### check / partition on a 1 M-vertex grid\n")
    print("| graph | adjwgt | check s cpu / wall | partition s cpu / wall | check / partition (cpu) | problems |")
    print("|:--|:--|--:|--:|--:|--:|")
    for label, shuffle in (("grid 1000 x 1000, row by row", None), ("the same, vertices shuffled", 3)):
        edges = grid(1000, 1000, shuffle)
        for weighted in (False, True):
            weights = np.random.default_rng(1).integers(1, 9, len(edges)) if weighted else None
            arrays = tools.from_edges(edges, weights, n=1_000_000)
            graph = arrays.graph()
            part = measure(lambda: dravik.partition(graph, 8), runs)
            found = tools.check(*arrays)
            chk = measure(lambda: tools.check(*arrays), runs)
            print(f"| {label} | {'yes' if weighted else 'no'} | {fmt(chk)} | {fmt(part)} | "
                  f"{chk[0] / part[0]:.2f} | {len(found)} |", flush=True)
    print()


def converter_table(runs, tmp):
    import networkx as nx
    import scipy.sparse as sp

    print("### converters / partition\n")
    print("| input | converter | n | entries | convert s cpu / wall | partition s cpu / wall | convert / partition (cpu) |")
    print("|:--|:--|--:|--:|--:|--:|--:|")

    def row(label, name, convert):
        arrays = convert()
        if isinstance(arrays, tuple) and not isinstance(arrays, tools.CsrArrays):
            arrays = arrays[0]
        graph = arrays.graph()
        conv = measure(convert, runs)
        part = measure(lambda: dravik.partition(graph, 8), runs)
        print(f"| {label} | `{name}` | {arrays.n:,} | {len(arrays.adjncy):,} | {fmt(conv)} | {fmt(part)} | "
              f"{conv[0] / part[0]:.1f} |", flush=True)

    g = nx.grid_2d_graph(300, 300)
    row("NetworkX grid_2d_graph(300, 300), tuple labels", "from_networkx(G)", lambda: tools.from_networkx(g))
    h = nx.convert_node_labels_to_integers(g)
    row("the same, integer labels", "from_networkx(G)", lambda: tools.from_networkx(h))
    for u, v in h.edges():
        h[u][v]["weight"] = (u + v) % 7 + 1
    row("the same, integer weights", "from_networkx(G, weight=\"weight\")", lambda: tools.from_networkx(h, weight="weight"))

    for cols, rows, what in ((1000, 250, "0.5 M edges (1 M entries)"), (1000, 500, "1 M edges (2 M entries)")):
        edges = grid(cols, rows, shuffle=5)  # in random order and numbering
        row(f"{what}, an int64 (m, 2) array", "from_edges(edges)", lambda: tools.from_edges(edges))
        path = Path(tmp) / "edges.txt"
        labels = np.array([f"v{i}" for i in range(cols * rows)])
        with open(path, "w") as f:
            f.write("\n".join(f"{a} {b}" for a, b in zip(labels[edges[:, 0]], labels[edges[:, 1]])) + "\n")
        row(f"{what}, a file of string labels", "read_edge_list(path)", lambda: tools.read_edge_list(path))

    def line(k):
        return sp.diags_array([-1.0, 2.0, -1.0], offsets=[-1, 0, 1], shape=(k, k))

    laplacian = sp.csr_array(sp.kron(sp.eye_array(1000), line(1000)) + sp.kron(line(1000), sp.eye_array(1000)))
    row("5-point Laplacian of the 1000 x 1000 grid (CSR)", "from_scipy(A)", lambda: tools.from_scipy(laplacian))

    arrays = tools.from_edges(grid(1000, 1000), n=1_000_000)
    graph_file = Path(tmp) / "grid.graph"
    with open(graph_file, "w") as f:
        f.write(f"{arrays.n} {len(arrays.adjncy) // 2}\n")
        for u in range(arrays.n):
            f.write(" ".join(map(str, (arrays.adjncy[arrays.xadj[u]:arrays.xadj[u + 1]] + 1).tolist())) + "\n")
    size = graph_file.stat().st_size / 1e6
    row(f"graph file of the 1000 x 1000 grid ({size:.0f} MB)", "read_graph(path)", lambda: tools.read_graph(graph_file))
    print()


def memory_child(entries_per_vertex):
    """Prints {graph bytes, call peak bytes, n, entries} for a graph of 1 M
    vertices: a path (2 entries per vertex), the 4-neighbour grid (4), the
    triangulated grid (6)."""
    sys.path.insert(0, str(HERE))
    from measure import PeakProbe, clear_refs_works

    n = 1_000_000
    if entries_per_vertex == 2:
        edges = np.column_stack([np.arange(n - 1), np.arange(1, n)])
    else:
        edges = grid(1000, 1000)
        if entries_per_vertex == 6:
            ids = np.arange(n).reshape(1000, 1000)
            edges = np.concatenate([edges, np.column_stack([ids[:-1, :-1].ravel(), ids[1:, 1:].ravel()])])
    arrays = tools.from_edges(edges, n=n)
    graph = arrays.graph()
    entries = len(arrays.adjncy)
    del edges, arrays
    with PeakProbe(clear_refs_works()) as probe:
        dravik.partition(graph, 8)
    print(json.dumps({"n": graph.n, "entries": entries, "graph": sys.getsizeof(graph), "peak": probe.kib * 1024}))


def memory_table():
    print("### memory per vertex and per entry\n")
    rows = []
    for k in (2, 4, 6):
        out = subprocess.run([sys.executable, __file__, "--memory-child", str(k)], capture_output=True, text=True)
        if out.returncode != 0:
            print(out.stderr[-2000:], file=sys.stderr)
            return
        r = json.loads(out.stdout)
        rows.append((k, r["n"], r["entries"], r["graph"], r["peak"]))
    print("| graph (1 M vertices) | entries | Graph bytes | bytes / (vertex + entry) | call peak MiB | peak / Graph |")
    print("|:--|--:|--:|--:|--:|--:|")
    names = {2: "path", 4: "grid 1000 x 1000", 6: "triangulated grid 1000 x 1000"}
    for k, n, entries, size, peak in rows:
        print(f"| {names[k]} | {entries:,} | {size:,} | {size / (n + entries):.2f} | {peak / 2**20:.1f} | {peak / size:.2f} |")
    # peak = a * n + b * entries, least squares over the three graphs
    a_mat = np.array([[n, e] for _, n, e, _, _ in rows], dtype=float)
    for label, col in (("Graph", 3), ("call peak", 4)):
        (per_vertex, per_entry), *_ = np.linalg.lstsq(a_mat, np.array([r[col] for r in rows], dtype=float), rcond=None)
        print(f"\n{label}: about {per_vertex:.1f} bytes per vertex + {per_entry:.1f} bytes per adjacency entry", end="")
    print("\n")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--skip-memory", action="store_true")
    p.add_argument("--memory-child", type=int, help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.memory_child:
        memory_child(args.memory_child)
        return 0
    print(f"dravik_tools vs dravik.partition; {os.cpu_count()} cores, Python {sys.version.split()[0]}, "
          f"numpy {np.__version__}; {time.strftime('%Y-%m-%d %H:%M')}\n")
    check_table(args.runs)
    with tempfile.TemporaryDirectory() as tmp:
        converter_table(args.runs, tmp)
    if not args.skip_memory:
        memory_table()
    return 0


if __name__ == "__main__":
    sys.exit(main())
