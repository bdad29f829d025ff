"""Calls from many threads at once: on the free-threaded interpreter these run
in parallel, on one Graph and on shared inputs that another thread mutates.
Every result must equal the one computed on a single thread."""

import random
import threading

from dravik import Graph, partition
from _support import Idx, csr_from_edges, grid_edges

THREADS = 6
ROUNDS = 6
COUNTS = (2, 3, 8, 17)
SEED = 8


def run_in_threads(work, threads=THREADS, timeout=300):
    """Runs work(slot) on `threads` threads released together; returns their
    results in slot order, or fails with the first error (tracebacks kept)."""
    barrier = threading.Barrier(threads)
    results, errors = [None] * threads, []

    def body(slot):
        try:
            barrier.wait()
            results[slot] = work(slot)
        except BaseException as err:  # reported on the main thread
            errors.append(err)

    pool = [threading.Thread(target=body, args=(i,)) for i in range(threads)]
    for t in pool:
        t.start()
    for t in pool:
        t.join(timeout)
    assert not any(t.is_alive() for t in pool), "threads still running"
    if errors:
        raise errors[0]
    return results


def weighted_grid(rows, cols, seed):
    rng = random.Random(seed)
    edges = [(u, v, rng.randint(1, 9)) for u, v, _ in grid_edges(rows, cols)]
    n = rows * cols
    xadj, adjncy, adjwgt = csr_from_edges(n, edges)
    vwgt = [rng.randint(1, 4) for _ in range(n)]
    return n, xadj, adjncy, adjwgt, vwgt


def test_many_threads_partition_one_graph():
    arrays = weighted_grid(30, 40, SEED)
    shared = Graph(*arrays)
    expected = {k: partition(shared, k) for k in COUNTS}
    probes = [[(u * 7 + s) % k for u in range(shared.n)] for s, k in enumerate(COUNTS)]
    expected_cuts = [shared.edge_cut(p) for p in probes]

    def work(slot):
        order = random.Random(SEED + slot).sample(COUNTS * ROUNDS, len(COUNTS) * ROUNDS)
        return [(k, partition(shared, k), [shared.edge_cut(p) for p in probes]) for k in order]

    for seen in run_in_threads(work):
        for k, result, cuts in seen:
            assert result == expected[k], f"seed {SEED} k {k}"
            assert cuts == expected_cuts


def fresh(value, rng):
    """An object equal to `value` as an index, newly allocated (ints above
    256 are not cached), in one of several forms."""
    form = rng.randrange(3)
    if form == 0:
        return int(str(value + 1000)) - 1000  # a new int object when > 256
    if form == 1:
        return Idx(value)
    return value + (1 << 70) - (1 << 70)


def test_conversion_from_lists_that_another_thread_keeps_replacing():
    # Threads build Graphs from the same lists while one thread keeps
    # replacing their items, one at a time and all at once, with new equal
    # objects (the old ones are freed), and an __index__ that replaces items
    # of the list being converted. A conversion that read an item without
    # owning a reference would see freed or half-written objects.
    n, xadj, adjncy, adjwgt, vwgt = weighted_grid(24, 30, SEED)
    expected = {k: partition(Graph(n, xadj, adjncy, adjwgt, vwgt), k) for k in COUNTS}
    lists = [list(xadj), list(adjncy), list(adjwgt), list(vwgt)]
    originals = [list(xadj), list(adjncy), list(adjwgt), list(vwgt)]
    stop = threading.Event()

    class Meddling(Idx):
        """Replaces a random item of its list while being converted."""

        def __init__(self, value, which, rng):
            super().__init__(value)
            self.which, self.rng = which, rng

        def __index__(self):
            i = self.rng.randrange(len(originals[self.which]))
            lists[self.which][i] = fresh(originals[self.which][i], self.rng)
            return self.value

    def mutate(rng):
        while not stop.is_set():
            which = rng.randrange(len(lists))
            target, values = lists[which], originals[which]
            action = rng.randrange(10)
            if action == 0:
                target[:] = [fresh(v, rng) for v in values]  # a new item array
            elif action == 1:
                i = rng.randrange(len(values))
                target[i] = Meddling(values[i], which, rng)
            else:
                for _ in range(64):
                    i = rng.randrange(len(values))
                    target[i] = fresh(values[i], rng)

    mutator = threading.Thread(target=mutate, args=(random.Random(SEED),))
    mutator.start()
    try:
        def work(slot):
            seen = []
            for r in range(ROUNDS):
                k = COUNTS[(slot + r) % len(COUNTS)]
                g = Graph(n, *lists)
                seen.append((k, partition(g, k)))
            return seen

        results = run_in_threads(work, THREADS - 1)
    finally:
        stop.set()
        mutator.join()
    for seen in results:
        for k, result in seen:
            assert result == expected[k], f"seed {SEED} k {k}"


def test_conversion_from_one_shared_numpy_array(np):
    n, xadj, adjncy, adjwgt, vwgt = weighted_grid(24, 30, SEED)
    expected = {k: partition(Graph(n, xadj, adjncy, adjwgt, vwgt), k) for k in COUNTS}
    forms = [
        (np.array(xadj), np.array(adjncy), np.array(adjwgt), np.array(vwgt)),
        (np.array(xadj, dtype=">u4"), np.array(adjncy, dtype=np.int32),
         np.array(adjwgt, dtype=np.int16)[::-1][::-1], np.array(vwgt, dtype=np.uint8)),
    ]

    def work(slot):
        seen = []
        for r in range(ROUNDS):
            k = COUNTS[(slot + r) % len(COUNTS)]
            seen.append((k, partition(Graph(n, *forms[(slot + r) % 2]), k)))
        return seen

    for seen in run_in_threads(work):
        for k, result in seen:
            assert result == expected[k], f"seed {SEED} k {k}"
