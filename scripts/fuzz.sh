#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (in build-fuzz/) and runs each on its corpus.
#   scripts/fuzz.sh [--time SECONDS] [--runs N] [TARGET...]
# TARGET is entry_header, dos_path, key_decoder, install_package or info_text (the fuzz/*_fuzzer.cpp
# files); all of them when none is named, one after another. Each runs for --time seconds
# (default 10), or stops after --runs executions. New inputs go to build-fuzz/corpus/TARGET/
# (the seeds in fuzz/corpus/ are only read); a finding is written to
# build-fuzz/findings/TARGET/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
runs=-1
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
    -h | --help)
      sed -n '2,9p' "$0"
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
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMV_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/%/_fuzzer}"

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
  echo "== ${target}_fuzzer: ${seconds} s"
  if ! build-fuzz/bin/"${target}_fuzzer" -max_total_time="$seconds" -runs="$runs" \
    -max_len="$(max_len "$target")" -dict="fuzz/dict/$target.dict" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "fuzz/corpus/${target}_fuzzer" \
    >"build-fuzz/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 40 "build-fuzz/$target.log"
  fi
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done)' \
    "build-fuzz/$target.log" || true
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz.sh: finding in: ${failed[*]} (see build-fuzz/findings/)" >&2
  exit 1
fi
