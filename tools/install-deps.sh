#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++ make libgtest-dev arc util-linux bsdextrautils)
if [ -f .ci/packages ]; then
  while read -r name; do
    [ -n "$name" ] && packages+=("$name")
  done < <(grep -v '^#' .ci/packages)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
