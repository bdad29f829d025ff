"""The type stubs: installed beside the module, in step with its real
signatures and docstrings, and good enough for `mypy --strict` on the
examples. The mypy runs skip where mypy is not installed (CI installs it)."""

import ast
import inspect
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import dravik

REPO = Path(__file__).resolve().parents[2]
STUB = REPO / "stubs" / "dravik.pyi"
MODULE_DIR = Path(dravik.__file__).parent


def stub_functions():
    """{'Graph': node of __new__, 'Graph.edge_cut': ..., 'partition': ...} and
    the module's stub tree."""
    tree = ast.parse(STUB.read_text())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            found[node.name] = node
        elif isinstance(node, ast.ClassDef) and node.name == "Graph":
            found["Graph.__class__"] = node
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    found[f"Graph.{item.name}"] = item
    return found, tree


def stub_parameters(node):
    """[(name, kind, default)] of a stub function, with inspect's kinds and
    the default's literal value (inspect.Parameter.empty where none)."""
    a = node.args
    positional = a.posonlyargs + a.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(a.defaults)) + [
        ast.literal_eval(d) for d in a.defaults
    ]
    params = [(p.arg, inspect.Parameter.POSITIONAL_ONLY, d) for p, d in zip(a.posonlyargs, defaults)]
    params += [
        (p.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD, d)
        for p, d in zip(a.args, defaults[len(a.posonlyargs):])
    ]
    if a.vararg or a.kwarg or a.kwonlyargs:
        params.append(("*", None, None))  # the module has none of these
    return params


def runtime_parameters(obj):
    return [(p.name, p.kind, p.default) for p in inspect.signature(obj).parameters.values()]


@pytest.mark.parametrize(
    "stub_name, runtime, skip",
    [
        # The stub's cls is not in the class's signature; self is in both
        # the method's, positional-only at run time ($self).
        ("Graph.__new__", dravik.Graph, (1, 0)),
        ("Graph.edge_cut", dravik.Graph.edge_cut, (1, 1)),
        ("partition", dravik.partition, (0, 0)),
    ],
)
def test_stub_signature_matches_the_module(stub_name, runtime, skip):
    found, _ = stub_functions()
    assert stub_parameters(found[stub_name])[skip[0]:] == runtime_parameters(runtime)[skip[1]:]


def test_stub_docstrings_and_names_match_the_module():
    found, tree = stub_functions()
    for stub_name, runtime in [
        ("Graph.__class__", dravik.Graph),
        ("Graph.edge_cut", dravik.Graph.edge_cut),
        ("partition", dravik.partition),
    ]:
        assert ast.get_docstring(found[stub_name]) == inspect.cleandoc(runtime.__doc__), stub_name
    assert "Graph.n" in found and any(
        isinstance(d, ast.Name) and d.id == "property" for d in found["Graph.n"].decorator_list
    )
    public = {
        node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and not node.name.startswith("_")
    }
    assert sorted(public) == sorted(dravik.__all__) == sorted(n for n in dir(dravik) if not n.startswith("_"))


def installed():
    """Whether dravik was loaded from an installation (not from a build
    tree, as the sanitizer run does): only there are the stubs beside it."""
    return MODULE_DIR.name in ("site-packages", "dist-packages")


@pytest.mark.skipif(not installed(), reason="dravik is loaded from a build tree, not an installation")
def test_stubs_are_installed_beside_the_module():
    expected = STUB.read_text()
    assert (MODULE_DIR / "dravik.pyi").read_text() == expected
    assert (MODULE_DIR / "dravik-stubs" / "__init__.pyi").read_text() == expected


@pytest.fixture(scope="module")
def mypy_cache(tmp_path_factory):
    """One incremental cache for the module's mypy runs: the first one reads
    NumPy's and the standard library's stubs, the others reuse them (each
    run alone takes most of a minute on a slow machine)."""
    return str(tmp_path_factory.mktemp("mypy_cache"))


def mypy(*args, cwd):
    pytest.importorskip("mypy")
    if not installed():
        pytest.skip("dravik is loaded from a build tree, not an installation")
    env = {k: v for k, v in os.environ.items() if k not in ("MYPYPATH", "PYTHONPATH")}
    return subprocess.run(
        [sys.executable, "-m", *args],
        cwd=cwd, env=env, capture_output=True, text=True, timeout=600,
    )


def test_stubtest_against_the_installed_module(tmp_path):
    result = mypy("mypy.stubtest", "dravik", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_strict_on_the_examples(mypy_cache):
    # The configuration in pyproject.toml turns on --strict.
    result = mypy("mypy", "--strict", "--cache-dir", mypy_cache, "examples", cwd=REPO)
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_strict_on_the_installed_companion_package(tmp_path, mypy_cache):
    result = mypy("mypy", "--strict", "--cache-dir", mypy_cache, "-p", "dravik_tools", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_sees_the_companion_package_types(tmp_path, mypy_cache):
    """dravik_tools is found as a typed package (py.typed): its results have
    their types, and mistakes in calling it are flagged."""
    (tmp_path / "use.py").write_text(textwrap.dedent("""\
        import dravik
        from dravik_tools import check, from_edges, read_graph, report

        arrays = from_edges([(0, 1), (1, 2)])
        reveal_type(arrays.graph())
        reveal_type(check(*arrays).ok)
        cut, part = dravik.partition(read_graph("g.graph").graph(), 2)
        reveal_type(report(part, 2, cut).imbalance)
        report(part, 2)
        check(*arrays, limit="all")
        """))
    result = mypy("mypy", "--strict", "--cache-dir", mypy_cache, "use.py", cwd=tmp_path)
    out = result.stdout
    errors = [line.split(": error: ")[0] for line in out.splitlines() if ": error: " in line]
    assert errors == ["use.py:9", "use.py:10"], out
    revealed = [line.split('"')[1].replace("builtins.", "") for line in out.splitlines() if "Revealed type" in line]
    assert revealed == ["dravik.Graph", "bool", "float"], out


def test_mypy_sees_the_real_types(tmp_path, mypy_cache):
    """Right uses pass and typical mistakes are flagged: the stub is found
    (a missing one would make every use Any and every mistake pass)."""
    (tmp_path / "use.py").write_text(textwrap.dedent("""\
        import array
        import numpy as np
        import dravik

        g = dravik.Graph(np.int64(3), np.array([0, 2, 4, 6]), np.array([1, 2, 0, 2, 0, 1], dtype=np.int32),
                         adjwgt=bytes(6), vwgt=array.array("q", [1, 2, 3]))
        g = dravik.Graph(3, range(4), (1, 2, 0, 2, 0, 1), None, vwgt=[1, 2, 3])
        cut, part = dravik.partition(graph=g, nparts=2)
        reveal_type(cut)
        reveal_type(part)
        reveal_type(g.edge_cut(part))
        reveal_type(g.n)
        dravik.Graph(3, "0246", [1])
        dravik.Graph(3, [0.5], [1])
        dravik.Graph(3, {0, 1}, [1])
        dravik.partition(g, 2.0)
        g.n = 4
        class Sub(dravik.Graph): ...
        """))
    result = mypy("mypy", "--strict", "--cache-dir", mypy_cache, "use.py", cwd=tmp_path)
    out = result.stdout
    errors = [line.split(": error: ")[0] for line in out.splitlines() if ": error: " in line]
    assert errors == [f"use.py:{n}" for n in (13, 14, 15, 16, 17, 18)], out
    # Older mypy versions write builtins.int, newer ones int.
    revealed = [line.split('"')[1].replace("builtins.", "") for line in out.splitlines() if "Revealed type" in line]
    assert revealed == ["int", "list[int]", "int", "int"], out
