#!/usr/bin/env bash
# `make run`: starts what the installation folder offers a user.
set -euo pipefail
dist=${1:-build/dist}
echo "Installation folder: $dist"
ls "$dist" "$dist/bin"
