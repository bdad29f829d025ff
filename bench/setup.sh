#!/usr/bin/env bash
# Sets up everything the benchmark needs: a virtual environment with dravik
# (built from this checkout), NumPy/SciPy/networkx for the generated graphs,
# the Python peers (KaHIP, KaMinPar, Mt-KaHyPar) from PyPI, and Scotch from
# Debian. Safe to run again: it only adds what is missing, except dravik,
# which it always reinstalls so that the bench measures the current core.
#
#     bash bench/setup.sh              # venv in $DRAVIK_BENCH_VENV or /var/tmp/dravik-bench-venv
#     bash bench/setup.sh --no-dravik  # peers only (dravik left as it is)
#
# Prints the interpreter to run the bench with on its last line.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VENV="${DRAVIK_BENCH_VENV:-/var/tmp/dravik-bench-venv}"
PYTHON="${PYTHON:-python3}"
INSTALL_DRAVIK=1
for arg in "$@"; do
    case "$arg" in
        --no-dravik) INSTALL_DRAVIK=0 ;;
        *) echo "unknown option: $arg" >&2; exit 2 ;;
    esac
done

# Scotch: the command-line tools gcv and scotch_gpart.
if ! command -v gcv >/dev/null || ! command -v scotch_gpart >/dev/null; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq scotch >/dev/null
    else
        echo "note: Scotch (Debian package 'scotch') is missing and cannot be installed here;" \
             "the bench will leave its column out" >&2
    fi
fi

if [ ! -x "$VENV/bin/python" ]; then
    "$PYTHON" -m venv "$VENV"
fi
"$VENV/bin/python" -m pip install -q --upgrade pip
"$VENV/bin/python" -m pip install -q numpy scipy networkx kahip kaminpar mtkahypar

if [ "$INSTALL_DRAVIK" = 1 ]; then
    # The core is compiled here: keep it polite on a shared machine.
    nice -n 10 "$VENV/bin/python" -m pip install -q --force-reinstall --no-deps "$REPO"
fi

"$VENV/bin/python" - <<'EOF'
from importlib.metadata import version, PackageNotFoundError
for name in ("dravik", "numpy", "scipy", "networkx", "kahip", "kaminpar", "mtkahypar"):
    try:
        print(f"{name} {version(name)}")
    except PackageNotFoundError:
        print(f"{name} missing")
EOF
echo "$VENV/bin/python"
