#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz, apart from the ordinary build) and runs
# each for TIME seconds on its seeds: the project's example files and encoded fixtures, and
# the real files of ../shared/data read in place where that folder is there. A finding (a
# sanitizer report, a crash, a broken property, a program exit, a leak, a time-out) fails.
#   fuzz/run.sh TIME [TARGET...]
# FUZZ_JOBS targets run at a time (default 1). FUZZ_BUILD is the build directory (default
# build-fuzz); new inputs go to its corpus/TARGET, findings to findings/TARGET, each target's
# log to logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
time=${1:?usage: fuzz/run.sh TIME [TARGET...]}
shift
src=$(pwd)
build=${FUZZ_BUILD:-$src/build-fuzz}
shared=${NIMB_SHARED_DIR:-$src/../shared}/data
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DNIMB_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-2}" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/bin/*_fuzz; do
    name=$(basename "$program")
    targets+=("${name%_fuzz}")
  done
fi

# Real files read in place, for the targets that read their kind.
real_seeds() {
  case $1 in
    packet | packet_walk) echo "$shared/packets" ;;
    nodelist | raw_nodelist) echo "$shared/nodelists" ;;
    nodediff) echo "$shared/nodediff/fidonet-1996" ;;
  esac
}

# The targets make and remove many small files for each input: in memory where that can be,
# in a folder of this script's that goes when it ends (also what a stopped target left).
scratch_base=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch_base=/dev/shm
fi
scratch=$(mktemp -d "$scratch_base/nimb-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/logs"

run_target() {
  local target=$1
  local corpus=$build/corpus/$target findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  local dirs=("$corpus" "$build/fuzz-seeds/$target")
  local real
  real=$(real_seeds "$target")
  [ -n "$real" ] && [ -d "$real" ] && dirs+=("$real")
  # Real nodelists are long: mutations of their first 64 KiB are read at a useful speed.
  local extra=()
  case $target in nodelist | raw_nodelist | nodediff) extra+=(-max_len=65536) ;; esac
  # What the programs print goes (-close_fd_mask=3); libFuzzer's and the sanitizers' reports
  # and the targets' own findings still reach the log.
  local status=0
  "$build/bin/${target}_fuzz" "${extra[@]}" -max_total_time="$time" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -close_fd_mask=3 -artifact_prefix="$findings/" "${dirs[@]}" >"$build/logs/$target.log" 2>&1 || status=$?
  local runs cov
  runs=$(LC_ALL=C sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log" | tail -1)
  cov=$(grep -a -o 'cov: [0-9]*' "$build/logs/$target.log" | tail -1)
  if [ $status -eq 0 ]; then
    echo "fuzz $target: ${runs:-?} runs, ${cov:-cov: ?}, no finding"
  else
    echo "fuzz $target: FINDING (exit $status), see $build/logs/$target.log and $findings"
    tail -40 "$build/logs/$target.log"
  fi
  return $status
}

jobs=${FUZZ_JOBS:-1}
failed=0
passed=0
running=0
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    if wait -n; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  if wait -n; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  running=$((running - 1))
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
