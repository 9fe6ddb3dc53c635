#!/usr/bin/env bash
# The first user of a new board: Vorl writes USER.BBS, a second run refuses to replace it, and
# NIMBdump shows the record the first run wrote.
set -uo pipefail
bin=$1
scratch=$2
source "$(dirname "$0")/../lib/scratch.sh"
check_scratch "$scratch"
cd "$scratch"
echo "\$ Vorl john smith secret"
"$bin/Vorl" john smith secret
echo "(exit code $?)"
echo "\$ Vorl mary jones other"
"$bin/Vorl" mary jones other
echo "(exit code $?)"
echo "\$ NIMBdump USER.BBS   (the password only as present; -p shows it)"
"$bin/NIMBdump" USER.BBS
