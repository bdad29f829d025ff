#!/usr/bin/env python3
"""One measurement cell, in a process of its own (started by bench.py):

    child.py dravik CACHE_DIR K RUNS OUT           dravik's calls, sweeps, peak memory
    child.py peer NAME CACHE_DIR K FILE RUNS OUT   a peer's calls (FILE: its input file or -; NAME: a peer's child_name)
    child.py balanced CACHE_DIR K IMBALANCE RUNS OUT   dravik_tools.balanced_partition's calls
    child.py scale NAME CACHE_DIR K RUNS OUT       dravik alone on the scale graph (CACHE_DIR: - for a grid)
    child.py construct CACHE_DIR OUT               Graph construction times

Every partitioner is measured the same way: the child loads the graph, makes
one cold call (the first of the process: it pays for whatever the library
sets up on first use, cold caches and fresh memory), then, when that call
took under CHEAP_SECONDS, RUNS warm calls on the same input. The bench shows
the median of the warm calls as the main figure and the cold call beside it.

Writes one JSON object per line to OUT as each stage finishes, so that a
child stopped by the timeout or the memory cap still reports what it did.
"""

import json
import resource
import statistics
import sys
from pathlib import Path

import numpy as np

from graphs import array_blocks, evaluate, grid_blocks, grid_entries, grid_graph, grid_size, load_arrays
from measure import PeakProbe, Timer, clear_refs_works, process_peak_kib, rss_kib, trim_heap

CHEAP_SECONDS = 5.0    # a cold call slower than this (wall clock) is not repeated
SWEEP_RUNS = 5         # g.edge_cut(part) calls; the median is reported
CONSTRUCT_RUNS = 3


class Emitter:
    def __init__(self, path):
        self.f = open(path, "w")

    def __call__(self, **kw):
        self.f.write(json.dumps(kw) + "\n")
        self.f.flush()


def repeat_calls(call, runs, emit):
    """The cold call, then `runs` warm calls if the cold one was cheap. call(i)
    returns the record of call i (its times first); each is emitted as it ends."""
    first = call(0)
    emit(stage="run", i=0, **first)
    if first["wall"] < CHEAP_SECONDS:
        for i in range(1, runs + 1):
            emit(stage="run", i=i, **call(i))


def measure_dravik(g, nparts, runs, emit, check):
    """dravik's calls on a built Graph: the cold call with its peak memory,
    the warm calls, then sweeps of g.edge_cut over the first call's result
    and check(part) -> (cut, max/avg, valid), the result recomputed apart
    from the core."""
    import dravik

    use_clear_refs = clear_refs_works()
    kept = {}

    def call(i):
        if i == 0:
            with PeakProbe(use_clear_refs) as probe:
                with Timer() as t:
                    cut, part = dravik.partition(g, nparts)
            # int32 ids: half the memory of int64 beside a 400 M-vertex Graph.
            kept["part"] = np.asarray(part, dtype=np.int32)
            del part
            return dict(t.record(), peak_kib=probe.kib, cut=cut)
        with Timer() as t:
            cut, part = dravik.partition(g, nparts)
        del part
        return dict(t.record(), cut=cut)

    repeat_calls(call, runs, emit)
    part = kept.pop("part")
    walls, cpus = [], []
    for _ in range(SWEEP_RUNS):
        with Timer() as t:
            g.edge_cut(part)
        walls.append(t.wall)
        cpus.append(t.cpu)
    emit(stage="sweep", wall=statistics.median(walls), cpu=statistics.median(cpus))
    check_cut, max_over_avg, valid = check(part)
    emit(stage="check", cut=check_cut, max_over_avg=max_over_avg, valid=valid)


def child_dravik(cache_dir, nparts, runs, emit):
    import dravik

    n, xadj, adjncy, adjwgt, vwgt = load_arrays(Path(cache_dir), mmap=True)
    g = dravik.Graph(n, xadj, adjncy, adjwgt=adjwgt, vwgt=vwgt)
    # The Graph holds its own copy: drop the mapped input so that it neither
    # counts against the memory cap nor sits in the baseline of the peak.
    del xadj, adjncy, adjwgt, vwgt
    trim_heap()
    # sys.getsizeof reports what the Graph really holds, however the core
    # stores it: the input size that peak memory is measured against.
    emit(stage="graph", graph_bytes=sys.getsizeof(g), clear_refs=clear_refs_works())

    def check(part):
        return evaluate(*load_arrays(Path(cache_dir), mmap=True), part, nparts)

    measure_dravik(g, nparts, runs, emit, check)


def child_peer(name, cache_dir, nparts, extra, runs, emit):
    import peers

    peer = peers.KaHIP(python_api=True) if name == "kahip-python" else peers.peer_from_child_name(name)
    graph = load_arrays(Path(cache_dir), mmap=True)
    call_peer = peer.prepare(graph, nparts, None if extra == "-" else extra)
    use_clear_refs = clear_refs_works()

    def call(i):
        if i == 0:
            # The cold call's peak, as for dravik; a peer that runs as a
            # program of its own reports its process's peak instead.
            with PeakProbe(use_clear_refs) as probe:
                part, times = call_peer()
            times = dict(times, peak_kib=times.pop("process_peak_kib", None) or probe.kib)
        else:
            part, times = call_peer()
            times.pop("process_peak_kib", None)
        cut, max_over_avg, valid = evaluate(*graph, part, nparts)
        return dict(times, cut=cut, max_over_avg=max_over_avg, valid=valid, heaviest=heaviest(graph, part, nparts))

    repeat_calls(call, runs, emit)


def heaviest(graph, part, nparts):
    """The weight of the heaviest part, exact."""
    n, _, _, _, vwgt = graph
    part = np.asarray(part, dtype=np.int64)
    if len(part) != n or n == 0:
        return None
    w = np.ones(n, dtype=np.int64) if vwgt is None else np.asarray(vwgt, dtype=np.int64)
    return int(np.bincount(part, weights=w, minlength=max(nparts, 1)).max())


def child_balanced(cache_dir, nparts, imbalance, runs, emit):
    """dravik_tools.balanced_partition, measured as every peer is: the graph
    in memory as int64 arrays before the clock, a cold call with its peak,
    then warm calls. Each call's result is checked with NumPy (cut, part ids)
    and its parts are compared with the cold call's (the same bits)."""
    import hashlib

    from dravik_tools import CsrArrays, balanced_partition

    graph = load_arrays(Path(cache_dir), mmap=False)
    arrays = CsrArrays(*graph)
    use_clear_refs = clear_refs_works()
    first = {}

    def call(i):
        if i == 0:
            with PeakProbe(use_clear_refs) as probe:
                with Timer() as t:
                    cut, part = balanced_partition(arrays, nparts, imbalance=imbalance)
            times = dict(t.record(), peak_kib=probe.kib)
        else:
            with Timer() as t:
                cut, part = balanced_partition(arrays, nparts, imbalance=imbalance)
            times = t.record()
        digest = hashlib.sha1(np.asarray(part, dtype=np.int64).tobytes()).hexdigest()
        first.setdefault("digest", digest)
        check_cut, max_over_avg, valid = evaluate(*graph, part, nparts)
        return dict(times, cut=cut, max_over_avg=max_over_avg, valid=valid and check_cut == cut,
                    heaviest=heaviest(graph, part, nparts), same=digest == first["digest"])

    repeat_calls(call, runs, emit)


def scale_arrays(name, cache_dir):
    """The scale graph as arrays of the smallest type that holds its ids and
    offsets (int32 up to 2^31 - 1 entries), and a function that yields its
    rows in blocks again for the check. A grid is made here, in blocks of
    rows; any other graph is copied from its cache entry block by block, so
    that no int64 copy of it is ever whole in memory."""
    size = grid_size(name)
    if size is not None:
        width, height = size
        dtype = np.int32 if max(width * height, grid_entries(width, height)) < 2 ** 31 else np.int64
        n, xadj, adjncy, _, _ = grid_graph(width, height, dtype)
        return n, xadj, adjncy, lambda: grid_blocks(width, height, dtype)
    n, xadj_map, adjncy_map, adjwgt, vwgt = load_arrays(Path(cache_dir), mmap=True)
    if adjwgt is not None or vwgt is not None:
        raise SystemExit("the scale graph must be unweighted")
    dtype = np.int32 if len(adjncy_map) < 2 ** 31 and n < 2 ** 31 else np.int64
    xadj = np.empty(len(xadj_map), dtype=dtype)
    adjncy = np.empty(len(adjncy_map), dtype=dtype)
    for lo, bx, ba in array_blocks(n, xadj_map, adjncy_map):
        xadj[lo + 1:lo + len(bx)] = bx[1:]
        adjncy[bx[0]:bx[-1]] = ba
    xadj[0] = 0
    del xadj_map, adjncy_map
    return n, xadj, adjncy, lambda: array_blocks(n, *load_arrays(Path(cache_dir), mmap=True)[1:3])


def child_scale(name, cache_dir, nparts, runs, emit):
    """dravik alone on one big graph: its arrays made in this process (with
    the peak that takes), the Graph built from them, the arrays dropped so
    that the process holds the Graph alone, then the calls as in
    child_dravik, and the process's own peak memory and CPU time."""
    import dravik

    use_clear_refs = clear_refs_works()
    with PeakProbe(use_clear_refs) as probe:
        with Timer() as t:
            n, xadj, adjncy, blocks = scale_arrays(name, cache_dir)
    emit(stage="arrays", n=n, entries=len(adjncy), bytes=xadj.nbytes + adjncy.nbytes, dtype=str(adjncy.dtype),
         peak_kib=probe.kib, process_peak_kib=process_peak_kib(), **t.record())
    with PeakProbe(use_clear_refs) as probe:
        with Timer() as t:
            g = dravik.Graph(n, xadj, adjncy)
    emit(stage="construct", graph_bytes=sys.getsizeof(g), peak_kib=probe.kib,
         process_peak_kib=process_peak_kib(), **t.record())
    del xadj, adjncy
    trim_heap()
    emit(stage="graph", graph_bytes=sys.getsizeof(g), rss_kib=rss_kib(), clear_refs=use_clear_refs)

    def check(part):
        return evaluate(n, None, None, None, None, part, nparts, blocks=blocks())

    measure_dravik(g, nparts, runs, emit, check)
    usage = resource.getrusage(resource.RUSAGE_SELF)
    emit(stage="process", peak_kib=process_peak_kib(), cpu=usage.ru_utime + usage.ru_stime, sys=usage.ru_stime)


def child_construct(cache_dir, emit):
    import dravik

    use_clear_refs = clear_refs_works()
    n, xadj, adjncy, adjwgt, vwgt = load_arrays(Path(cache_dir))
    inputs = (("NumPy int64 arrays", (xadj, adjncy)),
              ("NumPy int32 arrays", (xadj.astype(np.int32), adjncy.astype(np.int32))),
              ("Python lists", (xadj.tolist(), adjncy.tolist())))
    for kind, (x, a) in inputs:
        walls, cpus, peak, graph_bytes = [], [], None, None
        for i in range(CONSTRUCT_RUNS):
            with PeakProbe(use_clear_refs) as probe:
                with Timer() as t:
                    g = dravik.Graph(n, x, a)
            walls.append(t.wall)
            cpus.append(t.cpu)
            if i == 0:
                peak, graph_bytes = probe.kib, sys.getsizeof(g)
            del g
        emit(kind=kind, n=n, entries=len(adjncy), wall=statistics.median(walls), cpu=statistics.median(cpus),
             peak_kib=peak, graph_bytes=graph_bytes)


def main(argv):
    emit = Emitter(argv[-1])
    kind = argv[0]
    if kind == "dravik":
        child_dravik(argv[1], int(argv[2]), int(argv[3]), emit)
    elif kind == "peer":
        child_peer(argv[1], argv[2], int(argv[3]), argv[4], int(argv[5]), emit)
    elif kind == "scale":
        child_scale(argv[1], argv[2], int(argv[3]), int(argv[4]), emit)
    elif kind == "balanced":
        child_balanced(argv[1], int(argv[2]), float(argv[3]), int(argv[4]), emit)
    elif kind == "construct":
        child_construct(argv[1], emit)
    else:
        raise SystemExit(f"unknown child kind {kind!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
