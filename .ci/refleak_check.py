"""Reference-leak check of the dravik module and of the balanced engine's
extension (dravik_tools._balanced) on a debug build of CPython.

Runs every case (normal results and error paths) a few times to warm the
interpreter's caches, then in measured rounds, and requires that neither
sys.gettotalrefcount() nor sys.getallocatedblocks() grows across any
measured round, as CPython's own `-R 3:3` does. Needs a --with-pydebug
interpreter; exits non-zero naming each leaking case.

    python3.15-dbg .ci/refleak_check.py
"""

import array
import ctypes
import gc
import importlib.machinery
import importlib.util
import os
import pickle
import signal
import sys

import dravik
from dravik import Graph, partition

WARMUPS, ROUNDS, REPEAT = 3, 3, 8

TRIANGLE = (3, [0, 2, 4, 6], [1, 2, 0, 2, 0, 1])


def grid(rows, cols):
    n = rows * cols
    xadj, adjncy = [0], []
    for v in range(n):
        r, c = divmod(v, cols)
        for u, ok in ((v - cols, r > 0), (v - 1, c > 0), (v + 1, c < cols - 1), (v + cols, r < rows - 1)):
            if ok:
                adjncy.append(u)
        xadj.append(len(adjncy))
    return n, xadj, adjncy


GRID = grid(12, 12)
BIG = grid(300, 300)
BIG_GRAPH = Graph(*BIG)


class Idx:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Boom(Exception):
    pass


class RaisingIndex:
    def __index__(self):
        raise Boom("index refused")


class BreaksMidway:
    def __len__(self):
        return 4

    def __getitem__(self, i):
        if i == 2:
            raise Boom("midway")
        return 0


class NoteRefusingError(Exception):
    def add_note(self, note):
        raise RuntimeError("add_note refused")


class IndexFailsWithNoteRefusingError:
    def __index__(self):
        raise NoteRefusingError("index failed")


class LyingList(list):
    def __len__(self):
        return 2**31


class Stop(Exception):
    pass


def stop_on_alarm(signum, frame):
    raise Stop(signum)


def interrupted(call):
    """Runs call with a SIGALRM 2 ms away whose handler raises."""
    previous = signal.signal(signal.SIGALRM, stop_on_alarm)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.002)
        try:
            call()
        except Stop:
            pass
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def normal_cases():
    g = Graph(*GRID)
    yield "graph from lists", lambda: Graph(*GRID)
    yield "graph from tuples and weights", lambda: Graph(
        GRID[0], tuple(GRID[1]), tuple(GRID[2]), adjwgt=[2] * len(GRID[2]), vwgt=[1] * GRID[0])
    yield "graph from range, bytes, array", lambda: Graph(
        3, range(0, 7, 2), bytes(TRIANGLE[2]), adjwgt=array.array("q", [1] * 6), vwgt=memoryview(b"\x01\x02\x03"))
    yield "graph from index objects", lambda: Graph(Idx(3), [Idx(v) for v in TRIANGLE[1]], TRIANGLE[2])
    yield "graph from a lying length", lambda: Graph(3, LyingList(TRIANGLE[1]), LyingList(TRIANGLE[2]))
    yield "repr, n, sizeof", lambda: (repr(g), g.n, sys.getsizeof(g))
    yield "edge_cut", lambda: g.edge_cut([v % 3 for v in range(g.n)])
    yield "partition trivial", lambda: (partition(g, 0), partition(g, 1), partition(g, g.n))
    yield "partition multilevel", lambda: (partition(g, 2), partition(g, 5))
    yield "partition keywords", lambda: partition(nparts=3, graph=g)
    try:
        import numpy as np
    except ImportError:
        return
    yield "graph from numpy", lambda: Graph(np.int64(GRID[0]), np.array(GRID[1]), np.array(GRID[2], dtype=">i4"))
    yield "numpy subclass read by iteration", lambda: Graph(
        1, np.array([0, 1]).view(type("N", (np.ndarray,), {"__getitem__": [0, 1].__getitem__})), [0])


def error_cases():
    g = Graph(*TRIANGLE)
    bad = Graph(4, [0, 1, 2, 3, 4], [1, 0, 3, 9])
    yield "binding: missing", lambda: Graph()
    yield "binding: too many", lambda: Graph(0, [0], [], None, None, None)
    yield "binding: unexpected keyword", lambda: Graph(0, [0], [], weights=[])
    yield "binding: duplicate", lambda: partition(g, 2, graph=g)
    yield "binding: edge_cut missing", lambda: g.edge_cut()
    yield "conversion: str", lambda: Graph(1, "x", [])
    yield "conversion: None", lambda: Graph(1, None, [])
    yield "conversion: set", lambda: g.edge_cut({0, 1})
    yield "conversion: float element", lambda: Graph(1, [0, 1.0], [])
    yield "conversion: negative", lambda: Graph(2, [0, 1, 2], [1, -1])
    yield "conversion: too big weight", lambda: Graph(2, [0, 1, 2], [1, 0], adjwgt=[2**63, 0])
    yield "conversion: index raises", lambda: g.edge_cut([0, RaisingIndex(), 0])
    yield "conversion: iteration breaks", lambda: Graph(3, BreaksMidway(), [])
    yield "conversion: add_note refused", lambda: Graph(IndexFailsWithNoteRefusingError(), [0], [])
    yield "conversion: memoryview standard order", lambda: Graph(1, memoryview((ctypes.c_int64 * 2)()), [])
    yield "length: xadj", lambda: Graph(3, [0, 1], [])
    yield "length: adjwgt", lambda: Graph(*TRIANGLE, adjwgt=[1])
    yield "length: vwgt", lambda: Graph(*TRIANGLE, vwgt=[1])
    yield "not a Graph", lambda: partition([0, 1], 2)
    yield "nparts overflow", lambda: partition(g, -1)
    yield "internal failure: edge_cut", lambda: g.edge_cut([0])
    yield "internal failure: partition", lambda: partition(bad, 2)
    yield "internal failure: weight overflow", lambda: partition(
        Graph(4, [0, 1, 3, 5, 6], [1, 0, 2, 1, 3, 2], adjwgt=[2**62] * 6), 2)
    yield "internal failure pickled", lambda: pickle.loads(pickle.dumps(catch(lambda: g.edge_cut([0]))))
    yield "interrupted partition", lambda: interrupted(lambda: partition(BIG_GRAPH, 16))
    yield "interrupted conversion", lambda: interrupted(lambda: [Graph(*BIG) for _ in range(50)])


def balanced_engine():
    """dravik_tools._balanced, loaded from its file: importing dravik_tools
    would import NumPy, which the debug interpreter goes without. None where
    it is not installed."""
    spec = importlib.util.find_spec("dravik_tools")
    for location in (spec.submodule_search_locations or []) if spec else []:
        for suffix in importlib.machinery.EXTENSION_SUFFIXES:
            path = os.path.join(location, "_balanced" + suffix)
            if os.path.exists(path):
                loader = importlib.machinery.ExtensionFileLoader("dravik_tools._balanced", path)
                found = importlib.util.spec_from_file_location("dravik_tools._balanced", path, loader=loader)
                module = importlib.util.module_from_spec(found)
                loader.exec_module(module)
                return module
    return None


def balanced_cases(engine):
    """The engine's one function on int64 buffers (array.array), as
    balanced_partition calls it: results, a refused graph, its errors."""
    q = lambda values: array.array("q", values)
    tri = (3, q(TRIANGLE[1]), q(TRIANGLE[2]))
    big = (BIG[0], q(BIG[1]), q(BIG[2]))
    one_sided = (3, q([0, 1, 1, 1]), q([1]))
    yield "balanced: result", lambda: engine.partition(*tri, None, None, 2, 2, False)
    yield "balanced: weights, trivial counts", lambda: [engine.partition(
        *tri, q([1] * 6), q([2, 1, 1]), k, 3, True) for k in (1, 2, 3)]
    yield "balanced: refused", lambda: engine.partition(*one_sided, None, None, 2, 2, False)
    yield "balanced: too few arguments", lambda: engine.partition(*tri)
    yield "balanced: not a buffer", lambda: engine.partition(3, list(TRIANGLE[1]), q(TRIANGLE[2]), None, None, 2, 2, 0)
    yield "balanced: not int64", lambda: engine.partition(3, array.array("i", TRIANGLE[1]), q(TRIANGLE[2]),
                                                           None, None, 2, 2, 0)
    yield "balanced: negative count", lambda: engine.partition(*tri, None, None, -1, 2, False)
    yield "balanced: interrupted", lambda: interrupted(lambda: engine.partition(*big, None, None, 16, 5800, False))


def catch(call):
    try:
        call()
    except BaseException as err:
        return err
    raise AssertionError("no error")


def run(call):
    for _ in range(REPEAT):
        try:
            call()
        except (Exception, dravik.Graph.InternalError):
            pass


def measure(call):
    """Growth of (total refcount, allocated blocks) in each measured round."""
    clear = getattr(sys, "_clear_internal_caches", None) or sys._clear_type_cache
    growth = []
    for i in range(WARMUPS + ROUNDS):
        gc.collect()
        clear()
        refs, blocks = sys.gettotalrefcount(), sys.getallocatedblocks()
        run(call)
        gc.collect()
        clear()
        if i >= WARMUPS:
            growth.append((sys.gettotalrefcount() - refs, sys.getallocatedblocks() - blocks))
    return growth


def main():
    if not hasattr(sys, "gettotalrefcount"):
        sys.exit("refleak check: needs a debug build of CPython (sys.gettotalrefcount)")
    print("refleak check:", sys.version.split()[0], "debug build;", dravik.__file__)
    # The measurement itself keeps a reference or two (the ints it reads);
    # an empty call shows how many, and that is taken off every case.
    baseline = measure(lambda: None)
    print("  baseline of the measurement:", baseline)
    leaks = 0
    cases = list(normal_cases()) + list(error_cases())
    engine = balanced_engine()
    if engine is None:
        sys.exit("refleak check: dravik_tools._balanced is not installed")
    cases += list(balanced_cases(engine))
    for name, call in cases:
        growth = [(r - r0, b - b0) for (r, b), (r0, b0) in zip(measure(call), baseline)]
        leaking = any(refs > 0 for refs, _ in growth) or all(blocks > 0 for _, blocks in growth)
        leaks += leaking
        print(f"  {'LEAK' if leaking else 'ok  '}  {name}: (refs, blocks) per round {growth}")
    print(f"refleak check: {len(cases)} cases, {WARMUPS} warm-up and {ROUNDS} measured rounds "
          f"of {REPEAT} calls each, {leaks} leaking")
    sys.exit(1 if leaks else 0)


if __name__ == "__main__":
    main()
