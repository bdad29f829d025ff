"""Converters from common graph data to the arrays of dravik.Graph.

Every converter returns a `CsrArrays` with int64 NumPy arrays. Those that
build the graph from its edges store each edge from both ends with the
same weight, each vertex's neighbours in ascending order, no self loops and
no neighbour listed twice: the input contract, so `check` finds nothing.
`read_graph` returns a graph file as it is written: it refuses a file that
disagrees with its own header, and warns when `check` finds fault with the
graph of one that reads. The work is done by NumPy (and SciPy's sparse
routines for matrices), not by Python loops over the edges.
"""

from __future__ import annotations

import gc
import gzip
import operator
import os
import re
import warnings
from collections.abc import Hashable, Iterable, Iterator, Sequence
from contextlib import contextmanager
from itertools import chain, compress, count
from typing import TYPE_CHECKING, Any, Literal, SupportsIndex

import numpy as np
import numpy.typing as npt

from ._core import CsrArrays, IntArray
from .check import check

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


def _number_labels(ends: Sequence[Hashable]) -> tuple[IntArray, list[Hashable]]:
    """Ids for a flat sequence of labels, numbered 0, 1, ... in order of
    first appearance, and the labels in id order."""
    index: dict[Hashable, int] = {}
    # One C-level pass: each label's value is the position where it first
    # appeared, which ranks the labels in order of appearance.
    first = np.fromiter(map(index.setdefault, ends, count()), dtype=np.int64, count=len(ends))
    ids = np.unique(first, return_inverse=True)[1].astype(np.int64)
    return ids, list(index)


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
    with _gc_paused():
        ids, labels = _number_labels(ends)
    return from_edges(ids.reshape(-1, 2), weights, n=len(labels), combine=combine), labels


def _read_bytes(path: PathLike) -> bytes:
    if str(path).endswith(".gz"):
        with gzip.open(path, "rb") as f:
            return f.read()
    with open(path, "rb") as f:
        return f.read()


# ASCII whitespace, as bytes.split() sees it.
_BLANK = np.zeros(256, dtype=bool)
_BLANK[[9, 10, 11, 12, 13, 32]] = True


class _Tokens:
    """Where the blank-separated tokens of a text are, found with NumPy:
    `starts` (byte offsets) and `line` (0-based line of each token), with
    `line_starts` and `lines` for the text's lines."""

    def __init__(self, data: bytes) -> None:
        self.b = np.frombuffer(data, dtype=np.uint8)
        blank = _BLANK[self.b]
        after_blank = np.ones(len(blank), dtype=bool)
        after_blank[1:] = blank[:-1]
        self.starts = np.flatnonzero(~blank & after_blank)
        newlines = np.flatnonzero(self.b == 10)
        self.line = np.searchsorted(newlines, self.starts)
        self.lines = len(newlines) + (1 if len(data) and data[-1:] != b"\n" else 0)
        self.line_starts = np.concatenate([[0], newlines + 1])[: self.lines]


def read_edge_list(path: PathLike, *, combine: Combine = "max") -> tuple[CsrArrays, list[str]]:
    """The graph of an edge-list file, and the labels of its vertices.

    One edge per line, `u v` or `u v weight` (a non-negative integer weight,
    on every line or on none); lines starting with '#' or '%' are comments,
    blank lines are skipped. Vertex labels are any tokens without blanks,
    integers included; vertex i is labels[i], numbered in order of first
    appearance. A name ending in .gz is read through gzip; the text is
    taken as UTF-8.
    """
    data = _read_bytes(path)
    t = _Tokens(data)
    tokens = data.split()
    first_of_line = np.ones(len(t.starts), dtype=bool)
    first_of_line[1:] = t.line[1:] != t.line[:-1]
    opening = t.b[t.starts]
    comment = np.zeros(t.lines, dtype=bool)
    comment[t.line[first_of_line & ((opening == ord("#")) | (opening == ord("%")))]] = True
    keep = ~comment[t.line]
    if not keep.all():
        tokens = list(compress(tokens, keep.tolist()))
    counts = np.bincount(t.line[keep], minlength=t.lines)
    odd = np.flatnonzero((counts > 0) & (counts != 2) & (counts != 3))
    if len(odd):
        raise ValueError(f"{path}:{odd[0] + 1}: expected 'u v' or 'u v weight'")
    columns = set(np.unique(counts[counts > 0]).tolist())
    if columns == {2, 3}:
        raise ValueError(f"{path}: some edges have a weight and some do not")
    weights = None
    if columns == {3}:
        ends: list[bytes] = [b""] * (len(tokens) // 3 * 2)
        ends[0::2], ends[1::2] = tokens[0::3], tokens[1::3]
        edge_lines = np.flatnonzero(counts)
        try:
            weights = np.array(tokens[2::3]).astype(np.int64)
        except (ValueError, OverflowError):
            i = next(i for i, w in enumerate(tokens[2::3]) if not _is_int64(w))
            raise ValueError(f"{path}:{edge_lines[i] + 1}: the weight {tokens[3 * i + 2].decode()!r} "
                             "is not a 64-bit integer") from None
        negative = np.flatnonzero(weights < 0)
        if len(negative):
            raise ValueError(f"{path}:{edge_lines[negative[0]] + 1}: negative weight {weights[negative[0]]}")
    else:
        ends = tokens
    with _gc_paused():
        ids, labels = _number_labels(ends)
    arrays = from_edges(ids.reshape(-1, 2), weights, n=len(labels), combine=combine)
    # Labels hold no blanks, so one join, decode and split does them all.
    text = b"\n".join(labels).decode("utf-8", "surrogateescape")  # type: ignore[arg-type]
    return arrays, text.split("\n") if labels else []


def _is_int64(token: str | bytes) -> bool:
    try:
        return -(2**63) <= int(token) <= INT64_MAX
    except ValueError:
        return False


# -- the plain-text graph file -------------------------------------------------------


class GraphFileWarning(UserWarning):
    """A graph file read as it is written, whose graph breaks dravik's input
    contract all the same: an edge listed from one end only, or with two
    different weights, a negative weight, a self loop, a neighbour listed
    twice. `read_graph` warns once, naming the first such line;
    `check(*arrays)` lists every problem. Other tools read such files too,
    which is why this is a warning: `warnings.simplefilter("error",
    GraphFileWarning)` makes it an error."""


_HEADER = re.compile(r"[0-9]+")
_FORMAT = re.compile(r"[01]{1,3}")


def read_graph(path: PathLike) -> CsrArrays:
    """The arrays of a graph file in the common plain-text adjacency format.

    '%' lines are comments; the first other line is the header `n m [fmt
    [ncon]]`: n vertices, m edges, fmt up to three digits for vertex sizes
    (not supported), vertex weights and edge weights (1, 10, 11; 0 or none:
    no weights), ncon 1 if given. Then one line per vertex listing its
    1-based neighbours (with vertex weights, the vertex's weight first; with
    edge weights, each neighbour followed by the edge's weight), every edge
    from both ends. An empty line is a vertex without neighbours; after the
    n-th vertex line only empty lines and comments may follow. A name ending
    in .gz is read through gzip. Neighbour ids come back 0-based.

    A file that disagrees with its header raises ValueError naming the line
    (`path:line: ...`): a header that is not `n m [fmt [ncon]]`, fewer or
    more vertex lines than n, a line that does not fit fmt, neighbour
    entries other than 2 m, a neighbour id outside 1..n. A file that reads
    but whose graph `check` finds fault with warns (`GraphFileWarning`).
    """
    data = _read_bytes(path)
    t = _Tokens(data)
    comment = t.b[np.minimum(t.line_starts, max(len(t.b) - 1, 0))] == ord("%") if len(t.b) else np.zeros(0, dtype=bool)
    lines = np.flatnonzero(~comment)  # the lines that count, in order
    if not len(lines):
        raise ValueError(f"{path}: no header line")
    head = int(lines[0])
    n, m, has_vwgt, has_ewgt = _header(f"{path}:{head + 1}", _line(data, t, head).decode("utf-8", "replace"))
    body = lines[1 : n + 1]
    if len(body) != n:
        raise ValueError(f"{path}:{t.lines}: the file ends after {len(body)} of the {n} vertex lines "
                         f"that the header (line {head + 1}) announces")
    # Past the n-th vertex line, a line with anything on it would be one
    # vertex too many; empty lines are taken as the file's end.
    filled = np.zeros(t.lines, dtype=bool)
    filled[t.line] = True
    extra = lines[n + 1 :][filled[lines[n + 1 :]]]
    if len(extra):
        raise ValueError(f"{path}:{extra[0] + 1}: a line past the {n} vertex lines that the header (line "
                         f"{head + 1}) announces (an empty line is a vertex without neighbours)")
    vertex_of_line = np.full(t.lines, -1, dtype=np.int64)
    vertex_of_line[body] = np.arange(n)
    vertex = vertex_of_line[t.line]
    counts = np.bincount(vertex[vertex >= 0], minlength=n)
    values = _parse_ints(data, t, body, int(counts.sum()))
    if values is None:
        bad = next(v for v in range(n) if not all(map(_is_int64, _line(data, t, int(body[v])).split())))
        raise ValueError(f"{path}:{body[bad] + 1}: vertex {bad + 1}: a value is not a 64-bit integer")
    lead = int(has_vwgt)
    short = np.flatnonzero((counts < lead) | (((counts - lead) % 2 == 1) & has_ewgt))
    if len(short):
        i = int(short[0])
        raise ValueError(f"{path}:{body[i] + 1}: vertex {i + 1}: expected "
                         + ("a vertex weight, then " if has_vwgt else "") + ("neighbour-weight pairs" if has_ewgt else "neighbours"))
    starts = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(counts, out=starts[1:])
    vwgt = values[starts[:-1]] if has_vwgt else None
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
    if len(adjncy) != 2 * m:
        raise ValueError(f"{path}:{head + 1}: the header says {m} edges, {2 * m} neighbour entries (every edge "
                         f"listed from both ends), but the vertex lines hold {len(adjncy)}")
    xadj = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(degrees, out=xadj[1:])
    outside = np.flatnonzero((adjncy < 0) | (adjncy >= n))
    if len(outside):
        e = int(outside[0])
        u = int(np.searchsorted(xadj, e, side="right")) - 1
        raise ValueError(f"{path}:{body[u] + 1}: vertex {u + 1}: neighbour {adjncy[e] + 1} is outside 1..{n}"
                         + (" (ids in this format start at 1)" if adjncy[e] == -1 else ""))
    arrays = CsrArrays(n, xadj, adjncy, adjwgt, vwgt)
    problems = check(*arrays, limit=1)
    if problems:
        first = problems[0]
        line = int(body[first.vertex]) + 1 if first.vertex is not None else head + 1
        more = sum(problems.counts.values()) - 1
        warnings.warn(f"{path}:{line}: {first}; ids counted from 0, as in the arrays"
                      + (f"; {more} more {'problem' if more == 1 else 'problems'}: check(*arrays) lists them"
                         if more else ""), GraphFileWarning, stacklevel=2)
    return arrays


def _header(where: str, text: str) -> tuple[int, int, bool, bool]:
    """n, m and whether there are vertex and edge weights, from the header
    line `text`; `where` is its path:line, for the errors."""
    fields = text.split()
    if not 2 <= len(fields) <= 4 or not all(_HEADER.fullmatch(f) for f in fields[:2]):
        raise ValueError(f"{where}: the header {text.strip()!r} is not 'n m [fmt [ncon]]' (two counts, then "
                         "the format's digits, then the number of vertex weights)")
    fmt = fields[2] if len(fields) > 2 else "0"
    if not _FORMAT.fullmatch(fmt):
        raise ValueError(f"{where}: the format {fmt!r} is not up to three digits 0 or 1 "
                         "(vertex sizes, vertex weights, edge weights)")
    fmt = fmt.zfill(3)
    if fmt[0] == "1" or len(fields) > 3 and fields[3] != "1":
        raise ValueError(f"{where}: format {' '.join(fields[2:])} is not supported "
                         "(only edge and single vertex weights: fmt 0, 1, 10, 11)")
    return int(fields[0]), int(fields[1]), fmt[1] == "1", fmt[2] == "1"


def _line(data: bytes, t: _Tokens, i: int) -> bytes:
    start = int(t.line_starts[i])
    end = data.find(b"\n", start)
    return data[start : end if end >= 0 else len(data)]


def _parse_ints(data: bytes, t: _Tokens, body: IntArray, expected: int) -> IntArray | None:
    """The integers on the given lines (consecutive among the lines that
    count, comment lines possibly between them), or None if a token is not
    a 64-bit integer."""
    if expected == 0:
        return np.zeros(0, dtype=np.int64)
    first, last = int(body[0]), int(body[-1])
    start = int(t.line_starts[first])
    end = int(t.line_starts[last + 1]) if last + 1 < t.lines else len(data)
    text = data[start:end]
    if last - first + 1 != len(body):  # comment lines in between: blank them out
        chunk = bytearray(text)
        for i in sorted(set(range(first, last + 1)) - set(body.tolist())):
            a, b = int(t.line_starts[i]) - start, int(t.line_starts[i + 1]) - start
            chunk[a:b] = b" " * (b - a)
        text = bytes(chunk)
    try:
        values = np.fromstring(text, dtype=np.int64, sep=" ")
    except ValueError:
        return None
    return values if len(values) == expected else None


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
