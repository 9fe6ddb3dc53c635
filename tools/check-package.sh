#!/bin/sh
# Builds the Debian package from the build tree given and checks it with lintian: no error
# may be reported. Exit status 77 (skipped) when dpkg-deb or lintian is not installed.
set -eu
build=$(cd "$1" && pwd)
for tool in dpkg-deb lintian cpack; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (tools/install-deps.sh installs it)"
    exit 77
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack --config "$build/CPackConfig.cmake" -B "$out" >cpack.log 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/nimb-node-tools_*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb" | awk '{print $6}'
# Every tag is shown; only errors fail the check.
status=0
lintian --tag-display-limit 0 --fail-on error "$deb" >"$out/lintian.log" 2>&1 || status=$?
grep -v "running with root privileges is not recommended" "$out/lintian.log" || true
if [ $status -ne 0 ]; then
  echo "lintian reports an error (status $status)"
  exit 1
fi
echo "lintian: no error"
