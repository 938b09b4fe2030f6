#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (in build-fuzz/) and runs each on its corpus.
#   scripts/fuzz.sh [--time SECONDS] [--runs N] [--counts FILE] [TARGET...]
# TARGET is entry_header, dos_path, key_decoder, install_package or info_text (the fuzz/*_fuzzer.cpp
# files); all of them when none is named, one after another. Each runs for --time seconds
# (default 10), or stops after --runs executions. New inputs go to build-fuzz/corpus/TARGET/
# (the seeds in fuzz/corpus/ are only read); a finding is written to
# build-fuzz/findings/TARGET/ and makes the script fail. Each target prints one line; a
# finding prints the end of the fuzzer's log too (all of it in build-fuzz/TARGET.log).
# --counts writes "PASSED FAILED" to FILE: the targets that ran without a finding and those
# that found something (a failed build counts as one).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
runs=-1
counts_file=
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --time)
      seconds=$2
      shift 2
      ;;
    --runs)
      runs=$2
      shift 2
      ;;
    --counts)
      counts_file=$2
      shift 2
      ;;
    -h | --help)
      sed -n '2,12p' "$0"
      exit 0
      ;;
    *)
      targets+=("${1%_fuzzer}")
      shift
      ;;
  esac
done
[[ ${#targets[@]} -eq 0 ]] && targets=(entry_header dos_path key_decoder install_package info_text)

# clang++ and its libFuzzer runtime.
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
if ! command -v clang++ >/dev/null; then
  echo "Installing: clang"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends clang
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
  clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  runtime="libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
  echo "Installing: $runtime"
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$runtime"
fi
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
(( jobs > 8 )) && jobs=8
mkdir -p build-fuzz
if ! { cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMV_FUZZ=ON -DBUILD_TESTING=OFF && cmake --build build-fuzz -j "$jobs" \
  --target "${targets[@]/%/_fuzzer}"; } >build-fuzz/build.log 2>&1; then
  cat build-fuzz/build.log
  echo "fuzz.sh: the fuzz targets did not build" >&2
  [[ -n $counts_file ]] && echo "0 1" >"$counts_file"
  exit 1
fi
grep -E '(warning|error):' build-fuzz/build.log || true

# Inputs longer than anything the target's code sees in use only slow it down.
max_len() {
  case "$1" in
    entry_header) echo 65 ;;
    dos_path) echo 300 ;;
    key_decoder) echo 256 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  work=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$work" "$findings"
  log=build-fuzz/$target.log
  result="no finding"
  started=$SECONDS
  if ! build-fuzz/bin/"${target}_fuzzer" -max_total_time="$seconds" -runs="$runs" \
    -max_len="$(max_len "$target")" -dict="fuzz/dict/$target.dict" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "fuzz/corpus/${target}_fuzzer" >"$log" 2>&1; then
    failed+=("$target")
    tail -n 40 "$log"
    result="FINDING (see $findings/)"
  fi
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  echo "${target}_fuzzer: ${executed:-?} runs in $((SECONDS - started)) s (${per_second:-?}/s), $result"
done
if [[ -n $counts_file ]]; then
  echo "$((${#targets[@]} - ${#failed[@]})) ${#failed[@]}" >"$counts_file"
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz.sh: finding in: ${failed[*]} (see build-fuzz/findings/)" >&2
  exit 1
fi
