#!/usr/bin/env bash
# Builds dravik (warnings as errors) and runs every test: the C++ tests of
# the core (including the comparison with the reference implementation) and
# the Python suite against the installed module. It installs what every test
# needs, so none is skipped.
#   bash tools/test.sh            # uses ./.venv, created if missing
#   PYTHON=python3.13 bash tools/test.sh
#   DRAVIK_DIFF_SEEDS=10000 DRAVIK_DIFF_WAY_SEEDS=1500 bash tools/test.sh   # CI's full differential sweeps
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

PYTHON="${PYTHON:-python3}"
VENV="${VENV:-.venv}"
BUILD="${BUILD:-build/tests}"

if [ ! -f /usr/include/gtest/gtest.h ]; then
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libgtest-dev >/dev/null
    else
        echo "tools/test.sh: GoogleTest is missing; install Debian's libgtest-dev" >&2
        exit 1
    fi
fi

[ -x "$VENV/bin/python" ] || "$PYTHON" -m venv "$VENV"
"$VENV/bin/python" -m pip install -q --upgrade pip >/dev/null
"$VENV/bin/python" -m pip install -q pytest numpy cmake ninja "scikit-build-core>=0.10"

export PATH="$PWD/$VENV/bin:$PATH"
# The test extra (pyproject.toml) brings what the recipes and dravik_tools'
# optional paths need (SciPy, NetworkX, Dask, mypy, ...), so no test skips.
# The core does not depend on the interpreter: CPP_TESTS=0 skips its tests
# when only another interpreter is being checked.
ctest_log=$(mktemp)
log=$(mktemp)
trap 'rm -f "$ctest_log" "$log"' EXIT
ctest_pid=
if [ "${CPP_TESTS:-1}" != 0 ]; then
    # One build serves both: pip builds the module in $BUILD together with
    # the C++ tests (and the test hooks they count paths with, which the
    # fuzzer then uses too), so the core is compiled once, and again only
    # where it changed on the next run. Without build isolation, so that
    # the build directory's tools stay the venv's from run to run.
    # (The module named too: a build directory configured before by plain
    # CMake has it off in its cache.)
    "$VENV/bin/python" -m pip install -q --no-build-isolation -C build-dir="$BUILD" \
        -C cmake.define.DRAVIK_WERROR=ON -C cmake.define.DRAVIK_BUILD_TESTS=ON \
        -C cmake.define.DRAVIK_BUILD_MODULE=ON ".[test]"
    # The C++ tests run beside the Python suite (each of the two keeps about
    # one core busy); their output follows the suite's.
    ctest --test-dir "$BUILD" --output-on-failure -j 2 >"$ctest_log" 2>&1 &
    ctest_pid=$!
else
    "$VENV/bin/python" -m pip install -q -C cmake.define.DRAVIK_WERROR=ON ".[test]"
fi

# Run from outside the tree so that `import dravik` finds the installed module.
status=0
(cd tests && DRAVIK_REQUIRE_OPTIONAL=1 "../$VENV/bin/python" -m pytest python -q -p no:cacheprovider -rs) | tee "$log" ||
    status=1
if grep -qE '[0-9]+ skipped' "$log"; then
    echo "tools/test.sh: tests were skipped; every test should run here" >&2
    status=1
fi
if [ -n "$ctest_pid" ]; then
    ctest_status=0
    wait "$ctest_pid" || ctest_status=$?
    cat "$ctest_log"
    [ "$ctest_status" = 0 ] || status=1
fi
exit "$status"
