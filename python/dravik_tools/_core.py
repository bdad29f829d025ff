"""The arrays of a graph, and partitioning them with errors that pools and
clusters report like any other."""

from __future__ import annotations

from collections.abc import Iterable
from typing import NamedTuple, SupportsIndex

import numpy as np
import numpy.typing as npt

import dravik

IntArray = npt.NDArray[np.int64]


class GraphError(ValueError):
    """The graph breaks dravik's input contract.

    Raised by `partition_arrays` in place of `dravik.Graph.InternalError`,
    which derives from BaseException: a BaseException escaping a task kills a
    `multiprocessing.Pool` worker and is not reported by most task runners,
    while a ValueError travels back to the caller like any error.
    `CheckResult.raise_on_error` raises it too.
    """


class CsrArrays(NamedTuple):
    """A graph as the five arguments of `dravik.Graph`.

    `dravik.Graph(*arrays)` and `arrays.graph()` build the same Graph. The
    arrays are int64 NumPy arrays, which dravik reads straight from their
    buffers and which pickle compactly (a Graph cannot be pickled: send
    these to another process and build the Graph there). A field that is
    None means weight 1 everywhere; `arrays._replace(vwgt=...)` adds vertex
    weights.
    """

    n: int
    xadj: IntArray
    adjncy: IntArray
    adjwgt: IntArray | None = None
    vwgt: IntArray | None = None

    def graph(self) -> dravik.Graph:
        """The dravik.Graph of these arrays."""
        return dravik.Graph(self.n, self.xadj, self.adjncy, self.adjwgt, self.vwgt)


# The outcome of one graph of a batch: (edge_cut, part), or what it raised.
Outcome = tuple[int, list[int]] | Exception


def partition_arrays(arrays: CsrArrays, nparts: SupportsIndex) -> tuple[int, list[int]]:
    """`dravik.partition(dravik.Graph(*arrays), nparts)`, with an internal
    failure raised as `GraphError` (a ValueError) instead of
    `dravik.Graph.InternalError`.

    Made for workers: the function is importable wherever the package is
    installed, its arguments pickle, and a broken graph fails its own task
    with the module's message (`dravik: index 5 out of range ...`).
    """
    try:
        # Any tuple of Graph's arguments works too, hence not arrays.graph().
        return dravik.partition(dravik.Graph(*arrays), nparts)
    except dravik.Graph.InternalError as exc:
        raise GraphError(f"dravik: {exc}") from exc


def partition_batch(graphs: Iterable[CsrArrays], nparts: SupportsIndex) -> list[Outcome]:
    """Partitions each graph in turn; the outcome of each is its
    `(edge_cut, part)`, or the exception it raised (a `GraphError` for an
    internal failure, TypeError or ValueError for arguments that
    `dravik.Graph` refuses).

    One task of a pool or cluster can then carry many small graphs, and one
    bad graph costs only its own result.
    """
    outcomes: list[Outcome] = []
    for arrays in graphs:
        try:
            outcomes.append(partition_arrays(arrays, nparts))
        except Exception as exc:  # reported in the graph's own slot
            outcomes.append(exc)
    return outcomes
