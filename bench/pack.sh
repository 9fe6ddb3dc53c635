#!/usr/bin/env bash
# Zarv packing 20,000 stored messages (text of 200 bytes to 8 KiB, 2,000 destinations, a mix
# of normal, crash, hold and kill-sent messages) into an empty holding area, against `cat` of
# the same message files into one file. Peak memory is shown for the same number of messages
# with short and with long texts (equal figures mean it does not grow with message size),
# and for a tenth of the messages. Targets: at most 3x `cat`; equal peaks for both sizes.
# Also 4,000 messages of 8 KiB for one destination that switch between its crash and normal
# packets at every message (each switch continues the other packet), against `cat`: at most 3x.
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_node DIR COUNT MIN_TEXT MAX_TEXT: a parameter file and COUNT stored messages.
# With a fifth argument "switching" all messages go to 200/1, crash and normal by turns.
make_node() {
  mkdir -p "$1/net" "$1/out"
  perl -e '
    use strict;
    my ($dir, $count, $min, $max, $switching) = @ARGV;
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
      ($net, $node, $attr) = (200, 1, $n % 2 ? 0x0002 : 0) if $switching;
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

source "$(dirname "$0")/lib.sh"

zarv_peak_kb() {  # peak resident memory of a Zarv run on a fresh copy of node $1
  rm -rf "$work/run" && cp -a "$work/$1" "$work/run"
  cd "$work/run"
  peak_kb "$bin/Zarv" -inode.prm -mnet -hout
  cd "$work"
}

make_node "$work/base" 20000 200 8192
make_node "$work/short" 20000 200 200
make_node "$work/long" 20000 8192 8192
make_node "$work/tenth" 2000 200 8192
bytes=$(cat "$work/base/net/"*.MSG | wc -c)
echo "message base: 20,000 messages, 2,000 destinations, $bytes bytes"

fresh_copy() { rm -rf "$work/run" && cp -a "$work/base" "$work/run"; }
cat_ms=$(cd "$work/base/net" && best_ms : sh -c 'cat *.MSG > ../all.bin')
zarv_ms=$(cd "$work" && best_ms fresh_copy sh -c 'cd run && exec "$0" -inode.prm -mnet -hout' "$bin/Zarv")
echo "cat of all *.MSG:  ${cat_ms} ms"
echo "Zarv packing:      ${zarv_ms} ms  ratio $(ratio "$zarv_ms" "$cat_ms") (target <= 3)"
fresh_copy
(cd "$work/run" && "$bin/Zarv" -inode.prm -mnet -hout >/dev/null)
echo "packets made: $(ls "$work/run/out" | wc -l), $(cat "$work/run/out/"* | wc -c) bytes; messages left: $(ls "$work/run/net" | wc -l)"

echo "peak memory, 20,000 messages of 200 bytes:  $(zarv_peak_kb short) KiB"
echo "peak memory, 20,000 messages of 8 KiB:      $(zarv_peak_kb long) KiB (target: the same)"
echo "peak memory, 2,000 messages of 200 B-8 KiB: $(zarv_peak_kb tenth) KiB"

make_node "$work/switching" 4000 8192 8192 switching
switch_bytes=$(cat "$work/switching/net/"*.MSG | wc -c)
switch_copy() { rm -rf "$work/run" && cp -a "$work/switching" "$work/run"; }
switch_cat_ms=$(cd "$work/switching/net" && best_ms : sh -c 'cat *.MSG > ../all.bin')
switch_ms=$(cd "$work" && best_ms switch_copy sh -c 'cd run && exec "$0" -inode.prm -mnet -hout' "$bin/Zarv")
echo "one destination, crash and normal by turns: 4,000 messages, $switch_bytes bytes"
echo "cat of all *.MSG:  ${switch_cat_ms} ms"
echo "Zarv packing:      ${switch_ms} ms  ratio $(ratio "$switch_ms" "$switch_cat_ms") (target <= 3)"
