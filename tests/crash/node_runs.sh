# What the crash test and the power-cut test share: their arguments, the programs they need,
# the node they make, and Zarv run on it. Sourced, not run, with the test's own arguments:
#   source node_runs.sh TEST_NAME [--long] [BIN]
# Sets long (1 with --long), bin, check and work (a scratch directory, removed at exit with
# what cleanup_extra names), node ($work/node) and run_log (where run_zarv writes).
set -uo pipefail
# The messages are written a moment before Zarv runs, whole: no quiet window for them. (After
# a real stop of the machine the files' change times lie before it.)
export ZARV_QUIET_SECONDS=0

test_name=$1
shift
long=0
if [ "${1:-}" = --long ]; then
  long=1
  shift
fi
bin=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../../build/bin}" && pwd)
for program in Zarv ARCA crash_check; do
  [ -x "$bin/$program" ] || { echo "no $program in $bin" >&2; exit 1; }
done
if ! command -v strace >/dev/null || ! command -v arc >/dev/null; then
  echo "$test_name skipped: strace and arc are needed"
  exit 0
fi
check="$bin/crash_check"

work=$(mktemp -d)
node="$work/node"
run_log="$work/run.log"
cleanup() {
  mountpoint -q "$node" 2>/dev/null && umount "$node"
  rm -rf "$work"
}
trap cleanup EXIT

# make_node COUNT: the node of COUNT messages (crash_check make), kept as $work/base-pack.
make_node() {
  mkdir -p "$node"/{msg,hold,files,work,tmp}
  "$check" make "$node" "$1" 12 || exit 1
  cp -a "$node" "$work/base-pack"
}

zarv_args() {  # zarv_args pack|route
  echo "-i$node/zarv.prm" "-m$node/msg" "-h$node/hold"
  if [ "$1" = route ]; then echo "-c$node/route.ctl"; fi
}

# run_zarv KIND PREFIX...: Zarv in the node's working directory, after PREFIX (a tracer); its
# output goes to $run_log.
run_zarv() {
  local kind=$1
  shift
  (cd "$node/work" && PATH="$bin:$PATH" TMPDIR="$node/tmp" "$@" "$bin/Zarv" $(zarv_args "$kind")) >>"$run_log" 2>&1
}
