#!/usr/bin/env bash
# The week's nodelist: NIMBxlat applies this week's diff (arrived as an ARC archive) to last
# week's raw list, checks both CRCs and writes NODELIST.BBS and nodelist.fon; NIMBnode then
# compiles them in both revisions. A damaged diff afterwards leaves every file as it was.
set -uo pipefail
bin=$1
scratch=$2
source "$(dirname "$0")/../lib/scratch.sh"
check_scratch "$scratch"
here=$(cd "$(dirname "$0")" && pwd)
cd "$scratch"
cp "$here/NODELIST.061" "$here/NODEDIFF.068" "$here/NIMBXLAT.CTL" .
show() {  # the console text with the progress lines (ending in CR only) on lines of their own
  tr '\r' '\n' | sed '/^ *$/d'
}
echo "\$ cat NIMBXLAT.CTL"
cat NIMBXLAT.CTL
diff=NODEDIFF.068
if command -v arc >/dev/null 2>&1; then
  echo "\$ arc a NODEDIFF.A68 NODEDIFF.068     (the diff as the network sends it)"
  arc a NODEDIFF.A68 NODEDIFF.068 >/dev/null && rm NODEDIFF.068 && diff=NODEDIFF.A68
fi
echo "\$ NIMBxlat NODELIST.061 $diff"
"$bin/NIMBxlat" NODELIST.061 "$diff" 2>&1
echo "(exit code $?)"
echo "\$ cat NODELIST.BBS"
cat NODELIST.BBS | tr -d '\r'
echo "\$ cat nodelist.fon"
cat nodelist.fon | tr -d '\r'
echo "\$ head -1 NODELIST.068     (the updated raw list, its CRC checked)"
head -1 NODELIST.068 | tr -d '\r'
echo "\$ NIMBnode -f"
"$bin/NIMBnode" -f | show
echo "(exit code ${PIPESTATUS[0]})"
echo "\$ NIMBnode-rev6 -f -s     (revision 6, only the national numbers)"
"$bin/NIMBnode-rev6" -f -s | show
echo "(exit code ${PIPESTATUS[0]})"

# Next week's diff arrives damaged: nothing changes.
{ head -1 NODELIST.068; printf 'C7\r\nX1\r\n'; } > NODEDIFF.075
before=$(md5sum NODELIST.BBS nodelist.fon)
echo "\$ NIMBxlat NODELIST.068 NODEDIFF.075     (a damaged diff)"
"$bin/NIMBxlat" NODELIST.068 NODEDIFF.075 2>&1
echo "(exit code $?)"
[ "$before" = "$(md5sum NODELIST.BBS nodelist.fon)" ] && echo "NODELIST.BBS and nodelist.fon are as they were"
echo "\$ NIMBdump NODELIST.SYS     (what the host reads: the revision-6 records of the national numbers)"
"$bin/NIMBdump" NODELIST.SYS
