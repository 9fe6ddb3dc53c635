#!/usr/bin/env bash
# A node's route control file: Zarv gives its holding area back its no-send names (-z), leaves
# net 300 in the prescan pass, and carries out the day schedule (A) and the night schedule (B).
set -uo pipefail
bin=$1
scratch=$2
source "$(dirname "$0")/../lib/scratch.sh"
check_scratch "$scratch"
here=$(cd "$(dirname "$0")" && pwd)
cd "$scratch"
cp "$here/route.ctl" "$here/prescan.ctl" .
mkdir -p msg hold

source "$here/../lib/holding.sh"
parameter_file >NODE.PRM
packet 100 1 "for 100/1" >hold/00640001.OUT
printf 'c:\\files\\news.zip\n' >hold/00640001.FLO
packet 100 2 "held for 100/2" >hold/00640002.HUT
printf 'c:\\files\\held.zip\n' >hold/00640002.HLO
packet 100 2 "normal for 100/2" >hold/00640002.OUT
packet 100 4 "left in an earlier run" >hold/00640004.NOT
packet 200 1 "for 200/1" >hold/00c80001.OUT
packet 200 2 "for 200/2" >hold/00c80002.OUT
packet 200 3 "for 200/3, with a file" >hold/00c80003.OUT
printf 'c:\\files\\big.zip\n' >hold/00c80003.FLO
packet 300 7 "for 300/7" >hold/012c0007.OUT
printf 'FILES\r\n' >hold/012c0007.REQ

show() {  # the console text with the progress lines (ending in CR only) on lines of their own
  tr '\r' '\n' | sed '/^ *$/d'
}
echo "\$ ls hold"
ls hold
echo "\$ Zarv -iNODE.PRM -mmsg -h$scratch/hold -pprescan.ctl -croute.ctl -sA -z"
"$bin/Zarv" -iNODE.PRM -mmsg -h"$scratch/hold" -pprescan.ctl -croute.ctl -sA -z | show
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ ls hold"
ls hold
echo "\$ NIMBdump hold/00c80000.OUT     (made by route: the host of net 200 with the mail of 200/1 and 200/2)"
"$bin/NIMBdump" hold/00c80000.OUT
echo "\$ cat hold/00640002.FLO     (the held list of 100/2 appended to its normal list)"
cat hold/00640002.FLO 2>/dev/null || echo "(none)"
echo "\$ Zarv -iNODE.PRM -mmsg -h$scratch/hold -pprescan.ctl -croute.ctl -sB -z"
"$bin/Zarv" -iNODE.PRM -mmsg -h"$scratch/hold" -pprescan.ctl -croute.ctl -sB -z | show
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ ls hold"
ls hold
echo "\$ NIMBdump hold   (what the mailer sends now, node by node)"
"$bin/NIMBdump" hold
echo "(exit code $?: the attach lists name c:\\files\\..., which this machine lacks)"
