#!/usr/bin/env bash
# Builds the benchmarks in the Release build (the CMake preset "release", in build-release/)
# and runs them:
#   scripts/bench.sh [extract|viewer|terminal|verify] [--quick] [--reps N] [--dir DIR]
# extract: mvbench, the unattended installation (`mvinstall --accept --quiet` as a process, and
# with its listing to /dev/null) and the extractor in-process against `tar -xf`; viewer:
# mvbench-viewer, a 100 MiB information text read 10 times (median and worst) and browsed,
# against `wc -l`; terminal: mvbench-terminal, what the terminal is sent, against `tar -xvf`
# and `less`; verify: mvbench-verify, `mvpack verify` of an installed 64 x 16 MiB package
# against `cmp` of the same bytes. Without a name all run, with the same options.
set -euo pipefail
cd "$(dirname "$0")/.."

which=all
case "${1:-}" in
  extract | viewer | terminal | verify)
    which=$1
    shift
    ;;
esac

for tool in tar wc cmp; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench.sh: needs $tool (apt-get install coreutils tar diffutils)" >&2
    exit 1
  fi
done

scripts/install-deps.sh --tests

targets=()
[[ $which == all || $which == extract ]] && targets+=(mvbench)  # builds mvinstall too
[[ $which == all || $which == viewer ]] && targets+=(mvbench-viewer)
[[ $which == all || $which == terminal ]] && targets+=(mvbench-terminal)
[[ $which == all || $which == verify ]] && targets+=(mvbench-verify)

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target "${targets[@]}"
first=1
for target in "${targets[@]}"; do
  [[ $first == 1 ]] || echo
  first=0
  build-release/bin/"$target" "$@"
done
