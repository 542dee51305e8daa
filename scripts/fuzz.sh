#!/usr/bin/env bash
# Builds every fuzz target with clang (with ASan and UBSan) and runs each from its seeds, at most
# FUZZ_JOBS targets at once (default 1), then prints per target the executions, executions per
# second, the fuzzer's coverage count, the line coverage of the project's code by the final corpus,
# and the findings:
#   scripts/fuzz.sh [SECONDS-PER-TARGET [TARGET...]]
# With 0 seconds nothing is fuzzed: the table is made again from the last run's logs and corpora.
# The targets are those that the build lists (qelo_fuzz_target in a CMakeLists.txt). A target's
# corpus grows in build-fuzz/corpus/<target>/, its log is build-fuzz/logs/<target>.log, and what
# it finds lands in build-fuzz/findings/. The exit status is 1 when anything was found.
# Needs clang and llvm (Debian: clang, llvm).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}
build_jobs=${BUILD_JOBS:-$(nproc)}
out=$PWD/build-fuzz
cov=$PWD/build-fuzz-cov
for tool in clang clang++ llvm-profdata llvm-cov; do
    command -v "$tool" >/dev/null || { echo "fuzz.sh needs $tool (Debian: clang, llvm)" >&2; exit 2; }
done

# A build's list of targets (name<TAB>program<TAB>seed folders) into the associative array named
# by the second argument, for the targets asked for (all when none is).
declare -A binary replay seeds
read_list() {
    local list=$1
    local -n programs=$2
    shift 2
    while IFS=$'\t' read -r name path dirs; do
        if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
        programs[$name]=$path
        seeds[$name]=$dirs
    done <"$list"
}

CC=clang CXX=clang++ cmake -S . -B "$out" -DQELO_FUZZ=ON -DQELO_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
read_list "$out/fuzz_targets.txt" binary "$@"
names=()
while IFS=$'\t' read -r name _; do
    if [ -n "${binary[$name]:-}" ]; then names+=("$name"); fi
done <"$out/fuzz_targets.txt"
if [ ${#names[@]} -eq 0 ]; then
    echo "no such fuzz target: $*" >&2
    exit 2
fi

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
if [ "$seconds" -gt 0 ]; then
    cmake --build "$out" -j "$build_jobs" --target "${names[@]}"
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
fi

# Line coverage: the corpus and the seeds replayed through the targets' bodies built with clang's
# source-based coverage; the project's own code counts, not the fuzz targets, tests or test
# support.
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B "$cov" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS="$flags" >/dev/null
read_list "$cov/fuzz_targets.txt" replay "$@"
targets=()
for name in "${names[@]}"; do targets+=("${name}_replay"); done
if ! cmake --build "$cov" -j "$build_jobs" --target "${targets[@]}" >"$cov/build.log" 2>&1; then
    cat "$cov/build.log" >&2
    exit 2
fi
ignore='^/usr/|/fuzz/|/cmake/|/tests?/|/testsupport/|/support/'
line_coverage() {
    local name=$1 profiles=$cov/profiles/$1
    rm -rf "$profiles"
    mkdir -p "$profiles" "$out/corpus/$name"
    # shellcheck disable=SC2086
    if ! LLVM_PROFILE_FILE="$profiles/%p.profraw" "${replay[$name]}" "$out/corpus/$name" \
        ${seeds[$name]} >/dev/null 2>&1; then
        printf 'replay failed'
        return
    fi
    llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles.profdata"
    llvm-cov report "${replay[$name]}" -instr-profile="$profiles.profdata" \
        -ignore-filename-regex="$ignore" |
        awk '/^TOTAL/ { printf "%s of %d lines", $10, $8 }'
}

found=0
printf '\n%-18s %11s %8s %6s %24s %8s\n' target executions execs/s cov "line coverage" findings
for name in "${names[@]}"; do
    log=$out/logs/$name.log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" 2>/dev/null | tail -1)
    edges=$(grep -o 'cov: [0-9]*' "$log" 2>/dev/null | tail -1 | cut -d' ' -f2)
    n=$(find "$out/findings" -name "$name-*" | wc -l)
    if grep -q -E '^==[0-9]+==ERROR|runtime error|deadly signal' "$log" 2>/dev/null; then
        n=$((n > 0 ? n : 1))
    fi
    found=$((found + n))
    printf '%-18s %11s %8s %6s %24s %8s\n' "$name" "${execs:-?}" "${rate:-?}" "${edges:-?}" \
        "$(line_coverage "$name")" "$n"
done
[ "$found" -eq 0 ]
