#!/usr/bin/env bash
# dravik on the free-threaded CPython 3.14 (built, or reused from its cache,
# by freethreaded_build.sh): its wheel is built, repaired, installed into a
# fresh venv without a compiler and tested there with the whole Python suite
# (packaging.sh, with .venv-ft as that venv, which tsan.sh borrows packages
# from); then a check that importing the module leaves the GIL off (with
# warnings as errors, since the interpreter warns when a module turns the GIL
# back on).
#   bash .ci/freethreaded.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
unset PYTHON_GIL  # would override what the module declares

PY=$(bash .ci/freethreaded_build.sh)
VENV="$PWD/.venv-ft"
PYTHON="$PY" USER_VENV="$VENV" bash .ci/packaging.sh

# From outside the tree, so that the installed module is the one imported.
cd tests
"$VENV/bin/python" -W error -c '
import sys, sysconfig
assert sysconfig.get_config_var("Py_GIL_DISABLED"), "not a free-threaded interpreter"
import dravik, dravik_tools._balanced
assert not sys._is_gil_enabled(), "importing dravik or dravik_tools._balanced turned the GIL on"
print("free-threaded", sys.version.split()[0], "- GIL off after import dravik from", dravik.__file__,
      "and dravik_tools._balanced from", dravik_tools._balanced.__file__)
'
