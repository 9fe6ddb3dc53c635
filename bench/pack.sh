#!/usr/bin/env bash
# Zarv packing 20,000 stored messages (text of 200 bytes to 8 KiB, 2,000 destinations, a mix
# of normal, crash, hold and kill-sent messages) into an empty holding area, against `cat` of
# the same message files into one file. Peak memory is shown for the same number of messages
# with short and with long texts (equal figures mean it does not grow with message size),
# and for a tenth of the messages. Targets: at most 3x `cat`; equal peaks for both sizes.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_node DIR COUNT MIN_TEXT MAX_TEXT: a parameter file and COUNT stored messages.
make_node() {
  mkdir -p "$1/net" "$1/out"
  perl -e '
    use strict;
    my ($dir, $count, $min, $max) = @ARGV;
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
      my $d = int(rand(2000));
      my ($net, $node) = (200 + int($d / 50), 1 + $d % 50);
      my $attr = $attributes[int(rand(@attributes))];
      my $h = pack("a36 a36 a72 a20 s< s< s< s< s< s< a8 s< s< s<",
                   "Sysop Of Node", "Someone Elsewhere", "Message number $n",
                   "15 Mar 88  14:05:09", 0, $node, 1, 0, 100, $net, "", 0, $attr | 0x0100, 0);
      my $len = $min + int(rand($max - $min + 1));
      my $text = substr($pool, $n % 1000, $len);
      open(my $f, ">:raw", "$dir/net/$n.MSG") or die;
      print $f $h, $text, "\0";
      close $f;
    }' "$@"
}

best_ms() {  # best wall time of five runs, in milliseconds; $1 prepares each run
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

peak_kb() {  # peak resident memory of a Zarv run on a fresh copy of node $1
  rm -rf "$work/run" && cp -a "$work/$1" "$work/run"
  cd "$work/run"
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$bin/Zarv" -inode.prm -mnet -hout 2>&1 >/dev/null | tail -n 1
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$bin/Zarv" -inode.prm -mnet -hout
  fi
  cd "$work"
}

make_node "$work/base" 20000 200 8192
make_node "$work/short" 20000 200 200
make_node "$work/long" 20000 8192 8192
make_node "$work/tenth" 2000 200 8192
bytes=$(cat "$work/base/net/"*.MSG | wc -c)
echo "message base: 20,000 messages, 2,000 destinations, $bytes bytes"

fresh_copy() { rm -rf "$work/run" && cp -a "$work/base" "$work/run"; }
no_prepare() { :; }
cat_ms=$(cd "$work/base/net" && best_ms no_prepare sh -c 'cat *.MSG > ../all.bin')
zarv_ms=$(cd "$work" && best_ms fresh_copy sh -c 'cd run && exec "$0" -inode.prm -mnet -hout' "$bin/Zarv")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 1) b = 1; printf "%.2f", a / b }'; }
echo "cat of all *.MSG:  ${cat_ms} ms"
echo "Zarv packing:      ${zarv_ms} ms  ratio $(ratio "$zarv_ms" "$cat_ms") (target <= 3)"
fresh_copy
(cd "$work/run" && "$bin/Zarv" -inode.prm -mnet -hout >/dev/null)
echo "packets made: $(ls "$work/run/out" | wc -l), $(cat "$work/run/out/"* | wc -c) bytes; messages left: $(ls "$work/run/net" | wc -l)"

echo "peak memory, 20,000 messages of 200 bytes:  $(peak_kb short) KiB"
echo "peak memory, 20,000 messages of 8 KiB:      $(peak_kb long) KiB (target: the same)"
echo "peak memory, 2,000 messages of 200 B-8 KiB: $(peak_kb tenth) KiB"
