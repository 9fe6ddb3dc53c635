#!/bin/sh
# The set-up guide shows each configuration file of docs/node verbatim: a block that follows
# a line "<!-- file: NAME -->" must hold exactly the file's lines, and every file of the
# folder must be shown.
set -eu
guide=$1
dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v out="$work" '
  /^<!-- file: .* -->$/ { name = $3; want = 1; next }
  want == 1 && /^```/ { want = 2; file = out "/" name; printf "" > file; next }
  want == 1 { print "guide: no block after the marker of " name > "/dev/stderr"; exit 1 }
  want == 2 && /^```$/ { close(file); want = 0; next }
  want == 2 { print > file }
' "$guide"
status=0
for f in "$dir"/*; do
  name=$(basename "$f")
  if [ ! -f "$work/$name" ]; then
    echo "$name: not shown in the guide"
    status=1
  elif ! diff -u "$f" "$work/$name"; then
    echo "$name: the guide shows other lines than docs/node/$name"
    status=1
  fi
done
for f in "$work"/*; do
  [ -e "$f" ] || continue
  [ -f "$dir/$(basename "$f")" ] || { echo "$(basename "$f"): shown in the guide but not in docs/node"; status=1; }
done
[ $status -eq 0 ] && echo "every file of docs/node is shown verbatim in the guide"
exit $status
