"""Balanced parts on request: `balanced_partition`.

`dravik.partition` computes a specified greedy result, bit for bit, and
that result is often far from even (on irregular graphs one part can hold
nearly everything). `balanced_partition` is a separate engine, compiled
into this package (`dravik_tools._balanced`), that keeps every part within
a weight limit while it cuts as few edges as it can. It changes nothing in
`dravik.partition`.

    from dravik_tools import balanced_partition, from_networkx

    arrays, nodes = from_networkx(G)
    cut, part = balanced_partition(arrays, 8)               # parts within 3 %
    cut, part = balanced_partition(arrays, 8, imbalance=0.1)
"""

from __future__ import annotations

import math
import numbers
import operator
import warnings
from fractions import Fraction
from typing import Any, SupportsIndex

import numpy as np

import dravik

from . import _balanced
from ._core import CsrArrays, GraphError, IntArray, as_array
from .check import INT64_MAX, _Ints, check

# The engine numbers vertices in 32 bits, one value kept for "none".
MAX_VERTICES = 2**32 - 2


class BalanceWarning(UserWarning):
    """`balanced_partition` could not keep every part within the limit.

    Only vertex weights can cause it (a vertex heavier than the limit, or
    weights that no split fits): the result is then the one with the
    smallest largest part the method found. Filter it like any warning,
    for instance `warnings.simplefilter("error", BalanceWarning)`.
    """


def balanced_limit(total_weight: SupportsIndex, nparts: SupportsIndex, imbalance: float = 0.03) -> int:
    """The most a part of `balanced_partition`'s result may weigh:
    floor((1 + imbalance) * ceil(total_weight / nparts)).

    Exact: the product is taken in rational arithmetic with `imbalance` at
    its exact binary value, so rounding never lets a part weigh one more.
    A float such as 0.03 is stored as a little less than 0.03, so where the
    decimal product is a whole number the limit is one below it (with
    ceil(...) = 100, 1.03 x 100 gives 102, as 102.999... does). An infinite
    imbalance gives the total weight: no part can weigh more.
    """
    total = operator.index(total_weight)
    k = operator.index(nparts)
    if k < 1:
        raise ValueError(f"nparts must be at least 1, got {k}")
    share = -(-total // k)
    eps = _exact_imbalance(imbalance)
    if eps is None:
        return max(total, share)
    return share + math.floor(eps * share)


def balanced_partition(graph: CsrArrays, nparts: SupportsIndex, *, imbalance: float = 0.03) -> tuple[int, list[int]]:
    """Splits the graph into `nparts` parts of at most
    `balanced_limit(total vertex weight, nparts, imbalance)` each, with few
    edges between them; returns `(edge_cut, part)` like `dravik.partition`.

    `graph` is a `CsrArrays` (or any tuple of `dravik.Graph`'s arguments);
    a `dravik.Graph` does not give its arrays back, so it is not accepted.
    The graph must pass `check` (errors raise its `GraphError`; its
    warnings, self loops and neighbours listed twice, are fine: a self loop
    never crosses a cut, a repeated neighbour adds its weights). The cut is
    `dravik.Graph.edge_cut(part)` of the same graph: entries between parts,
    summed and halved.

    Where vertex weights make the limit impossible, the result has the
    smallest largest part the method reached and a `BalanceWarning` says
    so; with weight 1 on every vertex the limit always holds. nparts = 1
    puts every vertex in part 0; nparts >= n puts vertex v in part v (the
    parts from n on stay empty). Deterministic: the same input gives the
    same result on every call, thread and machine. The call releases the
    interpreter lock while it works and stops on Ctrl-C.
    """
    if isinstance(graph, dravik.Graph):
        raise TypeError(
            "balanced_partition takes the graph's arrays (a CsrArrays, as the converters return, or "
            "CsrArrays(n, xadj, adjncy, adjwgt, vwgt)), not a dravik.Graph, which does not give its arrays back")
    k = operator.index(nparts)
    if k < 1:
        raise ValueError(f"nparts must be at least 1, got {k}")
    eps = _exact_imbalance(imbalance)
    fields: tuple[Any, ...] = tuple(graph)
    if not 3 <= len(fields) <= 5:
        raise TypeError(f"graph must hold n, xadj, adjncy and optionally adjwgt and vwgt, got {len(fields)} items")
    n = operator.index(fields[0])
    xadj, adjncy, adjwgt, vwgt = (fields[1:] + (None, None))[:4]

    names = ("xadj", "adjncy", "adjwgt", "vwgt")
    given = (xadj, adjncy, adjwgt, vwgt)
    converted = [None if a is None else _as_int64(a) for a in given]
    vouched = False
    if n < 0 or any(a is None and v is not None for a, v in zip(converted, given)):
        # A value int64 cannot hold exactly, or no integers at all: check
        # says what is wrong, or converts each item exactly.
        check(n, xadj, adjncy, adjwgt, vwgt).raise_on_error()
        converted = [None if v is None else _Ints(v, name).a for v, name in zip(given, names)]
        vouched = True
    if n > MAX_VERTICES:
        raise ValueError(f"balanced_partition handles graphs of up to {MAX_VERTICES} vertices, got {n}")
    cx, ca, cw, cv = converted
    assert cx is not None and ca is not None
    total = n if cv is None else int(cv.sum(dtype=np.int64)) if len(cv) else 0
    limit = balanced_limit(max(total, 0), k, imbalance) if eps is not None else max(total, 0)
    limit = min(limit, max(total, 0), INT64_MAX)
    engine_parts = min(k, max(n, 1))
    result = _balanced.partition(n, cx, ca, cw, cv, engine_parts, limit, vouched)
    if isinstance(result, str):
        check(n, cx, ca, cw, cv).raise_on_error()
        # Only neighbours listed twice pass check and not the engine's own
        # test (which requires each edge once from each end); the engine
        # adds their weights up.
        result = _balanced.partition(n, cx, ca, cw, cv, engine_parts, limit, True)
        if isinstance(result, str):
            raise GraphError(f"the graph was refused ({result}), although check finds no error in it")
    cut, part, heaviest = result
    if heaviest > limit:
        heaviest_vertex = int(cv.max()) if cv is not None and len(cv) else 1
        why = (f"a vertex alone weighs {heaviest_vertex}" if heaviest_vertex > limit else
               "the vertex weights leave no split within it that the method found")
        warnings.warn(BalanceWarning(
            f"the heaviest of the {k} parts weighs {heaviest}, above the limit {limit} = "
            f"floor((1 + {imbalance}) * ceil({total} / {k})): {why}; the largest part is as small "
            f"as the method could make it"), stacklevel=2)
    return cut, part


def _exact_imbalance(imbalance: Any) -> Fraction | None:
    """The imbalance as an exact fraction (None for infinity), or the error
    for a value that is not one."""
    if not isinstance(imbalance, numbers.Real):
        raise TypeError(f"imbalance must be a real number, got {type(imbalance).__name__}")
    value = float(imbalance)
    if math.isnan(value) or value < 0:
        raise ValueError(f"imbalance must be at least 0, got {imbalance!r}")
    if math.isinf(value):
        return None
    if isinstance(imbalance, numbers.Rational):
        return Fraction(int(imbalance.numerator), int(imbalance.denominator))
    return Fraction(value)


def _as_int64(values: Any) -> IntArray | None:
    """`values` as a contiguous int64 array, or None where that would not
    be exact (no integers, or values beyond int64)."""
    a = as_array(values)
    if a.ndim != 1 or a.dtype.kind not in "iub":
        return None
    if a.dtype == np.uint64 and len(a) and int(a.max()) > INT64_MAX:
        return None
    return np.ascontiguousarray(a, dtype=np.int64)
