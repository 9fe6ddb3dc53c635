#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
# binkd and crashmail: the real mailer and tosser of the interoperability tests; mandoc
# checks the man pages; dpkg-dev (dpkg-shlibdeps) and lintian make and check the package;
# logrotate checks the set-up guide's logrotate file.
packages=(cmake g++ make libgtest-dev libarchive-dev nlohmann-json3-dev arc util-linux bsdextrautils binkd crashmail mandoc man-db dpkg-dev lintian logrotate)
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
# Debian's binkd package starts its service when installed. The tests start binkd processes
# of their own; no service is started here: while installing, a policy that denies every
# service start is in place (unless the machine has one already).
policy=/usr/sbin/policy-rc.d
added_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  added_policy=yes
fi
status=0
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" || status=$?
[ -z "$added_policy" ] || $sudo rm -f "$policy"
exit $status
