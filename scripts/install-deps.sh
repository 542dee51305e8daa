#!/usr/bin/env bash
# Installs the Debian packages named in deps/*.txt that are not installed yet.
# Runs apt-get only when something is missing, so a ready machine is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for pkg in $(sed -e 's/#.*//' deps/*.txt | tr -s ' \t' '\n' | sort -u); do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
