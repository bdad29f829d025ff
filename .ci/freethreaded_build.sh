#!/usr/bin/env bash
# Builds (or reuses) a free-threaded CPython 3.14 from the source release in
# ../shared/cpython and prints the installed interpreter's path on stdout.
#
#   bash .ci/freethreaded_build.sh          # --disable-gil
#   bash .ci/freethreaded_build.sh --tsan   # --disable-gil --with-thread-sanitizer
#
# The installation is cached under /var/tmp, keyed by the tarball's sha256 and
# the configure flags, so a reused machine skips the build (about 10 minutes
# on 2 cores, 25 with ThreadSanitizer). Progress goes to stderr.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TARBALL="${DRAVIK_CPYTHON_TARBALL:-$REPO/../shared/cpython/Python-3.14.7.tar.xz}"
FLAGS="--disable-gil --disable-test-modules"
KIND=ft
if [ "${1:-}" = "--tsan" ]; then
    FLAGS="$FLAGS --with-thread-sanitizer"
    KIND=tsan
fi
[ -f "$TARBALL" ] || { echo "freethreaded_build: no $TARBALL" >&2; exit 1; }
sha=$(sha256sum "$TARBALL" | cut -c1-16)
key=$(printf '%s %s' "$sha" "$FLAGS" | sha256sum | cut -c1-12)
PREFIX="/var/tmp/dravik-py314t-$KIND-$key"
PY="$PREFIX/bin/python3.14t"

mkdir -p /var/tmp
exec 9>"$PREFIX.lock"
flock 9
if [ -f "$PREFIX/.complete" ] && [ -x "$PY" ]; then
    echo "freethreaded_build: reusing $PREFIX" >&2
    echo "$PY"
    exit 0
fi

t0=$SECONDS
work=$(mktemp -d /var/tmp/dravik-cpython-build.XXXXXX)
trap 'rm -rf "$work"' EXIT
rm -rf "$PREFIX"
echo "freethreaded_build: building $KIND interpreter into $PREFIX ($FLAGS)" >&2
tar xf "$TARBALL" -C "$work"
src=$(ls -d "$work"/Python-3.14*)
log="$PREFIX.build.log"
if ! (cd "$src" && ./configure $FLAGS --prefix="$PREFIX" && make -j"$(nproc)" && make install) >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "freethreaded_build: build failed, full log in $log" >&2
    exit 1
fi
"$PY" -c 'import sys; assert not sys._is_gil_enabled(), "GIL is on"' >&2
touch "$PREFIX/.complete"
echo "freethreaded_build: built in $((SECONDS - t0)) s" >&2
echo "$PY"
