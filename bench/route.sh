#!/usr/bin/env bash
# Route commands on holding areas of 4,000 and 20,000 packets (50 nodes a net, a normal
# attach list for every fourth node, a no-send packet for every tenth, a request list for
# every thirteenth): the processor time of "leave all", "send all" (after leave all),
# "route", "normhold all" and "routeto" (one line a net, all to one uplink, whose packet
# each line continues) on each, and the ratio 20,000 / 4,000 per command (5 is linear).
#
# Usage: bench/route.sh [BIN_DIR [BASELINE_BIN_DIR]]. With a second directory its Zarv runs
# in the same rounds too, and its figures are printed beside.
set -euo pipefail
# The messages are written a moment before Zarv runs, whole: no quiet window for them.
export ZARV_QUIET_SECONDS=0
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
baseline=${2:+$(cd "$2" && pwd)}
[ -x "$bin/Zarv" ] || { echo "no Zarv in $bin" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline/Zarv" ] || { echo "no Zarv in $baseline" >&2; exit 1; }
# A memory file system, where there is one, keeps disk writes out of the times.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT

# A parameter file of version 14 whose own address is 100/5.
prm="$work/zarv.prm"
{
  printf '\x0e'
  head -c 300 /dev/zero
  printf '\x05\x00\x64\x00'
  head -c 56 /dev/zero
} >"$prm"
mkdir "$work/msg"

# A packet of one message: header, fixed part, five texts, end marker.
z10='\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
header="$z10$z10$z10$z10$z10\x00\x00\x00\x00\x00\x00\x00\x00"
fixed="\x02\x00$z10\x00\x00"
texts='01 Jan 90  00:00:00\x00To\x00From\x00Subject\x00Some text of a message.\x00'
packet="$header$fixed$texts\x00\x00"

make_area() {  # make_area DIR PACKETS
  local dir=$1 count=$2 i net node base
  mkdir -p "$dir"
  for ((i = 0; i < count; i++)); do
    net=$((200 + i / 50))
    node=$((1 + i % 50))
    printf -v base '%04x%04x' "$net" "$node"
    if ((i % 10 == 0)); then printf "$packet" >"$dir/$base.NOT"; else printf "$packet" >"$dir/$base.OUT"; fi
    if ((i % 4 == 0)); then printf 'c:\\files\\%s.zip\n' "$base" >"$dir/$base.FLO"; fi
    if ((i % 13 == 0)); then printf 'FILES\r\n' >"$dir/$base.REQ"; fi
  done
}

# routeto_text SIZE: one routeto line a net of the area, all to the uplink 100/1.
routeto_text() {
  local net
  for ((net = 200; net < 200 + $1 / 50; net++)); do printf 'routeto 100/1 %d/all\n' "$net"; done
}

# run_route ZARV AREA ROUTE-TEXT: prints the processor time (user and system, in milliseconds) of
# one Zarv run with that control file. Processor time rather than the clock keeps other work
# on the machine out of the figures.
run_route() {
  local zarv=$1 area=$2 text=$3 times user sys
  printf '%s\n' "$text" >"$work/route.ctl"
  times=$( { TIMEFORMAT='%3U %3S'; time "$zarv" -i"$prm" -m"$work/msg" -h"$area" -c"$work/route.ctl" >/dev/null; } 2>&1 )
  read -r user sys <<<"$times"
  awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d\n", (u + s) * 1000 + 0.5 }'
}

fresh_area() {  # fresh_area SIZE: a copy of the template holding area of that size
  area="$work/hold$1"
  rm -rf "$area"
  cp -a "$work/template$1" "$area"
}

least() {  # least A B: the smaller number, or B when A is empty
  if [ -z "$1" ] || (($2 < $1)); then echo "$2"; else echo "$1"; fi
}

# Each command is timed five times on a fresh copy; the fastest run counts.
declare -A ms
programs=(new)
[ -z "$baseline" ] || programs+=(old)
for size in 4000 20000; do
  make_area "$work/template$size" "$size"
  for try in 1 2 3 4 5; do
    for p in "${programs[@]}"; do
      if [ "$p" = new ]; then zarv="$bin/Zarv"; else zarv="$baseline/Zarv"; fi
      fresh_area "$size"
      ms[$p-leave$size]=$(least "${ms[$p-leave$size]:-}" "$(run_route "$zarv" "$area" "leave all")")
      ms[$p-send$size]=$(least "${ms[$p-send$size]:-}" "$(run_route "$zarv" "$area" "send all")")
      fresh_area "$size"
      ms[$p-route$size]=$(least "${ms[$p-route$size]:-}" "$(run_route "$zarv" "$area" "route")")
      fresh_area "$size"
      ms[$p-normhold$size]=$(least "${ms[$p-normhold$size]:-}" "$(run_route "$zarv" "$area" "normhold all")")
      fresh_area "$size"
      ms[$p-routeto$size]=$(least "${ms[$p-routeto$size]:-}" "$(run_route "$zarv" "$area" "$(routeto_text "$size")")")
    done
  done
  rm -rf "$work/template$size" "$area"
done

if [ -z "$baseline" ]; then
  printf '%-14s %10s %10s %8s\n' command "4000 ms" "20000 ms" ratio
else
  printf '%-14s %10s %10s %8s %12s %12s %9s\n' command "4000 ms" "20000 ms" ratio "base 4000" "base 20000" "new/base"
fi
for command in leave send route normhold routeto; do
  small=${ms[new-${command}4000]}
  large=${ms[new-${command}20000]}
  ((small > 0)) || small=1
  if [ -z "$baseline" ]; then
    awk -v c="$command" -v s="$small" -v l="$large" 'BEGIN { printf "%-14s %10d %10d %8.2f\n", c, s, l, l / s }'
  else
    awk -v c="$command" -v s="$small" -v l="$large" -v bs="${ms[old-${command}4000]}" -v bl="${ms[old-${command}20000]}" \
      'BEGIN { if (bs + bl < 1) bl = 1; printf "%-14s %10d %10d %8.2f %12d %12d %9.2f\n", c, s, l, l / s, bs, bl, (s + l) / (bs + bl) }'
  fi
done
