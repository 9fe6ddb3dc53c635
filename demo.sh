#!/usr/bin/env bash
# Builds the programs and runs each example under examples/ in a scratch directory of its
# own (build/demo/NAME), showing what the programs print and the files they write.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
bin=$PWD/build/bin
# The node's day first: a new board's user, packing, route files, archives, the nodelist;
# then any other example.
order="user node node-route node-archive node-zones nodelist-xlat nodelist"
for dir in examples/*/; do
  name=$(basename "$dir")
  case " $order " in *" $name "*) ;; *) order="$order $name" ;; esac
done
for name in $order; do
  script=examples/$name/run-demo.sh
  [ -f "$script" ] || continue
  scratch=$PWD/build/demo/$name
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "=================== examples/$name ==================="
  bash "$script" "$bin" "$scratch"
  echo
done
