"""Graphs that coarsening shrinks slowly: hubs, stars, preferential
attachment, pendant trees. On these the hierarchy leaves its explicit levels
early and builds grouped levels, keeps the entries of big groups (hubs,
sorted once they are huge), contracts long neighbour lists, and ends in a
tail of passes that each pair one leaf with its centre.

Every builder takes a random.Random and a size and returns
(n, xadj, adjncy, adjwgt, vwgt) as plain lists, each edge stored from both
ends with the same weight (adjwgt and vwgt may be None). Neighbour lists are
ascending unless the family says otherwise.
"""

import random


def from_edges(n, edges, order="ascending", rng=None):
    """Symmetric CSR lists of an undirected edge dict {(u, v): w} (u != v);
    each list ascending, descending or shuffled by `rng`."""
    rows = [[] for _ in range(n)]
    for (u, v), w in edges.items():
        rows[u].append((v, w))
        rows[v].append((u, w))
    xadj, adjncy, adjwgt = [0], [], []
    for row in rows:
        if order == "shuffled":
            rng.shuffle(row)
        else:
            row.sort(reverse=order == "descending")
        adjncy.extend(v for v, _ in row)
        adjwgt.extend(w for _, w in row)
        xadj.append(len(adjncy))
    return xadj, adjncy, adjwgt


def _weights(rng, edges, weighted):
    if not weighted:
        return {e: 1 for e in edges}
    return {e: rng.choice([1, 1, 1, 2, 3, 7]) for e in edges}


def _finish(rng, n, edges, weighted, order="ascending"):
    xadj, adjncy, adjwgt = from_edges(n, _weights(rng, edges, weighted), order, rng)
    vwgt = [rng.choice([1, 1, 2, 5]) for _ in range(n)] if weighted and rng.random() < 0.5 else None
    return n, xadj, adjncy, adjwgt if weighted else None, vwgt


def reversed_star(rng, leaves, weighted=False):
    """Hub 0 with its leaves listed in descending order: the hub's coarse
    list is long and far from sorted."""
    n = leaves + 1
    edges = {(0, v): 1 for v in range(1, n)}
    return _finish(rng, n, edges, weighted, order="descending")


def star(rng, leaves, weighted=False):
    """Hub 0 joined to every other vertex: one pair per pass, a hub whose
    entries stay sorted when it is huge."""
    n = leaves + 1
    return _finish(rng, n, {(0, v): 1 for v in range(1, n)}, weighted)


def preferential(rng, n, per_vertex=2, weighted=False, order="ascending"):
    """Preferential attachment: each new vertex joins `per_vertex` distinct
    earlier ones, chosen with probability proportional to their degree."""
    ends = [0, 1, 1, 2, 0, 2]
    edges = {(0, 1): 1, (1, 2): 1, (0, 2): 1}
    for v in range(3, n):
        chosen = set()
        while len(chosen) < min(per_vertex, v):
            chosen.add(ends[rng.randrange(len(ends))])
        for u in chosen:
            edges[(u, v)] = 1
            ends += [u, v]
    return _finish(rng, n, edges, weighted, order)


def shared_hubs(rng, n, hubs=4, weighted=False):
    """A few hubs, every other vertex joined to one to three of them, and a
    sprinkle of edges among the leaves."""
    edges = {}
    for v in range(hubs, n):
        for h in rng.sample(range(hubs), rng.randint(1, min(3, hubs))):
            edges[(h, v)] = 1
        if rng.random() < 0.1:
            u = rng.randrange(hubs, n)
            if u != v:
                edges[(min(u, v), max(u, v))] = 1
    return _finish(rng, n, edges, weighted, order=rng.choice(["ascending", "shuffled"]))


def star_of_stars(rng, n, centres=None, weighted=False):
    """A centre joined to sub-centres, each with its own leaves: hubs that
    absorb hubs."""
    centres = centres or max(2, int(n ** 0.5) // 2)
    edges = {}
    for c in range(1, centres + 1):
        edges[(0, c)] = 1
    for v in range(centres + 1, n):
        edges[(1 + v % centres, v)] = 1
    return _finish(rng, n, edges, weighted)


def caterpillar(rng, n, weighted=False):
    """A path (the spine) with most vertices hanging off it as leaves."""
    spine = max(2, n // 20)
    edges = {(v, v + 1): 1 for v in range(spine - 1)}
    for v in range(spine, n):
        edges[(rng.randrange(spine), v)] = 1
    return _finish(rng, n, edges, weighted)


def core_with_pendants(rng, n, weighted=False):
    """A dense core with pendant trees grown from it."""
    core = max(4, n // 50)
    edges = {}
    for u in range(core):
        for v in rng.sample(range(core), min(core, 8)):
            if u != v:
                edges[(min(u, v), max(u, v))] = 1
    for v in range(core, n):
        u = rng.randrange(v)
        edges[(u, v)] = 1
    return _finish(rng, n, edges, weighted)


def hubs_and_isolated(rng, n, weighted=False):
    """Two hubs with leaves, and many vertices without any edge."""
    edges = {}
    for v in range(2, n):
        if rng.random() < 0.4:
            edges[(v % 2, v)] = 1
    return _finish(rng, n, edges, weighted)


def complete_bipartite(rng, n, small=2, weighted=False):
    """K_{small, n - small}: every vertex of one tiny side joined to every
    vertex of the other."""
    edges = {(a, v): 1 for a in range(small) for v in range(small, n)}
    return _finish(rng, n, edges, weighted)


FAMILIES = {
    "reversed_star": reversed_star,
    "star": star,
    "preferential": preferential,
    "shared_hubs": shared_hubs,
    "star_of_stars": star_of_stars,
    "caterpillar": caterpillar,
    "core_with_pendants": core_with_pendants,
    "hubs_and_isolated": hubs_and_isolated,
    "complete_bipartite": complete_bipartite,
}


def family_graph(name, seed, size, weighted=False):
    return FAMILIES[name](random.Random(seed), size, weighted=weighted)
