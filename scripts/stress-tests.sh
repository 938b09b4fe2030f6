#!/usr/bin/env bash
# Runs the whole suite of a build ROUNDS times, each time with `ctest -j16` while a second
# `ctest -j16` runs beside it, to show that no test depends on a quiet machine.
#   scripts/stress-tests.sh [BUILD_DIR] [ROUNDS]     (default: build 20)
# The logs of every round go to BUILD_DIR/stress/; a failed round is named at the end.
set -uo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
rounds=${2:-20}
if [[ ! -f $dir/CTestTestfile.cmake ]]; then
  echo "stress-tests.sh: $dir is not a build with tests (run scripts/test.sh first)" >&2
  exit 2
fi
mkdir -p "$dir/stress"
failed=()
for round in $(seq 1 "$rounds"); do
  ctest --test-dir "$dir" -j16 --output-on-failure >"$dir/stress/a$round.log" 2>&1 &
  beside=$!
  ctest --test-dir "$dir" -j16 --output-on-failure >"$dir/stress/b$round.log" 2>&1
  second=$?
  wait "$beside"
  first=$?
  echo "round $round: $([[ $first -eq 0 && $second -eq 0 ]] && echo passed || echo FAILED)"
  [[ $first -eq 0 && $second -eq 0 ]] || failed+=("$round")
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "stress-tests.sh: failed rounds: ${failed[*]} (logs in $dir/stress/)" >&2
  exit 1
fi
echo "all $rounds rounds passed"
