"""Check a graph before partitioning, and a partition after.

    python examples/check_graph.py GRAPH_FILE [NPARTS]

dravik checks the lengths of its input arrays but not their contents, for
speed. Some mistakes then surface as an internal failure (a neighbour id of
n or more, a decreasing xadj); others pass without a word and give a wrong
answer: an edge stored from one end only counts half in every cut, a
negative weight makes cuts negative. `check_graph` looks for all of these:

    problems = check_graph(n, xadj, adjncy, adjwgt, vwgt)
    if problems:
        raise ValueError("\\n".join(problems))

and `balance` tells how even a partition came out:

    cut, part = dravik.partition(graph, nparts)
    largest_over_average, empty = balance(part, nparts, vwgt)

Plain Python: about a second per million adjacency entries.
"""

from __future__ import annotations

import operator
import sys
from collections.abc import Sequence
from typing import SupportsIndex

import dravik
from partition_file import read_graph

INT64_MAX = 2**63 - 1


def check_graph(
    n: int,
    xadj: Sequence[SupportsIndex],
    adjncy: Sequence[SupportsIndex],
    adjwgt: Sequence[SupportsIndex] | None = None,
    vwgt: Sequence[SupportsIndex] | None = None,
    limit: int = 10,
) -> list[str]:
    """Returns the problems found, at most `limit` of them (empty: all good).

    Looks at: the three lengths, xadj starting at 0, never decreasing and
    ending at len(adjncy); neighbour ids in 0..n-1 (with a hint when they look
    1-based); self loops; a neighbour listed twice; every edge stored from
    both ends with the same weight; negative weights; weight
    totals beyond the signed 64-bit range.
    """
    problems: list[str] = []

    def report(text: str) -> bool:
        problems.append(text)
        return len(problems) >= limit

    xs = [operator.index(x) for x in xadj]
    ids = [operator.index(v) for v in adjncy]
    ew = [operator.index(w) for w in adjwgt] if adjwgt is not None else None
    vw = [operator.index(w) for w in vwgt] if vwgt is not None else None
    if len(xs) != n + 1:
        report(f"xadj has length {len(xs)}, not n + 1 = {n + 1}")
        return problems
    if ew is not None and len(ew) != len(ids):
        report(f"adjwgt has length {len(ew)}, not len(adjncy) = {len(ids)}")
        return problems
    if vw is not None and len(vw) != n:
        report(f"vwgt has length {len(vw)}, not n = {n}")
        return problems
    if xs[0] != 0:
        report(f"xadj[0] is {xs[0]}, not 0")
    if xs[n] != len(ids):
        report(f"xadj[n] is {xs[n]}, not len(adjncy) = {len(ids)}")
    for u in range(n):
        if xs[u + 1] < xs[u]:
            report(f"xadj decreases at vertex {u}: {xs[u]} then {xs[u + 1]}")
            return problems
    if problems:
        return problems

    if ids and min(ids) >= 1 and max(ids) == n:
        if report(f"neighbour id {n} is out of range 0..{n - 1}: the ids look 1-based, subtract 1"):
            return problems
    # (u, v) -> weight, for the symmetry test.
    stored: dict[tuple[int, int], int] = {}
    for u in range(n):
        for e in range(xs[u], xs[u + 1]):
            v = ids[e]
            w = ew[e] if ew is not None else 1
            if not 0 <= v < n:
                if report(f"vertex {u}: neighbour id {v} is out of range 0..{n - 1}"):
                    return problems
                continue
            if v == u:
                if report(f"vertex {u}: self loop"):
                    return problems
                continue
            if (u, v) in stored:
                if report(f"vertex {u}: neighbour {v} listed twice"):
                    return problems
                continue
            if w < 0:
                if report(f"edge ({u}, {v}): weight {w} is negative"):
                    return problems
            stored[(u, v)] = w
    for (u, v), w in stored.items():
        back = stored.get((v, u))
        if back is None:
            if report(f"edge ({u}, {v}) is stored from vertex {u} only: it would count half in every cut"):
                return problems
        elif back != w:
            if u < v and report(f"edge ({u}, {v}) weighs {w} from {u} and {back} from {v}"):
                return problems
    if vw is not None:
        for u, w in enumerate(vw):
            if w < 0 and report(f"vertex {u}: weight {w} is negative"):
                return problems
    if vw is not None and sum(abs(w) for w in vw) > INT64_MAX:
        report("the vertex weights add up beyond 2**63 - 1")
    if ew is not None and sum(abs(w) for w in ew) > INT64_MAX:
        report("the edge weights add up beyond 2**63 - 1")
    return problems


def part_weights(part: Sequence[int], nparts: int, vwgt: Sequence[SupportsIndex] | None = None) -> list[int]:
    """Total vertex weight of every part 0..nparts-1 (vertex weight 1 without vwgt)."""
    weights = [0] * max(nparts, 1)
    for u, p in enumerate(part):
        weights[p] += operator.index(vwgt[u]) if vwgt is not None else 1
    return weights


def balance(part: Sequence[int], nparts: int, vwgt: Sequence[SupportsIndex] | None = None) -> tuple[float, int]:
    """(largest part weight / average part weight, number of empty parts).

    1.0 is a perfect split; dravik aims for at most 1.05 but does not
    guarantee it (see docs/guide.md).
    """
    weights = part_weights(part, nparts, vwgt)
    total = sum(weights)
    ratio = max(weights) / (total / len(weights)) if total > 0 else 1.0
    return ratio, sum(1 for w in weights if w == 0)


def main(argv: Sequence[str]) -> int:
    if len(argv) not in (2, 3):
        print("usage: python examples/check_graph.py GRAPH_FILE [NPARTS]", file=sys.stderr)
        return 2
    n, xadj, adjncy, adjwgt, vwgt = read_graph(argv[1])
    problems = check_graph(n, xadj, adjncy, adjwgt, vwgt)
    for text in problems:
        print("problem:", text)
    if problems:
        return 1
    print(f"{argv[1]}: {n} vertices, {len(adjncy) // 2} edges, symmetric, no problems found")
    if len(argv) == 3:
        nparts = int(argv[2])
        graph = dravik.Graph(n, xadj, adjncy, adjwgt, vwgt)
        cut, part = dravik.partition(graph, nparts)
        assert graph.edge_cut(part) == cut
        ratio, empty = balance(part, nparts, vwgt)
        print(f"{nparts} parts: edge cut {cut}, largest part / average {ratio:.3f}, empty parts {empty}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
