"""Partition a graph given as a list of edges.

    python examples/from_edge_list.py EDGE_FILE NPARTS

EDGE_FILE holds one edge per line, `u v` or `u v weight` (integer weight);
lines starting with '#' or '%' are comments. Vertex labels can be any tokens
without blanks, integers too: they are numbered 0, 1, ... in order of first
appearance. The output is a few '#' lines (the graph and the part weights),
then one line per vertex, `label part`, in that order. In your code:

    from dravik_tools import from_edges, from_labelled_edges, read_edge_list

    arrays, labels = read_edge_list(path)                   # a file
    arrays = from_edges(pairs, weights)                     # ids 0..n-1, an (m, 2) array or (u, v) pairs
    arrays, labels = from_labelled_edges([("a", "b"), ...]) # any labels
    cut, part = dravik.partition(arrays.graph(), nparts)
    part_of = dict(zip(labels, part))

Every edge is stored from both ends; repeated edges are merged (maximum
weight, or combine="sum"); self loops are dropped.
"""

from __future__ import annotations

import sys
from collections.abc import Sequence

import dravik
from dravik_tools import read_edge_list, report


def nparts_argument(text: str) -> int:
    """NPARTS as dravik takes it: a whole number from 0 to 2**64 - 1."""
    if not (text.isascii() and text.isdigit()) or int(text) >= 2**64:
        raise ValueError(f"NPARTS must be a whole number from 0 to 2**64 - 1, not {text!r}")
    return int(text)


def main(argv: Sequence[str]) -> int:
    if len(argv) != 3:
        print("usage: python examples/from_edge_list.py EDGE_FILE NPARTS", file=sys.stderr)
        return 2
    try:
        nparts = nparts_argument(argv[2])
        arrays, labels = read_edge_list(argv[1])
    except (OSError, ValueError) as exc:  # a missing or malformed file, a bad NPARTS
        print(f"from_edge_list.py: error: {exc}", file=sys.stderr)
        return 2
    cut, part = dravik.partition(arrays.graph(), nparts)
    summary = report(part, nparts, cut, arrays.vwgt)
    print(f"# {arrays.n} vertices, {len(arrays.adjncy) // 2} edges, edge cut {cut}")
    print("\n".join("# " + line for line in str(summary).splitlines()[1:]))
    summary.print_warnings()
    for label, p in zip(labels, part):
        print(label, p)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
