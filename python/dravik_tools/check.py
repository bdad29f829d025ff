"""Checking a graph against dravik's input contract, with NumPy.

dravik reads its arrays without checking most of what they hold, for speed.
Some mistakes then surface as an internal failure; others pass silently and
give a wrong answer: an edge stored from one end only counts half in every
cut, a negative weight makes cuts negative, an xadj that starts at 1 or ends
short drops entries. `check` finds all of them, and names for each the
array, the vertex and the entry.
"""

from __future__ import annotations

import operator
from collections.abc import Iterable
from dataclasses import dataclass
from typing import Any, Literal, SupportsIndex, get_args

import numpy as np
import numpy.typing as npt

from ._core import GraphError, IntArray, as_array

INT64_MAX = int(np.iinfo(np.int64).max)
INT64_MIN = int(np.iinfo(np.int64).min)
_KEY_LIMIT = 3_037_000_499  # u * n + v fits int64 while n is at most this

Kind = Literal[
    "length",  # an array of the wrong length
    "xadj",  # xadj not starting at 0, decreasing, or not ending at len(adjncy)
    "id-range",  # a neighbour id outside 0..n-1
    "one-sided",  # an edge stored from one end only
    "weight-mismatch",  # an edge whose two entries carry different weights
    "negative-weight",  # a negative edge or vertex weight
    "overflow",  # a weight or a weight sum beyond the signed 64-bit range
    "self-loop",  # a vertex listed among its own neighbours
    "repeated",  # a neighbour listed twice
]
Severity = Literal["error", "warning"]

# Self loops and repeated neighbours are accepted and well defined (a self
# loop never crosses a cut, a repeated neighbour adds to the edge's weight),
# but rarely meant.
WARNINGS: frozenset[str] = frozenset({"self-loop", "repeated"})


@dataclass(frozen=True)
class Problem:
    """One violation: its kind, the array it is in, the vertex whose entry
    it is (None where it concerns no single vertex) and the index of the
    entry in that array (None for a whole array, as for a wrong length)."""

    kind: Kind
    array: str
    vertex: int | None
    entry: int | None
    text: str

    @property
    def severity(self) -> Severity:
        return "warning" if self.kind in WARNINGS else "error"

    def __str__(self) -> str:
        where = self.array if self.entry is None else f"{self.array}[{self.entry}]"
        if self.vertex is not None:
            where += f", vertex {self.vertex}"
        return f"{where}: {self.text}"


class CheckResult(list[Problem]):
    """The problems `check` found (empty: none), at most `limit` of each
    kind, errors first; `counts` holds the number of each kind found in all.
    `ok` is true when there are no errors (warnings allowed)."""

    def __init__(self, problems: Iterable[Problem] = (), counts: dict[str, int] | None = None) -> None:
        super().__init__(problems)
        self.counts: dict[str, int] = dict(counts or {})

    @property
    def errors(self) -> list[Problem]:
        return [p for p in self if p.severity == "error"]

    @property
    def warnings(self) -> list[Problem]:
        return [p for p in self if p.severity == "warning"]

    @property
    def ok(self) -> bool:
        return not self.errors

    def __str__(self) -> str:
        if not self:
            return "no problems found"
        lines = [f"{p.severity}: {p}" for p in self]
        for kind, count in self.counts.items():
            shown = sum(1 for p in self if p.kind == kind)
            if count > shown:
                lines.append(f"... and {count - shown} more of kind {kind}")
        return "\n".join(lines)

    def __repr__(self) -> str:
        return f"CheckResult({list(self)!r}, counts={self.counts!r})"

    def raise_on_error(self) -> None:
        """Raises GraphError with all problems in its text if any is an error."""
        if not self.ok:
            raise GraphError("the graph breaks dravik's input contract:\n" + str(self))


class _Found:
    """Collects problems, at most `limit` of each kind, and counts them all."""

    def __init__(self, limit: int) -> None:
        self.limit = limit
        self.problems: list[Problem] = []
        self.counts: dict[str, int] = {}

    def add(self, kind: Kind, array: str, vertex: int | None, entry: int | None, text: str) -> None:
        self.count(kind, 1)
        if sum(1 for p in self.problems if p.kind == kind) < self.limit:
            self.problems.append(Problem(kind, array, vertex, entry, text))

    def count(self, kind: Kind, number: int) -> None:
        self.counts[kind] = self.counts.get(kind, 0) + number

    def each(self, kind: Kind, positions: npt.NDArray[np.intp], report: Any) -> None:
        """Counts len(positions) problems of `kind` and has report(i) add the
        first `limit` of them."""
        if len(positions) == 0:
            return
        for i in positions[: self.limit]:
            report(int(i))
        self.count(kind, len(positions) - min(len(positions), self.limit))

    def result(self) -> CheckResult:
        order = {kind: rank for rank, kind in enumerate(get_args(Kind))}
        problems = sorted(self.problems, key=lambda p: (p.severity == "warning", order[p.kind]))
        return CheckResult(problems, self.counts)


class _Ints:
    """An int64 copy of an integer vector, with the entries whose value does
    not fit int64 clipped to its range and remembered with their value."""

    def __init__(self, values: Any, name: str) -> None:
        a = as_array(values)
        self.wide: dict[int, int] = {}
        if a.ndim != 1:
            raise TypeError(f"{name} must be one-dimensional, got shape {a.shape}")
        if a.dtype.kind == "O":
            try:
                exact = [operator.index(x) for x in a]
            except TypeError as exc:  # as dravik.Graph refuses them
                raise TypeError(f"{name}: {exc}") from None
            self.wide = {i: x for i, x in enumerate(exact) if not INT64_MIN <= x <= INT64_MAX}
            a = np.array([min(max(x, INT64_MIN), INT64_MAX) for x in exact], dtype=np.int64)
        elif a.dtype.kind not in "iub":
            raise TypeError(f"{name} must hold integers, got {a.dtype} values")
        elif a.dtype == np.uint64 and len(a) and a.max() > INT64_MAX:
            big = np.flatnonzero(a > INT64_MAX)
            self.wide = {int(i): int(a[i]) for i in big}
            a = np.minimum(a, INT64_MAX)
        self.a: IntArray = a.astype(np.int64, copy=False)

    def value(self, i: int) -> int:
        return self.wide.get(i, int(self.a[i]))


def check(
    n: SupportsIndex,
    xadj: Any,
    adjncy: Any,
    adjwgt: Any = None,
    vwgt: Any = None,
    *,
    limit: int = 10,
) -> CheckResult:
    """Checks the arguments of `dravik.Graph(n, xadj, adjncy, adjwgt, vwgt)`
    against the input contract and returns what breaks it (empty: nothing).

    Errors: lengths (xadj n + 1, adjwgt len(adjncy), vwgt n); xadj starting
    at 0, never decreasing and ending at len(adjncy); neighbour ids in
    0..n-1; every edge stored from both ends with the same weight; no
    negative weight; weights and their absolute sums within the signed
    64-bit range. Warnings: self loops, neighbours listed twice. Takes any
    sequence of integers, as dravik.Graph does; NumPy arrays are fastest.
    `check(*arrays)` checks the result of a converter.
    """
    found = _Found(limit)
    n = operator.index(n)
    xs = _Ints(xadj, "xadj")
    ids = _Ints(adjncy, "adjncy")
    ew = _Ints(adjwgt, "adjwgt") if adjwgt is not None else None
    vw = _Ints(vwgt, "vwgt") if vwgt is not None else None
    m = len(ids.a)
    if n < 0:
        found.add("length", "n", None, None, f"n is {n}: a count cannot be negative")
        return found.result()
    if len(xs.a) != n + 1:
        found.add("length", "xadj", None, None, f"xadj has length {len(xs.a)}, not n + 1 = {n + 1}")
    if ew is not None and len(ew.a) != m:
        found.add("length", "adjwgt", None, None, f"adjwgt has length {len(ew.a)}, not len(adjncy) = {m}")
    if vw is not None and len(vw.a) != n:
        found.add("length", "vwgt", None, None, f"vwgt has length {len(vw.a)}, not n = {n}")
    if found.problems:
        return found.result()

    if not _xadj_usable(found, n, m, xs):
        return found.result()
    start, end = int(xs.a[0]), int(xs.a[n])
    degrees = np.diff(xs.a)
    u = np.repeat(np.arange(n, dtype=np.int64), degrees)
    v = ids.a[start:end]
    w = ew.a[start:end] if ew is not None else None

    # Neighbour ids.
    bad = np.flatnonzero((v < 0) | (v >= n))
    if len(bad):
        hint = ""
        if v.min() >= 1 and ids.value(start + int(np.argmax(v))) == n:
            hint = ": the ids look 1-based, subtract 1"
        found.each("id-range", bad, lambda i: found.add(
            "id-range", "adjncy", int(u[i]), start + i,
            f"neighbour id {ids.value(start + i)} is out of range 0..{n - 1}{hint}"))

    loops = np.flatnonzero(u == v)
    found.each("self-loop", loops, lambda i: found.add(
        "self-loop", "adjncy", int(u[i]), start + i, "self loop: it never crosses a cut"))

    _check_symmetry(found, n, start, u, v, w, bad)

    # Weights: values, signs, sums.
    if ew is not None and w is not None:
        _wide_values(found, ew, "adjwgt", lambda e: int(u[e - start]) if start <= e < end else None)
        negative = np.flatnonzero(w < 0)
        found.each("negative-weight", negative, lambda i: found.add(
            "negative-weight", "adjwgt", int(u[i]), start + i,
            f"edge ({u[i]}, {v[i]}): weight {ew.value(start + i)} is negative"))
        _sum_fits(found, "adjwgt", w, start, u, "the edge weights")
    if vw is not None:
        _wide_values(found, vw, "vwgt", lambda e: e)
        found.each("negative-weight", np.flatnonzero(vw.a < 0), lambda i: found.add(
            "negative-weight", "vwgt", i, i, f"weight {vw.value(i)} is negative"))
        _sum_fits(found, "vwgt", vw.a, 0, None, "the vertex weights")
    return found.result()


def _xadj_usable(found: _Found, n: int, m: int, xs: _Ints) -> bool:
    """Reports what is wrong with xadj; true if its rows are still well
    defined (non-decreasing, within adjncy), so that checking goes on."""
    x = xs.a
    first, last = xs.value(0), xs.value(n)
    usable = True
    if first != 0:
        text = f"xadj[0] is {first}, not 0"
        if 0 < first <= m:
            text += f": adjncy[0:{first}] belongs to no vertex" + (" (1-based?)" if first == 1 else "")
        found.add("xadj", "xadj", 0, 0, text)
        usable = first >= 0
    decreasing = np.flatnonzero(x[1:] < x[:-1])
    found.each("xadj", decreasing, lambda u: found.add(
        "xadj", "xadj", u, u + 1, f"xadj decreases at vertex {u}: {xs.value(u)} then {xs.value(u + 1)}"))
    usable = usable and len(decreasing) == 0
    if last != m:
        text = f"xadj[n] is {last}, not len(adjncy) = {m}"
        text += f": adjncy[{last}:] belongs to no vertex" if 0 <= last < m else ": past the end of adjncy"
        found.add("xadj", "xadj", None, n, text)
        usable = usable and last <= m
    return usable


def _check_symmetry(
    found: _Found, n: int, start: int, u: IntArray, v: IntArray, w: IntArray | None, bad: npt.NDArray[np.intp]
) -> None:
    """Every entry (u, v, w) needs a mirror (v, u, w); each neighbour once.

    With the entries in (u, v) order and no neighbour repeated, the graph
    is symmetric exactly when the entries above the diagonal (u < v), whose
    keys u * n + v then ascend, are the mirrors of those below it, sorted:
    the common case costs one sort of half the keys (no permutation needed
    without weights) and a few comparisons. Only when that fails (or a
    neighbour is repeated) are the mirrors looked up one by one.
    """
    pos = np.arange(len(u), dtype=np.int64)  # entry - start
    if len(bad):
        keep = np.ones(len(u), dtype=bool)
        keep[bad] = False
        u, v, pos = u[keep], v[keep], pos[keep]
        w = w[keep] if w is not None else None
    if len(u) == 0:
        return
    if n > _KEY_LIMIT:
        raise ValueError(f"check handles graphs of up to {_KEY_LIMIT} vertices")
    # u never decreases along the entries, so the rows are in (u, v) order
    # exactly when v ascends within each row; then no neighbour is repeated.
    rows_sorted = bool(np.all((v[1:] > v[:-1]) | (u[1:] != u[:-1])))
    forward = None if rows_sorted else np.argsort(u * n + v, kind="stable")
    fu = u if forward is None else u[forward]
    fv = v if forward is None else v[forward]
    repeated = not rows_sorted and bool(np.any((fu[1:] == fu[:-1]) & (fv[1:] == fv[:-1])))
    if not repeated:
        above, below = fu < fv, fu > fv  # self loops are their own mirrors
        keys = fu[above] * n + fv[above]
        mirrors = fv[below] * n + fu[below]
        # The keys are distinct, so any sort gives the same order; the
        # stable one (a merge sort) is the fastest on the ascending runs
        # that mirrors of sorted rows form: 7 times quicksort's on a grid.
        if len(keys) == len(mirrors):
            if w is None:
                if np.array_equal(keys, np.sort(mirrors, kind="stable")):
                    return
            else:
                order = np.argsort(mirrors, kind="stable")
                if np.array_equal(keys, mirrors[order]):
                    fw = w if forward is None else w[forward]
                    differ = np.flatnonzero(fw[above] != fw[below][order])
                    if len(differ):  # the entries of the edges concerned, in (u, v) order
                        fe = pos if forward is None else pos[forward]
                        a, b = np.flatnonzero(above)[differ], np.flatnonzero(below)[order[differ]]
                        found.each("weight-mismatch", np.arange(len(a)), lambda i: _mismatch(
                            found, start, int(fu[a[i]]), int(fv[a[i]]), int(fe[a[i]]), int(fe[b[i]]),
                            int(fw[a[i]]), int(fw[b[i]])))
                    return
    # The slow path: look every mirror up among the distinct entries, sorted.
    order = np.arange(len(u)) if forward is None else forward  # into u, v, w, pos
    keys = fu * n + fv
    first = np.ones(len(keys), dtype=bool)
    first[1:] = keys[1:] != keys[:-1]
    again = np.flatnonzero(~first)
    found.each("repeated", again, lambda i: found.add(
        "repeated", "adjncy", int(fu[i]), start + int(pos[order[i]]), f"neighbour {fv[i]} listed twice"))
    keys, fu, fv, order = keys[first], fu[first], fv[first], order[first]
    fe = pos[order]
    mirror = fv * n + fu
    at = np.minimum(np.searchsorted(keys, mirror), len(keys) - 1)
    has_mirror = keys[at] == mirror
    lonely = np.flatnonzero(~has_mirror)
    found.each("one-sided", lonely, lambda i: found.add(
        "one-sided", "adjncy", int(fu[i]), start + int(fe[i]),
        f"edge ({fu[i]}, {fv[i]}) is stored from vertex {fu[i]} only: it counts half in every cut"))
    if w is not None:
        fw = w[order]
        mw = fw[at]
        differ = np.flatnonzero(has_mirror & (fu < fv) & (fw != mw))
        found.each("weight-mismatch", differ, lambda i: _mismatch(
            found, start, int(fu[i]), int(fv[i]), int(fe[i]), int(fe[at[i]]), int(fw[i]), int(mw[i])))


def _mismatch(found: _Found, start: int, u: int, v: int, e: int, back: int, w: int, wback: int) -> None:
    found.add("weight-mismatch", "adjwgt", u, start + e,
              f"edge ({u}, {v}) weighs {w} from {u} and {wback} from {v} (adjwgt[{start + back}])")


def _wide_values(found: _Found, values: _Ints, name: str, vertex_of: Any) -> None:
    for e, value in sorted(values.wide.items()):
        found.add("overflow", name, vertex_of(e), e, f"weight {value} is beyond the signed 64-bit range")


def _sum_fits(found: _Found, name: str, w: IntArray, start: int, u: IntArray | None, what: str) -> None:
    """dravik adds up the absolute values of the weights (the edge weights
    over the entries of the rows); the sum must stay within 2**63 - 1."""
    if len(w) == 0 or float(np.abs(w.astype(np.float64)).sum()) < 2.0**62:
        return
    # |w| as uint64 holds even |-2**63|; the running sum cannot wrap before
    # it first passes 2**63 - 1, since every term is at most 2**63.
    running = np.cumsum(np.abs(w).view(np.uint64), dtype=np.uint64)
    over = running > np.uint64(INT64_MAX)
    if over.any():
        i = int(np.argmax(over))
        vertex = int(u[i]) if u is not None else i
        found.add("overflow", name, vertex, start + i,
                  f"{what} add up beyond 2**63 - 1 here (the sum of their absolute values)")
