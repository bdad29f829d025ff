"""Turning measured rows into Markdown tables and summaries."""

import math
import statistics


def fmt_sig(x, digits=3):
    if x is None or (isinstance(x, float) and (math.isnan(x) or math.isinf(x))):
        return "-"
    if x == 0:
        return "0"
    decimals = max(0, digits - 1 - int(math.floor(math.log10(abs(x)))))
    return f"{x:.{decimals}f}"


def fmt_fixed(x, decimals):
    if x is None or (isinstance(x, float) and (math.isnan(x) or math.isinf(x))):
        return "-"
    return f"{x:.{decimals}f}"


def pair(cpu, wall, fmt=fmt_sig):
    """A 'cpu / wall' cell."""
    return f"{fmt(cpu)} / {fmt(wall)}"


def markdown_table(header, rows, right):
    widths = [max(len(str(c)) for c in col) for col in zip(header, *rows)]

    def line(cells):
        out = []
        for c, w, r in zip(cells, widths, right):
            out.append(str(c).rjust(w) if r else str(c).ljust(w))
        return "| " + " | ".join(out) + " |"

    sep = "|" + "|".join(("-" * (w + 1) + ":") if r else (":" + "-" * (w + 1)) for w, r in zip(widths, right)) + "|"
    return "\n".join([line(header), sep] + [line(r) for r in rows])


def geomean(values):
    values = [v for v in values if v is not None and v > 0 and math.isfinite(v)]
    if not values:
        return None
    return math.exp(sum(math.log(v) for v in values) / len(values))


# --------------------------------------------------------------------------
# Derived values of a row

def derive(row):
    """Adds the ratios of a row: sweeps, peak / input, dravik / fastest peer."""
    d = row["dravik"]
    row["sweeps_cpu"] = row["sweeps_wall"] = row["peak_ratio"] = None
    row["sys_share"] = d.get("sys_share")
    if d.get("cpu") is not None and d.get("sweep_cpu"):
        row["sweeps_cpu"] = d["cpu"] / d["sweep_cpu"]
    if d.get("wall") is not None and d.get("sweep_wall"):
        row["sweeps_wall"] = d["wall"] / d["sweep_wall"]
    # Against the Graph as the core stores it (sys.getsizeof in the child);
    # the 64-bit estimate only when the child died before telling.
    input_bytes = d.get("graph_bytes") or row.get("input_bytes")
    if d.get("peak_kib") is not None and input_bytes:
        row["peak_ratio"] = d["peak_kib"] * 1024 / input_bytes
    ok = {name: p for name, p in row["peers"].items() if p.get("status") == "ok" and p.get("cpu") is not None}
    row["fastest_cpu"] = row["fastest_wall"] = None
    row["ratio_cpu"] = row["ratio_wall"] = None
    if ok:
        row["fastest_cpu"] = min(ok, key=lambda name: ok[name]["cpu"])
        row["fastest_wall"] = min(ok, key=lambda name: ok[name]["wall"])
        best_cpu = ok[row["fastest_cpu"]]["cpu"]
        best_wall = ok[row["fastest_wall"]]["wall"]
        if d.get("cpu") is not None and best_cpu > 0:
            row["ratio_cpu"] = d["cpu"] / best_cpu
        if d.get("wall") is not None and best_wall > 0:
            row["ratio_wall"] = d["wall"] / best_wall
    return row


def quality_cell(rec, flags):
    if rec.get("cut") is None:
        return "-"
    cut = str(rec["cut"])
    if rec.get("valid") is False or rec.get("cut_mismatch"):
        cut += " !"
        flags.add("!")
    if rec.get("cut_varies"):
        cut += " ~"
        flags.add("~")
    return f"{cut} ({fmt_fixed(rec.get('max_over_avg'), 3)})"


def time_cell(rec, flags):
    """The warm median, or why there is none."""
    if rec.get("cpu") is None:
        return rec.get("status", "-")
    cell = pair(rec["cpu"], rec["wall"])
    if rec.get("partial"):
        cell += " *"
        flags.add("*")
    if rec.get("slow"):
        cell += " 1"
        flags.add("1")
    return cell


def cold_cell(rec):
    """The cold first call of the cell."""
    if rec.get("cold_cpu") is None:
        return "-"
    return pair(rec["cold_cpu"], rec["cold_wall"])


def percent(x):
    return "-" if x is None else f"{100 * x:.1f}"


# --------------------------------------------------------------------------
# Tables

def main_table(rows, peers):
    header = ["graph", "n", "m", "k", "dravik s cpu / wall", "cold", "sys %", "sweeps cpu / wall", "peak MiB",
              "peak / input", "dravik cut (max/avg)"]
    for p in peers:
        header += [f"{p.label} s cpu / wall", "cold", f"{p.label} cut (max/avg)"]
    if peers:
        header += ["fastest peer (cpu)", "dravik / fastest cpu / wall"]
    right = [False, True, True, True] + [True] * (len(header) - 4)
    flags = set()
    table = []
    for r in rows:
        d = r["dravik"]
        peak = d.get("peak_kib")
        cells = [r["graph"], str(r["n"]), str(r["m"]), str(r["k"]),
                 time_cell(d, flags), cold_cell(d), percent(d.get("sys_share")),
                 pair(r["sweeps_cpu"], r["sweeps_wall"], lambda x: fmt_fixed(x, 1)),
                 fmt_fixed(peak / 1024, 1) if peak is not None else "-",
                 fmt_fixed(r["peak_ratio"], 2),
                 quality_cell(d, flags)]
        for p in peers:
            rec = r["peers"].get(p.name, {"status": "-"})
            cells += [time_cell(rec, flags), cold_cell(rec), quality_cell(rec, flags)]
        if peers:
            fastest = r["fastest_cpu"]
            cells += [next((p.label for p in peers if p.name == fastest), "-"),
                      pair(r["ratio_cpu"], r["ratio_wall"])]
        table.append(cells)
    return markdown_table(header, table, right), flags


LEGEND = {
    "*": "*: a child was stopped (timeout, memory cap) or failed after some calls had finished: "
         "the figures are of those calls (of the cold call if no warm call finished)",
    "1": "1: one call (the cold call took over 5 s of wall-clock time, so it was not repeated): "
         "the figure is the cold call",
    "!": "!: the partition is invalid (wrong length or a part id out of range), or dravik's returned cut "
         "differs from the cut recomputed with NumPy",
    "~": "~: repeated calls returned different cuts (the cold call's is shown)",
}


BIG_N = 10 ** 6      # the system-time share is watched on graphs of this many vertices or more


def summary_table(rows, peers):
    """Per k: the geometric mean of dravik / fastest peer and the worst rows."""
    ks = sorted({r["k"] for r in rows})
    header = ["k", "rows", "rows with a peer", "geomean dravik / fastest cpu / wall", "rows slower than fastest (cpu)",
              "worst dravik / fastest (cpu)", "median sweeps (cpu)", "max sweeps (cpu)", "max peak / input",
              f"max sys % (n >= {BIG_N // 10 ** 6}M)"]
    right = [True] * len(header)
    table = []

    def worst(rs, key, fmt=fmt_sig):
        rs = [r for r in rs if r.get(key) is not None]
        if not rs:
            return "-"
        r = max(rs, key=lambda r: r[key])
        return f"{fmt(r[key])} ({r['graph']})"

    for k in ks + ["all"]:
        rs = [r for r in rows if k == "all" or r["k"] == k]
        with_peer = [r for r in rs if r.get("ratio_cpu") is not None]
        sweeps = [r["sweeps_cpu"] for r in rs if r.get("sweeps_cpu") is not None]
        table.append([str(k), str(len(rs)), str(len(with_peer)),
                      pair(geomean(r["ratio_cpu"] for r in with_peer),
                           geomean(r["ratio_wall"] for r in with_peer if r.get("ratio_wall"))),
                      str(sum(1 for r in with_peer if r["ratio_cpu"] > 1)),
                      worst(with_peer, "ratio_cpu"),
                      fmt_fixed(statistics.median(sweeps), 1) if sweeps else "-",
                      worst(rs, "sweeps_cpu"),
                      worst(rs, "peak_ratio"),
                      worst([r for r in rs if r["n"] >= BIG_N], "sys_share", percent)])
    return markdown_table(header, table, right)


def growth_table(rows, series):
    """time(4x size) / time(size) for each consecutive pair of a series,
    dravik's CPU / wall. A pair whose size ratio is not 4 is scaled to 4x as
    ratio ** (ln 4 / ln size_ratio)."""
    by = {(r["graph"], r["k"]): r for r in rows}
    ks = sorted({r["k"] for r in rows})
    header = ["series", "from -> to", "n x"] + [f"k={k} cpu / wall" for k in ks]
    right = [False, False, True] + [True] * len(ks)
    table = []
    for label, names in series:
        for a, b in zip(names, names[1:]):
            ra = next((r for r in rows if r["graph"] == a), None)
            rb = next((r for r in rows if r["graph"] == b), None)
            if ra is None or rb is None:
                continue
            nominal = rb["n"] / ra["n"]
            exponent = math.log(4) / math.log(nominal)
            cells = [label, f"{a} -> {b}", fmt_sig(nominal) + ("" if abs(nominal - 4) < 0.01 else ", shown per 4x")]
            for k in ks:
                x, y = by.get((a, k)), by.get((b, k))
                if not x or not y or x["dravik"].get("cpu") is None or y["dravik"].get("cpu") is None:
                    cells.append("-")
                    continue
                gc = (y["dravik"]["cpu"] / x["dravik"]["cpu"]) ** exponent
                gw = (y["dravik"]["wall"] / x["dravik"]["wall"]) ** exponent
                cells.append(pair(gc, gw, lambda v: fmt_fixed(v, 2)))
            table.append(cells)
    if not table:
        return None
    return markdown_table(header, table, right)


def storage_table(rows):
    """Each graph stored without symmetry (name+storage) beside the same
    graph stored from both ends: dravik's CPU time, sweeps and peak / input,
    and the ratios of CPU time and sweeps to the symmetric row's."""
    by = {(r["graph"], r["k"]): r for r in rows}
    header = ["graph", "storage", "k", "cpu s", "sweeps", "peak / input", "cpu / symmetric", "sweeps / symmetric"]
    right = [False, False] + [True] * 6
    table = []
    for r in rows:
        if "+" not in r["graph"]:
            continue
        base, how = r["graph"].rsplit("+", 1)
        sym = by.get((base, r["k"]))
        d = r["dravik"]
        cpu_ratio = sweep_ratio = None
        if sym and d.get("cpu") is not None and sym["dravik"].get("cpu"):
            cpu_ratio = d["cpu"] / sym["dravik"]["cpu"]
        if sym and r.get("sweeps_cpu") is not None and sym.get("sweeps_cpu"):
            sweep_ratio = r["sweeps_cpu"] / sym["sweeps_cpu"]
        table.append([base, how, str(r["k"]), fmt_fixed(d.get("cpu"), 3), fmt_fixed(r.get("sweeps_cpu"), 0),
                      fmt_fixed(r.get("peak_ratio"), 2), fmt_fixed(cpu_ratio, 2), fmt_fixed(sweep_ratio, 2)])
    if not table:
        return None
    return markdown_table(header, table, right)


def gib(kib=None, nbytes=None):
    if kib is None and nbytes is None:
        return "-"
    return fmt_fixed(kib / 1024 ** 2 if kib is not None else nbytes / 1024 ** 3, 2)


def scale_table(rows):
    """Two tables for the scale graph: how its input was built (the arrays in
    the child, then the Graph from them), and the partition calls with the
    process's own peak memory and CPU time."""
    build_header = ["graph", "n", "entries", "arrays", "arrays GiB", "arrays made s cpu / wall",
                    "arrays peak GiB", "Graph GiB", "Graph() s cpu / wall", "Graph() peak GiB",
                    "process peak GiB after Graph()"]
    header = ["graph", "k", "dravik s cpu / wall", "cold", "sys %", "sweeps cpu / wall", "call peak GiB",
              "peak / input", "process peak GiB", "process cpu s (sys %)", "cut (max/avg)", "status"]
    flags = set()
    build, table = [], []
    for r in rows:
        d = r["dravik"]
        arrays, construct, proc = d.get("arrays"), d.get("construct"), d.get("process")
        if arrays:
            build.append([r["graph"], str(arrays["n"]), str(arrays["entries"]), arrays["dtype"],
                          gib(nbytes=arrays["bytes"]), pair(arrays["cpu"], arrays["wall"]),
                          gib(arrays["peak_kib"]),
                          gib(nbytes=construct["graph_bytes"]) if construct else "-",
                          pair(construct["cpu"], construct["wall"]) if construct else "-",
                          gib(construct["peak_kib"]) if construct else "-",
                          gib(construct["process_peak_kib"]) if construct else "-"])
        status = d.get("status", "-")
        if status == "memory" and d.get("max_rss_kib"):
            status += f" (child above {fmt_fixed(d['max_rss_kib'] / 1024 ** 2, 1)} GiB)"
        table.append([r["graph"], str(r["k"]), time_cell(d, flags), cold_cell(d), percent(d.get("sys_share")),
                      pair(r["sweeps_cpu"], r["sweeps_wall"], lambda x: fmt_fixed(x, 1)),
                      gib(d.get("peak_kib")), fmt_fixed(r["peak_ratio"], 2),
                      gib(proc["peak_kib"]) if proc else "-",
                      f"{fmt_sig(proc['cpu'])} ({percent(proc['sys'] / proc['cpu'] if proc['cpu'] else None)})"
                      if proc else "-",
                      quality_cell(d, flags), status])
    out = []
    if build:
        out += [markdown_table(build_header, build, [False] + [True] * 2 + [False] + [True] * 7), ""]
    out.append(markdown_table(header, table, [False] + [True] * 10 + [False]))
    return "\n".join(out), flags


def construction_table(rows):
    header = ["Graph(...) input", "graph", "n", "entries", "s cpu / wall", "ns/entry (cpu)", "peak MiB", "peak / input"]
    right = [False, False, True, True, True, True, True, True]
    table = []
    for r in rows:
        if r.get("cpu") is None:
            table.append([r["kind"], r["graph"], "-", "-", r["status"], "-", "-", "-"])
            continue
        peak = r.get("peak_kib")
        table.append([r["kind"], r["graph"], str(r["n"]), str(r["entries"]), pair(r["cpu"], r["wall"]),
                      fmt_fixed(r["cpu"] / max(r["entries"], 1) * 1e9, 1),
                      fmt_fixed(peak / 1024, 1) if peak is not None else "-",
                      fmt_fixed(peak * 1024 / r["graph_bytes"], 2) if peak is not None else "-"])
    return markdown_table(header, table, right)
