"""Partition a graph after renumbering its vertices in a banded order.

    python examples/reorder.py GRAPH_FILE NPARTS

dravik's result depends on the order in which the vertices are stored. On a
mesh or grid stored in a scattered order, one part often takes almost every
vertex; renumbered by reverse Cuthill-McKee (neighbours get nearby numbers),
the same mesh usually splits evenly. This does not help graphs without that
geometry (road and social networks, Delaunay meshes of random points): see
docs/guide.md for figures. The script prints the balance both ways.

    cut, part = partition_reordered(adjacency, nparts)   # part in the original numbering

`adjacency` is a SciPy CSR array of the graph (from_scipy, or the arrays of
any dravik_tools converter as csr_array((adjwgt, adjncy, xadj))).
"""

from __future__ import annotations

import sys
from collections.abc import Sequence

import numpy as np
import scipy.sparse as sp
from scipy.sparse.csgraph import reverse_cuthill_mckee

import dravik
from dravik_tools import read_graph, report


def nparts_argument(text: str) -> int:
    """NPARTS as dravik takes it: a whole number from 0 to 2**64 - 1."""
    if not (text.isascii() and text.isdigit()) or int(text) >= 2**64:
        raise ValueError(f"NPARTS must be a whole number from 0 to 2**64 - 1, not {text!r}")
    return int(text)


def partition_reordered(adjacency: sp.csr_array, nparts: int) -> tuple[int, list[int]]:
    """Partitions the symmetric graph `adjacency` (a CSR array whose data are
    the integer edge weights) in reverse Cuthill-McKee order, and returns
    (edge_cut, part) with part[u] for the original vertex u."""
    perm = reverse_cuthill_mckee(sp.csr_matrix(adjacency), symmetric_mode=True)
    b = sp.csr_array(adjacency[perm][:, perm])
    b.sort_indices()
    graph = dravik.Graph(b.shape[0], b.indptr, b.indices, b.data.astype(np.int64))
    cut, new_part = dravik.partition(graph, nparts)
    part = np.empty(len(new_part), dtype=np.int64)
    part[perm] = new_part
    return cut, part.tolist()


def main(argv: Sequence[str]) -> int:
    if len(argv) != 3:
        print("usage: python examples/reorder.py GRAPH_FILE NPARTS", file=sys.stderr)
        return 2
    try:
        nparts = nparts_argument(argv[2])
        arrays = read_graph(argv[1])
    except (OSError, ValueError) as exc:  # a missing or malformed file, a bad NPARTS
        print(f"reorder.py: error: {exc}", file=sys.stderr)
        return 2
    if arrays.vwgt is not None:
        print("vertex weights are left out of this example", file=sys.stderr)
        arrays = arrays._replace(vwgt=None)
    n = arrays.n
    weights = arrays.adjwgt if arrays.adjwgt is not None else np.ones(len(arrays.adjncy), dtype=np.int64)
    adjacency = sp.csr_array((weights, arrays.adjncy, arrays.xadj), shape=(n, n))
    for label, (cut, part) in (
        ("stored order", dravik.partition(arrays.graph(), nparts)),
        ("RCM order", partition_reordered(adjacency, nparts)),
    ):
        summary = report(part, nparts, cut)
        print(f"{label + ':':14} edge cut {cut}, largest part / average {summary.imbalance:.3f}, "
              f"empty parts {len(summary.empty_parts)}")
        for text in summary.warnings():
            print(f"warning ({label}):", text, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
