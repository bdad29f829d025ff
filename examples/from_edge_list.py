"""Partition a graph given as a list of edges.

    python examples/from_edge_list.py EDGE_FILE NPARTS

EDGE_FILE holds one edge per line, `u v` or `u v weight` (integer weight);
lines starting with '#' or '%' are comments. Vertex labels can be any tokens
without blanks: they are numbered 0, 1, ... in order of first appearance.
The output is one line per vertex, `label part`, in that order.

In code, `csr_from_edges` turns (u, v) pairs over ids 0..n-1 into the CSR
arrays dravik wants, storing every edge from both ends:

    xadj, adjncy, adjwgt = csr_from_edges(n, edges, weights)
    cut, part = dravik.partition(dravik.Graph(n, xadj, adjncy, adjwgt), nparts)

Plain Python, no dependencies. For tens of millions of edges, build the
arrays with NumPy/SciPy instead (see from_scipy.py).
"""

from __future__ import annotations

import operator
import os
import sys
from collections.abc import Callable, Iterable, Sequence
from typing import SupportsIndex

import dravik


def csr_from_edges(
    n: int,
    edges: Iterable[tuple[SupportsIndex, SupportsIndex]],
    weights: Iterable[SupportsIndex] | None = None,
    combine: Callable[[int, int], int] = max,
) -> tuple[list[int], list[int], list[int]]:
    """Returns (xadj, adjncy, adjwgt) for the undirected graph of `edges`.

    Every edge {u, v} is stored from both ends with the same weight, and the
    neighbours of each vertex in ascending order. An edge given more than
    once (in either direction) is stored once, its weights merged with
    `combine` (max by default; pass `operator.add` to add them up).
    Self loops are dropped: they never cross a cut. Without `weights`, every
    edge weighs 1.
    """
    rows: list[dict[int, int]] = [{} for _ in range(n)]
    weight_iter = iter(weights) if weights is not None else None
    for i, (a, b) in enumerate(edges):
        u, v = operator.index(a), operator.index(b)
        w = 1
        if weight_iter is not None:
            given = next(weight_iter, None)
            if given is None:
                raise ValueError(f"edge {i} ({u}, {v}) has no weight: fewer weights than edges")
            w = operator.index(given)
        if not (0 <= u < n and 0 <= v < n):
            raise ValueError(f"edge {i} ({u}, {v}): ids must be in 0..{n - 1}")
        if w < 0:
            raise ValueError(f"edge {i} ({u}, {v}): negative weight {w}")
        if u == v:
            continue
        old = rows[u].get(v)
        w = w if old is None else combine(old, w)
        rows[u][v] = w
        rows[v][u] = w
    xadj = [0]
    adjncy: list[int] = []
    adjwgt: list[int] = []
    for row in rows:
        for v in sorted(row):
            adjncy.append(v)
            adjwgt.append(row[v])
        xadj.append(len(adjncy))
    return xadj, adjncy, adjwgt


def read_edge_list(
    path: str | os.PathLike[str],
) -> tuple[list[str], list[tuple[int, int]], list[int] | None]:
    """Returns (labels, edges, weights or None) of an edge-list file.

    labels[i] is the token that vertex i stands for; edges use those ids.
    Weights are returned only if every edge line has a third column.
    """
    ids: dict[str, int] = {}
    edges: list[tuple[int, int]] = []
    weights: list[int] = []
    unweighted = False
    with open(path) as f:
        for lineno, line in enumerate(f, 1):
            fields = line.split()
            if not fields or fields[0][0] in "#%":
                continue
            if len(fields) not in (2, 3):
                raise ValueError(f"{path}:{lineno}: expected 'u v' or 'u v weight'")
            u = ids.setdefault(fields[0], len(ids))
            v = ids.setdefault(fields[1], len(ids))
            edges.append((u, v))
            if len(fields) == 3:
                weights.append(int(fields[2]))
            else:
                unweighted = True
    if unweighted and weights:
        raise ValueError(f"{path}: some edges have a weight and some do not")
    return list(ids), edges, (weights if weights else None)


def main(argv: Sequence[str]) -> int:
    if len(argv) != 3:
        print("usage: python examples/from_edge_list.py EDGE_FILE NPARTS", file=sys.stderr)
        return 2
    labels, edges, weights = read_edge_list(argv[1])
    n = len(labels)
    xadj, adjncy, adjwgt = csr_from_edges(n, edges, weights)
    cut, part = dravik.partition(dravik.Graph(n, xadj, adjncy, adjwgt), int(argv[2]))
    print(f"# {n} vertices, {len(adjncy) // 2} edges, edge cut {cut}")
    for label, p in zip(labels, part):
        print(label, p)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
