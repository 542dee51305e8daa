#!/usr/bin/env bash
# Builds the fuzz targets with clang (with ASan and UBSan) and runs each for a while:
#   scripts/fuzz.sh [SECONDS-PER-TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(imagetools/fuzz/image_fuzz imagetools/fuzz/link_script_fuzz pakvox/fuzz/voice_script_fuzz)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQELO_FUZZ=ON -DQELO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]##*/}"
for path in "${targets[@]}"; do
    target=${path##*/}
    # Absolute paths: a target may work in a scratch folder of its own.
    corpus=$PWD/build-fuzz/corpus/$target
    mkdir -p "$corpus"
    "build-fuzz/$path" -max_total_time="$seconds" -max_len=4096 \
        -artifact_prefix="$PWD/build-fuzz/" "$corpus"
done
