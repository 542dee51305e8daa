#!/usr/bin/env bash
# `make run`: starts the workbench from the installation folder, as a user would, with a simulated
# writer holding a blank Qelo3k10 chip. The start-up window checks the system files and the
# writer's firmware; QELO_SIM_FIRMWARE=1.7 starts the simulated writer with an older firmware, so
# that the start-up window offers the update.
set -euo pipefail
build=${1:-build}
dist=$build/dist

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): Qelo_Sound needs a desktop" \
         "and is not started. Run it from a desktop session, or under a virtual X server:" \
         "xvfb-run -a make run" >&2
    exit 1
fi

# The simulated writer lives as long as the workbench; its chip is saved beside the socket.
socket=$(realpath "$dist/temp")/writer.sock
firmware=${QELO_SIM_FIRMWARE:-1.8}
"$dist/bin/qelwritersim" --socket "$socket" --chip Qelo3k10 --paced --firmware "$firmware" \
    --save "$dist/temp/simulated-chip.bin" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
# A simulator whose socket another run still serves (the workbench started twice) ends at once
# and leaves that run's writer alone; this run stops there too.
sleep 0.2
if ! kill -0 "$sim" 2>/dev/null; then
    echo "The simulated writer did not start (see above); a workbench started earlier may still" \
         "use $socket." >&2
    exit 1
fi
for _ in $(seq 50); do [[ -S "$socket" ]] && break; sleep 0.1; done
echo "Simulated writer on $socket (QELO_HID_SIM), chip Qelo3k10, firmware $firmware"
QELO_HID_SIM=$socket "$dist/Qelo_Sound"
