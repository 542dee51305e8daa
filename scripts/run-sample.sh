#!/usr/bin/env bash
# `make run`: links and checks a small sample image with the installation's tools, then starts
# the workbench from the installation folder, as a user would.
set -euo pipefail
build=${1:-build}
dist=$build/dist
sample=$dist/temp/sample
mkdir -p "$sample"
"$build/imagetools/qelo_make_sample" "$sample"
echo "== qelgen $sample/sample.lns"
"$dist/bin/qelgen" "$sample/sample.lns" "$sample/QelGen.log" +Warning
echo "== qelchk $sample/sample.dat 008000"
"$dist/bin/qelchk" "$sample/sample.dat" 008000 "$sample/temp.csm"

echo "== Qelo_Sound"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): Qelo_Sound needs a desktop" \
         "and is not started. Under a desktop, run $dist/Qelo_Sound."
    exit 0
fi
exec "$dist/Qelo_Sound"
