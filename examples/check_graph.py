"""Check a graph file against dravik's input contract, and a partition of it.

    python examples/check_graph.py GRAPH_FILE [NPARTS]

dravik checks the lengths of its input arrays but not their contents, for
speed. Some mistakes then surface as an internal failure (a neighbour id of
n or more, a decreasing xadj); others pass without a word and give a wrong
answer: an edge stored from one end only counts half in every cut, a
negative weight makes cuts negative, an xadj that starts at 1 drops an
entry. `check` looks for all of them, at NumPy speed (about the time of one
partition call), and names the array, the vertex and the entry of each:

    from dravik_tools import check, report

    check(n, xadj, adjncy, adjwgt, vwgt).raise_on_error()   # GraphError, a ValueError
    cut, part = dravik.partition(graph, nparts)
    print(report(part, nparts, cut, vwgt))                  # part weights, balance

Exits with status 1 when the graph has errors (warnings, such as self
loops, do not count).
"""

from __future__ import annotations

import sys
from collections.abc import Sequence

import dravik
from dravik_tools import check, read_graph, report


def main(argv: Sequence[str]) -> int:
    if len(argv) not in (2, 3):
        print("usage: python examples/check_graph.py GRAPH_FILE [NPARTS]", file=sys.stderr)
        return 2
    arrays = read_graph(argv[1])
    result = check(*arrays)
    print(f"{argv[1]}: {arrays.n} vertices, {len(arrays.adjncy)} adjacency entries")
    print(result)
    if not result.ok:
        return 1
    if len(argv) == 3:
        nparts = int(argv[2])
        cut, part = dravik.partition(arrays.graph(), nparts)
        report(part, nparts, cut, arrays.vwgt).show()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
