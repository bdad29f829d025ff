"""Partition the graph of a sparse matrix (SciPy).

    python examples/from_scipy.py [MATRIX.mtx] NPARTS

With a Matrix Market file (as distributed by the SuiteSparse collection),
partitions the graph of that matrix; without one, the graph of a 2D Poisson
(Laplacian) matrix on a 60 x 40 grid.

dravik wants a symmetric graph without self loops and with integer weights.
A matrix is often none of these: a Laplacian has a diagonal and negative
off-diagonal entries, an unsymmetric matrix stores a[i, j] without a[j, i],
and values are floats. `from_scipy` makes the graph of the matrix pattern:
vertex i for row/column i, an edge {i, j} wherever a[i, j] or a[j, i] is
nonzero (i != j), weighted 1 or, with a scale, by the rounded magnitude.

    from dravik_tools import from_scipy

    arrays = from_scipy(matrix)                 # unit weights
    arrays = from_scipy(matrix, scale=100.0)    # weight max(1, round(100 * |a_ij|))
    cut, part = dravik.partition(arrays.graph(), nparts)
"""

from __future__ import annotations

import sys
from collections.abc import Sequence

import scipy.sparse as sp

import dravik
from dravik_tools import from_scipy, report


def nparts_argument(text: str) -> int:
    """NPARTS as dravik takes it: a whole number from 0 to 2**64 - 1."""
    if not (text.isascii() and text.isdigit()) or int(text) >= 2**64:
        raise ValueError(f"NPARTS must be a whole number from 0 to 2**64 - 1, not {text!r}")
    return int(text)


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
    try:
        nparts = nparts_argument(argv[-1])
        if len(argv) == 3:
            import scipy.io

            matrix = sp.csr_array(scipy.io.mmread(argv[1]))
        else:
            matrix = poisson_2d(60, 40)
        arrays = from_scipy(matrix)
    except (OSError, ValueError) as exc:  # a missing or malformed file, a matrix that is not square, a bad NPARTS
        print(f"from_scipy.py: error: {exc}", file=sys.stderr)
        return 2
    cut, part = dravik.partition(arrays.graph(), nparts)
    print(f"Graph(n={arrays.n}, edges={len(arrays.adjncy)}) from a {matrix.shape[0]} x {matrix.shape[1]} "
          f"matrix with {matrix.nnz} entries")
    report(part, nparts, cut).show()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
