"""Throughput of many graphs: dravik partitions one graph on the thread that
calls it, so a batch of graphs is spread over threads, processes or a
cluster. This measures graphs per second and the CPU time spent, for each
way of running, on two batches:

- meshes: 2,000 triangulated meshes of about 20,000 vertices (a mesh per
  time step of a simulation);
- small: 100,000 graphs of 30 to 300 vertices (a dataset of small graphs).

Ways: one process (CPython 3.11, the GIL), two threads on it, one process
and two threads on the free-threaded CPython 3.14 (`--ft-python`, default
.venv-ft/bin/python, which .ci/freethreaded.sh installs), and a Dask
LocalCluster of two worker processes with one thread each, one task per
graph and several graphs per task (dask_batch). Each way runs in a child
process of its own. The batch goes through in rounds (`--round` graphs):
each round is generated untimed, then partitioned (and, on the cluster,
shipped there and back) on the clock, so memory stays bounded.

    python bench/many_graphs.py                     # the full batches, a few minutes
    python bench/many_graphs.py --meshes 200 --small 10000
    python bench/many_graphs.py --ways one,dask    # a subset of the ways

Prints a Markdown table on stdout, progress on stderr. CPU time is user +
system of every process that works: the child (scheduler included, for
Dask) and, for Dask, the workers.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

REPO = Path(__file__).resolve().parents[1]

NPARTS = 8
# way -> (interpreter kind, threads, description)
WAYS = {
    "one": ("gil", 1, "one process"),
    "threads": ("gil", 2, "2 threads, GIL"),
    "ft-one": ("ft", 1, "one process, 3.14t"),
    "ft-threads": ("ft", 2, "2 threads, 3.14t"),
    "dask": ("gil", 1, "Dask, 2 worker processes, 1 task per graph"),
    "dask-batch": ("gil", 1, "Dask, 2 worker processes, batched tasks"),
}


# --------------------------------------------------------------------------
# Graphs

_TEMPLATES: dict[tuple[int, int, int], object] = {}


def tri_mesh(cols, rows, step):
    """A triangulated cols x rows grid whose diagonals turn with `step`."""
    from dravik_tools import from_edges

    key = (cols, rows, step % 3)
    if key not in _TEMPLATES:
        ids = np.arange(cols * rows, dtype=np.int64).reshape(rows, cols)
        right = np.column_stack([ids[:, :-1].ravel(), ids[:, 1:].ravel()])
        up = np.column_stack([ids[:-1, :].ravel(), ids[1:, :].ravel()])
        rising = (np.add.outer(np.arange(rows - 1), np.arange(cols - 1)) + step) % 3 != 0
        a, b, c, d = ids[:-1, :-1], ids[:-1, 1:], ids[1:, :-1], ids[1:, 1:]
        diag = np.where(rising[..., None], np.stack([a, d], -1), np.stack([b, c], -1)).reshape(-1, 2)
        _TEMPLATES[key] = from_edges(np.concatenate([right, up, diag]), n=cols * rows)
    t = _TEMPLATES[key]
    # A copy of its own, as if each graph had been read or computed anew.
    return t._replace(xadj=t.xadj.copy(), adjncy=t.adjncy.copy())


def batch(kind, start, count, seed=1):
    """Graphs start .. start+count-1 of a batch, the same in every process."""
    graphs = []
    for i in range(start, start + count):
        if kind == "meshes":
            graphs.append(tri_mesh(139 + i % 5, 144, i))  # 20,016 to 20,592 vertices
        else:
            rng = np.random.default_rng((seed, i))
            n = int(rng.integers(30, 301))
            cols = int(rng.integers(5, 16))
            graphs.append(tri_mesh(cols, max(2, n // cols), i))
    return graphs


# --------------------------------------------------------------------------
# The child: one way, one batch

def cpu_now():
    t = os.times()
    return t.user + t.system


def run_child(args):
    from dravik_tools import GraphBatch, partition_arrays, partition_batch

    kind, way, total, per_round = args.kind, args.way, args.count, args.round
    threads = WAYS[way][1]
    client = cluster = pool = None
    if way.startswith("dask"):
        from dask.distributed import Client, LocalCluster

        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None)
        client = Client(cluster)
        client.run(lambda: None)  # workers up before the clock
    elif threads > 1:
        pool = ThreadPoolExecutor(threads)
    chunk = args.dask_batch if way == "dask-batch" else 1
    wall = cpu = 0.0
    worker_cpu = 0.0
    cuts = 0
    failed = 0
    for start in range(0, total, per_round):
        graphs = batch(kind, start, min(per_round, total - start))
        if client is not None:
            before = client.run(cpu_now)
        c0, w0 = cpu_now(), time.perf_counter()
        if client is not None:
            if chunk == 1:
                futures = client.map(partition_arrays, client.scatter(graphs, hash=False), nparts=NPARTS, pure=False)
                outcomes = client.gather(futures)
            else:
                chunks = [GraphBatch.pack(graphs[i : i + chunk]) for i in range(0, len(graphs), chunk)]
                futures = client.map(partition_batch, client.scatter(chunks, hash=False), nparts=NPARTS, pure=False)
                outcomes = [o for part in client.gather(futures) for o in part]
        elif pool is not None:
            outcomes = list(pool.map(lambda g: partition_arrays(g, NPARTS), graphs))
        else:
            outcomes = [partition_arrays(g, NPARTS) for g in graphs]
        wall += time.perf_counter() - w0
        cpu += cpu_now() - c0
        if client is not None:
            after = client.run(cpu_now)
            worker_cpu += sum(after[w] - before[w] for w in after)
            del futures
        for o in outcomes:
            if isinstance(o, Exception):
                failed += 1
            else:
                cuts += o[0]
    if client is not None:
        client.close()
        cluster.close()
    if pool is not None:
        pool.shutdown()
    print(json.dumps({"wall": wall, "cpu": cpu + worker_cpu, "graphs": total, "cuts": cuts, "failed": failed,
                      "python": sys.version.split()[0] + ("t" if "free-threading" in sys.version else "")}))


# --------------------------------------------------------------------------
# The parent: every way on every batch, one child each

def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--meshes", type=int, default=2000, help="meshes of about 20,000 vertices (default 2000)")
    p.add_argument("--small", type=int, default=100000, help="graphs of 30-300 vertices (default 100000)")
    p.add_argument("--ways", default=",".join(WAYS), help="comma-separated subset of " + ", ".join(WAYS))
    p.add_argument("--round", type=int, default=0, help="graphs per round (default 100 meshes, 5000 small graphs)")
    p.add_argument("--dask-batch", type=int, default=0, help="graphs per task for dask-batch (default 10 meshes, 500 small)")
    p.add_argument("--dask-single-limit", type=int, default=5000,
                   help="at most this many graphs go one per task (the rest would take minutes)")
    p.add_argument("--ft-python", default=str(REPO / ".venv-ft" / "bin" / "python"))
    p.add_argument("--child", nargs=2, metavar=("WAY", "KIND"), help=argparse.SUPPRESS)
    p.add_argument("--count", type=int, help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.child:
        args.way, args.kind = args.child
        run_child(args)
        return 0

    rows = []
    load_before = os.getloadavg()[0]
    for kind, count in (("meshes", args.meshes), ("small", args.small)):
        if count <= 0:
            continue
        per_round = args.round or (100 if kind == "meshes" else 5000)
        dask_batch = args.dask_batch or (10 if kind == "meshes" else 500)
        base = None
        for way in args.ways.split(","):
            interp, _, label = WAYS[way]
            python = args.ft_python if interp == "ft" else sys.executable
            if interp == "ft" and not Path(python).exists():
                print(f"{way}: no free-threaded interpreter at {python} (bash .ci/freethreaded.sh makes one)", file=sys.stderr)
                continue
            n = min(count, args.dask_single_limit) if way == "dask" else count
            if way == "dask-batch":
                label = f"Dask, 2 worker processes, {dask_batch} graphs per task"
            print(f"{kind}: {label}, {n} graphs ...", file=sys.stderr, flush=True)
            cmd = [python, __file__, "--child", way, kind, "--count", str(n), "--round", str(per_round),
                   "--dask-batch", str(dask_batch)]
            out = subprocess.run(cmd, capture_output=True, text=True)
            if out.returncode != 0:
                print(out.stderr[-3000:], file=sys.stderr)
                rows.append((kind, label, "?", n, None))
                continue
            r = json.loads(out.stdout.strip().splitlines()[-1])
            rate = r["graphs"] / r["wall"]
            if way == "one":
                base = rate
            rows.append((kind, label, r["python"], n, r, rate, base))
    print(f"Many graphs, {NPARTS} parts each; {os.cpu_count()} cores; {time.strftime('%Y-%m-%d %H:%M')}; "
          f"load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after (other work slows the parallel ways)\n")
    print("| batch | way | Python | graphs | wall s | graphs/s | CPU s (all processes) | CPU ms / graph | graphs/s vs one process |")
    print("|:--|:--|:--|--:|--:|--:|--:|--:|--:|")
    cuts: dict[tuple[str, int], set[int]] = {}
    for kind, label, python, n, r, *rest in rows:
        if r is None:
            print(f"| {kind} | {label} | {python} | {n} | failed | | | | |")
            continue
        rate, base = rest
        cuts.setdefault((kind, n), set()).add(r["cuts"])
        failed = f" ({r['failed']} failed)" if r["failed"] else ""
        versus = f"{rate / base:.2f}" if base else "-"
        print(f"| {kind} | {label} | {python} | {n}{failed} | {r['wall']:.2f} | {rate:,.0f} | {r['cpu']:.2f} | "
              f"{1000 * r['cpu'] / n:.3f} | {versus} |")
    same = all(len(c) == 1 for c in cuts.values())
    print("\nEvery way returned the same cuts." if same else "\nWARNING: the ways returned different cuts.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
