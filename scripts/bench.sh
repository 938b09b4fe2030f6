#!/usr/bin/env bash
# Builds the benchmarks in the Release build (the CMake preset "release", in
# build-release/) and runs them one after the other: the extractor's (mvbench) and the
# information viewer's (mvbench-viewer).
# Arguments go to both: --quick, --reps N, --dir DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in tar wc; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench.sh: needs $tool (apt-get install coreutils tar)" >&2
    exit 1
  fi
done

scripts/install-deps.sh --tests

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target mvbench mvbench-viewer
build-release/bin/mvbench "$@"
echo
exec build-release/bin/mvbench-viewer "$@"
