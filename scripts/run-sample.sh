#!/usr/bin/env bash
# `make run`: links and checks a small sample image with the installation's tools.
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
