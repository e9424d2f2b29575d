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
