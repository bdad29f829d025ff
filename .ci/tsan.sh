#!/usr/bin/env bash
# The thread tests under ThreadSanitizer: the free-threaded CPython 3.14 built
# with --with-thread-sanitizer, dravik built with -fsanitize=thread against
# it, and tests/python/test_threads.py run there; any report fails the run.
#   bash .ci/tsan.sh                    # skips when the interpreter is not cached
#   bash .ci/tsan.sh --build-if-missing # builds it first (about 8 minutes on
#                                       # 2 busy cores, against 3 without TSan)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
unset PYTHON_GIL
REPO=$PWD
TARBALL="${DRAVIK_CPYTHON_TARBALL:-$REPO/../shared/cpython/Python-3.14.7.tar.xz}"

if [ "${1:-}" != "--build-if-missing" ]; then
    # The build script's cache directory for this tarball and these flags.
    cached=$(ls -d /var/tmp/dravik-py314t-tsan-*/.complete 2>/dev/null | head -n 1 || true)
    if [ -z "$cached" ]; then
        echo "tsan: no cached ThreadSanitizer interpreter; skipped (bash .ci/tsan.sh --build-if-missing builds it)"
        exit 0
    fi
fi
PY=$(bash .ci/freethreaded_build.sh --tsan)

# pip is slow under TSan (minutes for numpy, pytest and an isolated build),
# so the ordinary free-threaded venv of .ci/freethreaded.sh lends its
# packages (same ABI, cp314t), and the module is built with CMake directly.
FT_SITE=$(echo "$REPO"/.venv-ft/lib/python3.14t/site-packages)
if [ ! -d "$FT_SITE/numpy" ] || [ ! -d "$FT_SITE/pytest" ]; then
    bash .ci/freethreaded.sh >/dev/null
fi
t0=$SECONDS
export PATH="$REPO/.venv/bin:$PATH"  # cmake and ninja
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_BUILD_MODULE=ON \
    -DDRAVIK_WERROR=ON -DPython_EXECUTABLE="$PY" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build/tsan
echo "tsan: module instrumented with -fsanitize=thread in $((SECONDS - t0)) s"
export PYTHONPATH="$REPO/build/tsan:$FT_SITE"

# CPython's own suppressions for the free-threaded build (races it knows of
# in the interpreter itself), from the same source release.
supp=$(mktemp -d)
trap 'rm -rf "$supp"' EXIT
tar xf "$TARBALL" -C "$supp" --strip-components=3 Python-3.14.7/Tools/tsan/suppressions_free_threading.txt
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$supp/suppressions_free_threading.txt"

# First make sure that a race is reported at all in this set-up: two
# threads bumping one counter in an instrumented library, long enough to
# overlap (a race between accesses that do not overlap in time can be
# ordered by the interpreter's own locking in between).
printf 'void bump(volatile long* p, long n) { for (long i = 0; i < n; ++i) *p = *p + 1; }\n' > "$supp/racy.c"
gcc -O1 -fsanitize=thread -shared -fPIC "$supp/racy.c" -o "$supp/racy.so"
if "$PY" -c '
import ctypes, sys, threading
lib, x, barrier = ctypes.CDLL(sys.argv[1]), ctypes.c_long(0), threading.Barrier(2)
def bump():
    barrier.wait()
    lib.bump(ctypes.byref(x), 20000000)
threads = [threading.Thread(target=bump) for _ in range(2)]
for t in threads: t.start()
for t in threads: t.join()
' "$supp/racy.so" 2>"$supp/control.log"; then
    echo "tsan: a deliberate race went unreported; the set-up does not work" >&2
    exit 1
fi
grep -q "WARNING: ThreadSanitizer: data race" "$supp/control.log"
echo "tsan: a deliberate race is reported, as it should be"

t0=$SECONDS
cd tests
"$PY" -W error -c 'import sys, dravik, dravik_tools._balanced as b; assert not sys._is_gil_enabled(); print("tsan:", dravik.__file__, b.__file__)'
"$PY" -m pytest python/test_threads.py python/test_partition.py python/test_module.py python/test_balanced.py -q -p no:cacheprovider -k "thread or concurrent"
echo "tsan: thread tests passed without a report in $((SECONDS - t0)) s"
