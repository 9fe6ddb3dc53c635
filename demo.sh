#!/usr/bin/env bash
# Builds the programs the examples use (no tests) and runs each example under examples/ in a
# scratch directory of its own (build/demo/NAME), showing what the programs print and the
# files they write; a summary of what each example showed comes last.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
programs=(Zarv ARCA NIMBnode NIMBnode-rev6 NIMBxlat Vorl NIMBdump)
echo "Building ${programs[*]} (the build's progress follows; a few minutes on two cores)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target "${programs[@]}"
bin=$PWD/build/bin
# The node's day first: a new board's user, packing, route files, archives, the nodelist;
# then any other example.
order="user node node-route node-archive node-zones nodelist-xlat nodelist"
for dir in examples/*/; do
  name=$(basename "$dir")
  case " $order " in *" $name "*) ;; *) order="$order $name" ;; esac
done
summary=()
failed=0
for name in $order; do
  script=examples/$name/run-demo.sh
  [ -f "$script" ] || continue
  scratch=$PWD/build/demo/$name
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo
  echo "=================== examples/$name ==================="
  status=0
  bash "$script" "$bin" "$scratch" || status=$?
  # What the example shows: the first sentence of its script's opening comment.
  what=$(sed -n '2,8{/^#/!q;s/^# //p}' "$script" | tr '\n' ' ' | sed 's/\. .*/./; s/ *$//')
  files=$(find "$scratch" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    result="ok"
  else
    result="FAILED (status $status)"
    failed=1
  fi
  noun=files
  [ "$files" -ne 1 ] || noun=file
  summary+=("$(printf '%-24s %s, %d %s left in build/demo/%s' "examples/$name" "$result" "$files" "$noun" "$name")")
  [ "${#what}" -le 150 ] || what="${what:0:147}..."
  summary+=("    $what")
done
echo
echo "=================== summary ==================="
printf '%s\n' "${summary[@]}"
exit "$failed"
