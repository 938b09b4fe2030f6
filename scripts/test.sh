#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test twice: in a normal build and
# in an AddressSanitizer + UndefinedBehaviorSanitizer build. Both are the CMake presets'
# builds (CMakePresets.json): "default" in build/ and "asan" in build-asan/. Then each fuzz
# target runs for a short while (scripts/fuzz.sh).
#
# The output is what matters: each build's compiler warnings and errors (the whole build log
# when it fails), the tests that did not pass, each suite's and each fuzz target's result.
# The last line sums all of it as "N passed, M failed", counting every test of both builds
# and every fuzz run; a build that fails counts as one failed, a skipped test as neither
# (ctest names those). The exit status is 0 only when nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0

summary() {
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
  exit
}

if ! scripts/install-deps.sh --tests; then
  echo "test.sh: the packages the tests need could not be installed"
  failed=$((failed + 1))
  summary
fi

jobs=$(nproc 2>/dev/null || echo 2)

# Configures and builds the preset whose build directory is $1 (the rest are cache settings
# on top of it), then runs its tests; adds them to the counts.
run_suite() {
  local dir=$1
  shift
  local preset
  case $dir in
    build) preset=default ;;
    build-asan) preset=asan ;;
    *)
      echo "test.sh: no preset builds in $dir" >&2
      failed=$((failed + 1))
      return
      ;;
  esac
  mkdir -p "$dir"
  local log=$dir/test-sh-build.log
  if ! { cmake --preset "$preset" "$@" && cmake --build --preset "$preset" -j "$jobs"; } \
    >"$log" 2>&1; then
    cat "$log"
    echo "test.sh: the $preset build failed (log: $log)"
    failed=$((failed + 1))
    return
  fi
  grep -E '(warning|error):' "$log" || true

  # Every test that did not pass is shown with its output; the passing ones are left out.
  local results=$dir/test-sh-ctest.log
  ctest --preset "$preset" -j "$jobs" >"$results" 2>&1
  grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' "$results" |
    grep -Ev '^(Test project | +Start +[0-9]+: |$)' || true
  local line total not_passed skipped
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$results" | tail -n 1)
  if [[ -z $line ]]; then
    echo "test.sh: ctest of the $preset build reported no result (log: $results)"
    failed=$((failed + 1))
    return
  fi
  not_passed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  # ctest counts a skipped test among the passed ones; here it is neither.
  skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled|Not Run)\)$' "$results" || true)
  passed=$((passed + total - not_passed - skipped))
  failed=$((failed + not_passed))
}

echo "== normal build"
run_suite build -DMV_SANITIZE=OFF
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DMV_SANITIZE=ON
echo "== fuzz targets, a short run of each on its corpus"
counts=$(mktemp)
trap 'rm -f "$counts"' EXIT
if scripts/fuzz.sh --time 25 --counts "$counts"; then :; fi
read -r fuzz_passed fuzz_failed <"$counts" || true
if [[ -z ${fuzz_passed:-} || -z ${fuzz_failed:-} ]]; then
  echo "test.sh: the fuzz targets did not run"
  failed=$((failed + 1))
else
  passed=$((passed + fuzz_passed))
  failed=$((failed + fuzz_failed))
fi
summary
