#!/usr/bin/env bash
# Configures and builds the plug-in, tests and benchmarks in build/ (or $VANTOREL_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VANTOREL_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"

# Paths relative to the checkout let ccache share objects between clones and build folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
export CCACHE_NOHASHDIR=1
# pch_defines and time_macros let ccache cache the compiles that use the precompiled JUCE headers.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir" --parallel "$(nproc)" "$@"
