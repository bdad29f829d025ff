"""Partition a NetworkX graph.

    python examples/from_networkx.py [NPARTS]

Partitions Zachary's karate club (weighted by its 'weight' edge attribute)
into NPARTS parts (default 2) and prints the members of each part.

dravik.partition takes a dravik.Graph, not a networkx.Graph: passing one
raises "'Graph' object is not an instance of 'Graph'". `graph_from_networkx`
numbers the nodes 0..n-1 in the graph's node order and stores every edge from
both ends:

    graph, nodes = graph_from_networkx(G, weight="weight")
    cut, part = dravik.partition(graph, nparts)
    part_of = dict(zip(nodes, part))           # node -> part
"""

from __future__ import annotations

import operator
import sys
from collections.abc import Hashable, Sequence

import networkx as nx

import dravik


def graph_from_networkx(
    g: nx.Graph[Hashable],
    weight: str | None = None,
    node_weight: str | None = None,
) -> tuple[dravik.Graph, list[Hashable]]:
    """Returns (dravik.Graph, nodes): vertex i of the graph is nodes[i].

    `weight` and `node_weight` name integer attributes of the edges and the
    nodes (missing attributes count 1); None gives every edge or node weight
    1. Self loops are dropped (they never cross a cut). Directed graphs and
    multigraphs are refused: say what an edge means first, e.g. with
    G.to_undirected() or networkx.Graph(G).
    """
    if g.is_directed() or g.is_multigraph():
        raise TypeError("an undirected simple graph is needed: convert with G.to_undirected() or networkx.Graph(G)")
    nodes = list(g)
    index = {node: i for i, node in enumerate(nodes)}
    xadj = [0]
    adjncy: list[int] = []
    adjwgt: list[int] = []
    for node in nodes:
        row = sorted(
            (index[other], data.get(weight, 1) if weight is not None else 1)
            for other, data in g.adj[node].items()
            if other != node
        )
        for v, w in row:
            adjncy.append(v)
            # operator.index refuses float weights here, with the edge named.
            try:
                adjwgt.append(operator.index(w))
            except TypeError:
                raise TypeError(f"edge ({node!r}, {nodes[v]!r}): weight {w!r} is not an integer") from None
        xadj.append(len(adjncy))
    vwgt = None
    if node_weight is not None:
        vwgt = [operator.index(g.nodes[node].get(node_weight, 1)) for node in nodes]
    graph = dravik.Graph(len(nodes), xadj, adjncy, adjwgt if weight is not None else None, vwgt)
    return graph, nodes


def main(argv: Sequence[str]) -> int:
    nparts = int(argv[1]) if len(argv) > 1 else 2
    g = nx.karate_club_graph()
    graph, nodes = graph_from_networkx(g, weight="weight")
    cut, part = dravik.partition(graph, nparts)
    print(f"karate club: {g.number_of_nodes()} members, {g.number_of_edges()} ties, "
          f"{nparts} parts, weighted edge cut {cut}")
    for p in range(max(nparts, 1)):
        print(f"part {p}:", [node for node, q in zip(nodes, part) if q == p])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
