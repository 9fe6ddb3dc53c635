#!/usr/bin/env bash
# Builds the programs and runs each example under examples/ in a scratch directory of its
# own (build/demo/NAME), showing what the programs print and the files they write.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
bin=$PWD/build/bin
for script in examples/*/run-demo.sh; do
  name=$(basename "$(dirname "$script")")
  scratch=$PWD/build/demo/$name
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "=================== examples/$name ==================="
  bash "$script" "$bin" "$scratch"
  echo
done
