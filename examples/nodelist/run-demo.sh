#!/usr/bin/env bash
# A node's nodelist: NIMBnode lists NODELIST.BBS, then compiles it into NODELIST.SYS and
# NODELIST.IDX (revision 5, with the passwords of NIMBNODE.PWD), and the revision-6 build
# compiles it with the flags of nodelist.fon.
set -uo pipefail
bin=$1
scratch=$2
source "$(dirname "$0")/../lib/scratch.sh"
check_scratch "$scratch"
here=$(cd "$(dirname "$0")" && pwd)
cd "$scratch"
cp "$here/NODELIST.BBS" "$here/NIMBNODE.PWD" "$here/nodelist.fon" .
show() {  # the console text with the progress lines (ending in CR only) on lines of their own
  tr '\r' '\n' | sed '/^ *$/d'
}
echo "\$ NIMBnode -d     (display only)"
"$bin/NIMBnode" -d | show
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ NIMBnode -f"
"$bin/NIMBnode" -f | show
echo "(exit code ${PIPESTATUS[0]})"
ls -l NODELIST.IDX NODELIST.SYS
echo "\$ NIMBdump NODELIST.SYS   (every record as the host reads it, checked against the index)"
"$bin/NIMBdump" NODELIST.SYS
echo "\$ NIMBdump -a100/21 NODELIST.IDX   (one node, found through the index as the host finds it)"
"$bin/NIMBdump" -a100/21 NODELIST.IDX
echo "\$ NIMBnode-rev6 -f -o     (revision 6, only the overseas entries)"
"$bin/NIMBnode-rev6" -f -o | show
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ NIMBdump OVERSEAS.SYS   (revision 6: hub, listed cost and flags)"
"$bin/NIMBdump" OVERSEAS.SYS
