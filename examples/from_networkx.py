"""Partition a NetworkX graph.

    python examples/from_networkx.py [NPARTS]

Partitions Zachary's karate club (weighted by its 'weight' edge attribute)
into NPARTS parts (default 2) and prints the members of each part that has
any.

dravik.partition takes a dravik.Graph, not a networkx.Graph: passing one
raises "'Graph' object is not an instance of 'Graph'". `from_networkx`
numbers the nodes 0..n-1 in the graph's node order and stores every edge
from both ends:

    from dravik_tools import from_networkx

    arrays, nodes = from_networkx(G, weight="weight")   # scale=... for float weights
    cut, part = dravik.partition(arrays.graph(), nparts)
    part_of = dict(zip(nodes, part))                    # node -> part
"""

from __future__ import annotations

import sys
from collections.abc import Sequence

import networkx as nx

import dravik
from dravik_tools import from_networkx, report


def nparts_argument(text: str) -> int:
    """NPARTS as dravik takes it: a whole number from 0 to 2**64 - 1."""
    if not (text.isascii() and text.isdigit()) or int(text) >= 2**64:
        raise ValueError(f"NPARTS must be a whole number from 0 to 2**64 - 1, not {text!r}")
    return int(text)


def main(argv: Sequence[str]) -> int:
    if len(argv) > 2:
        print("usage: python examples/from_networkx.py [NPARTS]", file=sys.stderr)
        return 2
    try:
        nparts = nparts_argument(argv[1]) if len(argv) > 1 else 2
    except ValueError as exc:
        print(f"from_networkx.py: error: {exc}", file=sys.stderr)
        return 2
    g = nx.karate_club_graph()
    arrays, nodes = from_networkx(g, weight="weight")
    cut, part = dravik.partition(arrays.graph(), nparts)
    print(f"karate club: {g.number_of_nodes()} members, {g.number_of_edges()} ties, "
          f"{nparts} parts, weighted edge cut {cut}")
    report(part, nparts, cut).show()
    # The parts that hold a member (the empty ones are in the warnings):
    # nparts may be far larger than the club.
    for p in sorted(set(part)):
        print(f"part {p}:", [node for node, q in zip(nodes, part) if q == p])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
