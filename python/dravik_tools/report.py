"""What a partition came out as: part weights, balance, empty parts, cut.

dravik's balance limit, ceil(1.05 x total vertex weight / nparts), only
binds the part that receives a vertex during refinement, so a result can
hold parts far above it, or empty parts, especially on irregular graphs.
That is the result as specified; `report` makes it visible. A result of
`balanced_partition` is reported against its own limit (`imbalance=`).
"""

from __future__ import annotations

import math
import sys
from collections.abc import Sequence
from dataclasses import dataclass
from typing import Any, SupportsIndex, TextIO

import numpy as np

from ._core import IntArray
from .balanced import balanced_limit


def balance_limit(total_weight: int, nparts: int) -> int:
    """ceil(1.05 x total_weight / nparts), in double precision and in that
    order, as dravik computes it; nparts below 1 counts as 1 part."""
    return math.ceil(float(total_weight) * 1.05 / float(max(nparts, 1)))


@dataclass(frozen=True)
class PartitionReport:
    """The weights of the parts 0..nparts-1 of a result, with the cut.

    `print(report)` gives a few lines; `report.warnings()` the sentences
    that say what needs attention (an empty list when the largest part is
    within the balance limit and no part is empty).
    """

    nparts: int
    cut: int
    part_weights: tuple[int, ...]
    limit: int

    @property
    def total(self) -> int:
        return sum(self.part_weights)

    @property
    def average(self) -> float:
        return self.total / len(self.part_weights)

    @property
    def largest(self) -> int:
        return max(self.part_weights)

    @property
    def imbalance(self) -> float:
        """The largest part weight over the average part weight: 1.0 is an
        even split, nparts means that one part holds everything."""
        return self.largest / self.average if self.average > 0 else 1.0

    @property
    def empty_parts(self) -> tuple[int, ...]:
        return tuple(p for p, w in enumerate(self.part_weights) if w == 0)

    @property
    def over_limit(self) -> tuple[int, ...]:
        """The parts heavier than the balance limit."""
        return tuple(p for p, w in enumerate(self.part_weights) if w > self.limit)

    @property
    def balanced(self) -> bool:
        """Whether the largest part is within the balance limit."""
        return self.largest <= self.limit

    def warnings(self) -> list[str]:
        found = []
        over = self.over_limit
        if over:
            heaviest = max(over, key=lambda p: self.part_weights[p])
            found.append(
                f"{_count(len(over), 'part')} above the balance limit {self.limit}; the heaviest, "
                f"part {heaviest}, weighs {self.part_weights[heaviest]} "
                f"({self.imbalance:.2f} times the average {self.average:.1f})"
            )
        empty = self.empty_parts
        if empty:
            found.append(f"{len(empty)} of {self.nparts} parts empty: {_some(empty)}")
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
        weights = self.part_weights
        lines = [
            f"{_count(self.nparts, 'part')}, edge cut {self.cut}",
            f"part weights: min {min(weights)}, max {self.largest} (part {weights.index(self.largest)}), "
            f"average {self.average:.1f}, total {self.total}",
            f"largest / average {self.imbalance:.3f}; balance limit {self.limit}: "
            + ("held" if self.balanced else f"exceeded by {_count(len(self.over_limit), 'part')}"),
            f"empty parts: {_some(self.empty_parts) if self.empty_parts else 'none'}",
        ]
        return "\n".join(lines)


def _count(number: int, noun: str) -> str:
    return f"{number} {noun}" + ("" if number == 1 else "s")


def _some(items: Sequence[int], shown: int = 10) -> str:
    text = ", ".join(map(str, items[:shown]))
    return text + (f", ... ({len(items)} in all)" if len(items) > shown else "")


def part_weights(part: Any, nparts: SupportsIndex, vwgt: Any = None) -> IntArray:
    """The total vertex weight of each part 0..max(nparts, 1) - 1 (weight 1
    per vertex without vwgt), exact in 64-bit integers. Refuses a part id
    outside that range, and a vwgt of another length than part."""
    k = max(int(nparts), 1)
    p = np.asarray(part)
    if p.ndim != 1 or (len(p) and p.dtype.kind not in "iu"):
        raise TypeError("part must be a sequence of integer part ids")
    p = p.astype(np.int64, copy=False)
    if len(p) and (p.min() < 0 or p.max() >= k):
        bad = int(np.flatnonzero((p < 0) | (p >= k))[0])
        raise ValueError(f"part[{bad}] is {p[bad]}, outside 0..{k - 1}")
    if vwgt is None:
        return np.bincount(p, minlength=k).astype(np.int64)
    w = np.asarray(vwgt, dtype=np.int64)
    if w.shape != p.shape:
        raise ValueError(f"vwgt has length {len(w)}, part {len(p)}")
    sums = np.zeros(k, dtype=np.int64)
    np.add.at(sums, p, w)
    return sums


def report(part: Any, nparts: SupportsIndex, cut: int, vwgt: Any = None, *,
           imbalance: float | None = None) -> PartitionReport:
    """The report of a result of `dravik.partition`:

        cut, part = dravik.partition(graph, nparts)
        report(part, nparts, cut, vwgt).show()   # the report, then warnings on stderr

    `vwgt` is the graph's vertex weights (None: 1 each). nparts 0 or 1
    make one part, as in dravik. With `imbalance`, the limit is that of
    `balanced_partition` with the same imbalance (`balanced_limit`)
    instead of dravik's.
    """
    weights = part_weights(part, nparts, vwgt)
    k = len(weights)
    total = int(weights.sum())
    limit = balance_limit(total, k) if imbalance is None else balanced_limit(total, k, imbalance)
    return PartitionReport(k, int(cut), tuple(int(x) for x in weights), limit)
