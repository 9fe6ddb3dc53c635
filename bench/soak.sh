#!/usr/bin/env bash
# Soak run of a live node (not a speed figure): node A (1:100/5) runs Zarv every few seconds
# from a loop, with a route file whose schedules leave, send, route and archive, while new
# messages arrive in its message path all the time and its binkd sends the holding area over
# loopback to node B (1:100/0, A's host), whose binkd receives and whose crashmail tosses
# every so often. Both nodes are made from the set-up guide's files (docs/node); A's binkd
# sends at a limited rate, so that its sessions are under way while Zarv runs.
#
# At the end the writing stops, Zarv and binkd empty A's holding area, crashmail tosses the
# rest, and every message written is counted: delivered once, delivered more than once,
# still unsent at A, or lost. Exit status 1 when a message was lost or delivered twice.
#
#   bench/soak.sh [MINUTES] [BIN_DIR]     (default: 1 minute; build/bin beside the scripts)
#
# Settings from the environment: SOAK_ZARV_EVERY (seconds between Zarv runs, default 3),
# SOAK_WRITE_EVERY (seconds between new messages, default 0.2), SOAK_RATE (binkd's send
# rate, default 8k), SOAK_KEEP=1 keeps the work directory and prints where it is.
set -euo pipefail
# The messages are written a moment before Zarv runs, whole: no quiet window for them.
export ZARV_QUIET_SECONDS=0
minutes=${1:-1}
bin=$(cd "${2:-$(dirname "$0")/../build/bin}" && pwd)
guide=$(cd "$(dirname "$0")/../docs/node" && pwd)
zarv_every=${SOAK_ZARV_EVERY:-3}
write_every=${SOAK_WRITE_EVERY:-0.2}
rate=${SOAK_RATE:-8k}
for program in Zarv ARCA; do
  [ -x "$bin/$program" ] || { echo "no $program in $bin" >&2; exit 1; }
done
for program in binkd crashmail arc; do
  command -v "$program" >/dev/null || [ -x "/usr/sbin/$program" ] ||
    { echo "$program is not installed (tools/install-deps.sh installs it)" >&2; exit 1; }
done
binkd=$(command -v binkd || echo /usr/sbin/binkd)

work=$(mktemp -d)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${SOAK_KEEP:-0}" = 1 ]; then echo "work directory kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A TCP port of the loopback address that nothing listens on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
}
port_a=$(free_port)
port_b=$(free_port)
while [ "$port_b" = "$port_a" ]; do port_b=$(free_port); done

# node ROOT OWN PEER OWN_PORT PEER_PORT: the guide's layout under ROOT with its own address,
# paths and ports (the guide's node and hub addresses swapped for the node's and its peer's).
node() {
  local root=$1 own=$2 peer=$3 own_port=$4 peer_port=$5 dir
  for dir in spool/outb spool/inb/unsecure spool/inb/tmp spool/zarv bbs/net bbs/bad bbs/files \
             bbs/crashmail/tmp bbs/crashmail/outb log/binkd log/nimb etc; do
    mkdir -p "$root/$dir"
  done
  localize() {
    sed -e "s#1:100/5#@NODE@#g; s#1:100/0#@HUB@#g; s#@NODE@#$own#g; s#@HUB@#$peer#g" \
        -e "s#/var/spool/ftn#$root/spool#g; s#/var/log/binkd#$root/log/binkd#g; s#/var/log/nimb#$root/log/nimb#g" \
        -e "s#/etc/binkd#$root/etc#g; s#/srv/bbs#$root/bbs#g" \
        -e "s#^listen \*#listen 127.0.0.1:$own_port#; s#hub.example.net#127.0.0.1:$peer_port#" "$1"
  }
  localize "$guide/binkd.cfg" >"$root/etc/binkd.cfg"
  localize "$guide/binkd.inc" >"$root/etc/binkd.inc"
  localize "$guide/crashmail.prefs" >"$root/bbs/crashmail.prefs"
}
a=$work/a
b=$work/b
node "$a" 1:100/5 1:100/0 "$port_a" "$port_b"
node "$b" 1:100/0 1:100/5 "$port_b" "$port_a"
# A's binkd looks at the holding area every 2 seconds, calls at once and sends at the rate.
printf 'rescan-delay 2\ncall-delay 1\nlimit-rate %s *\n' "$rate" >>"$a/etc/binkd.cfg"

le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
# The host's parameter file: version 14, own address 100/5.
{ printf '\x0e'; head -c 300 /dev/zero; printf "$(le16 5)$(le16 100)"; head -c 56 /dev/zero; } >"$a/bbs/NODE.PRM"

# The route file: by day (A) the other nodes wait, by night (B) they go through the host, and
# the late run (C) sends everything, routes it and bundles the host's normal mail.
cat >"$a/bbs/route.ctl" <<'EOF'
sched a
leave 100/9 100/10
sched b
send 100/9 100/10
route
sched c
send 100/all
route
arcto 100/0
poll 100/0
EOF

# field TEXT WIDTH: the text in a field of the width, the rest zero bytes.
field() { printf '%s' "$1"; head -c $(($2 - ${#1})) /dev/zero; }

# The text after each message's first line: about 1,200 bytes, so that binkd's sessions last.
body=$(for i in $(seq 1 24); do printf 'Line %02d of the text that every soak message carries. ' "$i"; done)

# write_message NUMBER: stored message NUMBER, its text naming it; written under another
# name, then renamed, as the host's message appears whole.
write_message() {
  local n=$1 id dest_node=0 attributes=256
  printf -v id 'SOAK-%06d' "$n"
  case $((n % 6)) in
    1) attributes=$((256 + 2)) ;;    # crash
    2) dest_node=9 ;;                # through the host
    3) dest_node=10 ;;
    4) attributes=$((256 + 128)) ;;  # deleted once packed
    5) attributes=$((256 + 1)) ;;    # private
  esac
  {
    field "Soak Writer" 36
    field "Sysop" 36
    field "Soak message $n" 72
    field "13 Dec 26  10:00:00" 20
    printf "$(le16 0)$(le16 "$dest_node")$(le16 5)$(le16 0)$(le16 100)$(le16 100)"
    head -c 8 /dev/zero
    printf "$(le16 0)$(le16 "$attributes")$(le16 0)"
    printf 'Message %s of the soak run.\r' "$id"
    printf '%s\r' "$body"
    printf '\0'
  } >"$a/bbs/net/new.tmp"
  mv "$a/bbs/net/new.tmp" "$a/bbs/net/$n.MSG"
}

start() {  # start COMMAND...: in a process group of its own, remembered for the clean-up
  setsid "$@" &
  started+=("$!")
}
start "$binkd" -s "$b/etc/binkd.cfg" >"$b/log/binkd/server.out" 2>&1
start "$binkd" "$a/etc/binkd.cfg" >"$a/log/binkd/daemon.out" 2>&1

statuses=$work/statuses
: >"$statuses"
zarv_run() {  # zarv_run TAG
  local status=0
  (cd "$a/spool/zarv" && PATH="$bin:$PATH" "$bin/Zarv" -i"$a/bbs/NODE.PRM" -m"$a/bbs/net" -h"$a/spool/outb" \
     -c"$a/bbs/route.ctl" -s"$1" -l"$a/log/nimb/zarv.log" >/dev/null 2>&1) || status=$?
  echo "$status" >>"$statuses"
}
toss() {
  (cd "$b/bbs" && crashmail SETTINGS "$b/bbs/crashmail.prefs" TOSS >>"$b/log/nimb/crashmail.out" 2>&1) || true
}

echo "soak: $minutes minute(s); Zarv every ${zarv_every}s, a new message every ${write_every}s, binkd sends at $rate/s"
written=0
end=$(($(date +%s) + minutes * 60))
next_zarv=0
next_toss=$(($(date +%s) + 20))
tags=(A B C)
run=0
while [ "$(date +%s)" -lt "$end" ]; do
  written=$((written + 1))
  write_message "$written"
  now=$(date +%s)
  if [ "$now" -ge "$next_zarv" ]; then
    zarv_run "${tags[run % 3]}"
    run=$((run + 1))
    next_zarv=$((now + zarv_every))
  fi
  if [ "$now" -ge "$next_toss" ]; then
    toss
    next_toss=$((now + 20))
  fi
  sleep "$write_every"
done
loop_runs=$run

# The end: no more messages; the late run until the holding area holds nothing to send
# (truncated archives apart) and the message path no unsent message, at most 3 minutes.
pending_files() {
  local f
  for f in "$a"/spool/outb/*; do
    [ -e "$f" ] || continue
    case $f in *.MO[0-9]) [ -s "$f" ] || continue ;; esac
    echo "$f"
  done
}
unsent_messages() {
  local f attributes
  for f in "$a"/bbs/net/*.MSG; do
    [ -e "$f" ] || continue
    attributes=$(od -An -tu2 -j186 -N2 "$f" | tr -d ' ')
    if [ $((attributes & 8)) -eq 0 ]; then echo "$f"; fi
  done
}
drain_end=$(($(date +%s) + 180))
while [ "$(date +%s)" -lt "$drain_end" ]; do
  zarv_run C
  run=$((run + 1))
  sleep 3
  if [ -z "$(pending_files)" ] && [ -z "$(unsent_messages)" ]; then break; fi
done
# binkd ends the last session, then crashmail tosses what came.
sleep 3
toss

# Counting: each message's text names it once.
delivered=$work/delivered
grep -aoh 'SOAK-[0-9]\{6\}' "$b"/bbs/net/*.msg 2>/dev/null | sort | uniq -c >"$delivered" || true
once=$(awk '$1 == 1' "$delivered" | wc -l)
twice=$(awk '$1 > 1' "$delivered" | wc -l)
unsent=0
for f in $(unsent_messages); do unsent=$((unsent + 1)); done
unique=$(wc -l <"$delivered")
lost=$((written - unique - unsent))
left=$(pending_files | wc -l)
bad=$(find "$b/bbs/bad" "$b/spool/inb" -maxdepth 1 -type f \( -name '*.msg' -o -name '*.bad' \) | wc -l)
sessions=$(grep -c 'done (to\|done (from' "$a/log/binkd/binkd" || true)
busy=$(grep -c 'is busy, left for the next run' "$a/log/nimb/zarv.log" || true)
stale=$(grep -c 'Removing stale busy flag' "$a/log/nimb/zarv.log" || true)
seen=$(sort -n "$statuses" | uniq -c | awk '{ printf "%s%s: %s", sep, $2, $1; sep = ", " }')

echo "Zarv runs: $run ($loop_runs while messages arrived); exit statuses seen (status: runs): $seen"
echo "nodes left for the next run because binkd was busy with them: $busy; stale flags removed: $stale"
echo "binkd sessions of A: $sessions; files left to send in A's holding area: $left; bad messages or packets at B: $bad"
echo "messages written: $written; delivered once: $once; delivered more than once: $twice; still unsent: $unsent; lost: $lost"
[ "$lost" -eq 0 ] && [ "$twice" -eq 0 ]
