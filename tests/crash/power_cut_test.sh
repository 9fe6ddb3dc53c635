#!/usr/bin/env bash
# The power-cut test: a packing run and a route run of Zarv (with merges and mail archives, the
# archiver and arc as its children) traced call by call, every written byte, name and sync of
# the node's files; then, at points spread over each run, the disk states a power cut may leave
# (crash_check cut: everything synced before the point is there, of what was written since a
# prefix of each file's writes, of the names set or removed since any subset), each written as
# the node, Zarv run again on it, and the node checked: no message lost, none doubled, every
# packet and listed archive whole, no attach list naming a missing file, nothing left in
# flight (crash_check check final, with no duplicates at all).
#
# The states at each point:
#   kept     everything pending kept (as a kill after the call)
#   lost     nothing pending kept
#   worst    the worst for mail: every Sent mark and every deletion kept, every other write,
#            creation, rename and link lost
#   random   seeded random choices (two; three with --long)
# A state that is byte for byte one tried before is counted once and not run again. The files
# the node held before the run keep their inode numbers in every state (crash_check adopt);
# their change times are new.
#
# And the order: crash_check order fails when a destructive step of a run (a Sent mark, a
# message's deletion, a packet's, list's or archive's deletion or truncation, a rename over
# one) comes while what replaces it (the writes and names of the holding area) is not durable.
#
# usage: power_cut_test.sh [--long] [BIN]
#   short (the default, a few minutes, for CI): 300 messages, 70 points of the packing run and
#   30 of the route run
#   --long: 3,000 messages, 300 points of each run
# BIN holds Zarv, ARCA and crash_check (default: build/bin). Prints the table of the runs;
# status 1 when any check failed, 2 when a trace cannot be replayed.
source "$(dirname "$0")/node_runs.sh" "power-cut test" "$@"

if ((long)); then
  messages=3000 points_pack=300 points_route=300 seeds=3
else
  messages=300 points_pack=70 points_route=30 seeds=2
fi

# Every call that changes a file, makes it durable, or says which file a descriptor is: the
# reads raw (their counts move a descriptor's position; their bytes are not needed).
traced=openat,open,creat,close,dup,dup2,dup3,fcntl,clone,clone3,fork,vfork,chdir,fchdir,read,lseek
traced+=,write,pwrite64,writev,pwritev,pwritev2,ftruncate,truncate,fallocate,copy_file_range,sendfile
traced+=,rename,renameat,renameat2,link,linkat,symlink,symlinkat,unlink,unlinkat,mkdir,mkdirat,rmdir
traced+=,fsync,fdatasync,syncfs,sync
tracer=(strace --seccomp-bpf -f -y -xx -s 100000000 -e trace=$traced -e raw=read)

make_node "$messages"

run_zarv pack
"$check" check "$node" final >/dev/null || { echo "the clean packing run does not pass the check" >&2; exit 1; }
cp -a "$node" "$work/base-route"

declare -A seconds points states tried lost lost_states dups dup_states damage failures order_line
rows=()
failed=0

# judge ROW POINT STATE: checks the node after the rerun and adds what it found to the row.
judge() {
  local row=$1 line l u d
  line=$("$check" check "$node" final 2>"$work/notes")
  l=$(sed -n 's/.*lost=\([0-9]*\).*/\1/p' <<<"$line")
  u=$(sed -n 's/.* duplicates=\([0-9]*\).*/\1/p' <<<"$line")
  d=$(sed -n 's/.*damage=\([0-9]*\).*/\1/p' <<<"$line")
  lost[$row]=$((lost[$row] + ${l:-0}))
  dups[$row]=$((dups[$row] + ${u:-0}))
  damage[$row]=$((damage[$row] + ${d:-0}))
  if ((${l:-0} > 0)); then lost_states[$row]=$((lost_states[$row] + 1)); fi
  if ((${u:-0} > 0)); then dup_states[$row]=$((dup_states[$row] + 1)); fi
  if grep -q -e "AddressSanitizer" -e "runtime error:" "$run_log" 2>/dev/null; then
    line="$line (sanitizer: $(grep -m1 -e "AddressSanitizer" -e "runtime error:" "$run_log"))"
  fi
  echo "$row, $2, $3: $line"
  # No duplicates at all: a power cut may leave nothing that is sent twice.
  if [[ "$line" != *" ok" ]] || ((${u:-0} > 0)); then
    failures[$row]=$((failures[$row] + 1))
    echo "FAILED ($row, $2, $3): $line" >&2
    sed 's/^/    /' "$work/notes" | head -12 >&2
    # CRASH_KEEP: a directory where the node of every failed check is kept.
    if [ -n "${CRASH_KEEP:-}" ]; then cp -a "$node" "$CRASH_KEEP/failed-$(date +%s%N)" 2>/dev/null; fi
  fi
}

# cut_runs KIND COUNT: the traced run, its order, and the power cuts at COUNT points of it.
cut_runs() {
  local kind=$1 count=$2 row trace="$work/$1.trace" step line state out hash
  row="power cut during the $([ "$kind" = pack ] && echo packing || echo route) run"
  rows+=("$row")
  points[$row]=0 states[$row]=0 tried[$row]=0 lost[$row]=0 lost_states[$row]=0 dups[$row]=0 dup_states[$row]=0
  damage[$row]=0 failures[$row]=0
  rm -rf "$node" "$work/pool"
  cp -a "$work/base-$kind" "$node"
  # The node's files linked before the run: each state puts its files that were there before
  # into these inodes, so a record that knows a message by its inode number finds it again.
  cp -al "$node" "$work/pool"
  : >"$run_log"
  run_zarv "$kind" "${tracer[@]}" -o "$trace"
  out=$("$check" order "$trace" "$work/base-$kind" "$node")
  case $? in
    0) order_line[$kind]="$(head -n 1 <<<"$out")" ;;
    1) order_line[$kind]="$(tr '\n' ' ' <<<"$out")"
       echo "FAILED (the order of the $kind run): $out" >&2
       failed=$((failed + 1)) ;;
    *) echo "the $kind run's trace cannot be replayed" >&2; exit 2 ;;
  esac
  echo "order of the $kind run: ${order_line[$kind]}"
  # The replay of the whole trace must give the node as the run left it.
  "$check" points "$trace" "$work/base-$kind" "$node" "$count" >"$work/points" || {
    echo "the $kind run's trace does not replay to the node the run left" >&2
    exit 2
  }
  declare -A seen=()
  local begin=$SECONDS
  while read -r step line; do
    points[$row]=$((points[$row] + 1))
    rm -rf "$work/states"
    mkdir "$work/states"
    "$check" cut "$trace" "$work/base-$kind" "$node" "$step" "$work/states" "$seeds" "$work/pool" >"$work/cuts" || exit 2
    while read -r state hash _; do
      states[$row]=$((states[$row] + 1))
      if [ -n "${seen[$hash]:-}" ]; then continue; fi
      seen[$hash]=1
      tried[$row]=$((tried[$row] + 1))
      rm -rf "$node"
      mv "$work/states/$state" "$node"
      "$check" adopt "$work/states/$state.pool" || exit 2
      : >"$run_log"
      run_zarv "$kind"
      judge "$row" "step $step (trace line $line)" "$state"
    done <"$work/cuts"
  done <"$work/points"
  seconds[$row]=$((SECONDS - begin))
}

start=$(date +%s)
cut_runs pack "$points_pack"
cut_runs route "$points_route"

echo
echo "Power-cut test of $messages messages ($(( $(date +%s) - start )) s)"
echo
echo "| what | points | states (distinct: run again) | lost messages | duplicates | other damage | failed checks | seconds |"
echo "|---|---|---|---|---|---|---|---|"
for row in "${rows[@]}"; do
  l="${lost[$row]}"
  ((l > 0)) && l="$l, in ${lost_states[$row]} states"
  u="${dups[$row]}"
  ((u > 0)) && u="$u, in ${dup_states[$row]} states"
  echo "| $row | ${points[$row]} | ${states[$row]} (${tried[$row]}) | $l | $u | ${damage[$row]} | ${failures[$row]} | ${seconds[$row]} |"
  failed=$((failed + failures[$row]))
done
echo
echo "order of the packing run: ${order_line[pack]}"
echo "order of the route run: ${order_line[route]}"
echo
if ((failed > 0)); then
  echo "$failed checks failed"
  exit 1
fi
echo "every check passed"
