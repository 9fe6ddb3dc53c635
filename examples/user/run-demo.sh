#!/usr/bin/env bash
# The first user of a new board: Vorl writes USER.BBS, and a second run refuses to replace it.
set -uo pipefail
bin=$1
scratch=$2
cd "$scratch"
echo "\$ Vorl john smith secret"
"$bin/Vorl" john smith secret
echo "(exit code $?)"
echo "\$ hexdump -C USER.BBS"
hexdump -C USER.BBS
echo "\$ Vorl mary jones other"
"$bin/Vorl" mary jones other
echo "(exit code $?)"
