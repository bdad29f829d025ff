"""The peers: other partitioners measured on the same graphs as dravik and
the same way: every (peer, graph, k) cell runs in a child process of its
own, which loads the graph, makes one cold call and then repeats the call
warm (child.py). A crash costs one cell, not the run.

Every peer is asked for k parts with 5 % imbalance (balanced.py asks for
3 %, and for other presets: a peer's `child_name` names both), one thread, and
its graph is loaded before the clock starts. `prepare(...)` executes inside
the child and returns `call()`, which partitions once and returns the
partition and the call's times ({"wall", "cpu", "sys"} in seconds; "sys" is
None where it cannot be told apart; Scotch, a program of its own, adds its
process's peak resident memory as "process_peak_kib").
"""

import os
import re
import shutil
import subprocess
import tempfile
from importlib import metadata
from pathlib import Path

import numpy as np

IMBALANCE = 0.05
# One thread for every peer: OpenMP (KaHIP) and Scotch's own threads are set
# through the environment of the child; the TBB-based peers take a count.
CHILD_ENV = {"OMP_NUM_THREADS": "1", "SCOTCH_PTHREAD_NUMBER": "1"}


class Peer:
    name = ""
    label = ""
    setting = ""
    imbalance = IMBALANCE
    preset = ""

    @property
    def child_name(self):
        """What child.py needs to make the same peer: name, preset and
        imbalance (the plain name for the bench's defaults)."""
        if self.preset == "" and self.imbalance == IMBALANCE:
            return self.name
        return f"{self.name}@{self.preset}@{self.imbalance!r}"

    def available(self):
        """None if usable, else the reason it is not."""
        raise NotImplementedError

    def version(self):
        raise NotImplementedError


def _dist_version(dist):
    try:
        return metadata.version(dist)
    except metadata.PackageNotFoundError:
        return None


class Scotch(Peer):
    name = "scotch"
    label = "Scotch"

    def __init__(self, imbalance=IMBALANCE):
        self.imbalance = imbalance
        self.setting = (f"scotch_gpart K G.grf out.map -b{imbalance:g} -vmt, SCOTCH_PTHREAD_NUMBER=1 "
                        "(time: its `T Mapping`)")

    def available(self):
        if shutil.which("gcv") and shutil.which("scotch_gpart"):
            return None
        return "gcv / scotch_gpart not found (Debian package `scotch`)"

    def version(self):
        try:
            out = subprocess.run(["scotch_gpart", "-V"], capture_output=True, text=True, timeout=10)
            m = re.search(r"version\s+(\S+)", out.stdout + out.stderr)
            return m.group(1) if m else "?"
        except (OSError, subprocess.SubprocessError):
            return "?"

    @staticmethod
    def convert(plain_file, grf_path, timeout):
        """gcv once per graph: the plain-text format to Scotch's own."""
        tmp = Path(str(grf_path) + ".tmp")
        subprocess.run(["gcv", "-ic", str(plain_file), str(tmp)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
        tmp.rename(grf_path)

    @staticmethod
    def _startup_cpu(env):
        """CPU seconds of starting and ending scotch_gpart (it only prints its
        version): the median of 3."""
        cpus = []
        for _ in range(3):
            proc = subprocess.Popen(["scotch_gpart", "-V"], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            _, _, usage = os.wait4(proc.pid, 0)
            proc.returncode = 0
            cpus.append(usage.ru_utime + usage.ru_stime)
        return sorted(cpus)[1]

    def prepare(self, graph, k, grf_path):
        """Scotch runs as a program, so a warm call is a repeated run of
        scotch_gpart on the same .grf, which stays in the page cache: its
        `T Mapping` excludes starting the program, reading the graph and
        writing the map."""
        n = graph[0]
        with open(grf_path) as f:
            f.readline()
            f.readline()
            baseval = int(f.readline().split()[0])
        env = dict(os.environ, SCOTCH_PTHREAD_NUMBER="1")
        startup = self._startup_cpu(env)

        def call():
            workdir = Path(tempfile.mkdtemp(prefix="dravik-bench-scotch-"))
            try:
                return self._run_once(n, k, grf_path, baseval, startup, env, workdir, self.imbalance)
            finally:
                shutil.rmtree(workdir, ignore_errors=True)
        return call

    @staticmethod
    def _run_once(n, k, grf_path, baseval, startup, env, workdir, imbalance):
        map_path = workdir / "out.map"
        log_path = workdir / "log"
        with open(log_path, "wb") as log:
            proc = subprocess.Popen(["scotch_gpart", str(k), str(grf_path), str(map_path),
                                     "-b%g" % imbalance, "-vmt"],
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env)
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
        text = log_path.read_text(errors="replace")
        if proc.returncode != 0:
            raise RuntimeError(f"scotch_gpart exit {proc.returncode}: " + " | ".join(text.splitlines()[-3:]))
        times = dict(re.findall(r"^T\s+(\S+)\s+(\S+)", text, re.MULTILINE))
        wall = float(times["Mapping"])
        # Scotch reports wall-clock phases only. Its CPU time for the
        # mapping: the process's user + system time, less the cost of
        # starting the program, shared among the phases in proportion to
        # their wall-clock times (one thread, CPU-bound throughout: reading
        # and writing go to cached files).
        total = float(times["Total"])
        busy = max(usage.ru_utime + usage.ru_stime - startup, 0.0)
        cpu = wall * busy / total if total > 0 else busy
        raw = np.loadtxt(map_path, dtype=np.int64, skiprows=1, ndmin=2)
        part = np.zeros(n, dtype=np.int64)
        if raw.size:
            part[raw[:, 0] - baseval] = raw[:, 1]
        return part, {"wall": wall, "cpu": cpu, "sys": None, "process_peak_kib": usage.ru_maxrss}


class KaHIP(Peer):
    name = "kahip"
    label = "KaHIP"

    def __init__(self, python_api=False, preset="", imbalance=IMBALANCE):
        self.python_api = python_api
        self.preset = preset
        self.imbalance = imbalance
        self.label = "KaHIP" if preset == "" else f"KaHIP {preset}"
        mode = (preset or "fast").upper()
        self.setting = (f"kahip.kaffpa(vwgt, xadj, adjcwgt, adjncy, K, {imbalance:g}, True, 0, {mode})"
                        if python_api else
                        f"the package's kaffpa C entry, {mode}, imbalance {imbalance:g}, seed 0 (int32 arrays made "
                        "before the clock)")

    def available(self):
        return None if _dist_version("kahip") else "pip package kahip not installed"

    def version(self):
        return _dist_version("kahip")

    def prepare(self, graph, k, _):
        from measure import Timer
        import kahip

        n, xadj, adjncy, adjwgt, vwgt = graph
        mode = getattr(kahip, (self.preset or "fast").upper())
        imbalance = self.imbalance
        if self.python_api:
            args = (np.ones(n, dtype=np.int64).tolist() if vwgt is None else vwgt.tolist(),
                    xadj.tolist(),
                    np.ones(len(adjncy), dtype=np.int64).tolist() if adjwgt is None else adjwgt.tolist(),
                    adjncy.tolist())

            def call_python():
                with Timer() as t:
                    _, blocks = kahip.kaffpa(*args, k, imbalance, True, 0, mode)
                return np.asarray(blocks, dtype=np.int64), t.record()
            return call_python
        # The same function the Python wrapper calls, exported by the same
        # library, given int32 arrays directly: the wrapper's copying of
        # Python lists (about a third of the call on a mesh of 2 M entries)
        # stays out of the clock, as the other peers' graph loading does.
        import ctypes
        lib = ctypes.CDLL(kahip.kahip.__file__)
        i32 = lambda a: np.ascontiguousarray(a, dtype=np.int32)
        c_v = i32(np.ones(n) if vwgt is None else vwgt)
        c_x = i32(xadj)
        c_w = i32(np.ones(len(adjncy)) if adjwgt is None else adjwgt)
        c_a = i32(adjncy)
        p = ctypes.POINTER(ctypes.c_int)
        c_n, c_k = ctypes.c_int(n), ctypes.c_int(k)
        c_imb = ctypes.c_double(imbalance)
        lib.kaffpa.restype = None

        def call():
            part = np.zeros(n, dtype=np.int32)
            c_cut = ctypes.c_int(0)
            with Timer() as t:
                lib.kaffpa(ctypes.byref(c_n), c_v.ctypes.data_as(p), c_x.ctypes.data_as(p),
                           c_w.ctypes.data_as(p), c_a.ctypes.data_as(p), ctypes.byref(c_k),
                           ctypes.byref(c_imb), ctypes.c_bool(True), ctypes.c_int(0),
                           ctypes.c_int(mode), ctypes.byref(c_cut), part.ctypes.data_as(p))
            return part.astype(np.int64), t.record()
        return call


class KaMinPar(Peer):
    name = "kaminpar"

    def __init__(self, preset="", imbalance=IMBALANCE):
        self.preset = preset
        self.imbalance = imbalance
        self.label = "KaMinPar" if preset == "" else f"KaMinPar {preset}"
        self.setting = (f"KaMinPar(1 thread, {preset or 'fast'}_context()).compute_partition(graph, K, "
                        f"{imbalance:g}), graph from load_graph(METIS)")

    def available(self):
        return None if _dist_version("kaminpar") else "pip package kaminpar not installed"

    def version(self):
        return _dist_version("kaminpar")

    def prepare(self, graph, k, plain_file):
        from measure import Timer
        import kaminpar

        g = kaminpar.load_graph(str(plain_file), kaminpar.GraphFileFormat.METIS)
        if g.n() != graph[0] or g.m() != len(graph[2]):
            raise RuntimeError(f"KaMinPar read n={g.n()}, m={g.m()}; expected {graph[0]}, {len(graph[2])}")
        solver = kaminpar.KaMinPar(1, getattr(kaminpar, f"{self.preset or 'fast'}_context")())
        imbalance = self.imbalance

        def call():
            # The solver's random state lives on between calls: seeded again,
            # every call is the computation of the cold one, as in a fresh process.
            kaminpar.reseed(0)
            with Timer() as t:
                part = solver.compute_partition(g, k, imbalance)
            return np.asarray(part, dtype=np.int64), t.record()
        return call


class MtKaHyPar(Peer):
    name = "mtkahypar"
    label = "Mt-KaHyPar"
    setting = "DEFAULT preset, 1 thread, objective cut, epsilon 0.05, seed 0, graph from graph_from_file(METIS)"

    def available(self):
        return None if _dist_version("mtkahypar") else "pip package mtkahypar not installed"

    def version(self):
        return _dist_version("mtkahypar")

    def prepare(self, graph, k, plain_file):
        from measure import Timer
        import mtkahypar

        mtkahypar.set_seed(0)
        init = mtkahypar.initialize(1, False)
        ctx = init.context_from_preset(mtkahypar.PresetType.DEFAULT)
        ctx.set_partitioning_parameters(k, IMBALANCE, mtkahypar.Objective.CUT)
        ctx.logging = False

        def call():
            # A graph object of its own for every call: Mt-KaHyPar has been
            # seen to crash when one graph of 1 M isolated vertices is
            # partitioned twice. Loading it and seeding stay outside the
            # clock. Seeded again, repeated calls still return different cuts
            # now and then: part of its random state outlives the call.
            mtkahypar.set_seed(0)
            g = init.graph_from_file(str(plain_file), ctx, mtkahypar.FileFormat.METIS)
            if g.num_nodes() != graph[0]:
                raise RuntimeError(f"Mt-KaHyPar read n={g.num_nodes()}; expected {graph[0]}")
            with Timer() as t:
                result = g.partition(ctx)
            return np.asarray(result.get_partition(), dtype=np.int64), t.record()
        return call


def all_peers(kahip_python_api=False):
    return [Scotch(), KaHIP(kahip_python_api), KaMinPar(), MtKaHyPar()]


def peer_from_child_name(name_and_settings):
    """The peer a `Peer.child_name` names."""
    name, _, rest = name_and_settings.partition("@")
    if not rest:
        return {p.name: p for p in all_peers()}[name]
    preset, _, imbalance = rest.partition("@")
    if name == "scotch":
        return Scotch(float(imbalance))
    if name == "kahip":
        return KaHIP(False, preset, float(imbalance))
    if name == "kaminpar":
        return KaMinPar(preset, float(imbalance))
    raise ValueError(f"no presets for peer {name!r}")
