"""The benchmark's graphs: generators, the shared files, and an on-disk cache.

Every graph is a tuple (n, xadj, adjncy, adjwgt, vwgt) of NumPy int64 arrays
(adjwgt / vwgt may be None), with each vertex's neighbours in ascending order.
Generated graphs are deterministic (fixed seeds), so a cached copy is the same
graph as a fresh one; the cache key carries a version tag that changes
whenever a generator changes.
"""

import gzip
import hashlib
import json
import re
import shutil
import sys
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
DEFAULT_SHARED = REPO.parent / "shared" / "graphs"

GENERATOR_VERSION = "1"   # bump when a generator's output changes

# The default run and the quick run. Shared files are added after these.
GENERATED_DEFAULT = ("grid_1000x1000", "grid_2000x2000",
                     "rdelaunay_16", "rdelaunay_18", "rdelaunay_20", "rdelaunay3d_45k",
                     "ba_150k", "ba_600k", "ba_1.5M", "powerlaw_150k",
                     "rmat_16", "rmat_18", "chunglu_200k", "chunglu_1M",
                     "ba_40k", "ba_40k+nomirror", "ba_40k+unequal", "ba_40k+oneway",
                     "ba_160k", "ba_160k+nomirror", "ba_160k+unequal", "ba_160k+oneway",
                     "powerlaw_1M", "powerlaw_1M+unequal",
                     "empty_1M", "path_10M", "star_10M")
GENERATED_QUICK = ("grid_100x100", "rdelaunay_12", "rdelaunay3d_5k", "ba_10k", "powerlaw_10k", "rmat_12",
                   "chunglu_10k",
                   "empty_10k", "path_10k", "star_10k")
QUICK_SHARED_MAX_N = 5000
SCALE_GRAPH = "grid_20000x20000"

# The growth summary: series of the same family at growing sizes.
GROWTH_SERIES = (
    ("grid", ("grid_1000x1000", "grid_2000x2000")),
    ("random-order Delaunay", ("rdelaunay_16", "rdelaunay_18", "rdelaunay_20")),
    ("Barabási–Albert", ("ba_150k", "ba_600k")),
    ("R-MAT", ("rmat_16", "rmat_18")),
    ("Chung-Lu", ("chunglu_200k", "chunglu_1M")),
    ("Barabási–Albert, one entry without its mirror", ("ba_40k+nomirror", "ba_160k+nomirror")),
    ("Barabási–Albert, 0.1 % unequal mirrors", ("ba_40k+unequal", "ba_160k+unequal")),
    ("Barabási–Albert, stored one way", ("ba_40k+oneway", "ba_160k+oneway")),
)

# Storages of a generated graph that break symmetry, as a suffix of its
# name (ba_160k+unequal). dravik accepts them and defines their result; the
# peers want symmetric input and are not run on them.
ASYMMETRIC_STORAGES = {
    "nomirror": "one entry (a third of the way into the entries) without its mirror",
    "unequal": "0.1 % of the edges (seeded) weigh 2 at their lower end and 1 at the other",
    "oneway": "every edge stored once, at its lower end",
}

NAME_HELP = ("grid_WxH, rdelaunay_E (2^E random points), rdelaunay3d_N (N random points in a cube), "
             "ba_N (networkx), ba_np_N (NumPy generator), powerlaw_N (configuration model, exponent 2.3), "
             "rmat_S (Graph500 Kronecker, 2^S vertices, ids shuffled), chunglu_N (Chung-Lu, exponent 2.1), "
             "empty_N, path_N, star_N (N leaves); N may end in k or M, e.g. 1.5M; a suffix +nomirror, "
             "+unequal or +oneway stores the graph without symmetry")


# --------------------------------------------------------------------------
# Generators

def csr_from_sorted_keys(n, keys):
    """keys: sorted, unique int64 u*n+v for every directed entry u->v.
    Returns (xadj, adjncy), reusing `keys` as adjncy to save memory."""
    xadj = np.zeros(n + 1, dtype=np.int64)
    # Row lengths in chunks, so that no second full-size temporary is made.
    deg = np.zeros(n, dtype=np.int64)
    chunk = 1 << 24
    for start in range(0, len(keys), chunk):
        deg += np.bincount(keys[start:start + chunk] // n, minlength=n)
    np.cumsum(deg, out=xadj[1:])
    del deg
    np.remainder(keys, n, out=keys)
    return xadj, keys


def grid_blocks(width, height, dtype=np.int64, block_rows=None):
    """The 4-neighbour grid, vertex r*width + c, in blocks of whole rows:
    yields (first vertex, xadj of the block's vertices and the one after,
    absolute, adjncy of the block), neighbours in ascending order. Made in
    blocks so that the temporaries stay block-sized: the scale grid has 1.6
    billion entries, and whole-array int64 temporaries would not fit beside
    its arrays."""
    if block_rows is None:
        block_rows = max(1, (1 << 21) // max(width, 1))
    cols = np.arange(width, dtype=np.int64)
    offset = 0
    for r0 in range(0, height, block_rows):
        r1 = min(height, r0 + block_rows)
        r = np.repeat(np.arange(r0, r1, dtype=np.int64), width)
        c = np.tile(cols, r1 - r0)
        v = r * width + c
        cand = np.stack([v - width, v - 1, v + 1, v + width], axis=1)
        mask = np.stack([r > 0, c > 0, c < width - 1, r < height - 1], axis=1)
        del r, c
        xadj = np.empty(len(v) + 1, dtype=np.int64)
        xadj[0] = offset
        np.cumsum(mask.sum(axis=1, dtype=np.int64), out=xadj[1:])
        xadj[1:] += offset
        offset = int(xadj[-1])
        yield int(v[0]), xadj.astype(dtype, copy=False), cand[mask].astype(dtype, copy=False)


def grid_size(name):
    """(width, height) of a grid's name, else None."""
    m = re.fullmatch(r"grid_(\d+)x(\d+)", name)
    return (int(m.group(1)), int(m.group(2))) if m else None


def grid_entries(width, height):
    """Adjacency entries of the width x height grid: every inner side twice."""
    return 2 * ((width - 1) * height + width * (height - 1))


def grid_graph(width, height, dtype=np.int64):
    """4-neighbour grid, vertex r*width+c, neighbours in ascending order,
    as arrays of `dtype` (int32 halves the scale grid's arrays)."""
    n = width * height
    xadj = np.empty(n + 1, dtype=dtype)
    adjncy = np.empty(grid_entries(width, height), dtype=dtype)
    xadj[0] = 0
    for v0, bx, ba in grid_blocks(width, height, dtype):
        xadj[v0 + 1:v0 + len(bx)] = bx[1:]
        adjncy[bx[0]:bx[-1]] = ba
    return n, xadj, adjncy, None, None


def empty_graph(n):
    return n, np.zeros(n + 1, dtype=np.int64), np.zeros(0, dtype=np.int64), None, None


def path_graph(n):
    """0 - 1 - ... - n-1."""
    if n < 2:
        return empty_graph(n)
    deg = np.full(n, 2, dtype=np.int64)
    deg[0] = deg[-1] = 1
    xadj = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(deg, out=xadj[1:])
    adjncy = np.empty(2 * (n - 1), dtype=np.int64)
    adjncy[0] = 1
    # Vertex v (0 < v < n-1) lists v-1, v+1 at xadj[v] = 2v-1.
    adjncy[1:-1:2] = np.arange(0, n - 2, dtype=np.int64)
    adjncy[2:-1:2] = np.arange(2, n, dtype=np.int64)
    adjncy[-1] = n - 2
    return n, xadj, adjncy, None, None


def star_graph(leaves):
    """Hub 0 joined to leaves 1..leaves."""
    n = leaves + 1
    xadj = np.empty(n + 1, dtype=np.int64)
    xadj[0] = 0
    xadj[1:] = np.arange(leaves, 2 * leaves + 1, dtype=np.int64)
    adjncy = np.concatenate([np.arange(1, n, dtype=np.int64), np.zeros(leaves, dtype=np.int64)])
    return n, xadj, adjncy, None, None


def simplex_graph(n, simplices):
    """The graph of a triangulation: every side of every simplex (3 per
    triangle, 6 per tetrahedron) is an edge, stored from both ends, each
    list ascending."""
    simplices = np.asarray(simplices, dtype=np.int64)
    corners = simplices.shape[1]
    keys = []
    for i in range(corners):
        for j in range(i + 1, corners):
            a, b = simplices[:, i], simplices[:, j]
            keys += [a * n + b, b * n + a]
    del simplices, a, b
    keys = np.unique(np.concatenate(keys))
    xadj, adjncy = csr_from_sorted_keys(n, keys)
    return n, xadj, adjncy, None, None


def delaunay_graph(exponent):
    """Delaunay triangulation of 2^exponent uniform random points in the unit
    square; vertex i is point i, so the vertex order is random with respect to
    the geometry. Every triangle side is an edge, stored from both ends."""
    from scipy.spatial import Delaunay

    n = 1 << exponent
    pts = np.random.default_rng(12345).random((n, 2))
    return simplex_graph(n, Delaunay(pts).simplices)


def delaunay3d_graph(n):
    """A small 3D mesh: the Delaunay tetrahedralisation of n uniform random
    points in the unit cube; vertex i is point i (random order with respect
    to the geometry). Every tetrahedron edge is an edge, stored from both
    ends. Its vertices have about 15 neighbours, against 6 in the plane."""
    from scipy.spatial import Delaunay

    pts = np.random.default_rng(12345).random((n, 3))
    return simplex_graph(n, Delaunay(pts).simplices)


POWERLAW_EXPONENT = 2.3
POWERLAW_MIN_DEGREE = 2


def powerlaw_graph(n, exponent=POWERLAW_EXPONENT, min_degree=POWERLAW_MIN_DEGREE, seed=1):
    """Configuration model with a heavy-tailed degree sequence: each vertex
    draws its degree from a power law P(d) ~ d^-exponent for d >= min_degree
    (a Pareto draw rounded down, capped at n - 1), its stubs are paired
    uniformly at random, and self loops and repeated edges are dropped, so a
    few hubs keep thousands of neighbours while most vertices keep 2 to 4.
    Degrees are independent of the vertex ids, so the hubs are scattered."""
    rng = np.random.default_rng(seed)
    u = 1.0 - rng.random(n)                    # in (0, 1]
    deg = np.minimum(np.floor(min_degree * u ** (-1.0 / (exponent - 1.0))), n - 1).astype(np.int64)
    if deg.sum() % 2:
        deg[0] += 1                             # stubs pair up
    stubs = np.repeat(np.arange(n, dtype=np.int64), deg)
    rng.shuffle(stubs)
    a, b = stubs[0::2], stubs[1::2]
    keep = a != b
    a, b = a[keep], b[keep]
    del stubs, keep
    keys = np.unique(np.concatenate([a * n + b, b * n + a]))
    del a, b
    xadj, adjncy = csr_from_sorted_keys(n, keys)
    return n, xadj, adjncy, None, None


RMAT_PROBABILITIES = (0.57, 0.19, 0.19)   # a, b, c (d = 0.05): the Graph500 Kronecker parameters
RMAT_EDGE_FACTOR = 16


def rmat_graph(scale, edge_factor=RMAT_EDGE_FACTOR, seed=1):
    """R-MAT / Graph500 Kronecker graph of 2^scale vertices: edge_factor *
    2^scale edges, each endpoint pair chosen bit by bit, one quadrant of the
    adjacency matrix per bit with probabilities a, b, c, d; then the vertex
    ids are permuted at random (so the hubs are scattered, as in the
    Graph500 generator), self loops and repeated edges dropped. Many
    vertices are left without an edge (about a third at scale 18)."""
    n = 1 << scale
    a, b, c = RMAT_PROBABILITIES
    rng = np.random.default_rng(seed)
    m = edge_factor * n
    keys = []
    chunk = 1 << 22
    for lo in range(0, m, chunk):
        count = min(chunk, m - lo)
        src = np.zeros(count, dtype=np.int64)
        dst = np.zeros(count, dtype=np.int64)
        for bit in range(scale):
            # The row bit first (lower half with probability a + b), then the
            # column bit given the row's half.
            low_row = rng.random(count) < a + b
            low_col = rng.random(count) < np.where(low_row, a / (a + b), c / (1.0 - a - b))
            src |= (~low_row).astype(np.int64) << bit
            dst |= (~low_col).astype(np.int64) << bit
        keys.append((src, dst))
    perm = rng.permutation(n).astype(np.int64)
    src = perm[np.concatenate([k[0] for k in keys])]
    dst = perm[np.concatenate([k[1] for k in keys])]
    del keys, perm
    return _simple_graph(n, src, dst)


CHUNGLU_EXPONENT = 2.1
CHUNGLU_AVERAGE_DEGREE = 10


def chunglu_graph(n, exponent=CHUNGLU_EXPONENT, average=CHUNGLU_AVERAGE_DEGREE, seed=1):
    """Chung-Lu graph with a power-law expected degree sequence of exponent
    `exponent`: vertex i (before the ids are shuffled) has weight
    (i + 1)^(-1 / (exponent - 1)), capped at sqrt(total weight) as the model
    asks; n * average / 2 edges each join two endpoints drawn with
    probability proportional to weight, self loops and repeated edges are
    dropped, and the ids are permuted at random (hubs scattered)."""
    rng = np.random.default_rng(seed)
    weight = np.arange(1, n + 1, dtype=np.float64) ** (-1.0 / (exponent - 1.0))
    weight *= n * average / weight.sum()
    weight = np.minimum(weight, np.sqrt(weight.sum()))
    cdf = np.cumsum(weight)
    cdf /= cdf[-1]
    m = n * average // 2
    perm = rng.permutation(n).astype(np.int64)
    ends = np.minimum(np.searchsorted(cdf, rng.random(2 * m), side="right"), n - 1)
    src = perm[ends[:m]]
    dst = perm[ends[m:]]
    del ends, perm, cdf, weight
    return _simple_graph(n, src, dst)


def _simple_graph(n, src, dst):
    """The simple undirected graph of the edges src[i] - dst[i]: self loops
    and repeats dropped, stored from both ends, lists ascending."""
    keep = src != dst
    src, dst = src[keep], dst[keep]
    keys = np.unique(np.concatenate([src * n + dst, dst * n + src]))
    del src, dst, keep
    xadj, adjncy = csr_from_sorted_keys(n, keys)
    return n, xadj, adjncy, None, None


def ba_networkx(n, m=2):
    """networkx.barabasi_albert_graph(n, m, seed=1)."""
    import networkx as nx

    g = nx.barabasi_albert_graph(n, m, seed=1)
    edges = np.array(g.edges(), dtype=np.int64).reshape(-1, 2)
    del g
    u, v = edges[:, 0], edges[:, 1]
    keys = np.concatenate([u * n + v, v * n + u])
    del edges, u, v
    keys.sort()
    xadj, adjncy = csr_from_sorted_keys(n, keys)
    return n, xadj, adjncy, None, None


def ba_numpy(n, seed=1):
    """Barabási–Albert preferential attachment with 2 edges per new vertex,
    the same model as networkx.barabasi_albert_graph(n, 2) (a star on vertices
    0, 1, 2 to start; vertex s >= 3 joins 2 distinct earlier vertices, each
    chosen with probability proportional to its degree), but vectorised, for
    graphs of tens of millions of vertices. The random stream differs from
    networkx's, so the graphs differ, not their distribution.

    The edge endpoints are laid out as in the usual linear-time method: edge
    j holds position 2j (its newer end) and 2j+1 (its older end), so a
    uniform position below 4s-8 is an earlier vertex drawn with probability
    proportional to its degree before s arrives. Every older end is drawn as
    such a position; positions that fall on another older end are followed
    back (pointer jumping over all edges at once: about log2(edges) rounds
    over a set that halves each round). A vertex whose two draws meet the
    same vertex has its second draw repeated, as networkx does, and all ends
    are resolved again (a few rounds, since that is rare).
    """
    if n < 3:
        raise ValueError("ba_np needs n >= 3")
    edges = 2 + 2 * (n - 3)
    # 32-bit positions and ids where they fit: at 40 M vertices every
    # edge-sized array is then 320 MB instead of 640 MB.
    small = np.int32 if 2 * edges < 2 ** 31 else np.int64
    rng = np.random.default_rng(seed)
    # ptr[j - 2]: the drawn position of edge j >= 2 (vertex 3 + (j-2)//2).
    ptr = np.empty(edges - 2, dtype=small)
    chunk = 1 << 23
    for lo in range(0, edges - 2, chunk):
        hi = min(edges - 2, lo + chunk)
        s = 3 + (np.arange(lo, hi, dtype=np.int64) >> 1)
        ptr[lo:hi] = rng.integers(0, 4 * s - 8)

    def resolve():
        """The older end of every edge j >= 2. Each round walks the pending
        edges in blocks, so that the temporaries stay block-sized."""
        out = np.empty(edges - 2, dtype=small)
        todo = np.arange(edges - 2, dtype=small)     # pending edges (j - 2)
        pos = ptr.copy()                              # their current positions
        while len(todo):
            next_todo, next_pos = [], []
            for lo in range(0, len(todo), chunk):
                t = todo[lo:lo + chunk]
                c = pos[lo:lo + chunk].astype(np.int64)
                follow = ((c & 1) == 1) & (c >= 4)
                done = ~follow
                cd = c[done]
                e = cd >> 1
                # Even position: the newer end of edge e (the hub 0 for the
                # star's two edges). Odd below 4: the star's leaves 1 and 2.
                out[t[done]] = np.where((cd & 1) == 1, 1 + e, np.where(e < 2, 0, 3 + ((e - 2) >> 1)))
                next_todo.append(t[follow])
                next_pos.append(ptr[(c[follow] >> 1) - 2])
            todo = np.concatenate(next_todo)
            pos = np.concatenate(next_pos)
        return out

    target = resolve()
    for _ in range(100):
        same = np.flatnonzero(target[0::2] == target[1::2])
        if not len(same):
            break
        ptr[2 * same + 1] = rng.integers(0, 4 * (3 + same) - 8)
        target = resolve()
    else:
        raise RuntimeError("ba_np: could not make the two ends of a vertex distinct")
    del ptr
    # Both directions of every edge as sorted keys u*n + v, built in blocks
    # so that no edge-sized int64 temporary sits beside the keys.
    keys = np.empty(2 * edges, dtype=np.int64)
    keys[:2] = (0 * n + 1, 0 * n + 2)
    keys[edges:edges + 2] = (1 * n + 0, 2 * n + 0)
    for lo in range(0, edges - 2, chunk):
        hi = min(edges - 2, lo + chunk)
        source = 3 + (np.arange(lo, hi, dtype=np.int64) >> 1)
        t = target[lo:hi].astype(np.int64)
        keys[2 + lo:2 + hi] = source * n + t
        keys[edges + 2 + lo:edges + 2 + hi] = t * n + source
    del target
    keys.sort()
    xadj, adjncy = csr_from_sorted_keys(n, keys)
    return n, xadj, adjncy, None, None


def parse_count(text):
    m = re.fullmatch(r"(\d+(?:\.\d+)?)([kKmM]?)", text)
    if not m:
        raise ValueError(text)
    scale = {"": 1, "k": 1000, "K": 1000, "m": 1000 ** 2, "M": 1000 ** 2}[m.group(2)]
    value = float(m.group(1)) * scale
    if value != int(value):
        raise ValueError(text)
    return int(value)


def break_symmetry(graph, how):
    """The graph stored as ASYMMETRIC_STORAGES[how] says."""
    n, xadj, adjncy, adjwgt, vwgt = graph
    xadj = np.asarray(xadj, dtype=np.int64)
    adjncy = np.asarray(adjncy, dtype=np.int64)
    if how == "nomirror":
        keep = np.ones(len(adjncy), dtype=bool)
        keep[len(adjncy) // 3] = False
    elif how == "oneway":
        keep = adjncy > np.repeat(np.arange(n, dtype=np.int64), np.diff(xadj))
    else:
        rows = np.repeat(np.arange(n, dtype=np.int64), np.diff(xadj))
        lower = np.flatnonzero(adjncy > rows)
        chosen = np.random.default_rng(7).choice(len(lower), max(1, len(lower) // 1000), replace=False)
        adjwgt = np.ones(len(adjncy), dtype=np.int64) if adjwgt is None else np.array(adjwgt, dtype=np.int64)
        adjwgt[lower[chosen]] = 2
        return n, xadj, adjncy, adjwgt, vwgt
    counts = np.add.reduceat(keep.astype(np.int64), xadj[:-1]) if len(adjncy) else np.zeros(n, np.int64)
    counts[np.diff(xadj) == 0] = 0       # reduceat reads the next row for an empty one
    new_xadj = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(counts, out=new_xadj[1:])
    return n, new_xadj, adjncy[keep], None if adjwgt is None else np.asarray(adjwgt)[keep], vwgt


def is_asymmetric_name(name):
    return "+" in name


def generated_loader(name):
    """Returns a loader for a generated graph's name, or None."""
    if "+" in name:
        base, how = name.rsplit("+", 1)
        make = generated_loader(base)
        if make is None or how not in ASYMMETRIC_STORAGES:
            return None
        return lambda: break_symmetry(make(), how)
    patterns = (
        (r"grid_(\d+)x(\d+)", lambda w, h: grid_graph(int(w), int(h))),
        (r"empty_(\d+(?:\.\d+)?[kKmM]?)", lambda c: empty_graph(parse_count(c))),
        (r"path_(\d+(?:\.\d+)?[kKmM]?)", lambda c: path_graph(parse_count(c))),
        (r"star_(\d+(?:\.\d+)?[kKmM]?)", lambda c: star_graph(parse_count(c))),
        (r"rdelaunay_(\d+)", lambda e: delaunay_graph(int(e))),
        (r"rdelaunay3d_(\d+(?:\.\d+)?[kKmM]?)", lambda c: delaunay3d_graph(parse_count(c))),
        (r"powerlaw_(\d+(?:\.\d+)?[kKmM]?)", lambda c: powerlaw_graph(parse_count(c))),
        (r"rmat_(\d+)", lambda e: rmat_graph(int(e))),
        (r"chunglu_(\d+(?:\.\d+)?[kKmM]?)", lambda c: chunglu_graph(parse_count(c))),
        (r"ba_np_(\d+(?:\.\d+)?[kKmM]?)", lambda c: ba_numpy(parse_count(c))),
        (r"ba_(\d+(?:\.\d+)?[kKmM]?)", lambda c: ba_networkx(parse_count(c))),
    )
    for pattern, make in patterns:
        m = re.fullmatch(pattern, name)
        if m:
            try:
                if pattern.startswith(("rdelaunay_", "rmat_")):
                    int(m.group(1))
                elif not pattern.startswith("grid"):
                    parse_count(m.group(1))
            except ValueError:
                return None
            return lambda: make(*m.groups())
    return None


def describe_generators():
    return {
        "grid": "4-neighbour grid, vertex r*W + c",
        "rdelaunay": "scipy.spatial.Delaunay on numpy.random.default_rng(12345).random((2^E, 2))",
        "rdelaunay3d": "scipy.spatial.Delaunay on numpy.random.default_rng(12345).random((N, 3))",
        "powerlaw": f"configuration model, degrees ~ d^-{POWERLAW_EXPONENT} from {POWERLAW_MIN_DEGREE}, seed 1",
        "ba": "networkx.barabasi_albert_graph(N, 2, seed=1)",
        "ba_np": "NumPy preferential-attachment generator of bench/graphs.py (seed 1), 2 edges per new vertex",
        "rmat": f"R-MAT (a, b, c) = {RMAT_PROBABILITIES}, {RMAT_EDGE_FACTOR} edges a vertex, ids shuffled, seed 1",
        "chunglu": f"Chung-Lu, exponent {CHUNGLU_EXPONENT}, average degree {CHUNGLU_AVERAGE_DEGREE}, ids shuffled, "
                   f"seed 1",
        **{f"+{how}": text for how, text in ASYMMETRIC_STORAGES.items()},
    }


# --------------------------------------------------------------------------
# Shared files

def shared_name(path):
    name = path.name
    for suffix in (".gz", ".graph"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    return name


def shared_files(shared_dir):
    if not shared_dir.is_dir():
        return []
    return sorted(p for p in shared_dir.iterdir()
                  if p.name.endswith((".graph", ".graph.gz")) and p.is_file())


def file_vertex_count(path):
    opener = gzip.open if str(path).endswith(".gz") else open
    with opener(path, "rt") as f:
        for line in f:
            if not line.startswith("%") and line.strip():
                return int(line.split()[0])
    return 0


def read_shared(path):
    """Reads a graph file with the project's own reader (examples/)."""
    sys.path.insert(0, str(REPO / "examples"))
    try:
        from partition_file import read_graph
    finally:
        sys.path.pop(0)
    n, xadj, adjncy, adjwgt, vwgt = read_graph(path)
    as64 = lambda a: None if a is None else np.asarray(a, dtype=np.int64)
    return n, as64(xadj), as64(adjncy), as64(adjwgt), as64(vwgt)


# --------------------------------------------------------------------------
# The cache: one directory per graph with its arrays as .npy files, meta.json,
# and (made on demand) the graph in the plain-text format and in Scotch's.

ARRAYS = ("xadj", "adjncy", "adjwgt", "vwgt")


def graph_memory_bytes(n, entries, has_adjwgt, has_vwgt):
    """An input Graph's size with every array in 64 bits: the divisor of
    peak / input only where a child did not report sys.getsizeof (a Graph
    whose values fit 32 bits takes half of this)."""
    return 8 * ((n + 1) + entries + (entries if has_adjwgt else 0) + (n if has_vwgt else 0))


class CachedGraph:
    """A graph in the cache. `path` holds the arrays; `meta` their sizes."""

    def __init__(self, name, path, meta, source=None):
        self.name = name
        self.path = path
        self.meta = meta
        self.source = source            # the shared file, if any

    @property
    def n(self):
        return self.meta["n"]

    @property
    def entries(self):
        return self.meta["entries"]

    @property
    def input_bytes(self):
        return graph_memory_bytes(self.n, self.entries, self.meta["adjwgt"], self.meta["vwgt"])

    def plain_file(self):
        """The graph in the common plain-text format (what KaMinPar,
        Mt-KaHyPar and Scotch's gcv read), made once."""
        if self.source is not None and not str(self.source).endswith(".gz"):
            return self.source
        target = self.path / "graph.txt"
        if not target.exists():
            tmp = self.path / "graph.txt.tmp"
            if self.source is not None:
                with gzip.open(self.source, "rb") as fin, open(tmp, "wb") as fout:
                    shutil.copyfileobj(fin, fout, 1 << 20)
            else:
                n, xadj, adjncy, adjwgt, vwgt = load_arrays(self.path, mmap=True)
                if adjwgt is not None or vwgt is not None:
                    raise ValueError("the writer handles unweighted graphs only")
                write_plain_graph(tmp, n, xadj, adjncy)
            tmp.rename(target)
        return target


def cache_key(name, source):
    if source is None:
        return f"{name}-g{GENERATOR_VERSION}"
    st = source.stat()
    digest = hashlib.sha1(f"{source.resolve()}:{st.st_size}:{st.st_mtime_ns}".encode()).hexdigest()[:10]
    return f"{name}-f{digest}"


def load_arrays(path, mmap=False):
    n = json.loads((path / "meta.json").read_text())["n"]
    arrays = []
    for key in ARRAYS:
        p = path / f"{key}.npy"
        arrays.append(np.load(p, mmap_mode="r" if mmap else None) if p.exists() else None)
    return (n, *arrays)


def ensure_cached(name, cache_root, source=None, log=None):
    """Builds (or finds) the cache directory of a graph: a generated one by
    name, or a shared file `source`."""
    path = Path(cache_root) / cache_key(name, source)
    meta_path = path / "meta.json"
    if meta_path.exists():
        return CachedGraph(name, path, json.loads(meta_path.read_text()), source)
    if path.exists():
        shutil.rmtree(path)             # an interrupted build
    path.mkdir(parents=True)
    if source is None:
        loader = generated_loader(name)
        if loader is None:
            raise ValueError(f"unknown generated graph {name!r}")
        graph = loader()
    else:
        graph = read_shared(source)
    n, xadj, adjncy, adjwgt, vwgt = graph
    del graph
    for key, arr in zip(ARRAYS, (xadj, adjncy, adjwgt, vwgt)):
        if arr is not None:
            np.save(path / f"{key}.npy", np.ascontiguousarray(arr, dtype=np.int64))
    meta = {"n": int(n), "entries": int(len(adjncy)), "adjwgt": adjwgt is not None,
            "vwgt": vwgt is not None, "name": name,
            "source": None if source is None else str(source)}
    meta_path.write_text(json.dumps(meta))     # written last: marks the entry complete
    return CachedGraph(name, path, meta, source)


def write_plain_graph(path, n, xadj, adjncy):
    """Writes an unweighted graph in the common plain-text format, vectorised
    and in blocks of rows (so the 10 M-vertex graphs need little memory):
    line v lists the 1-based neighbours of v separated by spaces; a vertex
    without neighbours gets an empty line."""
    xadj = np.asarray(xadj)
    with open(path, "wb") as f:
        f.write(f"{n} {len(adjncy) // 2}\n".encode())
        block = 1 << 20
        for lo in range(0, n, block):
            hi = min(n, lo + block)
            f.write(_plain_rows(xadj[lo:hi + 1] - xadj[lo], np.asarray(adjncy[xadj[lo]:xadj[hi]])))


def _plain_rows(xadj, adjncy):
    rows = len(xadj) - 1
    m2 = len(adjncy)
    values = adjncy.astype(np.int64) + 1
    ndig = np.ones(m2, dtype=np.int64)
    bound = 10
    while m2 and bound <= values.max():
        ndig += values >= bound
        bound *= 10
    deg = np.diff(xadj)
    empty = deg == 0
    empty_before = np.cumsum(empty) - empty                   # empty rows before row v
    entry_len = ndig + 1                                       # digits + separator
    excl = np.zeros(m2 + 1, dtype=np.int64)
    np.cumsum(entry_len, out=excl[1:])
    row = np.repeat(np.arange(rows, dtype=np.int64), deg)
    start = excl[:-1] + empty_before[row]
    total = int(excl[-1] + empty.sum())
    buf = np.full(total, ord(" "), dtype=np.uint8)
    power = np.ones(m2, dtype=np.int64)
    for d in range(int(ndig.max()) if m2 else 0):
        has = ndig > d
        pos = start[has] + ndig[has] - 1 - d
        buf[pos] = (ord("0") + (values[has] // power[has]) % 10).astype(np.uint8)
        power *= 10
    last = xadj[1:][~empty] - 1                                # last entry of each non-empty row
    buf[start[last] + ndig[last]] = ord("\n")
    buf[excl[xadj[:-1][empty]] + empty_before[empty]] = ord("\n")
    return buf.tobytes()


def array_blocks(n, xadj, adjncy, block=1 << 22):
    """A graph's arrays (or their memory maps) in blocks of rows, as
    grid_blocks yields them: (first vertex, absolute xadj, adjncy)."""
    for lo in range(0, n, block):
        hi = min(n, lo + block)
        bx = np.asarray(xadj[lo:hi + 1])
        yield lo, bx, np.asarray(adjncy[int(bx[0]):int(bx[-1])])


def evaluate(n, xadj, adjncy, adjwgt, vwgt, part, nparts, blocks=None):
    """Cut and balance of a partition, computed with NumPy in blocks of rows
    (`blocks` replaces the arrays where they are made on the fly, as for the
    scale grid). Returns (cut or None, max part weight / average, part ids in
    range)."""
    part = np.asarray(part)
    k = max(nparts, 1)
    if len(part) != n or (n and (part.min() < 0 or part.max() >= k)):
        return None, float("nan"), False
    if vwgt is None:
        loads, total = np.bincount(part, minlength=k), float(n)
    else:
        loads, total = np.bincount(part, weights=np.asarray(vwgt), minlength=k), float(np.asarray(vwgt).sum())
    max_over_avg = float(loads.max() * k / total) if total else float("nan")
    cut2 = 0
    for lo, bx, ba in (blocks if blocks is not None else array_blocks(n, xadj, adjncy)):
        src = np.repeat(part[lo:lo + len(bx) - 1], np.diff(bx))
        crossing = src != part[ba]
        if adjwgt is not None:
            cut2 += int(np.asarray(adjwgt[int(bx[0]):int(bx[-1])])[crossing].sum())
        else:
            cut2 += int(crossing.sum())
    return cut2 // 2, max_over_avg, True


def check_symmetric_sorted(n, xadj, adjncy):
    """None if the graph is simple, symmetric and sorted, else what is wrong."""
    xadj = np.asarray(xadj)
    adjncy = np.asarray(adjncy)
    rows = np.repeat(np.arange(n, dtype=np.int64), np.diff(xadj))
    if len(adjncy) and (adjncy.min() < 0 or adjncy.max() >= n):
        return "neighbour id out of range"
    if np.any(rows == adjncy):
        return "self loop"
    keys = rows * n + adjncy
    if np.any(np.diff(keys) <= 0):
        return "neighbours not strictly ascending"
    back = np.sort(adjncy * n + rows)
    if not np.array_equal(back, keys):
        return "not symmetric"
    return None


def _self_check():
    """python bench/graphs.py: every generator at small sizes gives a simple,
    symmetric graph with sorted neighbour lists and the expected edge count."""
    cases = {"grid_7x5": 2 * (6 * 5 + 7 * 4), "empty_5": 0, "path_1": 0, "path_2": 2, "path_9": 16,
             "star_6": 12, "rdelaunay_8": None, "ba_300": 4 * 297 + 4, "ba_np_3": 4, "ba_np_300": 4 * 297 + 4,
             "ba_np_100k": 4 * 99997 + 4, "grid_1x1": 0, "grid_1x9": 16, "rdelaunay3d_500": None,
             "powerlaw_2000": None, "rmat_10": None, "chunglu_3000": None}
    bad = 0
    for name, entries in cases.items():
        n, xadj, adjncy, _, _ = generated_loader(name)()
        problem = check_symmetric_sorted(n, xadj, adjncy)
        if problem is None and entries is not None and len(adjncy) != entries:
            problem = f"{len(adjncy)} entries, expected {entries}"
        print(f"{name}: {problem or 'ok'}")
        bad += problem is not None
    # The scale grid is made in blocks of rows and as int32: the same graph.
    _, xadj, adjncy, _, _ = grid_graph(13, 11)
    _, xadj32, adjncy32, _, _ = grid_graph(13, 11, np.int32)
    blocks = list(grid_blocks(13, 11, np.int32, block_rows=2))
    same = (np.array_equal(xadj, xadj32) and np.array_equal(adjncy, adjncy32)
            and np.array_equal(xadj[1:], np.concatenate([bx[1:] for _, bx, _ in blocks]))
            and np.array_equal(adjncy, np.concatenate([ba for _, _, ba in blocks])))
    print(f"grid_13x11 in int32 and in blocks: {'ok' if same else 'differs'}")
    bad += not same
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(_self_check())
