#!/usr/bin/env bash
# Builds every fuzz target with clang (with ASan and UBSan) and runs each from its seeds, at most
# FUZZ_JOBS targets at once (default 1), then prints per target the executions, executions per
# second, the fuzzer's coverage count, the share of the project's code reached and findings:
#   scripts/fuzz.sh [SECONDS-PER-TARGET [TARGET...]]
# The targets are those that the build lists (qelo_fuzz_target in a CMakeLists.txt). A target's
# corpus grows in build-fuzz/corpus/<target>/, its log is build-fuzz/logs/<target>.log, and what
# it finds lands in build-fuzz/findings/. The exit status is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}
out=$PWD/build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$out" -DQELO_FUZZ=ON -DQELO_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
declare -A binary seeds
names=()
while IFS=$'\t' read -r name path dirs; do
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    names+=("$name")
    binary[$name]=$path
    seeds[$name]=$dirs
done <"$out/fuzz_targets.txt"
if [ ${#names[@]} -eq 0 ]; then
    echo "no such fuzz target: $*" >&2
    exit 2
fi
cmake --build "$out" -j "${BUILD_JOBS:-$(nproc)}" --target "${names[@]}"

mkdir -p "$out/logs" "$out/findings"
run() {
    local name=$1
    mkdir -p "$out/corpus/$name"
    # The first folder takes new inputs; the seed folders are only read. Standard output and error
    # of the code under test are closed: the fuzzer keeps its own and the sanitizers' reports.
    # shellcheck disable=SC2086
    "${binary[$name]}" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -close_fd_mask=3 -artifact_prefix="$out/findings/$name-" \
        "$out/corpus/$name" ${seeds[$name]} >"$out/logs/$name.log" 2>&1 || true
}
running=0
for name in "${names[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    echo "fuzzing $name for ${seconds} s"
    run "$name" &
    running=$((running + 1))
done
wait

# Coverage of the project's own code (not the fuzz targets' bodies, the C++ library or the
# fuzzer): of its instrumented edges, those that the final corpus reaches. The sanitizers' checks
# count as edges too, and their failure branches are never taken, so 100 % is out of reach.
project_coverage() {
    # shellcheck disable=SC2086
    "${binary[$1]}" -runs=0 -print_coverage=1 -close_fd_mask=3 "$out/corpus/$1" ${seeds[$1]} 2>&1 |
        awk -v root="$PWD/" '
            /^(UN)?COVERED_FUNC:/ {
                file = $NF; sub(/:[0-9]+$/, "", file)
                if (index(file, root) != 1 || file ~ /\/fuzz\// || file ~ /\/build[^\/]*\//) next
                split($5, e, "/"); covered += e[1]; total += e[2]
            }
            END { if (total) printf "%d/%d (%d %%)", covered, total, 100 * covered / total; else printf "?" }'
}

found=0
printf '\n%-20s %12s %9s %8s %24s %8s\n' target executions execs/s "cov" "project code" findings
for name in "${names[@]}"; do
    log=$out/logs/$name.log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    n=$(find "$out/findings" -name "$name-*" | wc -l)
    if grep -q -E '^==[0-9]+==ERROR|runtime error|deadly signal' "$log"; then n=$((n > 0 ? n : 1)); fi
    found=$((found + n))
    printf '%-20s %12s %9s %8s %24s %8s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
        "$(project_coverage "$name")" "$n"
done
[ "$found" -eq 0 ]
