"""Draw the parts of a 2D mesh in colour (NumPy and matplotlib).

    python examples/plot_partition.py [OUTDIR] [NPARTS]

Builds a triangle mesh of a plate with a hole, partitions it into NPARTS
parts (default 8) and draws each part in its own colour, twice: once with
the vertices numbered row by row, and once with the same mesh's vertices
numbered in a shuffled order. The first comes out close to even; in the
second one part takes nearly the whole mesh, because dravik's result depends
on the storage order (see docs/guide.md). Writes partition_mesh.png and
partition_shuffled.png to OUTDIR (default: docs/ of the repository).
"""

from __future__ import annotations

import sys
from collections.abc import Sequence
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt
from matplotlib.colors import ListedColormap
from matplotlib.tri import Triangulation

import dravik
from dravik_tools import report

Points = npt.NDArray[np.float64]
Triangles = npt.NDArray[np.int64]


def plate_mesh(nx: int, ny: int) -> tuple[Points, Triangles]:
    """Points of an nx x ny grid over [0, 2] x [0, 1] minus a round hole,
    numbered row by row, and the triangles (two per grid cell) between them."""
    x, y = np.meshgrid(np.linspace(0.0, 2.0, nx), np.linspace(0.0, 1.0, ny))
    keep = (x - 0.7) ** 2 + (y - 0.5) ** 2 > 0.25**2
    ids = np.full((ny, nx), -1, dtype=np.int64)
    ids[keep] = np.arange(int(keep.sum()))
    a, b = ids[:-1, :-1], ids[:-1, 1:]  # lower-left, lower-right corner of each cell
    c, d = ids[1:, :-1], ids[1:, 1:]  # upper-left, upper-right
    tris = np.concatenate([np.stack([a, b, d], axis=-1).reshape(-1, 3), np.stack([a, d, c], axis=-1).reshape(-1, 3)])
    tris = tris[(tris >= 0).all(axis=1)]
    points = np.column_stack([x[keep], y[keep]])
    return points, tris


def shuffle_vertices(points: Points, tris: Triangles, seed: int) -> tuple[Points, Triangles]:
    """The same mesh with its vertices renumbered in a random (seeded) order."""
    order = np.random.default_rng(seed).permutation(len(points))  # new id -> old id
    new_id = np.empty_like(order)
    new_id[order] = np.arange(len(order))
    return points[order], new_id[tris]


def mesh_graph(n: int, tris: Triangles) -> dravik.Graph:
    """The graph of the triangle sides: every side once, stored from both
    ends, neighbours in ascending order."""
    sides = np.concatenate([tris[:, [0, 1]], tris[:, [1, 2]], tris[:, [2, 0]]])
    sides = np.unique(np.sort(sides, axis=1), axis=0)
    u = np.concatenate([sides[:, 0], sides[:, 1]])
    v = np.concatenate([sides[:, 1], sides[:, 0]])
    order = np.lexsort((v, u))
    xadj = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(np.bincount(u, minlength=n), out=xadj[1:])
    return dravik.Graph(n, xadj, v[order])


def draw(points: Points, tris: Triangles, part: Sequence[int], nparts: int, title: str, path: Path) -> None:
    """Fills every triangle with the colour of the part that holds most of
    its corners (the first corner's part on a three-way tie), and marks the
    vertices of the parts that fill no triangle that way. The colours are
    tab10's, repeating every 10 parts, whatever nparts is."""
    p = np.asarray(part, dtype=np.int64)[tris]
    face = np.where(p[:, 1] == p[:, 2], p[:, 1], p[:, 0])
    # Part p gets colour p % 10 of tab10, whatever nparts is (it can be
    # far beyond the number of vertices).
    colours = ListedColormap([plt.get_cmap("tab10")(i) for i in range(10)])
    fig, ax = plt.subplots(figsize=(6.0, 3.4), dpi=100)
    ax.tripcolor(Triangulation(points[:, 0], points[:, 1], tris), facecolors=(face % 10).astype(float),
                 cmap=colours, vmin=-0.5, vmax=9.5)
    small = ~np.isin(np.asarray(part), face)
    ax.scatter(points[small, 0], points[small, 1], s=9, c=np.asarray(part)[small] % 10, cmap=colours,
               vmin=-0.5, vmax=9.5, edgecolors="black", linewidths=0.3)
    ax.set_aspect("equal")
    ax.set_axis_off()
    ax.set_title(title, fontsize=9)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def nparts_argument(text: str) -> int:
    """NPARTS as dravik takes it: a whole number from 0 to 2**64 - 1."""
    if not (text.isascii() and text.isdigit()) or int(text) >= 2**64:
        raise ValueError(f"NPARTS must be a whole number from 0 to 2**64 - 1, not {text!r}")
    return int(text)


def main(argv: Sequence[str]) -> int:
    if len(argv) > 3:
        print("usage: python examples/plot_partition.py [OUTDIR] [NPARTS]", file=sys.stderr)
        return 2
    outdir = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent / "docs"
    try:
        nparts = nparts_argument(argv[2]) if len(argv) > 2 else 8
        if not outdir.is_dir():
            raise ValueError(f"OUTDIR {str(outdir)!r} is not a directory")
    except ValueError as exc:
        print(f"plot_partition.py: error: {exc}", file=sys.stderr)
        return 2
    points, tris = plate_mesh(60, 30)
    n = len(points)
    for name, label, (pts, tr) in (
        ("partition_mesh.png", "Vertices stored row by row", (points, tris)),
        ("partition_shuffled.png", "Same mesh, vertices stored shuffled", shuffle_vertices(points, tris, seed=1)),
    ):
        cut, part = dravik.partition(mesh_graph(n, tr), nparts)
        result = report(part, nparts, cut)
        empty = len(result.empty_parts)
        title = (f"{label}: {n} vertices, {nparts} parts, edge cut {cut}\n"
                 f"largest part / average {result.imbalance:.2f}, "
                 + (f"{empty} empty parts" if empty else "no empty part"))
        try:
            draw(pts, tr, part, nparts, title, outdir / name)
        except OSError as exc:  # OUTDIR not writable, say
            print(f"plot_partition.py: error: {exc}", file=sys.stderr)
            return 2
        print(f"{outdir / name}: {title.replace(chr(10), '; ')}")
        result.print_warnings()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
