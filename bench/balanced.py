#!/usr/bin/env python3
"""Benchmark of dravik_tools.balanced_partition beside KaMinPar (default
context), KaHIP (eco and fast) and Scotch, every one asked for the same
imbalance (3 %) with one thread: cut, largest part over average, CPU and
wall-clock time, peak memory, on meshes, road networks, social and
generated graphs, k = 2 to 1024.

    bash bench/setup.sh                      # once: venv, peers, dravik from this checkout
    /var/tmp/dravik-bench-venv/bin/python bench/balanced.py [--quick] [--graphs A,B] [--nparts 2,8,64] ...

Markdown tables on stdout, progress on stderr. Every (partitioner, graph,
k) cell runs in a child process of its own (child.py), measured the same
way for all: the graph loaded before the clock, a cold call with its peak
memory, then warm calls, whose median is the figure. See bench/README.md.
"""

import argparse
import datetime
import os
import platform
import signal
import statistics
import subprocess
import sys
import time
from importlib import metadata
from pathlib import Path

import numpy as np

import graphs
import peers as peer_defs
import report
from child import CHEAP_SECONDS
from measure import meminfo_kib, run_child

HERE = Path(__file__).resolve().parent
DEFAULT_NPARTS = (2, 8, 64, 1024)
DEFAULT_CACHE = Path(os.environ.get("DRAVIK_BENCH_CACHE", "/var/tmp/dravik-bench-cache"))
IMBALANCE = 0.03
# The meshes, the random-order Delaunay graphs, scale-free and heavy-tailed
# graphs, and a path and a star; with the shared files (meshes, road
# networks, a social network, a circuit).
GENERATED = ("grid_1000x1000", "rdelaunay_16", "rdelaunay_18", "rdelaunay_20", "rdelaunay3d_45k",
             "ba_150k", "ba_600k", "powerlaw_150k", "rmat_16", "rmat_18", "chunglu_200k", "chunglu_1M",
             "path_1M", "star_100k")
GENERATED_QUICK = ("grid_100x100", "rdelaunay_12", "rdelaunay3d_5k", "ba_10k", "powerlaw_10k", "rmat_12",
                   "chunglu_10k", "path_10k", "star_10k")
PEERS = ("kaminpar", "kahip-eco", "kahip-fast", "scotch")
# The reference of the summary's ratios.
REFERENCE = "kaminpar"


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--quick", action="store_true", help="small graphs only, 1 warm call per cell")
    p.add_argument("--graphs", help="comma-separated graph names: a shared file's name or a generated "
                                    "graph: " + graphs.NAME_HELP)
    p.add_argument("--nparts", help="comma-separated part counts (default 2,8,64,1024); a count k is used "
                                    "only where n > 2k")
    p.add_argument("--peers", help="comma-separated peers (default " + ",".join(PEERS) + "), or 'none'")
    p.add_argument("--imbalance", type=float, default=IMBALANCE, help="for every partitioner (default 0.03)")
    p.add_argument("--runs", type=int, default=None,
                   help="warm calls per cell after the cold one when the cold call took under 5 s "
                        "(default 3, 1 with --quick)")
    p.add_argument("--timeout", type=float, default=300.0, help="seconds allowed for each cell's child")
    p.add_argument("--max-memory", type=float, default=None,
                   help="GiB of resident memory allowed for each child (default: half of the machine's)")
    p.add_argument("--shared-dir", type=Path, default=graphs.DEFAULT_SHARED)
    p.add_argument("--cache-dir", type=Path, default=DEFAULT_CACHE)
    args = p.parse_args(argv)
    if args.runs is None:
        args.runs = 1 if args.quick else 3
    return args


def make_peer(name, imbalance):
    if name == "kaminpar":
        return peer_defs.KaMinPar("default", imbalance)
    if name in ("kahip-eco", "kahip-fast"):
        return peer_defs.KaHIP(False, name.split("-")[1], imbalance)
    if name == "scotch":
        return peer_defs.Scotch(imbalance)
    sys.exit(f"unknown peer {name!r}; known: " + ",".join(PEERS))


def select_peers(args, notes):
    wanted = PEERS if args.peers is None else ([] if args.peers.strip() == "none" else
                                               [s.strip() for s in args.peers.split(",") if s.strip()])
    usable = []
    for name in wanted:
        p = make_peer(name, args.imbalance)
        p.key = name
        reason = p.available()
        if reason:
            notes.append(f"{p.label} left out: {reason} (bench/setup.sh installs it)")
        else:
            usable.append(p)
    return usable


def select_graphs(args):
    files = graphs.shared_files(args.shared_dir)
    by_name = {graphs.shared_name(p): p for p in files}
    if args.graphs:
        chosen = []
        for name in (s.strip() for s in args.graphs.split(",") if s.strip()):
            if name in by_name:
                chosen.append((name, by_name[name]))
            elif graphs.generated_loader(name):
                chosen.append((name, None))
            else:
                sys.exit(f"unknown graph {name!r}; shared: " + ", ".join(sorted(by_name)))
        return chosen
    chosen = [(name, None) for name in (GENERATED_QUICK if args.quick else GENERATED)]
    for n, name, p in sorted((graphs.file_vertex_count(p), graphs.shared_name(p), p) for p in files):
        if not (args.quick and n > graphs.QUICK_SHARED_MAX_N):
            chosen.append((name, p))
    return chosen


# --------------------------------------------------------------------------
# Cells

def cell_record(res):
    """The median of the warm calls as the figure, the cold call's cut,
    balance and peak; whether every call returned the same parts."""
    rec = {"status": res.status}
    runs = [r for r in res.records if r["stage"] == "run"]
    if not runs:
        return rec
    cold, warm = runs[0], runs[1:] or runs[:1]
    rec.update(cpu=statistics.median(r["cpu"] for r in warm), wall=statistics.median(r["wall"] for r in warm),
               cold_cpu=cold["cpu"], runs=len(runs), partial=res.status != "ok",
               slow=res.status == "ok" and cold["wall"] >= CHEAP_SECONDS, cut=cold["cut"],
               max_over_avg=cold.get("max_over_avg"), valid=cold.get("valid"), heaviest=cold.get("heaviest"),
               peak_kib=cold.get("peak_kib"), cut_varies=len({r["cut"] for r in runs}) > 1,
               parts_differ=not all(r.get("same", True) for r in runs))
    return rec


def balanced_cell(cg, k, args):
    res = run_child(["balanced", cg.path, k, repr(args.imbalance), args.runs], args.timeout, args.max_rss_kib)
    if res.message:
        log(f"    balanced_partition: {res.status}: {res.message}")
    return cell_record(res)


def peer_cell(peer, cg, k, extra, args):
    res = run_child(["peer", peer.child_name, cg.path, k, extra or "-", args.runs], args.timeout, args.max_rss_kib,
                    env=dict(os.environ, **peer_defs.CHILD_ENV))
    rec = cell_record(res)
    if res.status == "ok" and "cpu" not in rec:
        rec["status"] = "error"
    if res.message:
        log(f"    {peer.label}: {rec['status']}: {res.message}")
    return rec


def peer_inputs(cg, peers, args, notes):
    extra = {}
    if not any(p.name in ("scotch", "kaminpar") for p in peers):
        return extra
    plain = cg.plain_file()
    for p in peers:
        if p.name == "kaminpar":
            extra[p.key] = plain
    if any(p.name == "scotch" for p in peers):
        grf = cg.path / "graph.grf"
        try:
            if not grf.exists():
                peer_defs.Scotch.convert(plain, grf, args.timeout)
            extra["scotch"] = grf
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as exc:
            notes.append(f"{cg.name}: conversion to Scotch's format failed ({type(exc).__name__})")
    return extra


def total_weight(cg):
    _, _, _, _, vwgt = graphs.load_arrays(cg.path, mmap=True)
    return cg.n if vwgt is None else int(np.asarray(vwgt).sum())


def limit_of(total, k, imbalance):
    """balanced_limit, without importing the package under test here."""
    from fractions import Fraction
    share = -(-total // k)
    return share + int(Fraction(imbalance) * share)


def bench_graph(name, source, nparts, peers, args, notes, rows):
    t0 = time.perf_counter()
    cg = graphs.ensure_cached(name, args.cache_dir, source)
    log(f"{name}: n={cg.n} m={cg.entries // 2} ready in {time.perf_counter() - t0:.1f} s")
    ks = [k for k in nparts if cg.n > 2 * k]
    extra = peer_inputs(cg, peers, args, notes) if ks else {}
    total = total_weight(cg)
    os.sync()  # no write-back of freshly made files under the measurements
    for k in ks:
        row = {"graph": name, "n": cg.n, "m": cg.entries // 2, "k": k,
               "limit": limit_of(total, k, args.imbalance), "peers": {}}
        row["balanced"] = balanced_cell(cg, k, args)
        for p in peers:
            if p.name == "scotch" and "scotch" not in extra:
                row["peers"][p.key] = {"status": "no input"}
                continue
            row["peers"][p.key] = peer_cell(p, cg, k, extra.get(p.key), args)
        rows.append(row)
        log(progress_line(row, peers))


def progress_line(row, peers):
    def text(rec):
        if rec.get("cpu") is None:
            return rec.get("status", "-")
        return f"{report.fmt_sig(rec['cpu'])}s cut {rec.get('cut')} ({report.fmt_fixed(rec.get('max_over_avg'), 3)})"
    return " | ".join([f"  k={row['k']}: balanced {text(row['balanced'])}"] +
                      [f"{p.key} {text(row['peers'][p.key])}" for p in peers])


# --------------------------------------------------------------------------
# Tables

def quality(rec):
    if rec.get("cpu") is None:
        return rec.get("status", "-")
    flags = ("*" if rec.get("partial") else "") + ("!" if rec.get("valid") is False else "") + \
            ("~" if rec.get("cut_varies") or rec.get("parts_differ") else "")
    return f"{rec['cut']} ({report.fmt_fixed(rec.get('max_over_avg'), 3)}){flags}"


def cost(rec):
    if rec.get("cpu") is None:
        return rec.get("status", "-")
    peak = rec.get("peak_kib")
    peak_text = "-" if peak is None else report.fmt_sig(max(peak, 0) / 1024)
    return f"{report.fmt_sig(rec['cpu'])} / {peak_text}" + ("1" if rec.get("slow") else "")


def ratio(a, b, key):
    if a.get(key) is None or b.get(key) is None or a.get("partial") or b.get("partial"):
        return None
    if key == "cut":
        # A cut of 0 on both sides is a tie; against 0 a ratio says nothing.
        if a["cut"] == b["cut"]:
            return 1.0
        return a["cut"] / b["cut"] if b["cut"] > 0 else None
    return a[key] / b[key] if b[key] > 0 else None


def tables(rows, peers):
    labels = {p.key: p.label for p in peers}
    head = ["graph", "n", "m", "k", "balanced_partition"] + [labels[p.key] for p in peers]
    right = [False, True, True, True, True] + [True] * len(peers)
    q = [[r["graph"], r["n"], r["m"], r["k"], quality(r["balanced"])] + [quality(r["peers"][p.key]) for p in peers]
         for r in rows]
    c = [[r["graph"], r["n"], r["m"], r["k"], cost(r["balanced"])] + [cost(r["peers"][p.key]) for p in peers]
         for r in rows]
    return report.markdown_table(head, q, right), report.markdown_table(head, c, right)


def summary(rows, peers):
    """Per k and over all: geometric means of balanced_partition / each peer
    (cut, CPU), the worst balance and the rows over the limit."""
    ks = sorted({r["k"] for r in rows})
    head = ["k", "rows"] + [f"cut / {p.label}" for p in peers] + [f"CPU / {p.label}" for p in peers] + \
           ["largest part / limit (worst)", "over the limit", "parts differ between calls"]
    out = []
    for k in ks + [None]:
        sel = [r for r in rows if k is None or r["k"] == k]
        line = ["all" if k is None else k, len(sel)]
        for key in ("cut", "cpu"):
            for p in peers:
                vals = [ratio(r["balanced"], r["peers"][p.key], key) for r in sel]
                vals = [v for v in vals if v is not None]
                g = report.geomean(vals)
                line.append("-" if g is None else f"{g:.3f} ({len(vals)})")
        worst = [r["balanced"]["heaviest"] / r["limit"] for r in sel
                 if r["balanced"].get("heaviest") is not None and r["limit"] > 0]
        line.append(report.fmt_fixed(max(worst), 4) if worst else "-")
        line.append(sum(1 for r in sel if (r["balanced"].get("heaviest") or 0) > r["limit"]))
        line.append(sum(1 for r in sel if r["balanced"].get("parts_differ") or r["balanced"].get("cut_varies")))
        out.append(line)
    return report.markdown_table(head, out, [True] * len(head))


def goal_summary(rows, reference_key):
    """The issue's bar: k = 2, 8 and 64 together against the reference."""
    sel = [r for r in rows if r["k"] in (2, 8, 64) and reference_key in r["peers"]]
    cut = [ratio(r["balanced"], r["peers"][reference_key], "cut") for r in sel]
    cpu = [ratio(r["balanced"], r["peers"][reference_key], "cpu") for r in sel]
    cut = [v for v in cut if v is not None]
    cpu = [v for v in cpu if v is not None]
    gc, gt = report.geomean(cut), report.geomean(cpu)
    if gc is None or gt is None:
        return None
    return (f"At k = 2, 8 and 64 together ({len(cut)} rows): cut {gc:.3f} x and CPU time {gt:.3f} x "
            f"the reference's (geometric means).")


def print_all(rows, peers, args, notes, elapsed):
    def version(dist):
        try:
            return metadata.version(dist)
        except metadata.PackageNotFoundError:
            return "?"
    try:
        commit = subprocess.run(["git", "-C", str(HERE), "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True, timeout=10).stdout.strip() or "?"
    except (OSError, subprocess.SubprocessError):
        commit = "?"
    out = [f"Run started {STARTED.strftime('%Y-%m-%d %H:%M')} on {os.cpu_count()} cores, "
           f"{meminfo_kib('MemTotal') / 1024 ** 2:.0f} GiB, Python {platform.python_version()}; dravik "
           f"{version('dravik')} (bench at commit {commit}); imbalance {args.imbalance:g} for every partitioner, "
           f"one thread, warm median of {args.runs} calls after a cold one.", ""]
    for p in peers:
        out.append(f"- {p.label} {p.version()}: {p.setting}")
    out += ["", "Cut (largest part / average part) of the cold call:", ""]
    if rows:
        q, c = tables(rows, peers)
        out += [q, "", "CPU seconds (warm median) / peak MiB of the cold call above what the process held before it:",
                "", c, "", "balanced_partition against each peer (geometric means of the ratios; rows that both "
                "finished in brackets):", "", summary(rows, peers), ""]
        ref = goal_summary(rows, REFERENCE)
        if ref:
            out += [ref, ""]
    out += ["Marks: `*` the child stopped after some calls; `1` one call (the cold call took 5 s or more); "
            "`!` an invalid partition or a returned cut other than NumPy's; `~` calls returned different cuts "
            "or parts.", ""]
    out += [f"Note: {n}" for n in notes]
    if elapsed is not None:
        out.append(f"Note: benchmark time {elapsed / 60:.1f} min")
    print("\n".join(out).rstrip() + "\n")
    sys.stdout.flush()


STARTED = datetime.datetime.now()


def main(argv):
    args = parse_args(argv)
    signal.signal(signal.SIGTERM, _terminate)
    notes = []
    if args.max_memory is None:
        args.max_memory = meminfo_kib("MemTotal") / 2 / 1024 ** 2
    args.max_rss_kib = int(args.max_memory * 1024 ** 2)
    nparts = [int(s) for s in args.nparts.split(",")] if args.nparts else list(DEFAULT_NPARTS)
    peers = select_peers(args, notes)
    args.cache_dir.mkdir(parents=True, exist_ok=True)
    rows = []
    start = time.perf_counter()
    try:
        for name, source in select_graphs(args):
            bench_graph(name, source, nparts, peers, args, notes, rows)
    except KeyboardInterrupt:
        notes.append("interrupted: the tables hold the measurements finished so far")
        print_all(rows, peers, args, notes, None)
        return 130
    print_all(rows, peers, args, notes, time.perf_counter() - start)
    return 0


def _terminate(signum, frame):
    raise KeyboardInterrupt


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
