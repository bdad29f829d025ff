"""Measuring: peak-memory probes (Linux /proc), CPU and wall clocks, and the
child processes every measurement runs in (with a timeout and a memory cap)."""

import ctypes
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
CHILD = HERE / "child.py"


# --------------------------------------------------------------------------
# Clocks

def _system_seconds():
    return resource.getrusage(resource.RUSAGE_SELF).ru_stime


class Timer:
    """with Timer() as t: ...; then t.wall, t.cpu (user + system time of this
    process, all its threads) and t.sys (its system part) in seconds."""

    def __enter__(self):
        self._sys = _system_seconds()
        self._cpu = time.process_time()
        self._wall = time.perf_counter()
        return self

    def __exit__(self, *exc):
        self.wall = time.perf_counter() - self._wall
        self.cpu = time.process_time() - self._cpu
        self.sys = _system_seconds() - self._sys

    def record(self):
        return {"wall": self.wall, "cpu": self.cpu, "sys": self.sys}


# --------------------------------------------------------------------------
# Memory probes

def _status_kib(*keys, pid="self"):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in keys:
                values[key] = int(rest.split()[0])
    return values


_LIBC = None


def trim_heap():
    """Hands free malloc memory back to the kernel, so that memory freed before
    a measurement is not silently reused by the measured call (which would hide
    part of its footprint from VmHWM)."""
    global _LIBC
    try:
        if _LIBC is None:
            _LIBC = ctypes.CDLL("libc.so.6")
        _LIBC.malloc_trim(0)
    except (OSError, AttributeError):
        pass


def clear_refs_works():
    """Checks in this process that writing 5 to clear_refs lowers VmHWM."""
    global _peak_before_resets_kib
    try:
        block = np.ones(64 * 1024 * 1024 // 8)  # 64 MiB, touched
        del block
        trim_heap()
        before = _status_kib("VmHWM", "VmRSS")
        _peak_before_resets_kib = max(_peak_before_resets_kib, before["VmHWM"])
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        after = _status_kib("VmHWM", "VmRSS")
        return after["VmHWM"] < before["VmHWM"] and after["VmHWM"] <= after["VmRSS"] + 1024
    except OSError:
        return False


class SamplingPeak:
    """Fallback when clear_refs is unavailable: samples VmRSS every millisecond
    in a thread (misses spikes shorter than that)."""

    def __init__(self):
        import threading
        self._stop = threading.Event()
        self.peak = _status_kib("VmRSS")["VmRSS"]
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            self.peak = max(self.peak, _status_kib("VmRSS")["VmRSS"])
            self._stop.wait(0.001)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        self.peak = max(self.peak, _status_kib("VmRSS")["VmRSS"])


# The largest VmHWM seen before a PeakProbe reset it: with it, the process's
# own peak survives the resets (getrusage's ru_maxrss is reset with VmHWM).
_peak_before_resets_kib = 0


def process_peak_kib():
    """The most resident memory this process has held at once, in KiB."""
    return max(_peak_before_resets_kib, _status_kib("VmHWM")["VmHWM"])


def rss_kib():
    return _status_kib("VmRSS")["VmRSS"]


class PeakProbe:
    """with PeakProbe(use_clear_refs) as p: ...; then p.kib = the peak resident
    memory during the block minus the resident memory before it."""

    def __init__(self, use_clear_refs):
        self.use_clear_refs = use_clear_refs
        self.kib = None

    def __enter__(self):
        global _peak_before_resets_kib
        trim_heap()
        if self.use_clear_refs:
            _peak_before_resets_kib = process_peak_kib()
            with open("/proc/self/clear_refs", "w") as f:
                f.write("5")            # VmHWM := VmRSS
            self.before = _status_kib("VmRSS")["VmRSS"]
        else:
            self.before = _status_kib("VmRSS")["VmRSS"]
            self.sampler = SamplingPeak().__enter__()
        return self

    def __exit__(self, *exc):
        if self.use_clear_refs:
            self.kib = _status_kib("VmHWM")["VmHWM"] - self.before
        else:
            self.sampler.__exit__(*exc)
            self.kib = self.sampler.peak - self.before


def meminfo_kib(key):
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


# A child holding more than this is stopped when the machine as a whole runs
# short of memory (MemAvailable below LOW_AVAILABLE_KIB): on a shared machine
# the bench must not be the cause of the kernel's OOM killer picking a victim.
BIG_CHILD_KIB = 1024 ** 2
LOW_AVAILABLE_KIB = 1024 ** 2


# --------------------------------------------------------------------------
# Child processes

def tree_rss_kib(pid):
    """Resident memory of a process and all its descendants, in KiB."""
    total = 0
    stack = [pid]
    while stack:
        p = stack.pop()
        try:
            total += _status_kib("VmRSS", pid=p).get("VmRSS", 0)
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    stack.extend(int(c) for c in f.read().split())
        except (OSError, ValueError):
            pass
    return total


class ChildResult:
    def __init__(self, status, records, rss_kib, seconds, message=""):
        self.status = status            # ok, timeout, memory, machine memory, error, crash
        self.records = records          # the JSON lines the child wrote
        self.max_rss_kib = rss_kib      # largest resident memory seen by polling
        self.seconds = seconds          # wall-clock life of the child
        self.message = message


def run_child(args, timeout, max_rss_kib, env=None):
    """Runs child.py with `args` plus an output path, in its own process group,
    stopping the whole group after `timeout` seconds or when its resident
    memory (children included) passes `max_rss_kib`. The child writes one JSON
    object per line to the output path; lines finished before a stop are kept."""
    fd, out_path = tempfile.mkstemp(prefix="dravik-bench-", suffix=".jsonl")
    os.close(fd)
    err_file = tempfile.TemporaryFile()
    cmd = [sys.executable, str(CHILD), *map(str, args), out_path]
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err_file,
                            start_new_session=True, env=env)
    status = "ok"
    started = time.monotonic()
    seen_rss = 0
    try:
        while proc.poll() is None:
            rss = tree_rss_kib(proc.pid)
            seen_rss = max(seen_rss, rss)
            if time.monotonic() - started > timeout:
                status = "timeout"
            elif max_rss_kib and rss > max_rss_kib:
                status = "memory"
            elif rss > BIG_CHILD_KIB and meminfo_kib("MemAvailable") < LOW_AVAILABLE_KIB:
                status = "machine memory"
            if status != "ok":
                _kill_group(proc)
                break
            time.sleep(0.02)
    finally:
        if proc.poll() is None:
            _kill_group(proc)
        proc.wait()
    seconds = time.monotonic() - started
    message = ""
    if status == "ok" and proc.returncode != 0:
        status = "crash" if proc.returncode < 0 else "error"
        err_file.seek(0)
        tail = err_file.read().decode(errors="replace").strip().splitlines()[-3:]
        sig = f"signal {-proc.returncode}" if proc.returncode < 0 else f"exit {proc.returncode}"
        message = f"{sig}: " + " | ".join(tail)
    err_file.close()
    records = []
    try:
        with open(out_path) as f:
            for line in f:
                if line.endswith("\n"):
                    records.append(json.loads(line))
    finally:
        os.unlink(out_path)
    return ChildResult(status, records, seen_rss, seconds, message)


def _kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
