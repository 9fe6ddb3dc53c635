#!/usr/bin/env bash
# Mail archives: Zarv moves the normal packets named by hold, crash and onehold out of the
# holding area, has ARCA (the project's own, which uses arc) add them to mail archives, and
# lists each archive in its target's attach list. Later runs add to the archive, and a new
# archive follows one that the mailer has sent and truncated.
set -uo pipefail
bin=$1
scratch=$2
source "$(dirname "$0")/../lib/scratch.sh"
check_scratch "$scratch"
here=$(cd "$(dirname "$0")" && pwd)
cd "$scratch"
cp "$here/route.ctl" .
mkdir -p msg hold work
export PATH="$bin:$PATH"  # ARCA is found along PATH, beside the other programs

source "$here/../lib/holding.sh"
parameter_file >NODE.PRM
packet 100 1 "for 100/1" >hold/00640001.OUT
packet 100 2 "for 100/2" >hold/00640002.OUT
packet 100 3 "for 100/3" >hold/00640003.OUT
packet 100 4 "for 100/4" >hold/00640004.OUT
printf '/srv/files/news.zip\n' >hold/00640001.FLO
packet 200 1 "for 200/1" >hold/00c80001.OUT
packet 200 2 "for 200/2" >hold/00c80002.OUT
packet 300 7 "for 300/7" >hold/012c0007.OUT
packet 300 8 "for 300/8" >hold/012c0008.OUT

show() {  # the console text with the progress lines (ending in CR only) on lines of their own
  tr '\r' '\n' | sed '/^ *$/d'
}
zarv() {  # the holding area is given as an absolute path: the mailer reads the attach lists
  echo "\$ (cd work && Zarv -i../NODE.PRM -m../msg -h$scratch/hold -c../route.ctl)"
  (cd work && "$bin/Zarv" -i../NODE.PRM -m../msg -h"$scratch/hold" -c../route.ctl) | show
  echo "(exit code ${PIPESTATUS[0]})"
}

echo "\$ cat route.ctl"
cat route.ctl
echo "\$ ls hold"
ls hold
zarv
echo "\$ ls hold work     (the bundle packets are gone from work: ARCA removed them once they were in)"
ls hold work
for f in hold/*LO; do
  echo "\$ cat $f"
  cat "$f"
done
echo "\$ NIMBdump hold/00000004.MO1     (the packets of 100/1 to 100/4, under their bundle names)"
"$bin/NIMBdump" hold/00000004.MO1
echo "\$ NIMBdump hold/ff38fffe.MO1     (300/7's own archive: 100 - 300 is ff38, 5 - 7 is fffe)"
"$bin/NIMBdump" hold/ff38fffe.MO1

echo
echo "# A new packet for 100/2: the next run adds it to 100/1's archive, listed already."
packet 100 2 "later for 100/2" >hold/00640002.OUT
zarv
echo "\$ NIMBdump hold/00000004.MO1"
"$bin/NIMBdump" hold/00000004.MO1

echo
echo "# The mailer sends the archive and truncates it; the next bundle starts a new one (MO2)."
: >hold/00000004.MO1
packet 100 3 "even later for 100/3" >hold/00640003.OUT
zarv
echo "\$ NIMBdump -iNODE.PRM hold   (every node's attach list, and the archive each names)"
"$bin/NIMBdump" -iNODE.PRM hold
echo "(exit code $?: the list names /srv/files/news.zip, which this machine lacks, and MO1, which Zarv deleted"
echo " once it was sent: a real mailer takes a sent archive's line out of the list; the truncation above did not)"
echo "\$ NIMBdump hold/00000004.MO2"
"$bin/NIMBdump" hold/00000004.MO2
