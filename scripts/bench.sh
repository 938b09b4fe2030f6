#!/usr/bin/env bash
# Builds the benchmarks in a Release build (build-release/) and runs them:
#   scripts/bench.sh [extract|terminal] [--quick] [--reps N] [--dir DIR]
# extract: mvbench, the extractor against `tar -xf`; terminal: mvbench-terminal, the bytes
# sent to the terminal against `tar -xvf`. Without a name both run, with the same options.
set -euo pipefail
cd "$(dirname "$0")/.."

which=all
case "${1:-}" in
  extract | terminal)
    which=$1
    shift
    ;;
esac

if ! command -v tar >/dev/null; then
  echo "bench.sh: needs tar (apt-get install tar)" >&2
  exit 1
fi

scripts/install-deps.sh --tests

targets=()
[[ $which != terminal ]] && targets+=(mvbench)
[[ $which != extract ]] && targets+=(mvbench-terminal)

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DMV_E2E_TESTS=OFF \
  >/dev/null
cmake --build build-release -j "$jobs" --target "${targets[@]}"
for target in "${targets[@]}"; do
  build-release/bin/"$target" "$@"
done
