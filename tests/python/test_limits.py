"""Calls under tight resources: from threads with small stacks, and under an
address-space limit. Whatever the limit, a call ends with its result or
with MemoryError, never with a signal, and the process works on afterwards.

Each check runs in a child process, so that a crash shows as a failed test
with the child's exit status instead of ending the test run."""

import json
import os
import pickle
import subprocess
import sys
import textwrap

import pytest

from _families import family_graph

HERE = os.path.dirname(os.path.abspath(__file__))

# Graphs that take every way of building the hierarchy: a long neighbour
# list far from sorted (the reversed star), a huge hub whose entries stay
# sorted and the tail of one-leaf passes (the star), grouped levels with
# hubs kept in maps (preferential attachment, shared hubs), hubs absorbing
# hubs (star of stars), and slowly shrinking trees.
CASES = [
    ("reversed_star", 4098, 2),
    ("star", 70000, 8),
    ("preferential", 20000, 8),
    ("shared_hubs", 12000, 4),
    ("star_of_stars", 12000, 32),
    ("caterpillar", 12000, 8),
    ("core_with_pendants", 12000, 8),
    ("hubs_and_isolated", 12000, 2),
    ("complete_bipartite", 3000, 2),
]

THREAD_CHILD = textwrap.dedent(
    """
    import hashlib, json, sys, threading
    sys.path.insert(0, sys.argv[1])
    import dravik
    from _families import family_graph

    cases = json.loads(sys.argv[2])
    graphs = []
    for name, size, k in cases:
        n, xadj, adjncy, adjwgt, vwgt = family_graph(name, 7, size, weighted=name == "preferential")
        graphs.append((name, dravik.Graph(n, xadj, adjncy, adjwgt, vwgt), k))

    def digest(result):
        cut, part = result
        return f"{cut}:{hashlib.sha1(bytes(str(part), 'ascii')).hexdigest()}"

    def work():
        out = {}
        for name, g, k in graphs:
            probe = [v % 3 for v in range(g.n)]
            out[name] = [digest(dravik.partition(g, k)), g.edge_cut(probe)]
        return out

    def smallest_stack():
        # The smallest size this interpreter accepts and runs plain Python in.
        for kib in (16, 32, 48, 64, 96, 128):
            try:
                threading.stack_size(kib * 1024)
            except ValueError:
                continue
            ran = []
            t = threading.Thread(target=lambda: ran.append(sum(len(str(i)) for i in range(100))))
            t.start(); t.join()
            if ran:
                return kib
        raise SystemExit("no small stack size runs Python")

    # Under AddressSanitizer every frame carries redzones and every allocation
    # records its call stack on the thread's own stack (several KiB inside the
    # runtime), so the same calls need about twice the room there; the plain
    # build is held to the sizes themselves.
    with open("/proc/self/maps") as maps:
        scale = 2 if "libasan" in maps.read() else 1

    expected = work()
    report = {"expected": expected, "runs": {}, "scale": scale}
    for kib in [128, smallest_stack()]:
        threading.stack_size(kib * 1024 * scale)
        seen = []
        t = threading.Thread(target=lambda: seen.append(work()))
        t.start(); t.join()
        threading.stack_size(0)
        report["runs"][kib] = seen[0] if seen else "the thread raised"
    print(json.dumps(report))
    """
)


def test_calls_from_threads_with_small_stacks_match_the_main_thread():
    proc = subprocess.run([sys.executable, "-c", THREAD_CHILD, HERE, json.dumps(CASES)],
                          capture_output=True, text=True, timeout=900)
    assert proc.returncode == 0, f"child ended with status {proc.returncode}\n{proc.stderr[-3000:]}"
    report = json.loads(proc.stdout)
    assert set(report["runs"]) >= {"128"}, report["runs"].keys()
    for kib, seen in report["runs"].items():
        for name, _, k in CASES:
            assert seen[name] == report["expected"][name], f"{name} k={k} on a {kib} KiB stack"


LIMIT_CHILD = textwrap.dedent(
    """
    import hashlib, json, pickle, resource, sys
    import dravik

    def vm(field):
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024
        raise SystemExit(f"no {field} in /proc/self/status")

    def digest(result):
        cut, part = result
        return f"{cut}:{hashlib.sha1(bytes(str(part), 'ascii')).hexdigest()}"

    with open(sys.argv[1], "rb") as f:
        arrays, k = pickle.load(f)
    g = dravik.Graph(*arrays)
    del arrays
    if sys.argv[2] == "measure":
        # Measuring: the address space before the call and its peak.
        before = vm("VmSize")
        result = digest(dravik.partition(g, k))
        print(json.dumps({"before": before, "peak": vm("VmPeak"), "result": result}))
        sys.exit(0)
    # The limit is this process's own address space plus `limit` bytes: the
    # address space of two runs of the same script differs by more than the
    # steps of the sweep.
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (vm("VmSize") + int(sys.argv[2]), hard))
    try:
        outcome = digest(dravik.partition(g, k))
    except MemoryError:
        outcome = "MemoryError"
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    after = digest(dravik.partition(g, k)) if outcome == "MemoryError" else None
    print(json.dumps({"outcome": outcome, "after": after}))
    """
)


def limits_below(peak):
    """Address space allowed above what a process holds before the call,
    from a little more than the call's peak down to nothing: every 16 KiB
    over the last 512 KiB below the peak, where a crash showed before, then
    ever wider steps."""
    page = 4096
    fine = [peak + 64 * 1024 - i * 16 * 1024 for i in range(37)]
    coarse, step, at = [], 512 * 1024, peak - 512 * 1024
    while at > 0:
        coarse.append(at)
        at -= step
        step = int(step * 1.6)
    return [x // page * page for x in fine + coarse + [0] if x >= 0]


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer reserves terabytes of address space for its shadow")
@pytest.mark.parametrize("case", [("preferential", 20000, 8), ("star", 70000, 2), ("reversed_star", 4098, 2)])
def test_address_space_limits_give_the_result_or_memory_error(case, tmp_path):
    name, size, k = case
    arrays = tmp_path / "graph.pickle"
    with open(arrays, "wb") as f:
        pickle.dump((family_graph(name, 3, size), k), f)

    def child(limit):
        proc = subprocess.run([sys.executable, "-c", LIMIT_CHILD, str(arrays), str(limit)],
                              capture_output=True, text=True, timeout=300)
        assert proc.returncode == 0, \
            f"{case} with {limit} bytes of address space to spare: exit status {proc.returncode}\n{proc.stderr[-2000:]}"
        return json.loads(proc.stdout)

    measured = child("measure")
    tried = {"result": 0, "MemoryError": 0}
    for limit in limits_below(measured["peak"] - measured["before"]):
        got = child(limit)
        if got["outcome"] == "MemoryError":
            tried["MemoryError"] += 1
            assert got["after"] == measured["result"], f"{case}: wrong result after a MemoryError at {limit}"
        else:
            tried["result"] += 1
            assert got["outcome"] == measured["result"], f"{case}: wrong result under a limit of {limit}"
    # The sweep must have reached below what the call needs.
    assert tried["MemoryError"] > 0 and tried["result"] > 0, tried
