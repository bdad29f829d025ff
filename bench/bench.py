#!/usr/bin/env python3
"""Benchmark of dravik.partition beside other partitioners (Scotch, KaHIP,
KaMinPar, Mt-KaHyPar): speed (CPU and wall-clock), plain sweeps, peak memory
against the input's size, cut and balance, on the same graphs and part counts.

    bash bench/setup.sh                       # once: venv, peers, dravik from this checkout
    /var/tmp/dravik-bench-venv/bin/python bench/bench.py [--quick] [--graphs A,B] [--nparts 2,8] ...

Markdown tables on stdout, progress on stderr. Every (partitioner, graph, k)
cell runs in a child process of its own (child.py): a cold call, then warm
calls; the child is stopped after --timeout seconds or above --max-memory.
See bench/README.md for the columns.
"""

import argparse
import datetime
import os
import platform
import re
import signal
import statistics
import subprocess
import sys
import time
from importlib import metadata
from pathlib import Path

import graphs
import peers as peer_defs
import report
from child import CHEAP_SECONDS
from measure import LOW_AVAILABLE_KIB, clear_refs_works, meminfo_kib, run_child

HERE = Path(__file__).resolve().parent
DEFAULT_NPARTS = (2, 8, 32, 64, 1024)
SCALE_NPARTS = (64,)
DEFAULT_CACHE = Path(os.environ.get("DRAVIK_BENCH_CACHE", "/var/tmp/dravik-bench-cache"))


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--quick", action="store_true",
                   help="small graphs only, 1 warm call per cell (a few minutes)")
    p.add_argument("--graphs", help="comma-separated graph names: a shared file's name without "
                                    ".graph/.graph.gz (3elt, wave, ...) or a generated graph: " + graphs.NAME_HELP)
    p.add_argument("--nparts", help="comma-separated part counts (default 2,8,32,64,1024); "
                                    "a count k is used only where n > 2k")
    p.add_argument("--peers", help="comma-separated peers to run (scotch,kahip,kaminpar,mtkahypar; default all "
                                   "that are installed), or 'none'")
    p.add_argument("--no-scotch", action="store_true", help="leave Scotch out (same as omitting it from --peers)")
    p.add_argument("--runs", type=int, default=None,
                   help="warm calls per cell after the cold one, in the same child, when the cold call "
                        "took under 5 s; their median is shown (default 3, 1 with --quick)")
    p.add_argument("--kahip-python-api", action="store_true",
                   help="time KaHIP through kahip.kaffpa on Python lists instead of its C entry point")
    p.add_argument("--timeout", type=float, default=300.0,
                   help="seconds allowed for each child measurement (default 300)")
    p.add_argument("--max-memory", type=float, default=None,
                   help="GiB of resident memory allowed for each child measurement (its children included); "
                        "a child above it is stopped and its cell shows 'memory' (default: half of the "
                        "machine's memory)")
    p.add_argument("--scale", action="store_true",
                   help=f"also measure dravik alone on {graphs.SCALE_GRAPH} (400 M vertices, 1.6 billion "
                        f"entries, made as int32 arrays in the child) at k = 64")
    p.add_argument("--scale-only", action="store_true", help="only the --scale measurement")
    p.add_argument("--scale-graph", default=graphs.SCALE_GRAPH,
                   help=f"the graph of --scale (default {graphs.SCALE_GRAPH}; a smaller grid such as "
                        f"grid_4000x4000 tries the option out; ba_np_40M is the earlier scale graph)")
    p.add_argument("--scale-timeout", type=float, default=1800.0,
                   help="seconds allowed for the --scale child (default 1800)")
    p.add_argument("--scale-max-memory", type=float, default=None,
                   help="GiB of resident memory allowed for the --scale child (default: the machine's "
                        "memory less 1 GiB)")
    p.add_argument("--shared-dir", type=Path, default=graphs.DEFAULT_SHARED,
                   help="directory of shared graph files (default: <repo>/../shared/graphs)")
    p.add_argument("--cache-dir", type=Path, default=DEFAULT_CACHE,
                   help="where generated graphs and converted files are kept between runs "
                        "(default $DRAVIK_BENCH_CACHE or /var/tmp/dravik-bench-cache)")
    p.add_argument("--no-construction", action="store_true", help="skip the Graph construction table")
    args = p.parse_args(argv)
    if args.runs is None:
        args.runs = 1 if args.quick else 3
    return args


def select_graphs(args, notes):
    """Returns a list of (name, source) with source None for a generated graph."""
    files = graphs.shared_files(args.shared_dir)
    by_name = {graphs.shared_name(p): p for p in files}
    if not files and not args.graphs:
        notes.append(f"shared graphs skipped: {args.shared_dir} not found or empty")
    if args.graphs:
        chosen = []
        for name in (s.strip() for s in args.graphs.split(",") if s.strip()):
            if name in by_name:
                chosen.append((name, by_name[name]))
            elif graphs.generated_loader(name):
                chosen.append((name, None))
            else:
                sys.exit(f"unknown graph {name!r}; known: {graphs.NAME_HELP}; shared: " + ", ".join(sorted(by_name)))
        return chosen
    chosen = [(name, None) for name in (graphs.GENERATED_QUICK if args.quick else graphs.GENERATED_DEFAULT)]
    for n, name, p in sorted((graphs.file_vertex_count(p), graphs.shared_name(p), p) for p in files):
        if args.quick and n > graphs.QUICK_SHARED_MAX_N:
            continue
        chosen.append((name, p))
    return chosen


def select_peers(args, notes):
    every = peer_defs.all_peers(args.kahip_python_api)
    if args.peers:
        wanted = [] if args.peers.strip() == "none" else [s.strip() for s in args.peers.split(",") if s.strip()]
        unknown = set(wanted) - {p.name for p in every}
        if unknown:
            sys.exit(f"unknown peers {sorted(unknown)}; known: " + ",".join(p.name for p in every))
        chosen = [p for p in every if p.name in wanted]
    else:
        chosen = every
    if args.no_scotch:
        chosen = [p for p in chosen if p.name != "scotch"]
    usable = []
    for p in chosen:
        reason = p.available()
        if reason:
            notes.append(f"{p.label} left out: {reason} (bench/setup.sh installs it)")
        else:
            usable.append(p)
    return usable


# --------------------------------------------------------------------------
# Measuring one graph

def cell_record(res):
    """One cell's figures from its child's records, the same for dravik and
    every peer: the median of the warm calls (CPU and wall separately) as the
    main figure, the cold first call beside it, the system share of the warm
    calls, the first call's cut and balance."""
    rec = {"status": res.status, "max_rss_kib": res.max_rss_kib}
    runs = [r for r in res.records if r["stage"] == "run"]
    if not runs:
        return rec
    cold = runs[0]
    warm = runs[1:] or runs[:1]
    rec.update(wall=statistics.median(r["wall"] for r in warm), cpu=statistics.median(r["cpu"] for r in warm),
               cold_wall=cold["wall"], cold_cpu=cold["cpu"], runs=len(runs),
               partial=res.status != "ok", slow=res.status == "ok" and cold["wall"] >= CHEAP_SECONDS,
               cut=cold["cut"], cut_varies=len({r["cut"] for r in runs}) > 1)
    for key in ("max_over_avg", "valid", "peak_kib"):
        if key in cold:
            rec[key] = cold[key]
    if all(r.get("sys") is not None for r in warm) and sum(r["cpu"] for r in warm) > 0:
        rec["sys_share"] = sum(r["sys"] for r in warm) / sum(r["cpu"] for r in warm)
    return rec


def dravik_cell(child_args, args, timeout, max_rss_kib):
    res = run_child(child_args, timeout, max_rss_kib)
    rec = cell_record(res)
    for r in res.records:
        if r["stage"] in ("arrays", "construct", "process"):
            rec[r["stage"]] = r
        elif r["stage"] == "sweep":
            rec["sweep_wall"], rec["sweep_cpu"] = r["wall"], r["cpu"]
        elif r["stage"] == "check":
            rec["max_over_avg"] = r["max_over_avg"]
            rec["valid"] = r["valid"]
            rec["check_cut"] = r["cut"]
        elif r["stage"] == "graph":
            rec["clear_refs"] = r["clear_refs"]
            rec["graph_bytes"] = r["graph_bytes"]
    rec["cut_mismatch"] = "check_cut" in rec and "cut" in rec and rec["check_cut"] != rec["cut"]
    if res.message:
        log(f"    dravik child: {res.message}")
    return rec


def peer_cell(peer, cg, k, extra, args):
    name = "kahip-python" if peer.name == "kahip" and args.kahip_python_api else peer.name
    res = run_child(["peer", name, cg.path, k, extra or "-", args.runs], args.timeout, args.max_rss_kib,
                    env=dict(os.environ, **peer_defs.CHILD_ENV))
    rec = cell_record(res)
    if res.status == "ok" and "cpu" not in rec:
        rec["status"] = "error"
    if res.message:
        log(f"    {peer.label}: {rec['status']}: {res.message}")
    return rec


def peer_inputs(cg, peers, args, notes):
    """The files the peers read: the plain-text graph, and Scotch's .grf."""
    extra = {}
    need_plain = [p for p in peers if p.name in ("scotch", "kaminpar", "mtkahypar")]
    if not need_plain:
        return extra
    t0 = time.perf_counter()
    plain = cg.plain_file()
    for p in need_plain:
        extra[p.name] = plain
    if any(p.name == "scotch" for p in peers):
        grf = cg.path / "graph.grf"
        try:
            if not grf.exists():
                peer_defs.Scotch.convert(plain, grf, args.timeout)
            extra["scotch"] = grf
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as exc:
            notes.append(f"{cg.name}: conversion to Scotch's format failed ({type(exc).__name__})")
            extra["scotch"] = None
    if time.perf_counter() - t0 > 1:
        log(f"  peer input files ready in {time.perf_counter() - t0:.1f} s")
    return extra


def bench_graph(name, source, nparts_list, peers, args, notes, rows):
    t0 = time.perf_counter()
    cg = graphs.ensure_cached(name, args.cache_dir, source)
    n, entries = cg.n, cg.entries
    log(f"{name}: n={n} m={entries // 2} ready in {time.perf_counter() - t0:.1f} s")
    ks = [k for k in nparts_list if n > 2 * k]
    skipped = [k for k in nparts_list if k not in ks]
    if skipped:
        log(f"  k {skipped} skipped (n <= 2k)")
    if graphs.is_asymmetric_name(name):
        # dravik only: the peers want each edge stored from both ends.
        peers = []
    extra = peer_inputs(cg, peers, args, notes) if ks else {}
    # A graph made or converted just now leaves hundreds of MB of dirty pages;
    # their write-back ran under the first row's measurements and slowed them
    # by up to 40 %. Flush them before anything is timed.
    os.sync()
    for k in ks:
        row = {"graph": name, "n": n, "m": entries // 2, "entries": entries, "k": k,
               "input_bytes": cg.input_bytes, "peers": {}}
        row["dravik"] = dravik_cell(["dravik", cg.path, k, args.runs], args, args.timeout, args.max_rss_kib)
        for p in peers:
            if p.name == "scotch" and extra.get("scotch") is None:
                row["peers"][p.name] = {"status": "no input"}
                continue
            row["peers"][p.name] = peer_cell(p, cg, k, extra.get(p.name), args)
        report.derive(row)
        rows.append(row)
        log(progress_line(row, peers))


def progress_line(row, peers):
    d = row["dravik"]
    parts = [f"  k={row['k']}: dravik {cell_text(d)}"]
    for p in peers:
        parts.append(f"{p.name} {cell_text(row['peers'][p.name])}")
    if row.get("ratio_cpu") is not None:
        parts.append(f"ratio {report.fmt_sig(row['ratio_cpu'])}")
    if row.get("sweeps_cpu") is not None:
        parts.append(f"sweeps {report.fmt_fixed(row['sweeps_cpu'], 1)}")
    return " | ".join(parts)


def cell_text(rec):
    if rec.get("cpu") is None:
        return rec.get("status", "-")
    return f"{report.fmt_sig(rec['cpu'])}s cut {rec.get('cut', '-')}"


def bench_scale(args, notes, rows):
    """dravik alone on the scale graph. A grid is made inside the child (its
    arrays would take more disk than they are worth caching); another graph
    comes from the cache, as every other graph does."""
    name = args.scale_graph
    size = graphs.grid_size(name)
    if size is not None:
        n, entries, source = size[0] * size[1], graphs.grid_entries(*size), "-"
        log(f"{name}: n={n} m={entries // 2}, made in the child")
    else:
        t0 = time.perf_counter()
        log(f"{name}: generating or loading from the cache ...")
        cg = graphs.ensure_cached(name, args.cache_dir)
        n, entries, source = cg.n, cg.entries, cg.path
        log(f"{name}: n={n} m={entries // 2} ready in {time.perf_counter() - t0:.1f} s")
        os.sync()  # as in bench_graph: no write-back under the measurements
    for k in SCALE_NPARTS:
        row = {"graph": name, "n": n, "m": entries // 2, "entries": entries, "k": k,
               "input_bytes": graphs.graph_memory_bytes(n, entries, False, False), "peers": {}}
        row["dravik"] = dravik_cell(["scale", name, source, k, args.runs], args, args.scale_timeout,
                                    args.scale_max_rss_kib)
        report.derive(row)
        rows.append(row)
        log(progress_line(row, []) + f" | {row['dravik']['status']}")


def bench_construction(args):
    name = "grid_100x100" if args.quick else "grid_1000x1000"
    cg = graphs.ensure_cached(name, args.cache_dir)
    res = run_child(["construct", cg.path], args.timeout, args.max_rss_kib)
    log(f"construction on {name}: {res.status}")
    rows = [dict(r, graph=name, status="ok") for r in res.records]
    for kind in ("NumPy int64 arrays", "NumPy int32 arrays", "Python lists")[len(rows):]:
        rows.append({"graph": name, "kind": kind, "status": res.status})
    return rows


# --------------------------------------------------------------------------
# Output

STARTED = datetime.datetime.now()


def header_lines(peers, args):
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
    mem_gib = meminfo_kib("MemTotal") / 1024 ** 2
    lines = [f"Run started {STARTED.strftime('%Y-%m-%d %H:%M')} on {os.cpu_count()} cores, "
             f"{mem_gib:.0f} GiB, Python {platform.python_version()}; dravik {version('dravik')} "
             f"(bench at commit {commit}), numpy {version('numpy')}.", ""]
    if peers:
        lines.append("Peers (one child process per cell: a cold call, then warm calls; one thread, graph loaded "
                     "before the clock):")
        lines.append("")
        for p in peers:
            lines.append(f"- {p.label} {p.version()}: {p.setting}")
        lines.append("")
    return lines


def print_all(rows, scale_rows, construct_rows, peers, args, notes, elapsed):
    out = header_lines(peers if rows else [], args)
    if rows:
        table, flags = report.main_table(rows, peers)
        out += [table, ""]
        out += [report.LEGEND[f] for f in "*1!~" if f in flags]
        out += ["", "Summary per k (dravik / fastest peer on CPU time; sweeps = dravik's CPU time / one "
                "g.edge_cut(part)):", "", report.summary_table(rows, peers), ""]
        growth = report.growth_table(rows, graphs.GROWTH_SERIES)
        if growth:
            out += ["Growth: dravik's time on the larger graph / on the smaller (CPU / wall):", "", growth, ""]
        storages = report.storage_table(rows)
        if storages:
            out += ["Graphs stored without symmetry (dravik alone), beside the same graph stored from both ends:",
                    "", storages, ""]
    if scale_rows:
        table, flags = report.scale_table(scale_rows)
        family = graphs.describe_generators().get(re.match(r"[a-z]+(?:_np|3d)?", args.scale_graph).group(0))
        out += [f"Scale: dravik alone on {args.scale_graph}" + (f" ({family})" if family else "") + ":",
                "", table, ""]
        out += [report.LEGEND[f] for f in "*1!~" if f in flags]
    if construct_rows:
        out += ["", report.construction_table(construct_rows)]
    statuses = set()
    for r in rows + scale_rows:
        statuses.add(r["dravik"].get("status"))
        statuses.update(p.get("status") for p in r["peers"].values())
    if "timeout" in statuses:
        notes.append(f"timeout: the child was stopped after {args.timeout:g} s (--timeout"
                     + (f"; --scale-timeout {args.scale_timeout:g} s" if scale_rows else "") + ")")
    if "memory" in statuses:
        notes.append(f"memory: the child's resident memory passed {args.max_memory:.3g} GiB (--max-memory"
                     + (f"; --scale-max-memory {args.scale_max_memory:.3g} GiB" if scale_rows else "") + ")")
    if "machine memory" in statuses:
        notes.append(f"machine memory: the child (over 1 GiB) was stopped because the machine's available "
                     f"memory fell under {LOW_AVAILABLE_KIB / 1024 ** 2:g} GiB (other work needed it)")
    if statuses & {"error", "crash"}:
        notes.append("error / crash: the child failed (exit status or signal, shown in the progress output)")
    if elapsed is not None:
        notes.append(f"benchmark time {elapsed / 60:.1f} min")
    out += [""] + [f"Note: {n}" for n in notes]
    print("\n".join(out).rstrip() + "\n")
    sys.stdout.flush()


def main(argv):
    args = parse_args(argv)
    signal.signal(signal.SIGTERM, _terminate)
    notes = []
    if args.max_memory is None:
        args.max_memory = meminfo_kib("MemTotal") / 2 / 1024 ** 2
    args.max_rss_kib = int(args.max_memory * 1024 ** 2)
    if args.scale_max_memory is None:
        args.scale_max_memory = meminfo_kib("MemTotal") / 1024 ** 2 - 1
    args.scale_max_rss_kib = int(args.scale_max_memory * 1024 ** 2)
    nparts_list = ([int(s) for s in args.nparts.split(",") if s.strip()] if args.nparts
                   else list(DEFAULT_NPARTS))
    peers = select_peers(args, notes)
    if not clear_refs_works():
        notes.append("peak memory sampled by a thread every 1 ms (clear_refs unavailable here)")
    graph_list = [] if args.scale_only else select_graphs(args, notes)
    args.cache_dir.mkdir(parents=True, exist_ok=True)

    rows, scale_rows, construct_rows = [], [], []
    start = time.perf_counter()
    elapsed = None
    try:
        for name, source in graph_list:
            bench_graph(name, source, nparts_list, peers, args, notes, rows)
        if args.scale or args.scale_only:
            bench_scale(args, notes, scale_rows)
        if not args.no_construction and not args.scale_only:
            construct_rows = bench_construction(args)
        elapsed = time.perf_counter() - start
        log(f"total benchmark time {elapsed:.1f} s")
    except KeyboardInterrupt:
        notes.append("interrupted: the tables hold the measurements finished so far")
        print_all(rows, scale_rows, construct_rows, peers, args, notes, None)
        return 130
    print_all(rows, scale_rows, construct_rows, peers, args, notes, elapsed)
    return 0


def _terminate(signum, frame):
    raise KeyboardInterrupt


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
