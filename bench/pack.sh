#!/usr/bin/env bash
# Zarv packing a message base into an empty holding area, against `cat` of the same message
# files into one file and against crashmail's export of the same netmail, measured in one run
# with the rounds alternating between the three. Three bases: 10,000 messages (about 20 MB,
# texts of 200 to 3,600 bytes, a mix of normal, crash, hold and kill-sent messages) for 50
# and for 1,000 destinations, and 32,000 messages for 1,000 destinations.
#
# Printed for each base: the best time of each program, zarv/copy and crashmail/zarv, Zarv's
# system calls per message (strace -c -f) and its peak memory (from /usr/bin/time, a small
# starter whose high-water mark is not inherited). Zarv runs with at most 1,024 open files.
# Targets: at most 7 system calls per message on every base; zarv/copy at most 3.0 at
# 10k/1000 and 2.2 at 10k/50; the time from 10k to 32k messages (1,000 destinations) at
# most 3.6x; peak memory under 32 MB at 32k messages.
#
# Then Zarv against pack_floor, the minimal program doing the same durable work, on 10,000
# messages for 1,000 destinations, alternating rounds, on a file system made for the purpose
# (a loop-mounted ext4 image as root, tmpfs otherwise): the wall and processor time of each,
# their ratios and the calls per message of each. Target: Zarv's processor time at most 1.25
# times the floor's. PACK_FLOOR=only runs this comparison alone, PACK_FLOOR=0 leaves it out.
#
# Usage: bench/pack.sh [BIN_DIR [BASELINE_BIN_DIR]]. With a second directory its Zarv runs in
# the same rounds too, and its figures are printed beside. The bases lie in memory (/dev/shm)
# where there is such a file system, so that the figures are the programs' own work and not
# that of a disk's allocator after each round's thousands of deleted files; PACK_DIR names
# another place. PACK_ROUNDS sets the number of rounds (5).
set -euo pipefail
# The messages are written a moment before Zarv runs, whole: no quiet window for them.
export ZARV_QUIET_SECONDS=0
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
baseline=${2:+$(cd "$2" && pwd)}
if [ -z "${PACK_DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then PACK_DIR=/dev/shm; fi
work=$(mktemp -d -p "${PACK_DIR:-/tmp}")
trap 'rm -rf "$work"' EXIT
rounds=${PACK_ROUNDS:-5}

source "$(dirname "$0")/lib.sh"

# Descriptors handed down by the caller are not Zarv's: they go, so that its own lie together.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  if [ "$fd" -gt 2 ] && [ "$fd" -lt 255 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
done
ulimit -n 1024

if ! command -v crashmail >/dev/null; then
  echo "installing crashmail"
  apt-get install -y crashmail >/dev/null 2>&1 || echo "crashmail could not be installed; its figures are left out"
fi
have_crashmail=$(command -v crashmail >/dev/null && echo yes || echo no)

# make_base DIR COUNT DESTINATIONS [lower]: a parameter file and COUNT stored messages
# (lower: names in lower case, as crashmail reads them).
make_base() {
  mkdir -p "$1/net" "$1/out"
  perl -e '
    use strict;
    my ($dir, $count, $dests, $lower) = @ARGV;
    srand(1);
    open(my $prm, ">:raw", "$dir/node.prm") or die;
    my $p = "\0" x 361;
    substr($p, 0, 1) = chr(14);
    substr($p, 301, 4) = pack("s<s<", 1, 100);
    print $prm $p;
    close $prm;
    my $pool = join("", map { chr(32 + ($_ * 7) % 90) } 1 .. 10000);
    my @attributes = ((0) x 14, 0x0002, 0x0002, 0x0002, 0x0200, 0x0200, 0x0080);
    for my $n (1 .. $count) {
      my $d = int(rand($dests));
      my ($net, $node) = (200 + int($d / 50), 1 + $d % 50);
      my $attr = $attributes[int(rand(@attributes))];
      my $h = pack("a36 a36 a72 a20 s< s< s< s< s< s< a8 s< s< s<",
                   "Sysop Of Node", "Someone Elsewhere", "Message number $n",
                   "15 Mar 88  14:05:09", 0, $node, 1, 0, 100, $net, "", 0, $attr | 0x0100, 0);
      my $text = substr($pool, $n % 1000, 200 + int(rand(3401)));
      open(my $f, ">:raw", "$dir/net/$n." . ($lower ? "msg" : "MSG")) or die;
      print $f $h, $text, "\0";
      close $f;
    }' "$@"
}

# crashmail_prefs BASE RUN: crashmail's settings and folders in BASE for its copy at RUN: the
# netmail area is the copy's message path, and every message goes to its own destination.
crashmail_prefs() {
  mkdir -p "$1/cm/inb" "$1/cm/outb" "$1/cm/tmp" "$1/cm/pkt"
  set -- "$2" "$1"
  cat > "$2/crashmail.prefs" <<EOF
SYSOP "Sysop Of Node"
LOGFILE "$1/cm/log"
LOGLEVEL 1
STATSFILE "$1/cm/stats"
DUPEFILE "$1/cm/dupes" 200
DEFAULTZONE 1
INBOUND "$1/cm/inb"
OUTBOUND "$1/cm/outb"
TEMPDIR "$1/cm/tmp"
CREATEPKTDIR "$1/cm/tmp"
PACKETDIR "$1/cm/pkt"
AKA 1:100/1
DOMAIN "FidoNet"
ROUTE "*:*/*.*" "*:*/*.0" 1:100/1
NETMAIL "NETMAIL" 1:100/1 MSG "$1/net"
EOF
}

# run_in DIR COMMAND...: the wall and processor time (user and system) of one run in DIR, in
# milliseconds ("WALL CPU"); the processor time varies less on a machine busy with other work.
run_in() {
  python3 -c 'import os, resource, subprocess, sys, time
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.monotonic()
subprocess.run(sys.argv[2:], cwd=sys.argv[1], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = (time.monotonic() - start) * 1000
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
print(round(wall), round(cpu))' "$@"
}

fresh() { rm -rf "$work/run" && cp -a "$work/$1" "$work/run"; }

# best OLD "WALL CPU": the least of each.
best() {
  if [ -z "$1" ]; then echo "$2"; return; fi
  set -- $1 $2
  echo "$(( $1 < $3 ? $1 : $3 )) $(( $2 < $4 ? $2 : $4 ))"
}

# calls_per_message ZARV COUNT: system calls of one run on a fresh copy, per message.
calls_per_message() {
  fresh base
  (cd "$work/run" && strace -c -f -o "$work/strace.txt" "$1" -inode.prm -mnet -hout >/dev/null 2>&1)
  awk -v n="$2" '$NF == "total" { printf "%.2f", $4 / n }' "$work/strace.txt"
}

peak_of() {
  fresh base
  (cd "$work/run" && peak_kb "$1" -inode.prm -mnet -hout)
}

# Against the floor: the minimal program doing the same durable work (pack_floor.cc), on
# 10,000 messages for 1,000 destinations, on a file system made for the purpose so that a sync
# flushes only the bench's own writes.
floor_compare() {
  local fs=$work/fs count=10000 dests=1000 floor_best= zarv_best=
  mkdir -p "$fs"
  if [ "$(id -u)" = 0 ] && truncate -s 512M "$work/fs.img" && mkfs.ext4 -q -F "$work/fs.img" &&
     mount -o loop "$work/fs.img" "$fs"; then
    trap 'umount "$work/fs" 2>/dev/null; rm -rf "$work"' EXIT
  fi
  rm -rf "$fs/base" && make_base "$fs/base" "$count" "$dests"
  on_fs() { rm -rf "$fs/run" && cp -a "$fs/base" "$fs/run"; }
  for _ in $(seq "$rounds"); do
    on_fs && floor_best=$(best "$floor_best" "$(run_in "$fs/run" "$bin/pack_floor" net out)")
    on_fs && zarv_best=$(best "$zarv_best" "$(run_in "$fs/run" "$bin/Zarv" -inode.prm -mnet -hout)")
  done
  on_fs && (cd "$fs/run" && strace -c -f -o "$work/strace.txt" "$bin/pack_floor" net out >/dev/null 2>&1)
  local floor_calls zarv_calls
  floor_calls=$(awk -v n="$count" '$NF == "total" { printf "%.2f", $4 / n }' "$work/strace.txt")
  on_fs && (cd "$fs/run" && strace -c -f -o "$work/strace.txt" "$bin/Zarv" -inode.prm -mnet -hout >/dev/null 2>&1)
  zarv_calls=$(awk -v n="$count" '$NF == "total" { printf "%.2f", $4 / n }' "$work/strace.txt")
  read -r floor_wall floor_cpu <<< "$floor_best"
  read -r zarv_wall zarv_cpu <<< "$zarv_best"
  echo
  echo "against the floor, $count messages for $dests destinations in $(df --output=fstype "$fs" | tail -n 1)" \
       "(times in ms, wall / processor):"
  echo "  floor (pack_floor): $floor_wall / $floor_cpu  $floor_calls calls per message"
  echo "  Zarv:               $zarv_wall / $zarv_cpu  $zarv_calls calls per message;" \
       "zarv/floor $(ratio "$zarv_wall" "$floor_wall") / $(ratio "$zarv_cpu" "$floor_cpu") (target: processor <= 1.25)"
  rm -rf "$fs/run" "$fs/base"
}
# PACK_FLOOR=only: the comparison with the floor alone; PACK_FLOOR=0: without it.
if [ "${PACK_FLOOR:-}" = only ]; then floor_compare; exit 0; fi

echo "in $(df --output=fstype "$work" | tail -n 1) at $work; load at start: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds"
declare -A zarv_time
for workload in 10000/50 10000/1000 32000/1000; do
  count=${workload%/*}
  dests=${workload#*/}
  rm -rf "$work/base" "$work/lower" "$work/run"
  make_base "$work/base" "$count" "$dests"
  if [ "$have_crashmail" = yes ]; then
    make_base "$work/lower" "$count" "$dests" lower
    crashmail_prefs "$work/lower" "$work/run"
  fi
  bytes=$(cat "$work/base/net/"*.MSG | wc -c)
  cat_best= zarv_best= base_best= cm_best=
  zarv_args=(-inode.prm -mnet -hout)
  for _ in $(seq "$rounds"); do
    cat_best=$(best "$cat_best" "$(run_in "$work/base/net" sh -c 'exec cat -- *.MSG > ../../all.bin')")
    fresh base && zarv_best=$(best "$zarv_best" "$(run_in "$work/run" "$bin/Zarv" "${zarv_args[@]}")")
    if [ -n "$baseline" ]; then
      fresh base && base_best=$(best "$base_best" "$(run_in "$work/run" "$baseline/Zarv" "${zarv_args[@]}")")
    fi
    if [ "$have_crashmail" = yes ]; then
      fresh lower && cm_best=$(best "$cm_best" "$(run_in "$work/run" crashmail SETTINGS "$work/run/crashmail.prefs" SCAN)")
    fi
  done
  fresh base && (cd "$work/run" && "$bin/Zarv" "${zarv_args[@]}" >/dev/null 2>&1) || true
  made=$(ls "$work/run/out" | wc -l)
  left=$(ls "$work/run/net" | wc -l)
  zarv_time[$workload]=$zarv_best
  read -r cat_wall cat_cpu <<< "$cat_best"
  read -r zarv_wall zarv_cpu <<< "$zarv_best"
  echo
  echo "$count messages ($bytes bytes) for $dests destinations, load $(cut -d' ' -f1 /proc/loadavg):" \
       "$made packets made, $left messages left (marked Sent); times in ms, wall / processor"
  echo "  cat of all *.MSG:   $cat_wall / $cat_cpu"
  echo "  Zarv:               $zarv_wall / $zarv_cpu  zarv/copy $(ratio "$zarv_wall" "$cat_wall") / $(ratio "$zarv_cpu" "$cat_cpu")," \
       "$(calls_per_message "$bin/Zarv" "$count") calls per message, peak $(peak_of "$bin/Zarv") KiB"
  if [ -n "$baseline" ]; then
    read -r base_wall base_cpu <<< "$base_best"
    echo "  baseline Zarv:      $base_wall / $base_cpu  zarv/copy $(ratio "$base_wall" "$cat_wall") / $(ratio "$base_cpu" "$cat_cpu")," \
         "$(calls_per_message "$baseline/Zarv" "$count") calls per message, peak $(peak_of "$baseline/Zarv") KiB"
  fi
  if [ "$have_crashmail" = yes ]; then
    read -r cm_wall cm_cpu <<< "$cm_best"
    echo "  crashmail export:   $cm_wall / $cm_cpu  crashmail/zarv $(ratio "$cm_wall" "$zarv_wall") / $(ratio "$cm_cpu" "$zarv_cpu")"
  fi
done

if [ "${PACK_FLOOR:-}" != 0 ]; then floor_compare; fi

read -r small_wall small_cpu <<< "${zarv_time[10000/1000]}"
read -r large_wall large_cpu <<< "${zarv_time[32000/1000]}"
echo
echo "Zarv from 10,000 to 32,000 messages (1,000 destinations): time x$(ratio "$large_wall" "$small_wall")" \
     "/ x$(ratio "$large_cpu" "$small_cpu") (target <= 3.6)"
echo "targets: <= 7 calls per message; zarv/copy <= 3.0 at 10k/1000, <= 2.2 at 10k/50; peak under 32 MB at 32k"
