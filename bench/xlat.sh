#!/usr/bin/env bash
# NIMBxlat on the 1996 FidoNet world list and the diff to the next week (read in place from
# the shared data): the list and the diff read, the diff applied, both CRCs verified, all six
# zones translated and the three files written, against `wc -w` of the same bytes in the
# same run; and its peak memory against the list's size. Targets: at most 3x `wc -w`; a peak
# of a few list sizes at most. The ratios are of the best of five runs each, in wall time
# and in processor time: on a machine busy with other work the wall time varies more.
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
# bench/xlat.sh [BIN_DIR [BASELINE_BIN_DIR]]: with a second directory its NIMBxlat is timed in
# the same run too, and the ratio of the two printed.
baseline=${2:+$(cd "$2" && pwd)}
shared=${NIMB_SHARED_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/shared}
list=$shared/data/nodediff/fidonet-1996/NODELIST.362
diff=$shared/data/nodediff/fidonet-1996/NODEDIFF.003
if [ ! -f "$list" ] || [ ! -f "$diff" ]; then
  echo "skipped: the 1996 list and diff are not at $shared/data/nodediff/fidonet-1996"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/lib.sh"

# cpu_ms COMMAND...: the least processor time (user and system) of five runs, in
# milliseconds; on a machine busy with other work it varies less than the wall time.
cpu_ms() {
  python3 -c 'import resource, subprocess, sys
best = None
for _ in range(5):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    ms = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
    best = ms if best is None else min(best, ms)
print(round(best))' "$@"
}

cd "$work"
printf 'address 1:124/4115\n' > NIMBXLAT.CTL
for zone in 1 2 3 4 5 6; do printf 'keep zone %d\n' "$zone" >> NIMBXLAT.CTL; done
cat >> NIMBXLAT.CTL <<'CTL'
dial 1-214- 0
dial 1- 30 1-
dial default 100 011-
unpublished-cost 200
baud 33600 9600
CTL
bytes=$(( $(stat -c %s "$list") + $(stat -c %s "$diff") ))
echo "input: NODELIST.362 and NODEDIFF.003, $bytes bytes"
"$bin/NIMBxlat" "$list" "$diff" > summary.txt 2>/dev/null
grep -E '^(List|Entries)' summary.txt

# The baseline in the locale where `wc -w` is fastest here (its UTF-8 path).
wc_ms=$(LC_ALL=C.UTF-8 best_ms : wc -w "$list" "$diff")
xlat_ms=$(best_ms : "$bin/NIMBxlat" "$list" "$diff")
wc_cpu=$(LC_ALL=C.UTF-8 cpu_ms wc -w "$list" "$diff")
xlat_cpu=$(cpu_ms "$bin/NIMBxlat" "$list" "$diff")
echo "wc -w:                 ${wc_ms} ms wall, ${wc_cpu} ms processor"
echo "NIMBxlat:              ${xlat_ms} ms wall, ${xlat_cpu} ms processor"
echo "  ratio, wall time:      $(ratio "$xlat_ms" "$wc_ms") (target <= 3)"
echo "  ratio, processor time: $(ratio "$xlat_cpu" "$wc_cpu") (target <= 3)"
if [ -n "$baseline" ]; then
  base_ms=$(best_ms : "$baseline/NIMBxlat" "$list" "$diff")
  base_cpu=$(cpu_ms "$baseline/NIMBxlat" "$list" "$diff")
  echo "baseline NIMBxlat:     ${base_ms} ms wall, ${base_cpu} ms processor"
  echo "  new / baseline, wall time:      $(ratio "$xlat_ms" "$base_ms")"
  echo "  new / baseline, processor time: $(ratio "$xlat_cpu" "$base_cpu")"
fi
echo "written: NODELIST.BBS $(stat -c %s NODELIST.BBS) bytes, nodelist.fon $(stat -c %s nodelist.fon) bytes, NODELIST.003 $(stat -c %s NODELIST.003) bytes"

# The peak of a run against the list's size, and the same less what the program takes
# before it reads anything (its code and libraries: a run of --help).
peak=$(peak_kb "$bin/NIMBxlat" "$list" "$diff")
base=$(peak_kb "$bin/NIMBxlat" --help)
list_kb=$(( $(stat -c %s "$list") / 1024 ))
echo "peak memory: ${peak} KB (${base} KB before reading), the list ${list_kb} KB"
echo "  peak / list size:          $(ratio "$peak" "$list_kb")"
echo "  (peak - before) / list:    $(ratio "$(( peak - base ))" "$list_kb") (target: a few list sizes)"
