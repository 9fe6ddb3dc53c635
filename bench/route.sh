#!/usr/bin/env bash
# Route commands on holding areas of 4,000 and 20,000 packets (50 nodes a net, a normal
# attach list for every fourth node, a no-send packet for every tenth, a request list for
# every thirteenth): the processor time of "leave all", "send all" (after leave all),
# "route" and "normhold all" on each, and the ratio 20,000 / 4,000 per command (5 is
# linear).
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
zarv="$bin/Zarv"
[ -x "$zarv" ] || { echo "no Zarv in $bin" >&2; exit 1; }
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

# run_route AREA ROUTE-TEXT: prints the processor time (user and system, in milliseconds) of
# one Zarv run with that control file. Processor time rather than the clock keeps other work
# on the machine out of the figures.
run_route() {
  local area=$1 text=$2 times user sys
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
for size in 4000 20000; do
  make_area "$work/template$size" "$size"
  for try in 1 2 3 4 5; do
    fresh_area "$size"
    ms[leave$size]=$(least "${ms[leave$size]:-}" "$(run_route "$area" "leave all")")
    ms[send$size]=$(least "${ms[send$size]:-}" "$(run_route "$area" "send all")")
    fresh_area "$size"
    ms[route$size]=$(least "${ms[route$size]:-}" "$(run_route "$area" "route")")
    fresh_area "$size"
    ms[normhold$size]=$(least "${ms[normhold$size]:-}" "$(run_route "$area" "normhold all")")
  done
  rm -rf "$work/template$size" "$area"
done

printf '%-14s %10s %10s %8s\n' command "4000 ms" "20000 ms" ratio
for command in leave send route normhold; do
  small=${ms[${command}4000]}
  large=${ms[${command}20000]}
  ((small > 0)) || small=1
  awk -v c="$command" -v s="$small" -v l="$large" 'BEGIN { printf "%-14s %10d %10d %8.2f\n", c, s, l, l / s }'
done
