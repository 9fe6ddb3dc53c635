# Measuring helpers shared by the benchmark scripts; sourced, not run.

# peak_kb COMMAND...: peak resident memory of one run, in kilobytes.
peak_kb() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  fi
}

# best_ms PREPARE COMMAND...: best wall time of five runs in milliseconds; PREPARE (a command,
# ":" for none) runs before each run, outside the timing.
best_ms() {
  local prepare=$1 best=
  shift
  for _ in 1 2 3 4 5; do
    $prepare
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# ratio A B: A / B with two decimals (B taken as at least 1).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 1) b = 1; printf "%.2f", a / b }'; }
