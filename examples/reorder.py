"""Partition a graph after renumbering its vertices in a banded order.

    python examples/reorder.py GRAPH_FILE NPARTS

dravik's result depends on the order in which the vertices are stored. On a
mesh or grid stored in a scattered order, one part often takes almost every
vertex; renumbered by reverse Cuthill-McKee (neighbours get nearby numbers),
the same mesh usually splits evenly. This does not help graphs without that
geometry (road and social networks, Delaunay meshes of random points): see
docs/guide.md for figures. The script prints the balance both ways.

    cut, part = partition_reordered(adjacency, nparts)   # part in the original numbering
"""

from __future__ import annotations

import sys
from collections.abc import Sequence

import numpy as np
import scipy.sparse as sp
from scipy.sparse.csgraph import reverse_cuthill_mckee

import dravik
from check_graph import balance
from partition_file import read_graph


def partition_reordered(adjacency: sp.csr_array, nparts: int) -> tuple[int, list[int]]:
    """Partitions the symmetric graph `adjacency` (a CSR array whose data are
    the integer edge weights) in reverse Cuthill-McKee order, and returns
    (edge_cut, part) with part[u] for the original vertex u."""
    perm = reverse_cuthill_mckee(sp.csr_matrix(adjacency), symmetric_mode=True)
    b = sp.csr_array(adjacency[perm][:, perm])
    b.sort_indices()
    graph = dravik.Graph(b.shape[0], b.indptr, b.indices, b.data.astype(np.int64))
    cut, new_part = dravik.partition(graph, nparts)
    part = [0] * len(new_part)
    for new_id, p in enumerate(new_part):
        part[int(perm[new_id])] = p
    return cut, part


def main(argv: Sequence[str]) -> int:
    if len(argv) != 3:
        print("usage: python examples/reorder.py GRAPH_FILE NPARTS", file=sys.stderr)
        return 2
    n, xadj, adjncy, adjwgt, vwgt = read_graph(argv[1])
    if vwgt is not None:
        print("vertex weights are left out of this example", file=sys.stderr)
    nparts = int(argv[2])
    weights = adjwgt if adjwgt is not None else [1] * len(adjncy)
    adjacency = sp.csr_array((np.asarray(weights, dtype=np.int64), adjncy, xadj), shape=(n, n))
    cut, part = dravik.partition(dravik.Graph(n, xadj, adjncy, adjwgt), nparts)
    ratio, empty = balance(part, nparts)
    print(f"stored order:  edge cut {cut}, largest part / average {ratio:.3f}, empty parts {empty}")
    cut, part = partition_reordered(adjacency, nparts)
    ratio, empty = balance(part, nparts)
    print(f"RCM order:     edge cut {cut}, largest part / average {ratio:.3f}, empty parts {empty}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
