"""Seeded fuzzing of dravik's Python surface and of the core's paths.

Each case is a small graph, valid or structurally corrupted (offsets, ids,
lengths, weights at the edges of the 64-bit ranges), handed over in an odd
container (every numpy integer dtype in both byte orders, bool and float
arrays, strided and 0-d arrays, array.array, bytes, range, memoryview,
sequences whose length lies, iterators that fail midway, __index__ objects,
__index__ that mutates the list being converted), then measured and
partitioned. Checked for every case:

- only the documented errors: ValueError with no note, TypeError or
  OverflowError (or the argument's own error) with the note
  "while processing '<parameter>'", and the internal-failure class from
  edge_cut and partition;
- a buffer is read as iterating it would be read;
- len(part) == n, part ids below nparts, the returned cut equals
  g.edge_cut(part), and every call gives the same outcome twice.

A share of the cases (--family-share), or of the time
(--family-time-share), are instead graphs that coarsening
shrinks slowly (hubs, stars, preferential attachment, pendant trees, many
isolated vertices; tests/python/_families.py), above 1024 vertices so that
the hierarchy turns to grouped levels, hubs and passes over candidates,
valid or with one corruption. A valid one must partition without error.
Against a module built with DRAVIK_TEST_HOOKS the fuzzer also counts, per
path of the core (grouped levels, grouped passes, hubs, ...), how many calls
took it, and runs half of those cases again with the thresholds that choose
the paths forced (then small graphs take every path too), requiring the
same results as with the default thresholds.

    python tests/python/fuzz_dravik.py                 # 60 s from seed 1
    python tests/python/fuzz_dravik.py --seconds 600 --seed 7
    python tests/python/fuzz_dravik.py --replay 'RECIPE'  # one case, verbose
    python tests/python/fuzz_dravik.py --family-share 0.5  # more slowly shrinking graphs
    python tests/python/fuzz_dravik.py --family-time-share 0.25  # a quarter of the time on them

A failing case is shrunk and printed with its seed and a replay command.
"""

import argparse
import array
import collections
import ctypes
import json
import random
import sys
import time

import dravik
from _families import FAMILIES, family_graph

try:
    import numpy as np
except ImportError:  # the numpy forms are left out
    np = None

U64 = 2**64 - 1
I64_MIN, I64_MAX = -(2**63), 2**63 - 1
PARAMS = ("n", "xadj", "adjncy", "adjwgt", "vwgt")


class Failure(AssertionError):
    pass


# -- argument doubles ---------------------------------------------------------

class FuzzError(Exception):
    """Raised by the fuzzer's own containers and index objects."""


class Idx:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __repr__(self):
        return f"Idx({self.value})"


class MutatingIdx(Idx):
    """Changes the list it sits in while being converted."""

    def __init__(self, value, owner, action):
        super().__init__(value)
        self.owner, self.action = owner, action

    def __index__(self):
        owner = self.owner
        if self.action == 0:
            owner.append(0)
        elif self.action == 1 and owner:
            owner.pop()
        elif self.action == 2:
            owner.clear()
        elif self.action == 3:
            owner[:] = owner[::-1]
        else:
            owner[len(owner) // 2:] = [Idx(1)] * 3
        return self.value


class LyingSeq:
    """A sequence read by iteration whose __len__ says something else."""

    def __init__(self, values, length):
        self.values, self.length = values, length

    def __len__(self):
        if self.length == "raise":
            raise FuzzError("no length")
        return self.length

    def __getitem__(self, i):
        return self.values[i]

    def __iter__(self):
        return iter(self.values)


class BreaksMidway(LyingSeq):
    def __iter__(self):
        for i, v in enumerate(self.values):
            if i == self.length:
                raise FuzzError("iteration broke")
            yield v


class FailsAgain:
    """A sequence whose iteration raises what iterating another one raised."""

    def __init__(self, err):
        self.err = err

    def __getitem__(self, i):
        raise IndexError(i)

    def __iter__(self):
        raise type(self.err)(*self.err.args)


# -- cases --------------------------------------------------------------------

NUMPY_DTYPES = ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
                ">i2", ">i4", ">i8", ">u2", ">u4", ">u8", "<i8", "bool", "float64", ">f4", "float16",
                "complex128", "object", "M8[s]", "m8[ms]"]
ARRAY_CODES = "bBhHiIlLqQ"
EDGE_VALUES = [0, 1, 2, 255, 256, 2**31, 2**32, I64_MAX, 2**63, U64, 2**64, -1, I64_MIN, I64_MIN - 1]


def random_graph(rng):
    n = rng.choice([0, 1, 2, 3, rng.randint(4, 12), rng.randint(13, 40), rng.randint(13, 40)])
    edges = {}
    for _ in range(rng.randint(0, 3 * n)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v or rng.random() < 0.1:
            edges[(min(u, v), max(u, v))] = rng.choice([1, 1, 2, 5, -3, 0, 2**40])
    rows = [[] for _ in range(n)]
    for (u, v), w in sorted(edges.items()):
        rows[u].append((v, w))
        if u != v:
            rows[v].append((u, w))
    xadj, adjncy, adjwgt = [0], [], []
    for row in rows:
        row.sort()
        adjncy += [v for v, _ in row]
        adjwgt += [w for _, w in row]
        xadj.append(len(adjncy))
    vwgt = [rng.choice([1, 1, 2, 7, 0, -1]) for _ in range(n)]
    return n, xadj, adjncy, adjwgt if rng.random() < 0.5 else None, vwgt if rng.random() < 0.4 else None


def corrupt(rng, recipe):
    """One structural corruption of a valid graph."""
    name = rng.choice(["n", "xadj", "adjncy", "adjwgt", "vwgt"])
    if name == "n":
        recipe["n"] = rng.choice([recipe["n"] + 1, max(recipe["n"] - 1, 0), U64, rng.choice(EDGE_VALUES)])
        return
    vec = recipe[name]
    if vec is None:
        recipe[name] = [rng.choice(EDGE_VALUES) for _ in range(rng.randint(0, 4))]
        return
    how = rng.randrange(4)
    if how == 0 or not vec:
        vec.append(rng.choice(EDGE_VALUES))
    elif how == 1:
        vec.pop(rng.randrange(len(vec)))
    else:
        vec[rng.randrange(len(vec))] = rng.choice(EDGE_VALUES + [recipe["n"], recipe["n"] + 1])


def fits(values, lo, hi):
    return all(isinstance(v, int) and lo <= v <= hi for v in values)


def pick_form(rng, values):
    forms = [["list"], ["tuple"], ["index"], ["lying", rng.choice([0, 2**31, "raise", -1])]]
    if fits(values, 0, 255):
        forms += [["bytes"], ["bytearray"]]
    if values and fits(values, -(2**63), U64):
        forms.append(["breaks", rng.randrange(len(values))])
    if values:
        forms.append(["mutating", rng.randrange(5)])
    if len(values) >= 2 and all(b - a == values[1] - values[0] for a, b in zip(values, values[1:])) \
            and values[1] != values[0]:
        forms.append(["range"])
    for code in ARRAY_CODES:
        size = array.array(code).itemsize * 8
        lo, hi = (0, 2**size - 1) if code.isupper() or code == "B" else (-(2**(size - 1)), 2**(size - 1) - 1)
        if code == "b":
            lo, hi = -128, 127
        if fits(values, lo, hi):
            forms.append([rng.choice(["array", "memoryview"]), code])
            break
    if np is not None:
        for dtype in rng.sample(NUMPY_DTYPES, 4):
            kind = np.dtype(dtype).kind
            lo, hi = (int(np.iinfo(dtype).min), int(np.iinfo(dtype).max)) if kind in "iu" else (I64_MIN + 1, I64_MAX)
            form = ["numpy", dtype, rng.choice(["plain", "strided", "reversed", "0d"])]
            if kind in "bO" or fits(values, lo, hi):
                try:
                    make(form, values)
                except (OverflowError, ValueError, TypeError):
                    continue
                forms.append(form)
                break
    # Half of the vectors in a plain form, so that more cases get as far
    # as a partition.
    return rng.choice(forms) if rng.random() < 0.5 else rng.choice([["list"], forms[-1]])


def make(form, values):
    """The container of `form` holding `values`."""
    kind = form[0]
    if kind == "list":
        return list(values)
    if kind == "tuple":
        return tuple(values)
    if kind == "index":
        return [Idx(v) for v in values]
    if kind == "lying":
        return LyingSeq(list(values), form[1])
    if kind == "breaks":
        return BreaksMidway(list(values), form[1])
    if kind == "mutating":
        owner = list(values)
        owner[len(owner) // 2] = MutatingIdx(owner[len(owner) // 2], owner, form[1])
        return owner
    if kind == "bytes":
        return bytes(values)
    if kind == "bytearray":
        return bytearray(values)
    if kind == "range":
        return range(values[0], values[-1] + (values[1] - values[0]), values[1] - values[0])
    if kind == "array":
        return array.array(form[1], values)
    if kind == "memoryview":
        return memoryview(array.array(form[1], values))
    with np.errstate(all="ignore"):  # float16 and friends may round to inf
        return make_numpy(form[1], form[2], values)


def make_numpy(dtype, layout, values):
    if layout == "0d":
        return np.array(values[0] if values else 0, dtype=dtype)
    arr = np.array(values, dtype=dtype)
    if layout == "strided":
        wide = np.zeros(2 * len(arr), dtype=dtype)
        wide[::2] = arr
        return wide[::2]
    if layout == "reversed":
        return arr[::-1].copy()[::-1]
    return arr


def render(form, values):
    """Source text that makes the same container (for the reproducer)."""
    kind = form[0]
    if kind in ("list", "tuple", "bytes", "bytearray"):
        return f"{kind}({list(values)})"
    if kind in ("array", "memoryview"):
        inner = f"array.array({form[1]!r}, {list(values)})"
        return inner if kind == "array" else f"memoryview({inner})"
    if kind == "numpy":
        return f"make({form!r}, {list(values)})  # numpy.array(..., dtype={form[1]!r}), {form[2]}"
    return f"make({form!r}, {list(values)})"


def new_recipe(rng):
    n, xadj, adjncy, adjwgt, vwgt = random_graph(rng)
    recipe = {"n": n, "xadj": xadj, "adjncy": adjncy, "adjwgt": adjwgt, "vwgt": vwgt}
    for _ in range(rng.choice([0, 0, 0, 1, 1, 2])):
        corrupt(rng, recipe)
    recipe["n_form"] = rng.choice(["int", "int", "index", "bool", "numpy"]) if recipe["n"] in (0, 1) else \
        rng.choice(["int", "int", "index", "numpy"])
    if recipe["n_form"] == "numpy" and (np is None or not 0 <= recipe["n"] <= U64):
        recipe["n_form"] = "int"
    recipe["forms"] = {p: pick_form(rng, recipe[p]) for p in PARAMS[1:] if recipe[p] is not None}
    m = max(recipe["n"], 0) if recipe["n"] < 64 else 8
    part = [rng.randrange(max(1, rng.choice([1, 2, 3, m + 1]))) for _ in range(m)]
    if rng.random() < 0.3:
        corrupt_part = rng.randrange(3)
        if corrupt_part == 0 and part:
            part.pop()
        elif corrupt_part == 1:
            part.append(rng.choice(EDGE_VALUES))
        elif part:
            part[rng.randrange(len(part))] = rng.choice(EDGE_VALUES)
    recipe["part"] = part
    recipe["part_form"] = pick_form(rng, part)
    recipe["ks"] = [rng.choice([0, 1, 2, 2, 3, 3, 4, 5, 7, max(m - 1, 2), m, m + 1, U64, -1, 2**64, 2.0])
                  for _ in range(rng.randint(1, 3))]
    return recipe


# -- running and checking -----------------------------------------------------

def is_internal(err):
    cls = type(err)
    return cls.__name__ == "InternalError" and cls.__mro__[1] is BaseException


def summary(err):
    return (type(err).__name__, str(err), getattr(err, "__notes__", None))


def check_error(err, where, given):
    """`err`, raised by `where` ("Graph", "edge_cut", "partition"), must be
    a documented error."""
    notes = getattr(err, "__notes__", None)
    if is_internal(err) and str(err).startswith("heavy check failed"):
        raise Failure(f"{where}: {err}")
    if is_internal(err):
        if where == "Graph":
            raise Failure(f"internal failure from the constructor: {summary(err)}")
        if notes is not None or len(err.args) != 1 or not isinstance(err.args[0], str):
            raise Failure(f"malformed internal failure: {summary(err)}")
        return
    if isinstance(err, ValueError) and type(err) is ValueError:
        if where != "Graph" or notes is not None or not str(err).split(" ")[0] in ("xadj", "adjwgt", "vwgt"):
            raise Failure(f"unexpected ValueError from {where}: {summary(err)}")
        return
    if not isinstance(err, Exception):
        raise Failure(f"unexpected {summary(err)} from {where}")
    if len(notes or ()) != 1 or notes[0] not in [f"while processing '{p}'" for p in given]:
        raise Failure(f"{where}: error without the note of a parameter: {summary(err)}")
    if type(err) not in (TypeError, OverflowError, FuzzError, NotImplementedError, IndexError):
        raise Failure(f"{where}: unexpected error type {summary(err)}")


def outcome(call, where, given):
    try:
        return ("ok", call())
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as err:
        check_error(err, where, given)
        return ("error", summary(err))


def build_args(recipe):
    n = recipe["n"]
    n_arg = {"int": n, "index": Idx(n), "bool": bool(n),
             "numpy": np.uint64(n) if np is not None and 0 <= n <= U64 else n}[recipe["n_form"]]
    kwargs = {p: make(recipe["forms"][p], recipe[p]) for p in recipe["forms"]}
    return n_arg, kwargs


def fingerprint(g):
    """What can be observed of a Graph, to compare two of them."""
    probe = [v % 3 for v in range(min(g.n, 64))]
    return (repr(g), g.n, outcome(lambda: g.edge_cut(probe), "edge_cut", ["part"]),
            outcome(lambda: dravik.partition(g, 2), "partition", ["nparts"]))


def deterministic(form):
    return form[0] not in ("mutating", "breaks") and form[:1] != ["lying"] or form == ["lying", 0]


def run_case(recipe):
    n_arg, kwargs = build_args(recipe)
    given = ["n"] + list(kwargs)
    built = outcome(lambda: dravik.Graph(n_arg, **kwargs), "Graph", given)
    again = outcome(lambda: dravik.Graph(*build_args(recipe)[:1], **build_args(recipe)[1]), "Graph", given)
    if (built[0], built[1] if built[0] == "error" else fingerprint(built[1])) != \
            (again[0], again[1] if again[0] == "error" else fingerprint(again[1])):
        raise Failure(f"the same construction gave two outcomes: {built[1]!r} / {again[1]!r}")
    # Both roads: each container against the list of what iterating it yields.
    if all(deterministic(f) for f in recipe["forms"].values()):
        plain = {}
        for p, value in build_args(recipe)[1].items():
            try:
                plain[p] = list(iter(value))
            except Exception as err:
                plain[p] = FailsAgain(err)
        reference = outcome(lambda: dravik.Graph(n_arg, **plain), "Graph", given)
        got = built[1] if built[0] == "error" else fingerprint(built[1])
        want = reference[1] if reference[0] == "error" else fingerprint(reference[1])
        if built[0] != reference[0] or got != want:
            raise Failure(f"container and its iteration disagree: {got!r} / {want!r}")
    if built[0] != "ok":
        return
    g = built[1]
    expected_n = recipe["n"] if recipe["n_form"] != "bool" else int(bool(recipe["n"]))
    if g.n != expected_n or repr(g) != f"Graph(n={g.n}, edges={len(recipe['adjncy'])})":
        if recipe["forms"]["adjncy"][0] not in ("mutating",):
            raise Failure(f"graph shows {repr(g)}, n {g.n}")
    cut = [outcome(lambda: g.edge_cut(make(recipe["part_form"], recipe["part"])), "edge_cut", ["part"])
           for _ in range(2)]
    if recipe["part_form"][0] not in ("mutating",) and cut[0] != cut[1]:
        raise Failure(f"edge_cut gave two outcomes: {cut}")
    for k in recipe["ks"]:
        results = [outcome(lambda: dravik.partition(g, k), "partition", ["nparts"]) for _ in range(2)]
        if results[0] != results[1]:
            raise Failure(f"partition(g, {k!r}) gave two outcomes")
        if results[0][0] != "ok":
            continue
        cut_value, part = results[0][1]
        if type(cut_value) is not int or type(part) is not list or len(part) != g.n:
            raise Failure(f"partition(g, {k!r}) returned a malformed result")
        if any(type(p) is not int or p < 0 or (k >= 1 and p >= k) or (k == 0 and p != 0) for p in part):
            raise Failure(f"partition(g, {k!r}) returned part ids out of range")
        measured = outcome(lambda: g.edge_cut(part), "edge_cut", ["part"])
        # Below two parts nothing is measured, so a malformed graph still
        # gets its all-zero answer, which edge_cut may then refuse.
        trivial = k in (0, 1) and cut_value == 0 and measured[0] == "error"
        if measured != ("ok", cut_value) and not trivial:
            raise Failure(f"partition(g, {k!r}) returned cut {cut_value}, edge_cut says {measured}")


# -- slowly shrinking graphs and the core's paths ----------------------------

class Hooks:
    """The test hooks of a module built with DRAVIK_TEST_HOOKS (C functions
    reached through ctypes), or nothing for a module built without them."""

    def __init__(self):
        self.lib = None
        try:
            lib = ctypes.CDLL(dravik.__file__)
            lib.dravik_test_take_paths  # noqa: B018 (present only in hook builds)
        except (OSError, AttributeError):
            return
        lib.dravik_test_path_count.restype = ctypes.c_uint
        lib.dravik_test_path_name.restype = ctypes.c_char_p
        lib.dravik_test_path_name.argtypes = [ctypes.c_uint]
        lib.dravik_test_take_paths.argtypes = [ctypes.POINTER(ctypes.c_uint64)]
        lib.dravik_test_set_tuning.argtypes = [ctypes.c_char_p, ctypes.c_uint64]
        lib.dravik_test_set_tuning.restype = ctypes.c_int
        lib.dravik_test_tuning_name.argtypes = [ctypes.c_uint]
        lib.dravik_test_tuning_name.restype = ctypes.c_char_p
        self.lib = lib
        count = lib.dravik_test_path_count()
        self.names = [lib.dravik_test_path_name(i).decode() for i in range(count)]
        self.buffer = (ctypes.c_uint64 * count)()
        self.tuning_names = []
        while name := lib.dravik_test_tuning_name(len(self.tuning_names)).decode():
            self.tuning_names.append(name)

    def take_paths(self):
        """The paths taken by this thread's calls since the last take."""
        self.lib.dravik_test_take_paths(self.buffer)
        return [name for name, c in zip(self.names, self.buffer) if c]

    def set_tuning(self, values):
        """Forces thresholds of the hierarchy by name (the others keep their
        defaults), or puts every default back for None."""
        self.lib.dravik_test_set_tuning(None, 0)
        for name, value in (values or {}).items():
            if self.lib.dravik_test_set_tuning(name.encode(), value) != 0:
                raise ValueError(f"the module has no threshold named {name!r}: {self.tuning_names}")


HOOKS = Hooks()
NEVER = U64

# Thresholds that send small graphs down each way of building the hierarchy,
# by their names in src/coarsen/tuning.h (the others keep their defaults);
# None is the default.
GROUPED_AT_ONCE = {"stall_share": 0, "big_share": 0, "big_pairs": 0, "rebase_share": 0}
TUNINGS = {
    "default": None,
    "grouped at once, entries gathered": {**GROUPED_AT_ONCE, "hub_entries": NEVER, "sorted_hub_entries": 0},
    "grouped at once, hubs in maps": {**GROUPED_AT_ONCE, "hub_entries": 0, "sorted_hub_entries": NEVER},
    "grouped at once, hubs sorted": {**GROUPED_AT_ONCE, "hub_entries": 0, "sorted_hub_entries": 0},
    "small groups gather, larger keep": {**GROUPED_AT_ONCE, "hub_entries": 6, "sorted_hub_entries": 12},
    "explicit passes among the grouped": {**GROUPED_AT_ONCE, "big_share": 4, "explicit_shrink_share": 0,
                                          "hub_entries": 6, "sorted_hub_entries": 12},
    "explicit passes while they shrink the graph": {**GROUPED_AT_ONCE, "big_share": 4, "explicit_shrink_share": 3,
                                                    "hub_entries": 6, "sorted_hub_entries": 12},
    "groups contracted often": {**GROUPED_AT_ONCE, "hub_entries": 6, "sorted_hub_entries": 12,
                                "rebase_share": 64},
    "splits from subtree sums": {**GROUPED_AT_ONCE, "hub_entries": 6, "sorted_hub_entries": 12,
                                 "sums_walk_factor": 0},
    "big groups gathered directly, displaced entries tallied": {
        **GROUPED_AT_ONCE, "hub_entries": NEVER, "sorted_hub_entries": 0, "direct_gather_entries": 0,
        "tally_entries": 0},
    "the first level transient": {"transient_entries": 0},
}

# Per run: calls made on family graphs, and how many of them took each path.
PATHS = {"calls": 0, "reached": collections.Counter()}

FAMILY_CORRUPTIONS = ["none", "none", "none", "one_sided", "self_loop", "negative_weight",
                      "missing_mirrors", "unequal_mirrors", "one_way",
                      "id_too_large", "xadj_decreases", "xadj_short"]
# Corruptions that leave a valid graph whose entries do not all come in
# mirrored pairs of one weight (negative_weight negates one entry and not
# its mirror; the last three break symmetry all over, as callers' graphs
# do: a tenth of the entries without their mirror, a tenth of a different
# weight, or every edge stored from one end).
ASYMMETRIC = ("one_sided", "negative_weight", "missing_mirrors", "unequal_mirrors", "one_way")
VALID_CORRUPTIONS = ("none", "self_loop") + ASYMMETRIC


def family_recipe(rng):
    """A slowly shrinking graph, as the parameters that make it."""
    tuning = "default"
    size = rng.randint(1025, 3000)
    if HOOKS.lib is not None and rng.random() < 0.5:
        tuning = rng.choice(sorted(TUNINGS))
        if tuning != "default":
            size = rng.randint(30, 400)  # forced thresholds: every path on small graphs
    name = rng.choice(sorted(FAMILIES))
    if name == "reversed_star" and tuning == "default":
        size = rng.randint(4100, 6000)  # a long coarse list far from sorted, through the tally
    seed, weighted, corruption = rng.randrange(10**6), rng.random() < 0.4, rng.choice(FAMILY_CORRUPTIONS)
    return {"family": [name, seed, size, weighted, corruption],
            "tuning": tuning, "numpy": np is not None and rng.random() < 0.3,
            "ks": [rng.choice([2, 2, 3, 8, 17, 64]) for _ in range(rng.randint(1, 2))]}


def family_arrays(family):
    """(n, xadj, adjncy, adjwgt, vwgt, valid) of a family recipe's graph."""
    name, seed, size, weighted, corruption = family
    n, xadj, adjncy, adjwgt, vwgt = family_graph(name, seed, size, weighted)
    rng = random.Random(seed)
    valid = corruption in VALID_CORRUPTIONS
    if corruption == "one_sided" and adjncy:
        # One entry's mirror goes: an asymmetric graph, which takes the
        # general path.
        e = rng.randrange(len(adjncy))
        u = next(v for v in range(n) if xadj[v] <= e < xadj[v + 1])
        v = adjncy[e]
        mirror = next(f for f in range(xadj[v], xadj[v + 1]) if adjncy[f] == u)
        del adjncy[mirror]
        if adjwgt is not None:
            del adjwgt[mirror]
        xadj = xadj[:v + 1] + [x - 1 for x in xadj[v + 1:]]
    elif corruption == "self_loop":
        u = rng.randrange(n)
        adjncy.insert(xadj[u], u)
        if adjwgt is not None:
            adjwgt.insert(xadj[u], 3)
        xadj = xadj[:u + 1] + [x + 1 for x in xadj[u + 1:]]
    elif corruption == "negative_weight" and adjncy:
        adjwgt = adjwgt or [1] * len(adjncy)
        e = rng.randrange(len(adjncy))
        adjwgt[e] = -adjwgt[e]
    elif corruption in ("missing_mirrors", "unequal_mirrors", "one_way"):
        n, xadj, adjncy, adjwgt = break_symmetry(rng, corruption, n, xadj, adjncy, adjwgt)
    elif corruption == "id_too_large" and adjncy:
        adjncy[rng.randrange(len(adjncy))] = n + rng.choice([0, 1, 2**32])
    elif corruption == "xadj_decreases" and n > 2:
        u = rng.randrange(1, n)
        xadj[u] = xadj[u + 1] + 1
    elif corruption == "xadj_short":
        xadj[-1] = max(0, xadj[-1] - 1 - rng.randrange(3))
    return n, xadj, adjncy, adjwgt, vwgt, valid


def break_symmetry(rng, how, n, xadj, adjncy, adjwgt):
    """The lists with symmetry broken all over: a tenth of the entries
    dropped (their mirrors stay), a tenth given another weight, or every
    edge kept at one end only (mostly the lower)."""
    from_lower = rng.random() < 0.9  # from the higher end, no pass pairs anything
    weights = adjwgt if adjwgt is not None else [1] * len(adjncy)
    out_xadj, out_adj, out_w = [0], [], []
    for u in range(n):
        for e in range(xadj[u], xadj[u + 1]):
            v, w = adjncy[e], weights[e]
            if how == "missing_mirrors" and u != v and rng.random() < 0.1:
                continue
            if how == "one_way" and u != v and (u < v) != from_lower:
                continue
            if how == "unequal_mirrors" and rng.random() < 0.1:
                w += rng.choice([-2, -1, 1, 2, 5])
            out_adj.append(v)
            out_w.append(w)
        out_xadj.append(len(out_adj))
    keep_weights = adjwgt is not None or how == "unequal_mirrors"
    return n, out_xadj, out_adj, out_w if keep_weights else None


def partition_outcomes(g, ks):
    return [outcome(lambda: dravik.partition(g, k), "partition", ["nparts"]) for k in ks]


def run_family_case(recipe):
    n, xadj, adjncy, adjwgt, vwgt, valid = family_arrays(recipe["family"])
    arrays = [xadj, adjncy, adjwgt, vwgt]
    if recipe["numpy"]:
        arrays = [None if a is None else np.array(a, dtype=np.int64) for a in arrays]
    g = dravik.Graph(n, *arrays)
    probe = [v % 3 for v in range(n)]
    cut = outcome(lambda: g.edge_cut(probe), "edge_cut", ["part"])
    if valid and cut[0] != "ok":
        raise Failure(f"edge_cut of a valid graph failed: {cut[1]}")
    forced = TUNINGS[recipe["tuning"]]
    if HOOKS.lib is not None:
        HOOKS.take_paths()
        HOOKS.set_tuning(forced)
    try:
        results = partition_outcomes(g, recipe["ks"])
        again = partition_outcomes(g, recipe["ks"])
    finally:
        if HOOKS.lib is not None:
            HOOKS.set_tuning(None)
            PATHS["calls"] += 2 * len(recipe["ks"])
            for path in HOOKS.take_paths():
                PATHS["reached"][path] += 2 * len(recipe["ks"])
    if results != again:
        raise Failure("partition gave two outcomes")
    if forced is not None and partition_outcomes(g, recipe["ks"]) != results:
        raise Failure(f"the thresholds '{recipe['tuning']}' changed a result")
    for k, result in zip(recipe["ks"], results):
        if result[0] != "ok":
            if valid:
                raise Failure(f"partition(g, {k}) of a valid graph failed: {result[1]}")
            continue
        cut_value, part = result[1]
        if len(part) != n or any(not 0 <= p < max(k, 1) for p in part):
            raise Failure(f"partition(g, {k}) returned a malformed part list")
        if outcome(lambda: g.edge_cut(part), "edge_cut", ["part"]) != ("ok", cut_value):
            raise Failure(f"partition(g, {k}) returned cut {cut_value}, edge_cut says otherwise")


def shrink_family(recipe, kind):
    """The same family and corruption at the smallest size that still fails
    the same way (halving, then smaller steps)."""
    name, seed, size, weighted, corruption = recipe["family"]
    step = size // 2
    while step >= 1:
        smaller = dict(recipe, family=[name, seed, size - step, weighted, corruption])
        if size - step >= 3 and fails(smaller) == kind:
            recipe, size = smaller, size - step
        else:
            step //= 2
    return recipe


def describe_family(recipe):
    lines = ["import dravik, fuzz_dravik",
             f"n, xadj, adjncy, adjwgt, vwgt, valid = fuzz_dravik.family_arrays({recipe['family']!r})"]
    if recipe["tuning"] != "default":
        lines.append(f"fuzz_dravik.HOOKS.set_tuning(fuzz_dravik.TUNINGS[{recipe['tuning']!r}])")
    lines.append("g = dravik.Graph(n, xadj, adjncy, adjwgt, vwgt)" +
                 ("  # as int64 numpy arrays" if recipe["numpy"] else ""))
    lines += [f"dravik.partition(g, {k!r})" for k in recipe["ks"]]
    return "\n".join(lines)


def path_report():
    calls = PATHS["calls"]
    if HOOKS.lib is None:
        return "paths: not counted (a module built without DRAVIK_TEST_HOOKS)"
    if calls == 0:
        return "paths: no call on a slowly shrinking graph"
    shares = ", ".join(f"{name} {PATHS['reached'][name]} ({100 * PATHS['reached'][name] / calls:.0f} %)"
                       for name in HOOKS.names)
    return f"paths of {calls} partition calls on slowly shrinking graphs: {shares}"


# -- shrinking and reporting --------------------------------------------------

def fails(recipe):
    try:
        run_family_case(recipe) if "family" in recipe else run_case(recipe)
    except Failure as failure:
        return str(failure).split(":")[0]
    return None


def shrink(recipe, kind):
    """Smaller recipes that still fail the same way: forms made plain, weights
    and corruptions dropped, vectors shortened."""
    def candidates(s):
        for p in list(s["forms"]):
            if s["forms"][p] != ["list"]:
                yield dict(s, forms=dict(s["forms"], **{p: ["list"]}))
        for p in ("adjwgt", "vwgt"):
            if s[p] is not None:
                forms = {q: f for q, f in s["forms"].items() if q != p}
                yield dict(s, **{p: None}, forms=forms)
        if s["n_form"] != "int":
            yield dict(s, n_form="int")
        for n in (0, 1, len(s["xadj"]) - 1):
            if 0 <= n < s["n"]:
                yield dict(s, n=n)
        if len(s["ks"]) > 1:
            for i in range(len(s["ks"])):
                yield dict(s, ks=s["ks"][:i] + s["ks"][i + 1:])
        for p in ("xadj", "adjncy", "adjwgt", "vwgt", "part"):
            vec = s[p]
            if vec:
                for i in range(len(vec)):
                    yield dict(s, **{p: vec[:i] + vec[i + 1:]})
        if s["part_form"] != ["list"]:
            yield dict(s, part_form=["list"])

    improved = True
    while improved:
        improved = False
        for smaller in candidates(recipe):
            try:
                valid = all(smaller[p] is not None for p in smaller["forms"])
                if valid and fails(smaller) == kind:
                    recipe, improved = smaller, True
                    break
            except Exception:
                continue
    return recipe


def describe(recipe):
    if "family" in recipe:
        return describe_family(recipe)
    n_text = {"int": "{}", "index": "Idx({})", "bool": "bool({})", "numpy": "numpy.uint64({})"}
    lines = ["import array, numpy, dravik", "from fuzz_dravik import make, Idx",
             f"g = dravik.Graph({n_text[recipe['n_form']].format(recipe['n'])},"]
    for p in recipe["forms"]:
        lines.append(f"    {p}={render(recipe['forms'][p], recipe[p])},")
    lines.append(")")
    lines.append(f"g.edge_cut({render(recipe['part_form'], recipe['part'])})")
    lines += [f"dravik.partition(g, {k!r})" for k in recipe["ks"]]
    return "\n".join(lines)


def case_recipe(seed, index, family_share=0.0):
    if random.Random(f"{seed}:{index}:family").random() < family_share:
        return family_recipe(random.Random(f"{seed}:{index}"))
    return new_recipe(random.Random(f"{seed}:{index}"))


def fuzz(seed, seconds, max_cases=None, out=sys.stdout, family_share=0.1, family_time_share=None):
    """Runs cases until the time or case budget is spent; returns the count,
    or raises Failure with the shrunk reproducer. A share `family_share` of
    the cases are slowly shrinking graphs; with `family_time_share` they get
    that share of the time instead.

    The time share is for timed runs: a slowly shrinking graph costs a
    thousand small cases or more under the sanitizers and the heavy checks,
    so a share of cases would leave almost no time to the small ones. The
    cases of each kind are still numbered from the seed (their recipes are
    the same on every machine); only how many of each run depends on speed."""
    deadline = time.monotonic() + seconds
    start = time.monotonic()
    count = families = 0
    family_seconds = 0.0
    PATHS["calls"] = 0
    PATHS["reached"].clear()
    while time.monotonic() < deadline and (max_cases is None or count < max_cases):
        if family_time_share is None:
            recipe = case_recipe(seed, count, family_share)
        elif family_seconds < family_time_share * (time.monotonic() - start):
            recipe = family_recipe(random.Random(f"{seed}:family:{families}"))
        else:
            recipe = new_recipe(random.Random(f"{seed}:{count - families}"))
        families += "family" in recipe
        began = time.monotonic()
        kind = fails(recipe)
        if "family" in recipe:
            family_seconds += time.monotonic() - began
        if kind is not None:
            small = shrink_family(recipe, kind) if "family" in recipe else shrink(recipe, kind)
            replay = json.dumps(small)
            raise Failure(
                f"fuzz failure, seed {seed} case {count}: {kind}\n"
                f"{describe(small)}\n"
                f"replay: python tests/python/fuzz_dravik.py --replay '{replay}'\n"
                f"details: {fails_detail(small)}")
        count += 1
    print(f"fuzz: seed {seed}, {count} cases ({families} slowly shrinking graphs, {family_seconds:.0f} s) "
          f"in {seconds:g} s, no failure", file=out)
    print(path_report(), file=out)
    return count


def fails_detail(recipe):
    try:
        run_family_case(recipe) if "family" in recipe else run_case(recipe)
    except Failure as failure:
        return str(failure)
    return "passes once shrunk"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--family-share", type=float, default=0.1,
                        help="share of the cases that are slowly shrinking graphs")
    parser.add_argument("--family-time-share", type=float, default=None,
                        help="share of the time given to slowly shrinking graphs (in place of --family-share)")
    parser.add_argument("--replay", help="a recipe printed by a failure")
    args = parser.parse_args(argv)
    if args.replay:
        recipe = json.loads(args.replay)
        print(describe(recipe))
        run_family_case(recipe) if "family" in recipe else run_case(recipe)
        print("replay: passes")
        return 0
    try:
        fuzz(args.seed, args.seconds, family_share=args.family_share,
             family_time_share=args.family_time_share)
    except Failure as failure:
        print(failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
