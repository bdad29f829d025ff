"""Partition a graph file in the common plain-text adjacency format.

    python examples/partition_file.py GRAPH_FILE NPARTS

The format: '%' lines are comments; the first other line is `n m [fmt]`
(fmt 1: edge weights, 10: vertex weights, 11: both); then one line per
vertex listing its 1-based neighbours (with fmt 1x the vertex weight first,
with fmt x1 each neighbour followed by the edge weight). An empty line is a
vertex without neighbours. Files ending in .gz are read through gzip.

Prints the graph, the cut and the time of the call, and the part weights;
warns (on stderr) when a part is above the balance limit or empty. In your
code, with dravik installed:

    from dravik_tools import read_graph, report

    arrays = read_graph(path)                 # 0-based neighbour ids
    cut, part = dravik.partition(arrays.graph(), nparts)
    report(part, nparts, cut, arrays.vwgt).show()      # warnings on stderr
"""

from __future__ import annotations

import sys
import time

import dravik
from dravik_tools import read_graph, report

# `from partition_file import read_graph` keeps working for code that took
# the reader from here.
__all__ = ["read_graph"]


def nparts_argument(text: str) -> int:
    """NPARTS as dravik takes it: a whole number from 0 to 2**64 - 1."""
    if not (text.isascii() and text.isdigit()) or int(text) >= 2**64:
        raise ValueError(f"NPARTS must be a whole number from 0 to 2**64 - 1, not {text!r}")
    return int(text)


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: python examples/partition_file.py GRAPH_FILE NPARTS", file=sys.stderr)
        return 2
    try:
        nparts = nparts_argument(argv[2])
        arrays = read_graph(argv[1])
    except (OSError, ValueError) as exc:  # a missing or malformed file, a bad NPARTS
        print(f"partition_file.py: error: {exc}", file=sys.stderr)
        return 2
    graph = arrays.graph()
    start = time.perf_counter()
    cut, part = dravik.partition(graph, nparts)
    seconds = time.perf_counter() - start
    print(f"{graph!r} into {nparts} parts: edge cut {cut} in {seconds:.3f} s")
    report(part, nparts, cut, arrays.vwgt).show()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
