#!/usr/bin/env bash
# NIMBdump on a 10 MB and a 100 MB packet (messages of about 1 KB with kludge lines): its time
# against `cksum` of the same file, the growth of its time from 10 MB to 100 MB (linear: 10),
# and its peak memory at both sizes (flat: the same figure). Targets: time ratio 10 and equal
# peaks; as text and as JSON.
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../examples/lib/holding.sh"

# One packed message from 100/5 to 200/2 with three kludge lines and about 1 KB of text.
message() {
  printf "$(le16 2)$(le16 5)$(le16 2)$(le16 100)$(le16 200)$(le16 0)$(le16 0)"
  printf '12 Dec 26  09:00:00\0Sysop\0Demo\0Benchmark\0'
  printf '\001MSGID: 100/5 1\r\001PID: bench\r\001TZUTC: 0100\r'
  for _ in $(seq 1 16); do printf 'A line of message text that fills the packet with ordinary words.\r'; done
  printf '\0'
}

# make_packet MEGABYTES FILE: a packet header, messages up to the size, the end marker.
make_packet() {
  message >"$work/m"
  local one count
  one=$(stat -c %s "$work/m")
  count=$(($1 * 1024 * 1024 / one))
  while [ "$(stat -c %s "$work/m")" -lt $((count * one)) ]; do cat "$work/m" "$work/m" >"$work/m2"; mv "$work/m2" "$work/m"; done
  packet 200 2 "" >"$work/p"
  { head -c 58 "$work/p"; head -c $((count * one)) "$work/m"; printf '\0\0'; } >"$2"
}

make_packet 10 "$work/small.pkt"
make_packet 100 "$work/large.pkt"
echo "packets: $(stat -c %s "$work/small.pkt") and $(stat -c %s "$work/large.pkt") bytes"

base_ms=$(best_ms : cksum "$work/large.pkt")
for mode in text json; do
  flag=""; [ "$mode" = json ] && flag=--json
  small_ms=$(best_ms : "$bin/NIMBdump" $flag "$work/small.pkt")
  large_ms=$(best_ms : "$bin/NIMBdump" $flag "$work/large.pkt")
  small_kb=$(peak_kb "$bin/NIMBdump" $flag "$work/small.pkt")
  large_kb=$(peak_kb "$bin/NIMBdump" $flag "$work/large.pkt")
  echo "$mode: 10 MB ${small_ms} ms, 100 MB ${large_ms} ms  growth $(ratio "$large_ms" "$small_ms") (target 10);" \
       "100 MB against cksum ($base_ms ms): $(ratio "$large_ms" "$base_ms")"
  echo "$mode: peak memory 10 MB ${small_kb} KB, 100 MB ${large_kb} KB  ratio $(ratio "$large_kb" "$small_kb") (target 1)"
done
