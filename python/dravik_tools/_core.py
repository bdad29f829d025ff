"""The arrays of a graph, and partitioning them with errors that pools and
clusters report like any other."""

from __future__ import annotations

from collections.abc import Iterable, Iterator, Sequence
from dataclasses import dataclass
from typing import Any, NamedTuple, SupportsIndex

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


@dataclass(frozen=True, eq=False)
class GraphBatch:
    """Many graphs in five flat arrays, for shipping to another process.

    Pickling a list of small graphs costs a few objects per array and per
    graph; a batch pickles as five arrays whatever the number of graphs, and
    iterating it gives back each graph's CsrArrays (views, no copies), with
    exactly the arrays it was packed from: any lengths, weights or None.

        batch = GraphBatch.pack(graphs)
        outcomes = partition_batch(batch, nparts)      # in the other process
    """

    n: IntArray  # the graphs' vertex counts
    lengths: IntArray  # (graphs, 4): lengths of xadj, adjncy, adjwgt, vwgt; -1 for None
    xadj: IntArray  # the graphs' xadj arrays one after another
    adjncy: IntArray
    weights: IntArray  # adjwgt and vwgt of every graph that has them, in that order

    @classmethod
    def pack(cls, graphs: Sequence[CsrArrays]) -> GraphBatch:
        arrays = [[_int64(a) if a is not None else None for a in g[1:]] for g in graphs]
        lengths = np.array([[len(a) if a is not None else -1 for a in g] for g in arrays], dtype=np.int64)

        def joined(pieces: list[IntArray | None]) -> IntArray:
            present = [a for a in pieces if a is not None]
            return np.concatenate(present) if present else np.zeros(0, dtype=np.int64)

        n = np.array([int(g[0]) for g in graphs], dtype=np.int64)
        return cls(n, lengths.reshape(-1, 4), joined([a[0] for a in arrays]), joined([a[1] for a in arrays]),
                   joined([w for a in arrays for w in a[2:]]))

    def __len__(self) -> int:
        return len(self.n)

    def __iter__(self) -> Iterator[CsrArrays]:
        x = e = w = 0
        for n, (lx, le, lw, lv) in zip(self.n.tolist(), self.lengths.tolist()):
            adjwgt = vwgt = None
            if lw >= 0:
                adjwgt, w = self.weights[w : w + lw], w + lw
            if lv >= 0:
                vwgt, w = self.weights[w : w + lv], w + lv
            yield CsrArrays(n, self.xadj[x : x + lx], self.adjncy[e : e + le], adjwgt, vwgt)
            x, e = x + lx, e + le


def _int64(values: object) -> IntArray:
    a = as_array(values)
    if a.dtype.kind not in "iub":
        raise TypeError(f"graph arrays must hold integers, got {a.dtype} values")
    return a.astype(np.int64)


def as_array(values: Any) -> npt.NDArray[Any]:
    """An array of what a sequence that dravik.Graph accepts holds; a list
    whose items NumPy would turn into floats (integers beyond 64 bits, or
    real floats) comes back as objects, so that the caller converts each
    item exactly."""
    if isinstance(values, np.ndarray):
        return values
    if isinstance(values, (bytes, bytearray)):
        return np.frombuffer(values, dtype=np.uint8)
    if isinstance(values, memoryview):
        return np.asarray(values)
    if not hasattr(values, "__len__"):
        values = list(values)
    if len(values) == 0:
        return np.zeros(0, dtype=np.int64)
    try:
        a = np.asarray(values)
    except OverflowError:
        a = None
    if a is None or a.dtype.kind not in "iub":
        a = np.empty(len(values), dtype=object)
        a[:] = list(values)
    return a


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

    One task of a pool or cluster can then carry many small graphs (best
    as a `GraphBatch`, which ships as five arrays), and one bad graph costs
    only its own result.
    """
    outcomes: list[Outcome] = []
    for arrays in graphs:
        try:
            outcomes.append(partition_arrays(arrays, nparts))
        except Exception as exc:  # reported in the graph's own slot
            outcomes.append(exc)
    return outcomes
