"""Partition the graph of a sparse matrix (SciPy).

    python examples/from_scipy.py [MATRIX.mtx] NPARTS

With a Matrix Market file (as distributed by the SuiteSparse collection),
partitions the graph of that matrix; without one, the graph of a 2D Poisson
(Laplacian) matrix on a 60 x 40 grid.

dravik wants a symmetric graph without self loops and with integer weights.
A matrix is often none of these: a Laplacian has a diagonal and negative
off-diagonal entries, an unsymmetric matrix stores a[i, j] without a[j, i],
and values are floats. `graph_from_sparse` makes the graph of the matrix
pattern: vertex i for row/column i, an edge {i, j} wherever a[i, j] or
a[j, i] is nonzero (i != j), weighted 1 or by the rounded magnitude.

    graph = graph_from_sparse(matrix)                  # unit weights
    graph = graph_from_sparse(matrix, scale=100.0)     # weight round(100 * |a_ij|), at least 1
    cut, part = dravik.partition(graph, nparts)
"""

from __future__ import annotations

import sys
from collections.abc import Sequence
from typing import Any

import numpy as np
import scipy.sparse as sp

import dravik

# Any 2D sparse array or matrix of SciPy, or anything else that
# scipy.sparse.csr_array accepts (a dense NumPy array, for one).
Matrix = Any


def symmetric_adjacency(matrix: Matrix, scale: float | None = None) -> sp.csr_array:
    """The adjacency of the matrix graph: |A| and |A|^T merged by maximum,
    the diagonal and explicit zeros dropped, column indices sorted.

    Data: 1 for every entry when `scale` is None, otherwise
    max(1, round(scale * |a_ij|)) as int64.
    """
    a: sp.csr_array = sp.csr_array(matrix)
    if a.shape[0] != a.shape[1]:
        raise ValueError(f"the matrix must be square, got shape {a.shape}")
    a = abs(a)
    c = a.maximum(a.T).tocoo()
    off = c.coords[0] != c.coords[1]
    a = sp.csr_array((c.data[off], (c.coords[0][off], c.coords[1][off])), shape=c.shape)
    a.sum_duplicates()  # also sorts the column indices of every row
    a.eliminate_zeros()
    if scale is None:
        weights = np.ones(a.nnz, dtype=np.int64)
    else:
        weights = np.maximum(1, np.rint(a.data * scale)).astype(np.int64)
    return sp.csr_array((weights, a.indices, a.indptr), shape=a.shape)


def graph_from_sparse(matrix: Matrix, scale: float | None = None) -> dravik.Graph:
    """A dravik.Graph of the matrix's graph (see symmetric_adjacency)."""
    a = symmetric_adjacency(matrix, scale)
    # Unit weights are the default: passing none saves the core a vector.
    adjwgt = a.data if scale is not None else None
    return dravik.Graph(a.shape[0], a.indptr, a.indices, adjwgt)


def poisson_2d(nx: int, ny: int) -> sp.csr_array:
    """The 5-point Laplacian of an nx x ny grid: 4 on the diagonal, -1 to
    each grid neighbour."""
    def line(k: int) -> sp.csr_array:
        return sp.csr_array(sp.diags_array([-1.0, 2.0, -1.0], offsets=[-1, 0, 1], shape=(k, k)))

    lap = sp.kron(sp.eye_array(ny), line(nx)) + sp.kron(line(ny), sp.eye_array(nx))
    return sp.csr_array(lap)


def main(argv: Sequence[str]) -> int:
    if len(argv) not in (2, 3):
        print("usage: python examples/from_scipy.py [MATRIX.mtx] NPARTS", file=sys.stderr)
        return 2
    if len(argv) == 3:
        import scipy.io

        matrix = sp.csr_array(scipy.io.mmread(argv[1]))
    else:
        matrix = poisson_2d(60, 40)
    nparts = int(argv[-1])
    graph = graph_from_sparse(matrix)
    cut, part = dravik.partition(graph, nparts)
    sizes = np.bincount(np.asarray(part, dtype=np.int64), minlength=max(nparts, 1))
    print(f"{graph!r} from a {matrix.shape[0]} x {matrix.shape[1]} matrix with {matrix.nnz} entries")
    print(f"{nparts} parts: edge cut {cut}, part sizes {sizes.min()}..{sizes.max()}, "
          f"largest / average {sizes.max() / (graph.n / len(sizes)):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
