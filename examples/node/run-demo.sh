#!/usr/bin/env bash
# An example node: NIMBdump shows what the next Zarv run will pack; Zarv packs the stored
# messages (normal, crash, hold, kill-sent, a file attach, a file request, one in transit, a
# local one and one that arrived here) into the holding area; NIMBdump shows the holding
# area, a packet message by message, and what is left of the message path.
set -uo pipefail
bin=$1
scratch=$2
source "$(dirname "$0")/../lib/scratch.sh"
check_scratch "$scratch"
cp -r "$(dirname "$0")"/NODE.PRM "$(dirname "$0")"/net "$(dirname "$0")"/files "$scratch"/
cd "$scratch"
mkdir -p out
echo "\$ NIMBdump -iNODE.PRM net   (what the next Zarv run packs)"
"$bin/NIMBdump" -iNODE.PRM net
echo "\$ Zarv -iNODE.PRM -mnet -h$scratch/out   (progress lines end in CR and overwrite each other)"
"$bin/Zarv" -iNODE.PRM -mnet -h"$scratch/out" | tr '\r' '\n' | sed '/^$/d'
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ NIMBdump -iNODE.PRM out   (the holding area: per node what the mailer sends, and how)"
"$bin/NIMBdump" -iNODE.PRM out
echo "\$ NIMBdump out/00c80002.OUT   (a packet, message by message)"
"$bin/NIMBdump" out/00c80002.OUT
echo "\$ ls net   (4, 6 and 7 were deleted; 1, 2, 3 and 5 are marked Sent; 8 and 9 stay unsent)"
ls net
echo "\$ NIMBdump -iNODE.PRM net/1.MSG net   (date converted, Sent bit set: the next run packs nothing)"
"$bin/NIMBdump" -iNODE.PRM net/1.MSG net
