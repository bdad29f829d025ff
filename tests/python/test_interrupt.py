"""Ctrl-C: a real SIGINT stops a long partition or conversion promptly, and
raises what the signal handler raised, leaving nothing behind."""

import json
import os
import random
import signal
import subprocess
import sys
import textwrap
import time

import pytest

pytest.importorskip("numpy")

CHILD = textwrap.dedent(
    """
    import ctypes, json, signal, sys, time
    import numpy as np
    import dravik

    # Started from a background job, this process inherits SIGINT ignored,
    # and Python then keeps it ignored: put back Python's own handler.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    def grid(rows, cols):
        # CSR of a rows x cols grid, neighbours in ascending order.
        n = rows * cols
        v = np.arange(n, dtype=np.int64)
        r, c = v // cols, v % cols
        nbr = np.stack([v - cols, v - 1, v + 1, v + cols], axis=1)
        ok = np.stack([r > 0, c > 0, c < cols - 1, r < rows - 1], axis=1)
        xadj = np.zeros(n + 1, dtype=np.int64)
        np.cumsum(ok.sum(axis=1), out=xadj[1:])
        return n, xadj, nbr[ok]

    class MallInfo2(ctypes.Structure):
        _fields_ = [(f, ctypes.c_size_t) for f in ("arena", "ordblks", "smblks", "hblks", "hblkhd",
                                                    "usmblks", "fsmblks", "uordblks", "fordblks",
                                                    "keepcost")]

    mallinfo2 = getattr(ctypes.CDLL(None), "mallinfo2", None)
    if mallinfo2 is not None:
        mallinfo2.restype = MallInfo2

    def heap_in_use():
        # Bytes handed out by malloc: the core's vectors live there.
        if mallinfo2 is None:
            return 0
        info = mallinfo2()
        return info.uordblks + info.hblkhd

    def emit(**record):
        print(json.dumps(record), flush=True)

    rounds, k = int(sys.argv[1]), 64
    n, xadj, adjncy = grid(2000, 2000)
    g = dravik.Graph(n, xadj, adjncy)
    xadj_list, adjncy_list = xadj.tolist(), adjncy.tolist()
    def timed(call):
        # CPU time of this thread, the clock the test interrupts by: the
        # machine's load does not stretch it. The faster of two runs: the
        # first one also faults its memory in.
        took = []
        for _ in range(2):
            t0 = time.thread_time()
            result = call()
            took.append(time.thread_time() - t0)
        return result, min(took)

    expected, partition_time = timed(lambda: dravik.partition(g, k))
    _, convert_time = timed(lambda: dravik.Graph(n, xadj_list, adjncy_list))
    emit(calibrated={"partition": partition_time, "convert": convert_time})

    def run(kind):
        if kind == "partition":
            return dravik.partition(g, k)
        return dravik.Graph(n, xadj_list, adjncy_list)

    for i in range(rounds):
        kind = ("partition", "convert")[i % 2]
        emit(go=kind)
        try:
            run(kind)
        except KeyboardInterrupt as err:
            emit(stopped=kind, cpu_ns=time.thread_time_ns(), wall=time.monotonic(),
                 notes=getattr(err, "__notes__", None), heap=heap_in_use(),
                 blocks=sys.getallocatedblocks())
        else:
            emit(completed=kind)
            time.sleep(30)  # the signal is still on its way; stop here

    class Stop(Exception):
        pass

    def raising(signum, frame):
        raise Stop(signum)

    signal.signal(signal.SIGINT, raising)
    emit(go="partition")
    try:
        dravik.partition(g, k)
    except Stop as err:
        emit(stopped="own-handler", args=list(err.args))

    # A handler that returns lets the call go on to its normal result.
    seen = []
    signal.signal(signal.SIGINT, lambda signum, frame: seen.append(signum))
    emit(go="partition")
    emit(finished=dravik.partition(g, k) == expected, seen=seen)
    """
)


def thread_cpu_ns(pid):
    """CPU time of the process's main thread so far (the scheduler's own
    count, which its CPU clock reads as well; it may lag by a tick)."""
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def test_sigint_stops_partition_and_conversion_promptly_without_leaks():
    seed = 20261212
    rng = random.Random(seed)
    rounds = 8
    proc = subprocess.Popen([sys.executable, "-c", CHILD, str(rounds)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)

    def receive():
        line = proc.stdout.readline()
        if not line:
            proc.wait(timeout=60)
            pytest.fail(f"child ended early (seed {seed}): {proc.stderr.read()}")
        return json.loads(line)

    def interrupt_after(cpu_seconds):
        # Counted in the child's CPU time from its "go", so that a slow or
        # busy machine delays the signal no further into the call. If the
        # call ends first anyway, its CPU time stops: send the signal after
        # a while, which ends the child, and the round fails.
        assert "go" in receive()
        target = thread_cpu_ns(proc.pid) + cpu_seconds * 1e9
        deadline = time.monotonic() + 5
        while thread_cpu_ns(proc.pid) < target and time.monotonic() < deadline:
            time.sleep(0.001)
        sent = (thread_cpu_ns(proc.pid), time.monotonic())
        proc.send_signal(signal.SIGINT)
        return sent

    try:
        took = receive()["calibrated"]
        records = []
        for i in range(rounds):
            kind = ("partition", "convert")[i % 2]
            # Past the start of a partition, whose input checks do not look
            # for signals yet (about a tenth of the call).
            cpu0, wall0 = interrupt_after(rng.uniform(0.12, 0.36) * took[kind])
            record = receive()
            assert record.get("stopped") == kind, f"seed {seed} round {i}: {record}"
            record["cpu_latency"] = (record["cpu_ns"] - cpu0) / 1e9
            record["wall_latency"] = record["wall"] - wall0
            records.append(record)
        interrupt_after(0.2 * took["partition"])
        assert receive() == {"stopped": "own-handler", "args": [signal.SIGINT]}
        interrupt_after(0.2 * took["partition"])
        assert receive() == {"finished": True, "seen": [signal.SIGINT]}
        assert proc.wait(timeout=60) == 0, proc.stderr.read()
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        proc.stdout.close()
        proc.stderr.close()

    for record in records:
        if record["stopped"] == "partition":
            assert record["notes"] is None, record
        else:
            assert record["notes"] in (["while processing 'xadj'"], ["while processing 'adjncy'"]), record
        # CPU time of the interrupted thread, not wall time: the machine's
        # load does not count, only how often the work looks for signals.
        assert record["cpu_latency"] < 0.1, (seed, record)
    print("latency (cpu, wall) in ms:",
          [(r["stopped"], round(1e3 * r["cpu_latency"], 1), round(1e3 * r["wall_latency"], 1))
           for r in records])
    # Nothing of an interrupted call survives: after the first rounds have
    # warmed the allocators, neither malloc's bytes in use (the core's
    # vectors) nor the interpreter's allocated blocks keep growing.
    heap = [r["heap"] for r in records]
    blocks = [r["blocks"] for r in records]
    assert max(heap[2:]) - heap[1] < 1 << 20, heap
    assert max(blocks[2:]) - blocks[1] < 1000, blocks
