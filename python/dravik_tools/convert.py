"""Converters from common graph data to the arrays of dravik.Graph.

Every converter returns a `CsrArrays` with int64 NumPy arrays, each edge
stored from both ends with the same weight, each vertex's neighbours in
ascending order, no self loops and no neighbour listed twice: the input
contract, so `check` finds nothing. The work is done by NumPy (and SciPy's
sparse routines for matrices), not by Python loops over the edges.
"""

from __future__ import annotations

import gc
import gzip
import operator
import os
from collections.abc import Hashable, Iterable, Iterator, Sequence
from contextlib import contextmanager
from itertools import chain
from typing import TYPE_CHECKING, Any, Literal, SupportsIndex

import numpy as np
import numpy.typing as npt

from ._core import CsrArrays, IntArray

if TYPE_CHECKING:
    import networkx

Combine = Literal["max", "sum"]
PathLike = str | os.PathLike[str]

INT64_MAX = np.iinfo(np.int64).max
# u * n + v is a unique int64 key of the pair (u, v) while n * n fits.
_KEY_LIMIT = 3_037_000_499


def _pair_order(n: int, u: IntArray, v: IntArray) -> IntArray:
    """The permutation that sorts the pairs (u[i], v[i]) by u, then v."""
    if n <= _KEY_LIMIT:
        return np.argsort(u * n + v, kind="stable")
    return np.lexsort((v, u))


def _assemble(n: int, u: IntArray, v: IntArray, w: IntArray | None, combine: Combine) -> CsrArrays:
    """CSR arrays from entries (u[i], v[i], w[i]) that already hold both
    directions of every edge: self loops dropped, rows sorted, an entry
    given more than once merged by `combine` (its weights' maximum or sum;
    without weights, "sum" counts the copies)."""
    if combine not in ("max", "sum"):
        raise ValueError(f"combine must be 'max' or 'sum', not {combine!r}")
    keep = u != v
    if not keep.all():
        u, v = u[keep], v[keep]
        w = w[keep] if w is not None else None
    order = _pair_order(n, u, v)
    u, v = u[order], v[order]
    w = w[order] if w is not None else None
    if len(u) > 1:
        first = np.empty(len(u), dtype=bool)
        first[0] = True
        np.not_equal(v[1:], v[:-1], out=first[1:])
        first[1:] |= u[1:] != u[:-1]
        if not first.all():
            starts = np.flatnonzero(first)
            if w is not None:
                w = (np.maximum if combine == "max" else np.add).reduceat(w, starts)
            elif combine == "sum":
                w = np.diff(np.append(starts, len(u))).astype(np.int64)
            u, v = u[starts], v[starts]
    xadj = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(np.bincount(u, minlength=n), out=xadj[1:])
    return CsrArrays(n, xadj, v, w, None)


def _scaled(values: npt.NDArray[Any], scale: float) -> IntArray:
    """max(1, round(scale * |value|)) as int64, refusing what int64 cannot hold."""
    scaled = np.maximum(1.0, np.rint(np.abs(values.astype(np.float64)) * scale))
    if len(scaled) and not scaled.max() < 2.0**63:  # also catches NaN and inf
        raise ValueError(f"scale {scale} makes weights beyond the signed 64-bit range (or NaN)")
    return scaled.astype(np.int64)


def _int_vector(values: Any, what: str) -> IntArray:
    """An int64 array of integers (of the shape they come in), refusing
    floats and other non-integers with `what` named."""
    if not isinstance(values, (np.ndarray, Sequence)):
        values = list(values)
    a = np.asarray(values)
    if a.dtype.kind == "O":
        try:
            a = np.array([operator.index(x) for x in a.ravel()], dtype=np.int64).reshape(a.shape)
        except TypeError:
            raise TypeError(f"{what} must be integers") from None
        except OverflowError:
            raise OverflowError(f"{what} must fit the signed 64-bit range") from None
    if a.dtype.kind not in "iub":
        raise TypeError(f"{what} must be integers, got {a.dtype} values")
    if a.dtype == np.uint64 and a.size and a.max() > INT64_MAX:
        raise OverflowError(f"{what} must fit the signed 64-bit range")
    return a.astype(np.int64, copy=False)


# -- edge lists ------------------------------------------------------------------


def from_edges(
    edges: npt.ArrayLike | Iterable[tuple[SupportsIndex, SupportsIndex]],
    weights: npt.ArrayLike | Iterable[SupportsIndex] | None = None,
    *,
    n: int | None = None,
    combine: Combine = "max",
) -> CsrArrays:
    """The graph of edges (u, v) between vertex ids 0..n-1.

    `edges` is an (m, 2) integer array or any iterable of (u, v) pairs;
    `weights`, if given, holds one non-negative integer per edge (without it
    every edge weighs 1 and the result has no adjwgt). `n` defaults to the
    largest id + 1. Every edge is stored from both ends; an edge given more
    than once, in either direction, is stored once with the maximum of its
    weights (`combine="sum"` adds them up instead: without weights, the
    number of copies); self loops are dropped, as they never cross a cut.
    For labels that are not ids 0..n-1 (strings, tuples, ...), use
    `from_labelled_edges`.
    """
    e = _int_vector(edges, "edge ids")
    if e.size == 0:
        e = e.reshape(0, 2)
    if e.ndim != 2 or e.shape[1] != 2:
        raise ValueError(f"edges must be (u, v) pairs: an (m, 2) array, got shape {e.shape}")
    m = len(e)
    if n is None:
        n = int(e.max()) + 1 if m else 0
    n = operator.index(n)
    bad = np.flatnonzero(((e < 0) | (e >= n)).any(axis=1))
    if len(bad):
        i = int(bad[0])
        raise ValueError(f"edge {i} ({e[i, 0]}, {e[i, 1]}): ids must be in 0..{n - 1}")
    w = None
    if weights is not None:
        w = _int_vector(weights, "edge weights")
        if w.shape != (m,):
            fewer = "fewer" if w.size < m else "more"
            raise ValueError(f"{w.size} weights for {m} edges: {fewer} weights than edges")
        negative = np.flatnonzero(w < 0)
        if len(negative):
            i = int(negative[0])
            raise ValueError(f"edge {i} ({e[i, 0]}, {e[i, 1]}): negative weight {w[i]}")
        w = np.concatenate([w, w])
    u = np.concatenate([e[:, 0], e[:, 1]])
    v = np.concatenate([e[:, 1], e[:, 0]])
    return _assemble(n, u, v, w, combine)


def _number_labels(ends: list[Hashable]) -> tuple[IntArray, list[Hashable]]:
    """Ids for a flat list of labels, numbered 0, 1, ... in order of first
    appearance, and the labels in id order."""
    labels = list(dict.fromkeys(ends))
    index = dict(zip(labels, range(len(labels))))
    ids = np.fromiter(map(index.__getitem__, ends), dtype=np.int64, count=len(ends))
    return ids, labels


def from_labelled_edges(
    pairs: Iterable[tuple[Hashable, Hashable]],
    weights: npt.ArrayLike | Iterable[SupportsIndex] | None = None,
    *,
    combine: Combine = "max",
) -> tuple[CsrArrays, list[Hashable]]:
    """The graph of edges between labelled vertices, and the labels.

    Labels are any hashable values (strings, integers, tuples); vertex i of
    the graph is labels[i], numbered in order of first appearance. Weights
    and repeated edges as in `from_edges`.

        arrays, labels = from_labelled_edges([("a", "b"), ("b", "c")])
        cut, part = dravik.partition(arrays.graph(), 2)
        part_of = dict(zip(labels, part))
    """
    pairs = pairs if isinstance(pairs, Sequence) else list(pairs)
    ends = list(chain.from_iterable(pairs))
    if len(ends) != 2 * len(pairs):
        raise ValueError("every edge must be a pair (u, v)")
    ids, labels = _number_labels(ends)
    return from_edges(ids.reshape(-1, 2), weights, n=len(labels), combine=combine), labels


def _read_text(path: PathLike) -> str:
    if str(path).endswith(".gz"):
        with gzip.open(path, "rt") as f:
            return f.read()
    with open(path) as f:
        return f.read()


def read_edge_list(path: PathLike, *, combine: Combine = "max") -> tuple[CsrArrays, list[str]]:
    """The graph of an edge-list file, and the labels of its vertices.

    One edge per line, `u v` or `u v weight` (a non-negative integer weight,
    on every line or on none); lines starting with '#' or '%' are comments,
    blank lines are skipped. Vertex labels are any tokens without blanks,
    integers included; vertex i is labels[i], numbered in order of first
    appearance. A name ending in .gz is read through gzip.
    """
    text = _read_text(path)
    rows = list(map(str.split, text.split("\n")))
    if "#" in text or "%" in text:
        for i, r in enumerate(rows):
            if r and r[0][0] in "#%":
                rows[i] = []
    counts = np.fromiter(map(len, rows), dtype=np.int64, count=len(rows))
    used = counts > 0
    odd = np.flatnonzero(used & (counts != 2) & (counts != 3))
    if len(odd):
        raise ValueError(f"{path}:{odd[0] + 1}: expected 'u v' or 'u v weight'")
    columns = set(np.unique(counts[used]).tolist())
    if columns == {2, 3}:
        raise ValueError(f"{path}: some edges have a weight and some do not")
    tokens = list(chain.from_iterable(rows))
    weights = None
    if columns == {3}:
        ends: list[str] = [""] * (len(tokens) // 3 * 2)
        ends[0::2], ends[1::2] = tokens[0::3], tokens[1::3]
        try:
            weights = np.fromiter(map(int, tokens[2::3]), dtype=np.int64, count=len(tokens) // 3)
        except (ValueError, OverflowError):
            line = next(i for i, r in enumerate(rows) if len(r) == 3 and not _is_int64(r[2]))
            raise ValueError(f"{path}:{line + 1}: the weight {rows[line][2]!r} is not a 64-bit integer") from None
        negative = np.flatnonzero(weights < 0)
        if len(negative):
            line = int(np.flatnonzero(used)[negative[0]])
            raise ValueError(f"{path}:{line + 1}: negative weight {weights[negative[0]]}")
    else:
        ends = tokens
    ids, labels = _number_labels(ends)  # type: ignore[arg-type]
    arrays = from_edges(ids.reshape(-1, 2), weights, n=len(labels), combine=combine)
    return arrays, labels  # type: ignore[return-value]


def _is_int64(token: str) -> bool:
    try:
        return -(2**63) <= int(token) <= INT64_MAX
    except ValueError:
        return False


# -- the plain-text graph file -------------------------------------------------------


def read_graph(path: PathLike) -> CsrArrays:
    """The arrays of a graph file in the common plain-text adjacency format.

    '%' lines are comments; the first other line is `n m [fmt]` (fmt 1: edge
    weights, 10: vertex weights, 11: both; 0 or none: neither); then one
    line per vertex listing its 1-based neighbours (with vertex weights, the
    vertex's weight first; with edge weights, each neighbour followed by the
    edge's weight). An empty line is a vertex without neighbours. A name
    ending in .gz is read through gzip. Neighbour ids come back 0-based; the
    contents are not checked here (`check` does that).
    """
    text = _read_text(path)
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()  # the newline that ends the last line starts no line
    if "%" in text:
        lines = [line for line in lines if not line.startswith("%")]
    if not lines:
        raise ValueError(f"{path}: no header line")
    header = lines[0].split()
    try:
        n = int(header[0])
        fmt = header[2] if len(header) > 2 else "0"
        int(fmt)
    except (IndexError, ValueError):
        raise ValueError(f"{path}: the header {lines[0]!r} is not 'n m [fmt]'") from None
    fmt = fmt.zfill(3)
    if len(fmt) > 3 or fmt[0] != "0" or len(header) > 3 and header[3] != "1":
        raise ValueError(f"{path}: format {header[2]}{' ' + header[3] if len(header) > 3 else ''} "
                         "is not supported (only edge and single vertex weights: fmt 0, 1, 10, 11)")
    has_vwgt, has_ewgt = fmt[1] == "1", fmt[2] == "1"
    body = lines[1 : n + 1] if n > 0 else []
    if len(body) != n:
        raise ValueError(f"{path}: expected {n} vertex lines, found {len(body)}")
    rows = list(map(str.split, body))
    counts = np.fromiter(map(len, rows), dtype=np.int64, count=n)
    try:
        values = np.array(list(chain.from_iterable(rows)), dtype=np.int64)
    except (ValueError, OverflowError):
        bad = next(i for i, r in enumerate(rows) if not all(map(_is_int64, r)))
        raise ValueError(f"{path}: vertex {bad + 1} (line {bad + 2} after comments): "
                         "a value is not a 64-bit integer") from None
    lead = int(has_vwgt)
    short = np.flatnonzero((counts < lead) | (((counts - lead) % 2 == 1) & has_ewgt))
    if len(short):
        i = int(short[0])
        raise ValueError(f"{path}: vertex {i + 1} (line {i + 2} after comments): expected "
                         + ("a vertex weight, then " if has_vwgt else "") + ("neighbour-weight pairs" if has_ewgt else "neighbours"))
    starts = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(counts, out=starts[1:])
    vwgt = None
    if has_vwgt:
        vwgt = values[starts[:-1]]
    # Position of each value within its line, to tell ids from weights.
    pos = np.arange(len(values), dtype=np.int64) - np.repeat(starts[:-1], counts) - lead
    adjwgt = None
    if has_ewgt:
        adjncy = values[(pos >= 0) & (pos % 2 == 0)] - 1
        adjwgt = values[(pos >= 0) & (pos % 2 == 1)]
        degrees = (counts - lead) // 2
    else:
        adjncy = values[pos >= 0] - 1 if has_vwgt else values - 1
        degrees = counts - lead
    xadj = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(degrees, out=xadj[1:])
    return CsrArrays(n, xadj, adjncy, adjwgt, vwgt)


# -- SciPy sparse matrices -------------------------------------------------------


def from_scipy(matrix: Any, scale: float | None = None) -> CsrArrays:
    """The graph of a square matrix's pattern.

    Vertex i stands for row and column i; {i, j} is an edge wherever a[i, j]
    or a[j, i] is nonzero, i != j (so the diagonal is dropped and an
    unsymmetric matrix is symmetrised). Weights: none (every edge 1) by
    default; with `scale`, max(1, round(scale * |a|)) with |a| the larger of
    |a[i, j]| and |a[j, i]|, so a Laplacian's negative entries give positive
    weights. `matrix` is any SciPy sparse array or matrix, or whatever
    `scipy.sparse.csr_array` accepts (a dense NumPy array, for one).
    """
    import scipy.sparse as sp

    a = sp.csr_array(matrix)
    if a.ndim != 2 or a.shape[0] != a.shape[1]:
        raise ValueError(f"the matrix must be square, got shape {a.shape}")
    a = abs(a)
    c = a.maximum(a.T).tocoo()
    off = c.coords[0] != c.coords[1]
    a = sp.csr_array((c.data[off], (c.coords[0][off], c.coords[1][off])), shape=c.shape)
    a.sum_duplicates()  # also sorts the column indices of every row
    a.eliminate_zeros()
    n = int(a.shape[0])
    adjwgt = _scaled(a.data, scale) if scale is not None else None
    return CsrArrays(n, a.indptr.astype(np.int64), a.indices.astype(np.int64), adjwgt, None)


# -- NetworkX graphs ---------------------------------------------------------------


def from_networkx(
    g: networkx.Graph[Any],
    weight: str | None = None,
    node_weight: str | None = None,
    *,
    scale: float | None = None,
) -> tuple[CsrArrays, list[Any]]:
    """The arrays of a NetworkX graph, and its nodes: vertex i is nodes[i],
    in the graph's node order, so `dict(zip(nodes, part))` maps each node to
    its part.

    `weight` and `node_weight` name integer attributes of the edges and of
    the nodes (an edge or node without it weighs 1); None leaves that
    weight out. Float attributes need `scale`: the weight is then
    max(1, round(scale * |value|)). Self loops are dropped (they never
    cross a cut). Directed graphs and multigraphs are refused: say what an
    edge means first, e.g. with G.to_undirected() or networkx.Graph(G).
    """
    if g.is_directed() or g.is_multigraph():
        raise TypeError("an undirected simple graph is needed: convert with G.to_undirected() or networkx.Graph(G)")
    with _gc_paused():
        nodes, rows = _rows(g)
        n = len(nodes)
        degrees = np.fromiter(map(len, rows), dtype=np.int64, count=n)
        u = np.repeat(np.arange(n, dtype=np.int64), degrees)
        values_of = dict.values if all(type(row) is dict for row in rows) else operator.methodcaller("values")
        edge_data = list(chain.from_iterable(map(values_of, rows)))
        v = _mirror_rows(u, edge_data, rows, nodes)
        if v is None:
            index = dict(zip(nodes, range(n)))
            v = np.fromiter(map(index.__getitem__, chain.from_iterable(rows)), dtype=np.int64, count=len(u))
        w = None
        if weight is not None:
            values = list(map(operator.methodcaller("get", weight, 1), edge_data))
            w = _attribute_weights(values, scale, lambda i: f"edge ({nodes[u[i]]!r}, {nodes[v[i]]!r})")
        del edge_data
        arrays = _assemble(n, u, v, w, "max")
        if node_weight is not None:
            values = [g.nodes[node].get(node_weight, 1) for node in nodes]
            arrays = arrays._replace(vwgt=_attribute_weights(values, scale, lambda i: f"node {nodes[i]!r}"))
    return arrays, nodes


def _rows(g: Any) -> tuple[list[Any], list[Any]]:
    """The nodes of a NetworkX graph in its order, and each one's dict of
    neighbours. A plain Graph keeps them in the dict `_adj`, read here
    without making a tuple per node; views and other classes go through
    the public `adjacency()`."""
    adj = getattr(g, "_adj", None)
    if type(adj) is dict and type(g._node) is dict and len(adj) == len(g._node):
        return list(adj), list(adj.values())
    pairs = list(g.adjacency())
    return [node for node, _ in pairs], [row for _, row in pairs]


@contextmanager
def _gc_paused() -> Iterator[None]:
    """Pauses the cyclic garbage collector. Building a container per node
    starts collections that walk the whole NetworkX graph, millions of
    objects: 0.08 s of a 0.1 s conversion of a 300 x 300 grid."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        yield
    finally:
        if enabled:
            gc.enable()


def _mirror_rows(u: IntArray, edge_data: list[Any], rows: list[Any], nodes: list[Any]) -> IntArray | None:
    """The neighbour of every entry, found without hashing a node label.

    In an undirected NetworkX graph the two entries of an edge share one
    attribute dict (G[u][v] is G[v][u], which is why setting an attribute
    from either end changes the edge), so the entries whose dicts have the
    same id are the two ends of an edge, and each one's neighbour is the
    other one's row. A dict seen once is a self loop. Returns None when the
    dicts are not shared that way; the caller then looks the labels up.
    """
    ids = np.fromiter(map(id, edge_data), dtype=np.uint64, count=len(edge_data))
    order = np.argsort(ids)
    ids = ids[order]
    v = np.empty(len(u), dtype=np.int64)
    if len(ids) % 2 == 0 and np.array_equal(ids[0::2], ids[1::2]) and not np.any(ids[2::2] == ids[1:-1:2]):
        # Every dict exactly twice (no self loop): pairs at even ranks.
        first, second = order[0::2], order[1::2]
        v[first] = u[second]
        v[second] = u[first]
        return v
    starts = np.flatnonzero(np.concatenate([[True], ids[1:] != ids[:-1]]))
    counts = np.diff(np.append(starts, len(ids)))
    if len(counts) and counts.max() > 2:
        return None
    first = order[starts[counts == 2]]
    second = order[starts[counts == 2] + 1]
    v[first] = u[second]
    v[second] = u[first]
    for e in order[starts[counts == 1]].tolist():
        owner = nodes[u[e]]
        label = next(k for k, data in rows[u[e]].items() if data is edge_data[e])
        if not (label is owner or label == owner):
            return None
        v[e] = u[e]
    return v


def _attribute_weights(values: list[Any], scale: float | None, where: Any) -> IntArray:
    """int64 weights of attribute values: integers as they are, anything
    else through `scale`; `where(i)` names the owner of values[i]."""
    a = np.array(values) if values else np.zeros(0, dtype=np.int64)
    if a.ndim == 1 and a.dtype.kind in "iub":
        return a.astype(np.int64)
    if scale is not None and a.ndim == 1 and a.dtype.kind in "iubf":
        return _scaled(a, scale)
    for i, value in enumerate(values):
        try:
            operator.index(value)
        except TypeError:
            hint = "" if scale is not None else " (pass scale= to round float weights)"
            raise TypeError(f"{where(i)}: weight {value!r} is not an integer{hint}") from None
    raise OverflowError("weights must fit the signed 64-bit range")


def label_parts(labels: Sequence[Any], part: Sequence[int]) -> dict[Any, int]:
    """{label: part} for the labels that a converter returned with the arrays."""
    if len(labels) != len(part):
        raise ValueError(f"{len(labels)} labels for {len(part)} part numbers")
    return dict(zip(labels, part))
