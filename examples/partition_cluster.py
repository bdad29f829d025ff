"""Partition many graphs on a Dask cluster.

    pip install "dask[distributed]"
    python examples/partition_cluster.py [NPARTS] [--graphs N] [--batch B] [--broken]
                                         [--workers W | --scheduler ADDRESS]

Partitions a batch of meshes (one per time step of a simulation, say) on
the workers of a Dask cluster: a local one of W worker processes (default
2) or the cluster whose scheduler is at ADDRESS. --broken adds a graph with
a neighbour id out of range, to show how a bad graph fails alone.

dravik partitions one graph on the thread that calls it, so graphs go to
different workers, not pieces of one graph. A dravik.Graph cannot be
pickled; the arrays can, so they are shipped and every worker builds its
Graph. The worker calls `dravik_tools.partition_arrays`, which raises an
internal failure (a BaseException) as `GraphError`, a ValueError: a broken
graph then fails its own task with dravik's message, the others complete.
Results come back in the order of the graphs:

    from dask.distributed import Client
    client = Client("tcp://scheduler:8786")          # or Client(LocalCluster(...))
    outcomes = partition_on_cluster(client, graphs, nparts)   # graphs: CsrArrays
    for arrays, outcome in zip(graphs, outcomes):
        if isinstance(outcome, Exception): ...       # GraphError, TypeError, ValueError
        else: cut, part = outcome

With many small graphs (hundreds of vertices), pass batch=500 or so: a task
costs the scheduler about a millisecond, far more than such a partition,
so each task then carries a batch (a `dravik_tools.GraphBatch`, which ships
as five arrays, partitioned by `dravik_tools.partition_batch`), and a broken
graph fails its own slot of the batch instead of a task.
"""

from __future__ import annotations

import argparse
import sys
from collections.abc import Callable, Sequence
from typing import NoReturn

import numpy as np
from dask.distributed import Client, Future, LocalCluster, wait

from dravik_tools import CsrArrays, GraphBatch, Outcome, from_edges, partition_arrays, partition_batch, report


def partition_on_cluster(client: Client, graphs: Sequence[CsrArrays], nparts: int, batch: int = 1) -> list[Outcome]:
    """Partitions every graph on the cluster's workers and returns, in the
    order of `graphs`, each one's (edge_cut, part) or the exception it
    raised. With batch > 1, every task carries that many graphs."""
    if batch <= 1:
        # scatter ships each graph's arrays to a worker once, outside the
        # task graph, and the task runs where its data is.
        futures: list[Future[Outcome]] = client.map(partition_arrays, client.scatter(list(graphs)), nparts=nparts, pure=False)
        wait(futures)
        done = [f for f in futures if f.status == "finished"]
        results = iter(client.gather(done))
        return [next(results) if f.status == "finished" else _exception(f) for f in futures]
    # A GraphBatch ships as five arrays, however many graphs it holds.
    chunks = [GraphBatch.pack(graphs[i : i + batch]) for i in range(0, len(graphs), batch)]
    batches: list[Future[list[Outcome]]] = client.map(partition_batch, client.scatter(chunks), nparts=nparts, pure=False)
    outcomes: list[Outcome] = []
    for chunk in client.gather(batches):
        outcomes.extend(chunk)
    return outcomes


def _exception(future: Future[Outcome]) -> Exception:
    exc = future.exception()
    return exc if isinstance(exc, Exception) else RuntimeError(repr(exc))


def mesh(cols: int, rows: int, step: int) -> CsrArrays:
    """A triangulated cols x rows grid whose diagonals turn with the time
    step, so that every step is a slightly different graph."""
    ids = np.arange(cols * rows).reshape(rows, cols)
    right = np.column_stack([ids[:, :-1].ravel(), ids[:, 1:].ravel()])
    up = np.column_stack([ids[:-1, :].ravel(), ids[1:, :].ravel()])
    rising = (np.add.outer(np.arange(rows - 1), np.arange(cols - 1)) + step) % 3 != 0
    a, b, c, d = ids[:-1, :-1], ids[:-1, 1:], ids[1:, :-1], ids[1:, 1:]
    diagonal = np.where(rising[..., None], np.stack([a, d], -1), np.stack([b, c], -1)).reshape(-1, 2)
    return from_edges(np.concatenate([right, up, diagonal]), n=cols * rows)


class Parser(argparse.ArgumentParser):
    """argparse, saying what is wrong in one line as the other recipes do
    (`-h` shows the usage)."""

    def error(self, message: str) -> NoReturn:
        self.exit(2, f"{self.prog}: error: {message}\n")


def at_least(low: int, high: int | None = None) -> Callable[[str], int]:
    """An argparse type: a whole number from `low` (to `high`)."""
    def parse(text: str) -> int:
        if not (text.isascii() and text.isdigit()) or int(text) < low or high is not None and int(text) > high:
            raise argparse.ArgumentTypeError(
                f"a whole number {f'from {low} to {high}' if high is not None else f'of at least {low}'} is needed, not {text!r}")
        return int(text)
    return parse


def main(argv: Sequence[str]) -> int:
    parser = Parser(prog="partition_cluster.py", description="Partition many graphs on a Dask cluster.")
    parser.add_argument("nparts", type=at_least(0, 2**64 - 1), nargs="?", default=8)
    parser.add_argument("--graphs", type=at_least(0), default=20, help="number of meshes (default 20)")
    parser.add_argument("--batch", type=at_least(1), default=1, help="graphs per task (default 1)")
    parser.add_argument("--broken", action="store_true", help="add a graph with a neighbour id out of range")
    parser.add_argument("--workers", type=at_least(1), default=2, help="worker processes of the local cluster")
    parser.add_argument("--scheduler", help="address of a running scheduler instead of a local cluster")
    args = parser.parse_args(argv[1:])

    graphs = [mesh(120, 100, step) for step in range(args.graphs)]
    if args.broken:
        graphs.insert(len(graphs) // 2, CsrArrays(3, np.array([0, 1, 2, 2]), np.array([1, 7])))
    if args.scheduler:
        try:
            client = Client(args.scheduler, timeout=10)
        except (OSError, ValueError, TypeError) as exc:  # no scheduler there, or not an address
            print(f"partition_cluster.py: error: no scheduler at {args.scheduler!r}: {exc}", file=sys.stderr)
            return 2
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        outcomes = partition_on_cluster(client, graphs, args.nparts, args.batch)
    finally:
        client.close()
        if not args.scheduler:
            cluster.close()

    failed = 0
    for i, (arrays, outcome) in enumerate(zip(graphs, outcomes)):
        if isinstance(outcome, Exception):
            failed += 1
            print(f"graph {i}: failed: {outcome}")
            continue
        cut, part = outcome
        summary = report(part, args.nparts, cut, arrays.vwgt)
        print(f"graph {i}: {arrays.n} vertices, edge cut {cut}, largest part / average {summary.imbalance:.3f}")
        for text in summary.warnings():
            print(f"warning: graph {i}: {text}", file=sys.stderr)
    print(f"{len(graphs) - failed} of {len(graphs)} graphs partitioned, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
