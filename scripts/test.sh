#!/usr/bin/env bash
# Builds everything and runs the whole test suite; window tests get a virtual display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VANTOREL_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || [ "${CI:-}" = "true" ]; then
    display_number=$((90 + RANDOM % 400))
    while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
        display_number=$((display_number + 1))
    done
    Xvfb ":$display_number" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$display_number"
    sleep 1
fi

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"

# CI also runs the whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, so that
# overruns and undefined behaviour on hostile input fail the run; set VANTOREL_SANITIZER_PASS=1 to do the
# same locally.
if [ "${CI:-}" = "true" ] || [ "${VANTOREL_SANITIZER_PASS:-0}" = "1" ]; then
    sanitizer_dir="${VANTOREL_SANITIZER_BUILD_DIR:-$build_dir-sanitize}"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/cmake/ubsan.supp}"
    if [ ! -f "$sanitizer_dir/build.ninja" ]; then
        cmake -S "$root" -B "$sanitizer_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DVANTOREL_SANITIZE=ON -DVANTOREL_BUILD_BENCHMARKS=OFF
    fi
    cmake --build "$sanitizer_dir" --parallel "$(nproc)" --target VantorelTests
    cd "$sanitizer_dir"
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
fi
