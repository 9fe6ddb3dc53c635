#!/usr/bin/env bash
# Finding 4,000 and 20,000 lower-case files by their upper-case names: the ratio of the two
# times shows whether the file layer stays linear (5 is linear).
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/dosfs_bench" "$work"
