#!/usr/bin/env python3
"""One measurement, in a process of its own (started by bench.py):

    child.py dravik CACHE_DIR K OUT         partition calls, sweeps, peak memory
    child.py peer NAME CACHE_DIR K FILE OUT one peer call (FILE: its input file or -)
    child.py construct CACHE_DIR OUT        Graph construction times

Writes one JSON object per line to OUT as each stage finishes, so that a
child stopped by the timeout or the memory cap still reports what it did.
"""

import json
import statistics
import sys
from pathlib import Path

import numpy as np

from graphs import evaluate, graph_memory_bytes, load_arrays
from measure import PeakProbe, Timer, clear_refs_works, trim_heap

PARTITION_RUNS = 3     # partition calls when the first is cheap; medians are reported
CHEAP_SECONDS = 5.0    # a first call slower than this (wall clock) is not repeated
SWEEP_RUNS = 5         # g.edge_cut(part) calls; the median is reported
CONSTRUCT_RUNS = 3


class Emitter:
    def __init__(self, path):
        self.f = open(path, "w")

    def __call__(self, **kw):
        self.f.write(json.dumps(kw) + "\n")
        self.f.flush()


def child_dravik(cache_dir, nparts, emit):
    import dravik

    use_clear_refs = clear_refs_works()
    n, xadj, adjncy, adjwgt, vwgt = load_arrays(Path(cache_dir), mmap=True)
    g = dravik.Graph(n, xadj, adjncy, adjwgt=adjwgt, vwgt=vwgt)
    emit(stage="graph", input_bytes=graph_memory_bytes(n, len(adjncy), adjwgt is not None, vwgt is not None),
         clear_refs=use_clear_refs)
    # The Graph holds its own copy: drop the mapped input so that it neither
    # counts against the memory cap nor sits in the baseline of the peak.
    del xadj, adjncy, adjwgt, vwgt
    trim_heap()

    with PeakProbe(use_clear_refs) as probe:
        with Timer() as t:
            cut, part = dravik.partition(g, nparts)
    emit(stage="run", wall=t.wall, cpu=t.cpu, peak_kib=probe.kib, cut=cut)
    first_wall = t.wall

    part_np = np.asarray(part, dtype=np.int64)
    del part
    walls, cpus = [], []
    for _ in range(SWEEP_RUNS):
        with Timer() as t:
            g.edge_cut(part_np)
        walls.append(t.wall)
        cpus.append(t.cpu)
    emit(stage="sweep", wall=statistics.median(walls), cpu=statistics.median(cpus))

    # Independent check of the result and the balance, with NumPy.
    arrays = load_arrays(Path(cache_dir), mmap=True)
    check_cut, max_over_avg, valid = evaluate(*arrays, part_np, nparts)
    del arrays, part_np
    emit(stage="check", cut=check_cut, max_over_avg=max_over_avg, valid=valid)

    if first_wall < CHEAP_SECONDS:
        for _ in range(PARTITION_RUNS - 1):
            with Timer() as t:
                result = dravik.partition(g, nparts)
            emit(stage="run", wall=t.wall, cpu=t.cpu, cut=result[0])
            del result


def child_peer(name, cache_dir, nparts, extra, emit):
    import peers

    peer = {p.name: p for p in peers.all_peers()}.get(name)
    if name == "kahip-python":
        peer = peers.KaHIP(python_api=True)
    graph = load_arrays(Path(cache_dir), mmap=True)
    part, wall, cpu = peer.run(graph, nparts, None if extra == "-" else extra)
    emit(stage="run", wall=wall, cpu=cpu)
    cut, max_over_avg, valid = evaluate(*graph, part, nparts)
    emit(stage="check", cut=cut, max_over_avg=max_over_avg, valid=valid)


def child_construct(cache_dir, emit):
    import dravik

    use_clear_refs = clear_refs_works()
    n, xadj, adjncy, adjwgt, vwgt = load_arrays(Path(cache_dir))
    lists = (xadj.tolist(), adjncy.tolist())
    for kind, (x, a) in (("NumPy int64 arrays", (xadj, adjncy)), ("Python lists", lists)):
        walls, cpus, peak = [], [], None
        for i in range(CONSTRUCT_RUNS):
            with PeakProbe(use_clear_refs) as probe:
                with Timer() as t:
                    g = dravik.Graph(n, x, a)
            walls.append(t.wall)
            cpus.append(t.cpu)
            if i == 0:
                peak = probe.kib
            del g
        emit(kind=kind, n=n, entries=len(adjncy), wall=statistics.median(walls), cpu=statistics.median(cpus),
             peak_kib=peak, input_bytes=graph_memory_bytes(n, len(adjncy), False, False))


def main(argv):
    emit = Emitter(argv[-1])
    kind = argv[0]
    if kind == "dravik":
        child_dravik(argv[1], int(argv[2]), emit)
    elif kind == "peer":
        child_peer(argv[1], argv[2], int(argv[3]), argv[4], emit)
    elif kind == "construct":
        child_construct(argv[1], emit)
    else:
        raise SystemExit(f"unknown child kind {kind!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
