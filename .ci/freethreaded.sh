#!/usr/bin/env bash
# dravik on the free-threaded CPython 3.14 (built, or reused from its cache,
# by freethreaded_build.sh): installs the module into a venv of it, checks
# that importing it leaves the GIL off (with warnings as errors, since the
# interpreter warns when a module turns the GIL back on), and runs the whole
# Python suite there.
#   bash .ci/freethreaded.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
unset PYTHON_GIL  # would override what the module declares

PY=$(bash .ci/freethreaded_build.sh)
VENV="$PWD/.venv-ft"
[ -x "$VENV/bin/python" ] || "$PY" -m venv "$VENV"
"$VENV/bin/python" -m pip install -q --upgrade pip >/dev/null
"$VENV/bin/python" -m pip install -q numpy pytest
"$VENV/bin/python" -m pip install -q -C cmake.define.DRAVIK_WERROR=ON .

# From outside the tree, so that the installed module is the one imported.
cd tests
"$VENV/bin/python" -W error -c '
import sys, sysconfig
assert sysconfig.get_config_var("Py_GIL_DISABLED"), "not a free-threaded interpreter"
import dravik
assert not sys._is_gil_enabled(), "importing dravik turned the GIL on"
print("free-threaded", sys.version.split()[0], "- GIL off after import dravik from", dravik.__file__)
'
"$VENV/bin/python" -m pytest python -q -p no:cacheprovider
