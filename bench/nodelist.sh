#!/usr/bin/env bash
# NIMBnode -f on a 200,000-line translated nodelist against `wc -w` on the same file, for
# both record revisions (revision 6 with a full 4000-entry nodelist.fon), and the peak
# memory of a 20,000-line and a 200,000-line run (the same figure means it does not grow
# with the nodelist). Targets: at most 3x `wc -w`; equal peaks.
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nodelist text: a region per 5000 lines, a host per 50, a hub per 10, realistic fields,
# some private numbers.
make_nodelist() {
  awk -v lines="$1" 'BEGIN {
    net = 100; node = 0
    for (i = 0; i < lines; i++) {
      if (i % 5000 == 0) { printf "REGION %d 0 9600 Region_%d_Coordinator 1-800-555-%04d Region_City_%d\r\n", 10 + i / 5000, i / 5000, i % 10000, i / 5000; continue }
      if (i % 50 == 1) { net++; node = 0; printf "HOST %d 0 9600 Net_%d_Host_System 1-%03d-555-%04d Host_City_Of_Net_%d\r\n", net, net, 200 + net % 800, i % 10000, net; continue }
      node++
      phone = (i % 17 == 0) ? "-Unpublished-" : sprintf("%d-%03d-555-%04d", 1 + i % 3, 200 + i % 700, i % 10000)
      printf "%s%d %d 2400 Bulletin_Board_System_Number_%d %s Some_Town_Name_%d,_XY\r\n", (i % 10 == 2) ? "HUB " : "", node, i % 5, i, phone, i % 977
    }
  }' > "$2"
}

source "$(dirname "$0")/lib.sh"

mkdir -p "$work/large" "$work/small"
make_nodelist 200000 "$work/large/NODELIST.BBS"
make_nodelist 20000 "$work/small/NODELIST.BBS"
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "%d %d 0 2400 0 Name_%d CM,XA,V32B,%s\r\n", 100 + int(i / 40), i % 40, i, (i % 2) ? "09" : "02" }' \
  > "$work/large/nodelist.fon"
cp "$work/large/nodelist.fon" "$work/small/"
bytes=$(stat -c %s "$work/large/NODELIST.BBS")
echo "nodelist: 200,000 lines, $bytes bytes"

cd "$work/large"
# The baseline in the locale where `wc -w` is fastest here (its UTF-8 path).
wc_ms=$(LC_ALL=C.UTF-8 best_ms : wc -w NODELIST.BBS)
rev5_ms=$(best_ms : "$bin/NIMBnode" -f)
rev6_ms=$(best_ms : "$bin/NIMBnode-rev6" -f)
echo "wc -w:                 ${wc_ms} ms"
echo "NIMBnode -f (rev 5):   ${rev5_ms} ms  ratio $(ratio "$rev5_ms" "$wc_ms") (target <= 3)"
echo "NIMBnode-rev6 -f:      ${rev6_ms} ms  ratio $(ratio "$rev6_ms" "$wc_ms") (target <= 3)"
echo "NODELIST.SYS: $(stat -c %s NODELIST.SYS) bytes, NODELIST.IDX: $(stat -c %s NODELIST.IDX) bytes"

large5=$(peak_kb "$bin/NIMBnode" -f)
large6=$(peak_kb "$bin/NIMBnode-rev6" -f)
cd "$work/small"
small5=$(peak_kb "$bin/NIMBnode" -f)
small6=$(peak_kb "$bin/NIMBnode-rev6" -f)
echo "peak memory rev 5:  20,000 lines ${small5} KB, 200,000 lines ${large5} KB  ratio $(ratio "$large5" "$small5") (target 1)"
echo "peak memory rev 6:  20,000 lines ${small6} KB, 200,000 lines ${large6} KB  ratio $(ratio "$large6" "$small6") (target 1)"
