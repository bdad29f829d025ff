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
loops, do not count), and with status 2, after one line on stderr, when
the file cannot be read as a graph file or an argument is wrong.
"""

from __future__ import annotations

import sys
import warnings
from collections.abc import Sequence

import dravik
from dravik_tools import GraphFileWarning, check, read_graph, report


def nparts_argument(text: str) -> int:
    """NPARTS as dravik takes it: a whole number from 0 to 2**64 - 1."""
    if not (text.isascii() and text.isdigit()) or int(text) >= 2**64:
        raise ValueError(f"NPARTS must be a whole number from 0 to 2**64 - 1, not {text!r}")
    return int(text)


def main(argv: Sequence[str]) -> int:
    if len(argv) not in (2, 3):
        print("usage: python examples/check_graph.py GRAPH_FILE [NPARTS]", file=sys.stderr)
        return 2
    try:
        nparts = nparts_argument(argv[2]) if len(argv) == 3 else None
        with warnings.catch_warnings():
            # The reader warns about the first problem that check finds; all
            # of them are printed below.
            warnings.simplefilter("ignore", GraphFileWarning)
            arrays = read_graph(argv[1])
    except (OSError, ValueError) as exc:  # a missing or malformed file, a bad NPARTS
        print(f"check_graph.py: error: {exc}", file=sys.stderr)
        return 2
    result = check(*arrays)
    print(f"{argv[1]}: {arrays.n} vertices, {len(arrays.adjncy)} adjacency entries")
    print(result)
    if not result.ok:
        return 1
    if nparts is not None:
        cut, part = dravik.partition(arrays.graph(), nparts)
        report(part, nparts, cut, arrays.vwgt).show()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
