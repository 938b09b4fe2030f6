#!/usr/bin/env bash
# Builds the extractor benchmark in the Release build (the CMake preset "release", in
# build-release/) and runs it.
# Arguments go to the benchmark: --quick, --reps N, --dir DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v tar >/dev/null; then
  echo "bench.sh: needs tar (apt-get install tar)" >&2
  exit 1
fi

scripts/install-deps.sh --tests

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target mvbench
exec build-release/bin/mvbench "$@"
