#!/usr/bin/env bash
# Fails, naming file and line, when a file of source/, tests/ or bench/ differs from what clang-format makes
# of it with the checkout's .clang-format. Nothing outside those folders is read (JUCE writes its generated
# files into the build folders), nor anything in a JUCE output folder a build may have put there.
# Usage: check-format.sh [ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

if [ ! -f .clang-format ]; then
    echo "check-format: no .clang-format in $root" >&2
    exit 2
fi

folders=()
for folder in source tests bench; do
    [ -d "$folder" ] && folders+=("$folder")
done
[ ${#folders[@]} -eq 0 ] && exit 0

if ! find "${folders[@]}" \( -name JuceLibraryCode -o -name '*_artefacts' \) -prune -o \
        -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.mm' \) -print0 \
    | xargs -0 -r -n 16 -P "$(nproc)" clang-format --style=file --dry-run -Werror --ferror-limit=1 \
        2>"${TMPDIR:-/tmp}/check-format.$$"; then
    grep -E '^[^ ].*:[0-9]+:[0-9]+: error' "${TMPDIR:-/tmp}/check-format.$$" | sed 's/ \[-Wclang-format-violations\]//' | sort
    rm -f "${TMPDIR:-/tmp}/check-format.$$"
    echo "check-format: the files above are not formatted; run: clang-format -i FILE" >&2
    exit 1
fi
rm -f "${TMPDIR:-/tmp}/check-format.$$"
