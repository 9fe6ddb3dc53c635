#!/usr/bin/env bash
# A node of zone 1 with a node settings file (-a): messages whose INTL lines name zones 2
# and 3 go into those zones' outbounds beside the holding area, a message to the node's point
# (TOPT) into the point's directory, and every new packet gets the type-2+ header with the
# link's packet password; then the route file sends the other zones through the uplink.
set -uo pipefail
bin=$1
scratch=$2
source "$(dirname "$0")/../lib/scratch.sh"
check_scratch "$scratch"
here=$(cd "$(dirname "$0")" && pwd)
cd "$scratch"
cp "$here/node.cfg" "$here/route.ctl" .
mkdir -p net outb

source "$here/../lib/holding.sh"
parameter_file >NODE.PRM
stored_message 100 0 0 "To the uplink" 'Hello hub.\r' >net/1.MSG
stored_message 5020 999 0 "To zone 2" '\001INTL 2:5020/999 1:100/5\rHello zone 2.\r' >net/2.MSG
stored_message 633 280 2 "To zone 3, crash" '\001INTL 3:633/280 1:100/5\rHello zone 3.\r' >net/3.MSG
stored_message 100 5 0 "To my point" '\001TOPT 1\rHello point.\r' >net/4.MSG

show() {  # the console text with the progress lines (ending in CR only) on lines of their own
  tr '\r' '\n' | sed '/^ *$/d'
}
echo "\$ cat node.cfg"
cat node.cfg
echo "\$ NIMBdump -iNODE.PRM -snode.cfg net   (where the next Zarv run puts each message)"
"$bin/NIMBdump" -iNODE.PRM -snode.cfg net
echo "\$ Zarv -iNODE.PRM -anode.cfg -mnet -h$scratch/outb"
"$bin/Zarv" -iNODE.PRM -anode.cfg -mnet -h"$scratch/outb" | show
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ ls -R outb*"
ls -R outb*
echo "\$ NIMBdump outb/00640000.OUT   (a type-2+ header with zones; the password only as present)"
"$bin/NIMBdump" outb/00640000.OUT
echo "\$ Zarv -iNODE.PRM -anode.cfg -mnet -h$scratch/outb -croute.ctl   (routeto 100/0 2:all 3:all)"
"$bin/Zarv" -iNODE.PRM -anode.cfg -mnet -h"$scratch/outb" -croute.ctl | show
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ ls -R outb*"
ls -R outb*
