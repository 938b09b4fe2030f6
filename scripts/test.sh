#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test twice: in a normal build and
# in an AddressSanitizer + UndefinedBehaviorSanitizer build. Both are the CMake presets'
# builds (CMakePresets.json): "default" in build/ and "asan" in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests

jobs=$(nproc 2>/dev/null || echo 2)

# The preset whose build directory is $1; the rest are cache settings on top of it.
run_suite() {
  local dir=$1
  shift
  local preset
  case $dir in
    build) preset=default ;;
    build-asan) preset=asan ;;
    *)
      echo "test.sh: no preset builds in $dir" >&2
      exit 1
      ;;
  esac
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

echo "== normal build"
run_suite build -DMV_SANITIZE=OFF
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DMV_SANITIZE=ON
echo "== fuzz targets, a short run of each on its corpus"
scripts/fuzz.sh --time 25
