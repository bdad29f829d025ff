"""What a partition came out as: part weights, balance, empty parts, cut.

dravik's balance limit, ceil(1.05 x total vertex weight / nparts), only
binds the part that receives a vertex during refinement, so a result can
hold parts far above it, or empty parts, especially on irregular graphs.
That is the result as specified; `report` makes it visible.

dravik takes any nparts up to 2**64 - 1 (at least n puts vertex v into
part v), so a report holds only the parts that have weight: the parts of a
result into 2**40 parts cost what its few occupied parts cost, and the
empty ones are the ids left over.
"""

from __future__ import annotations

import math
import operator
import os
import sys
from bisect import bisect_left, bisect_right
from collections.abc import Iterator, Sequence
from dataclasses import dataclass
from itertools import repeat
from typing import Any, SupportsIndex, TextIO, cast, overload

import numpy as np

from ._core import IntArray


def balance_limit(total_weight: int, nparts: int) -> int:
    """ceil(1.05 x total_weight / nparts), in double precision and in that
    order, as dravik computes it; nparts below 1 counts as 1 part."""
    return math.ceil(float(total_weight) * 1.05 / float(max(nparts, 1)))


def _position(i: SupportsIndex, size: int) -> int:
    """Index i of a sequence of `size` items, negative from the end, as a
    tuple takes it."""
    j = operator.index(i)
    if j < 0:
        j += size
    if not 0 <= j < size:
        raise IndexError("part index out of range")
    return j


class _Parts(Sequence[int]):
    """A read-only sequence over the parts 0..nparts-1 that stores only the
    parts of nonzero weight: what the two kinds below share. It compares
    equal to the tuple of its items (and hashes as it does), as the tuples
    it replaces did; `size` is its length, also beyond sys.maxsize, where
    len() stops, as it does for a range."""

    __slots__ = ()
    size: int

    def __len__(self) -> int:
        return self.size

    @overload
    def __getitem__(self, i: SupportsIndex) -> int: ...

    @overload
    def __getitem__(self, i: slice) -> tuple[int, ...]: ...

    def __getitem__(self, i: SupportsIndex | slice) -> int | tuple[int, ...]:
        if isinstance(i, slice):
            return tuple(self._at(j) for j in range(self.size)[i])
        return self._at(_position(i, self.size))

    def _at(self, i: int) -> int:
        raise NotImplementedError

    def _fields(self) -> tuple[Any, ...]:
        raise NotImplementedError

    def __eq__(self, other: object) -> bool:
        if type(other) is type(self) and self._fields() == other._fields():
            return True
        if isinstance(other, (tuple, _Parts)):
            size = other.size if isinstance(other, _Parts) else len(other)
            return self.size == size and all(a == b for a, b in zip(self, other))
        return NotImplemented

    def __hash__(self) -> int:
        return hash(tuple(self))

    def __repr__(self) -> str:
        if self.size <= 20:
            return repr(tuple(self))
        return f"({', '.join(map(str, self[:10]))}, ... ({self.size} in all))"


class _PartIds(_Parts):
    """Part ids in ascending order: the ids listed or, with `others`, every
    id of 0..nparts-1 but those listed (the empty parts are the ids not
    listed among the parts of nonzero weight)."""

    __slots__ = ("nparts", "listed", "others", "size", "_shift")

    def __init__(self, nparts: int, listed: tuple[int, ...], others: bool) -> None:
        self.nparts, self.listed, self.others = nparts, listed, others
        self.size = nparts - len(listed) if others else len(listed)
        # The i-th id not listed is i plus the number of listed ids a[j]
        # with a[j] - j <= i (a[j] - j ids below a[j] are not listed).
        self._shift = tuple(a - j for j, a in enumerate(listed)) if others else ()

    def _fields(self) -> tuple[Any, ...]:
        return self.nparts, self.listed, self.others

    def _at(self, i: int) -> int:
        return i + bisect_right(self._shift, i) if self.others else self.listed[i]

    def __iter__(self) -> Iterator[int]:
        if not self.others:
            yield from self.listed
            return
        start = 0
        for a in self.listed:
            yield from range(start, a)
            start = a + 1
        yield from range(start, self.nparts)

    def __contains__(self, value: object) -> bool:
        if not isinstance(value, SupportsIndex):
            return False
        p = operator.index(value)
        j = bisect_left(self.listed, p)
        return 0 <= p < self.nparts and (j < len(self.listed) and self.listed[j] == p) != self.others


class _PartWeights(_Parts):
    """The weight of every part 0..nparts-1, held as the parts of nonzero
    weight (`ids`, ascending, and their `weights`); every other part
    weighs 0."""

    __slots__ = ("nparts", "ids", "weights", "size")

    def __init__(self, nparts: int, ids: tuple[int, ...], weights: tuple[int, ...]) -> None:
        self.nparts, self.ids, self.weights = nparts, ids, weights
        self.size = nparts

    @classmethod
    def of(cls, weights: Sequence[int]) -> _PartWeights:
        """The _PartWeights of a sequence holding every part's weight."""
        if isinstance(weights, _PartWeights):
            return weights
        nonzero = [(p, int(w)) for p, w in enumerate(weights) if w != 0]
        return cls(len(weights), tuple(p for p, _ in nonzero), tuple(w for _, w in nonzero))

    def _fields(self) -> tuple[Any, ...]:
        return self.nparts, self.ids, self.weights  # one way to hold each sequence of weights

    def _at(self, i: int) -> int:
        j = bisect_left(self.ids, i)
        return self.weights[j] if j < len(self.ids) and self.ids[j] == i else 0

    def __iter__(self) -> Iterator[int]:
        start = 0
        for p, w in zip(self.ids, self.weights):
            yield from repeat(0, p - start)
            yield w
            start = p + 1
        yield from repeat(0, self.nparts - start)

    def index(self, value: Any, start: int = 0, stop: int = sys.maxsize) -> int:
        """The first part of weight `value`, as tuple.index finds it."""
        if start != 0 or stop != sys.maxsize:
            return super().index(value, start, stop)
        found = [p for p, w in zip(self.ids, self.weights) if w == value]
        if value == 0 and len(self.ids) < self.nparts:
            found.append(_PartIds(self.nparts, self.ids, True)[0])
        if not found:
            raise ValueError(f"{value!r} is not a part weight")
        return min(found)

    @property
    def smallest(self) -> int:
        return min(self.weights + ((0,) if len(self.ids) < self.nparts else ()))

    @property
    def largest(self) -> int:
        return max(self.weights + ((0,) if len(self.ids) < self.nparts else ()))


@dataclass(frozen=True)
class PartitionReport:
    """The weights of the parts 0..nparts-1 of a result, with the cut.

    `print(report)` gives a few lines; `report.warnings()` the sentences
    that say what needs attention (an empty list when the largest part is
    within the balance limit and no part is empty). `part_weights`,
    `empty_parts` and `over_limit` are read-only sequences that compare
    equal to the tuples of their items (`size` is their length, also past
    sys.maxsize, where len() stops); they store only the parts of nonzero
    weight, so that any nparts costs what the occupied parts cost.
    """

    nparts: int
    cut: int
    part_weights: Sequence[int]
    limit: int

    def __post_init__(self) -> None:
        object.__setattr__(self, "part_weights", _PartWeights.of(self.part_weights))

    @property
    def _weights(self) -> _PartWeights:
        return cast(_PartWeights, self.part_weights)  # made one in __post_init__

    @property
    def total(self) -> int:
        return sum(self._weights.weights)

    @property
    def average(self) -> float:
        return self.total / self.nparts

    @property
    def largest(self) -> int:
        return self._weights.largest

    @property
    def imbalance(self) -> float:
        """The largest part weight over the average part weight: 1.0 is an
        even split, nparts means that one part holds everything."""
        return self.largest / self.average if self.average > 0 else 1.0

    @property
    def empty_parts(self) -> Sequence[int]:
        """The parts of weight 0, ascending."""
        return self._empty()

    @property
    def over_limit(self) -> Sequence[int]:
        """The parts heavier than the balance limit, ascending."""
        return self._over()

    def _empty(self) -> _PartIds:
        return _PartIds(self.nparts, self._weights.ids, True)

    def _over(self) -> _PartIds:
        pw = self._weights
        if self.limit >= 0:
            return _PartIds(self.nparts, tuple(p for p, w in zip(pw.ids, pw.weights) if w > self.limit), False)
        # A negative limit (negative vertex weights) leaves even the empty parts above it.
        return _PartIds(self.nparts, tuple(p for p, w in zip(pw.ids, pw.weights) if w <= self.limit), True)

    @property
    def balanced(self) -> bool:
        """Whether the largest part is within the balance limit."""
        return self.largest <= self.limit

    def warnings(self) -> list[str]:
        found = []
        over = self._over()
        if over.size:
            heaviest = self._weights.index(self.largest)  # the first heaviest part is above the limit
            found.append(
                f"{_count(over.size, 'part')} above the balance limit {self.limit}; the heaviest, "
                f"part {heaviest}, weighs {self.largest} "
                f"({self.imbalance:.2f} times the average {self.average:.1f})"
            )
        empty = self._empty()
        if empty.size:
            found.append(f"{empty.size} of {self.nparts} parts empty: {_some(empty)}")
        return found

    def show(self) -> None:
        """Prints the report on stdout and its warnings on stderr."""
        print(self)
        self.print_warnings()

    def print_warnings(self, file: TextIO | None = None) -> None:
        """Prints each of `warnings()` as a line `warning: ...`, to stderr
        unless `file` says otherwise."""
        out = file if file is not None else sys.stderr
        if out is sys.stderr:
            sys.stdout.flush()  # so that a warning follows what was printed before it
        for text in self.warnings():
            print("warning:", text, file=out)

    def __str__(self) -> str:
        weights = self._weights
        empty = self._empty()
        lines = [
            f"{_count(self.nparts, 'part')}, edge cut {self.cut}",
            f"part weights: min {weights.smallest}, max {self.largest} (part {weights.index(self.largest)}), "
            f"average {self.average:.1f}, total {self.total}",
            f"largest / average {self.imbalance:.3f}; balance limit {self.limit}: "
            + ("held" if self.balanced else f"exceeded by {_count(self._over().size, 'part')}"),
            f"empty parts: {_some(empty) if empty.size else 'none'}",
        ]
        return "\n".join(lines)


def _count(number: int, noun: str) -> str:
    return f"{number} {noun}" + ("" if number == 1 else "s")


def _some(items: _PartIds, shown: int = 10) -> str:
    text = ", ".join(map(str, items[:shown]))
    return text + (f", ... ({items.size} in all)" if items.size > shown else "")


def _occupied(part: Any, nparts: SupportsIndex, vwgt: Any) -> tuple[int, IntArray, IntArray]:
    """max(nparts, 1), and the parts of nonzero weight, ascending, with
    their weights, in time and memory that grow with len(part), not with
    nparts. Refuses a part id outside 0..max(nparts, 1) - 1, and a vwgt of
    another length than part."""
    k = max(int(nparts), 1)
    p = np.asarray(part)
    if p.ndim != 1 or (len(p) and p.dtype.kind not in "iu"):
        raise TypeError("part must be a sequence of integer part ids")
    if p.dtype == np.uint64 and len(p) and p.max() > np.iinfo(np.int64).max:
        bad = int(np.argmax(p > np.iinfo(np.int64).max))
        raise ValueError(f"part[{bad}] is {p[bad]}, outside 0..{k - 1}")
    p = p.astype(np.int64, copy=False)
    if len(p) and (p.min() < 0 or p.max() >= k):
        bad = int(np.flatnonzero((p < 0) | (p >= k))[0])
        raise ValueError(f"part[{bad}] is {p[bad]}, outside 0..{k - 1}")
    w = None
    if vwgt is not None:
        w = np.asarray(vwgt, dtype=np.int64)
        if w.shape != p.shape:
            raise ValueError(f"vwgt has length {len(w)}, part {len(p)}")
    top = int(p.max()) + 1 if len(p) else 0
    if top <= 2 * len(p) + 1024:
        # Ids this small (dravik's are below n) are counted in an array
        # as long as the largest id; only ids far above n need a sort.
        ids = np.arange(top, dtype=np.int64)
        inverse = p
    else:
        ids, inverse = np.unique(p, return_inverse=True)
    if w is None:
        sums = np.bincount(inverse, minlength=len(ids)).astype(np.int64, copy=False)
    else:
        sums = np.zeros(len(ids), dtype=np.int64)
        np.add.at(sums, inverse, w)
    nonzero = np.flatnonzero(sums)
    return k, ids[nonzero], sums[nonzero]


def _memory() -> int | None:
    """The machine's memory in bytes, where the system says."""
    try:
        return os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    except (AttributeError, OSError, ValueError):
        return None


def part_weights(part: Any, nparts: SupportsIndex, vwgt: Any = None) -> IntArray:
    """The total vertex weight of each part 0..max(nparts, 1) - 1 (weight 1
    per vertex without vwgt), exact in 64-bit integers: an int64 array of
    max(nparts, 1) entries, as np.bincount(part, minlength=nparts) would
    count them. Refuses a part id outside that range, and a vwgt of another
    length than part; raises MemoryError, before allocating, when the array
    would not fit in the machine's memory (`report` gives the figures of a
    result into any number of parts)."""
    k, ids, weights = _occupied(part, nparts, vwgt)
    memory = _memory()
    if memory is not None and k * 8 > memory:
        raise MemoryError(f"part_weights: {k} parts need an array of {k * 8 / 2**30:.3g} GiB, more than "
                          f"this machine's {memory / 2**30:.3g} GiB; report() works with any number of parts")
    sums = np.zeros(k, dtype=np.int64)
    sums[ids] = weights
    return sums


def report(part: Any, nparts: SupportsIndex, cut: int, vwgt: Any = None) -> PartitionReport:
    """The report of a result of `dravik.partition`:

        cut, part = dravik.partition(graph, nparts)
        report(part, nparts, cut, vwgt).show()   # the report, then warnings on stderr

    `vwgt` is the graph's vertex weights (None: 1 each). nparts 0 or 1
    make one part, as in dravik. Its cost grows with len(part), not with
    nparts: a result into 2**40 parts reports as fast as one into 8.
    """
    k, ids, weights = _occupied(part, nparts, vwgt)
    total = int(weights.sum())
    return PartitionReport(k, int(cut), _PartWeights(k, tuple(ids.tolist()), tuple(weights.tolist())),
                           balance_limit(total, k))
