#!/usr/bin/env bash
# `make run`: starts the workbench from the installation folder, as a user would.
set -euo pipefail
dist=${1:-build/dist}
echo "Installation folder: $dist"
ls "$dist" "$dist/bin"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): Qelo_Sound needs a desktop" \
         "and is not started. Under a desktop, run $dist/Qelo_Sound."
    exit 0
fi
exec "$dist/Qelo_Sound"
