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
"$VENV/bin/python" -m pip install -q pytest numpy cmake ninja
# The test extra (pyproject.toml) brings what the recipes and dravik_tools'
# optional paths need (SciPy, NetworkX, Dask, mypy, ...), so no test skips.
"$VENV/bin/python" -m pip install -q -C cmake.define.DRAVIK_WERROR=ON ".[test]"

export PATH="$PWD/$VENV/bin:$PATH"
# The core does not depend on the interpreter: CPP_TESTS=0 skips its tests
# when only another interpreter is being checked.
if [ "${CPP_TESTS:-1}" != 0 ]; then
cmake -S . -B "$BUILD" -G Ninja -DDRAVIK_BUILD_TESTS=ON -DDRAVIK_WERROR=ON >/dev/null
cmake --build "$BUILD"
ctest --test-dir "$BUILD" --output-on-failure
fi

# Run from outside the tree so that `import dravik` finds the installed module.
log=$(mktemp)
(cd tests && DRAVIK_REQUIRE_OPTIONAL=1 "../$VENV/bin/python" -m pytest python -q -p no:cacheprovider -rs) | tee "$log"
if grep -qE '[0-9]+ skipped' "$log"; then
    echo "tools/test.sh: tests were skipped; every test should run here" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
