#!/usr/bin/env bash
# Builds the plug-in and starts the stand-alone application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VANTOREL_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" --target Vantorel_Standalone Vantorel_VST3 Vantorel_LV2

artefacts="$build_dir/source/Vantorel_artefacts/RelWithDebInfo"
echo "VST3 bundle: $artefacts/VST3/Vantorel.vst3"
echo "LV2 bundle:  $artefacts/LV2/Vantorel.lv2"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display is available, so the stand-alone application was built but not started."
    echo "Stand-alone application: $artefacts/Standalone/Vantorel"
    exit 0
fi
exec "$artefacts/Standalone/Vantorel"
