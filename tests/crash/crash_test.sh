#!/usr/bin/env bash
# The crash test: Zarv stopped at points spread over a packing run and a route run, and run
# out of disk, on a node of a few thousand messages (crash_check make: every kind of message,
# and a route file with leave, hold, crash, arcto, onehold, onecrash, route, poll, send,
# docrash and the flavour commands). After each stop, and again after a rerun that completes
# the work, crash_check holds the node's files against the model of its messages: none lost,
# none damaged, every packet and listed archive whole, no attach list naming a missing file,
# duplicates of at most one destination's batch.
#
# The ways a run is stopped:
#   kill       SIGKILL before a file-changing call of Zarv (strace injects it), or, for a call
#              of the archiver or arc, the whole process group killed as soon as the trace
#              shows the call: K spread over every file-changing call of the run
#   disk       the node on a tmpfs of a size between what it holds and what the run needs
#              (root only; the archiver's temporary files on it too)
#   enospc     every write of Zarv failing with ENOSPC from the K-th file-changing call on
#
# usage: crash_test.sh [--long] [BIN]
#   short (the default, a few minutes, for CI): 300 messages, 10 points of each kind
#   --long: 3,000 messages; the route run 220 kill points, 50 disk sizes, 60 full-disk points,
#   the packing run 120, 20 and 30
# BIN holds Zarv, ARCA and crash_check (default: build/bin). Prints the table of the runs;
# status 1 when any check failed.
source "$(dirname "$0")/node_runs.sh" "crash test" "$@"
# Zarv's output goes into the node, which a test of a full disk fills.
run_log="$node/run.log"

if ((long)); then
  messages=3000 kills_route=220 kills_pack=120 sizes_route=50 sizes_pack=20 fulls_route=60 fulls_pack=30
else
  messages=300 kills_route=10 kills_pack=10 sizes_route=4 sizes_pack=4 fulls_route=5 fulls_pack=5
fi

traced=openat,write,pwrite64,pwritev,rename,renameat,renameat2,link,linkat,unlink,unlinkat,ftruncate,mkdir,mkdirat,rmdir
# The tracer stops the processes at the traced calls only, which keeps the runs quick; its
# counts per process and system call are the same as without the filter.
tracer=(strace --seccomp-bpf -f)

# The node as crash_check makes it (the packing run's input), and after a clean packing run
# (the route run's input). Every run works in $node, so the paths in its files hold.
make_node "$messages"

# stopped_zarv KIND [--kill-at K] STRACE-OPTION...: Zarv traced as run_zarv traces it, stopped
# whole by crash_check when one of its processes is killed (or after K file-changing calls).
stopped_zarv() {
  local kind=$1 at=()
  shift
  if [ "${1:-}" = --kill-at ]; then
    at=(--kill-at "$2")
    shift 2
  fi
  (cd "$node/work" && PATH="$bin:$PATH" TMPDIR="$node/tmp" "$check" run "$work/stopped.trace" 600 "${at[@]}"     "${tracer[@]}" -o /dev/fd/3 -e trace=$traced "$@" "$bin/Zarv" $(zarv_args "$kind")) >>"$run_log" 2>&1
}

reset() {  # reset KIND: the node as that run's input
  if mountpoint -q "$node"; then umount "$node"; fi
  rm -rf "$node"
  cp -a "$work/base-$1" "$node"
}

run_zarv pack
"$check" check "$node" final >/dev/null || { echo "the clean packing run does not pass the check" >&2; exit 1; }
rm -f "$run_log"
cp -a "$node" "$work/base-route"

declare -A runs lost lost_runs damage damage_runs dups stops failures
rows=()
add_row() { rows+=("$1"); runs[$1]=0; lost[$1]=0; lost_runs[$1]=0; damage[$1]=0; damage_runs[$1]=0; dups[$1]=0; failures[$1]=0; }

# judge ROW WHEN: checks the node and adds what it found to the row.
judge() {
  local row=$1 when=$2 line l d u
  line=$("$check" check "$node" "$when" 2>"$work/notes")
  l=$(sed -n 's/.*lost=\([0-9]*\).*/\1/p' <<<"$line")
  d=$(sed -n 's/.*damage=\([0-9]*\).*/\1/p' <<<"$line")
  u=$(sed -n 's/.* duplicates=\([0-9]*\).*/\1/p' <<<"$line")
  lost[$row]=$((lost[$row] + ${l:-0}))
  damage[$row]=$((damage[$row] + ${d:-0}))
  if [ "$when" = final ]; then dups[$row]=$((dups[$row] + ${u:-0})); fi
  # A build with the sanitizers says what it found in the runs' output.
  if grep -q -e "AddressSanitizer" -e "runtime error:" "$run_log" 2>/dev/null; then
    line="$line (sanitizer: $(grep -m1 -e "AddressSanitizer" -e "runtime error:" "$run_log"))"
  fi
  echo "$row, $3, $when: $line"
  if [[ "$line" != *" ok" ]]; then
    failures[$row]=$((failures[$row] + 1))
    echo "FAILED ($row, $when, $3): $line" >&2
    sed 's/^/    /' "$work/notes" | head -20 >&2
    # CRASH_KEEP: a directory where the node of every failed check is kept.
    if [ -n "${CRASH_KEEP:-}" ]; then cp -a "$node" "$CRASH_KEEP/failed-$(date +%s%N)" 2>/dev/null; fi
    return 1
  fi
  return 0
}

# after_stop ROW KIND POINT: the checks after a stop and after the completing rerun.
after_stop() {
  local row=$1 kind=$2 point=$3 lost_before=${lost[$1]} damage_before=${damage[$1]}
  runs[$row]=$((runs[$row] + 1))
  judge "$row" stop "$point"
  run_zarv "$kind"
  judge "$row" final "$point"
  if ((lost[$row] > lost_before)); then lost_runs[$row]=$((lost_runs[$row] + 1)); fi
  if ((damage[$row] > damage_before)); then damage_runs[$row]=$((damage_runs[$row] + 1)); fi
}

kill_runs() {  # kill_runs KIND COUNT
  local kind=$1 count=$2 row="SIGKILL during the $1 run" syscall n child index
  add_row "$row"
  reset "$kind"
  run_zarv "$kind" "${tracer[@]}" -o "$work/$kind.trace" -e trace=$traced
  while read -r syscall n child index; do
    reset "$kind"
    if [ "$syscall" = at ]; then
      stopped_zarv "$kind" --kill-at "$n"
    else
      stopped_zarv "$kind" -e inject="$syscall:signal=KILL:when=$n"
    fi
    after_stop "$row" "$kind" "call $index ($syscall $n)"
  done < <("$check" kills "$work/$kind.trace" "$count")
}

enospc_runs() {  # enospc_runs KIND COUNT
  local kind=$1 count=$2 row="disk full from a chosen call on ($1)" writes pwrites pwritevs index
  add_row "$row"
  while read -r writes pwrites pwritevs index; do
    reset "$kind"
    stopped_zarv "$kind" -e inject="write:error=ENOSPC:when=$writes+" -e inject="pwrite64:error=ENOSPC:when=$pwrites+" \
      -e inject="pwritev:error=ENOSPC:when=$pwritevs+"
    after_stop "$row" "$kind" "from call $index"
  done < <("$check" fulls "$work/$kind.trace" "$count")
}

# disk_runs KIND COUNT: the node on tmpfs of COUNT sizes, from a little more than it holds to
# more than the run needs; the rerun after the remount to a large size.
disk_runs() {
  local kind=$1 count=$2 row="disk full during the $1 run (tmpfs of $2 sizes)" before after span k size
  add_row "$row"
  rm -rf "$node"
  mkdir -p "$node"
  mount -t tmpfs -o size=1g tmpfs "$node" || return
  cp -a "$work/base-$kind/." "$node/"
  before=$(df -k --output=used "$node" | tail -n 1)
  run_zarv "$kind"
  after=$(df -k --output=used "$node" | tail -n 1)
  umount "$node"
  span=$(( (after > before ? after - before : before - after) + 1024 ))
  for ((k = 1; k <= count; k++)); do
    size=$((before + 8 + (span * k) / count))
    rm -rf "$node"
    mkdir -p "$node"
    mount -t tmpfs -o "size=${size}k" tmpfs "$node" || continue
    if ! cp -a "$work/base-$kind/." "$node/" 2>/dev/null; then
      umount "$node"
      continue
    fi
    run_zarv "$kind"
    runs[$row]=$((runs[$row] + 1))
    local lost_before=${lost[$row]} damage_before=${damage[$row]}
    judge "$row" stop "${size}k"
    mount -o remount,size=1g "$node"
    run_zarv "$kind"
    judge "$row" final "${size}k"
    if ((lost[$row] > lost_before)); then lost_runs[$row]=$((lost_runs[$row] + 1)); fi
    if ((damage[$row] > damage_before)); then damage_runs[$row]=$((damage_runs[$row] + 1)); fi
    umount "$node"
  done
}

start=$(date +%s)
kill_runs route "$kills_route"
kill_runs pack "$kills_pack"
if [ "$(id -u)" = 0 ] && mkdir -p "$work/probe" && mount -t tmpfs -o size=64k tmpfs "$work/probe" 2>/dev/null; then
  umount "$work/probe"
  disk_runs route "$sizes_route"
  disk_runs pack "$sizes_pack"
else
  echo "tmpfs runs skipped: mounting a tmpfs needs root"
fi
enospc_runs route "$fulls_route"
enospc_runs pack "$fulls_pack"

echo
echo "Crash test of $messages messages ($(( $(date +%s) - start )) s)"
echo
echo "| what | runs | lost messages | other damage | duplicates after the rerun |"
echo "|---|---|---|---|---|"
failed=0
for row in "${rows[@]}"; do
  l="${lost[$row]}"
  ((l > 0)) && l="$l, in ${lost_runs[$row]} runs"
  d="${damage[$row]}"
  ((d > 0)) && d="$d, in ${damage_runs[$row]} runs"
  echo "| $row | ${runs[$row]} | $l | $d | ${dups[$row]} |"
  failed=$((failed + failures[$row]))
done
echo
if ((failed > 0)); then
  echo "$failed checks failed"
  exit 1
fi
echo "every check passed"
