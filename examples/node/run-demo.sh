#!/usr/bin/env bash
# An example node: Zarv packs its stored messages (normal, crash, hold, kill-sent, a file
# attach, a file request, one in transit, a local one and one that arrived here) into the
# holding area, then the holding area and what is left of the message path are listed.
set -uo pipefail
bin=$1
scratch=$2
cp -r "$(dirname "$0")"/NODE.PRM "$(dirname "$0")"/net "$(dirname "$0")"/files "$scratch"/
cd "$scratch"
mkdir -p out
echo "\$ Zarv -iNODE.PRM -mnet -hout   (progress lines end in CR and overwrite each other)"
"$bin/Zarv" -iNODE.PRM -mnet -hout | tr '\r' '\n' | sed '/^$/d'
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ ls out"
ls out
for f in out/*UT; do
  echo "\$ hexdump -C $f"
  hexdump -C "$f"
done
for f in out/*LO out/*.REQ; do
  echo "\$ cat -A $f"
  cat -A "$f"
done
echo "\$ ls net   (4, 6 and 7 were deleted; 1, 2, 3 and 5 are marked Sent; 8 and 9 stay unsent)"
ls net
echo "\$ hexdump -C net/1.MSG   (date converted, Sent bit 0x0008 set)"
hexdump -C net/1.MSG
