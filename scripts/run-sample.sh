#!/usr/bin/env bash
# Builds the installer and the sample distribution, runs the installer in a fresh scratch
# directory that serves as drive C:, then lists what it installed. See --help.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

scratch_root=${TMPDIR:-/tmp}
# Each scratch drive lies in a directory of its own, marked as made by this script, so
# that --clean removes only what this script made.
scratch_pattern=mv-sample.
marker=.made-by-run-sample

usage() {
  cat <<USAGE
Usage: scripts/run-sample.sh [--rm]
       scripts/run-sample.sh --clean
       scripts/run-sample.sh --help

Builds mvinstall and the sample distribution in build-sample/ (the CMake preset
"sample"), runs the installer in a fresh scratch directory that serves as drive
C: (needs a terminal of at least 80 x 25), then lists what was installed. The
scratch drive is kept, under $scratch_root/${scratch_pattern}XXXXXX/C, for a look at the files.

  --rm     remove this run's scratch directory (drive C: with it) at the end,
           after the listing
  --clean  remove the scratch drives that earlier runs kept, then stop
  --help   show this text

The installer's keys: in the information text Up/Down/PgUp/PgDn (and Ctrl+PgUp,
Ctrl+PgDn, Left, Right, Home, End) scroll, Esc or F10 goes on; in the prompt
Enter is Ja and Esc is Nee; any key ends the completion notice; Ctrl-C breaks
the run off (status 255). The exit status is the installer's.
USAGE
}

remove_this_run=false
case "${1:-}" in
  "") ;;
  --rm) remove_this_run=true ;;
  --clean)
    removed=0
    while IFS= read -r -d '' dir; do
      if [[ -f "$dir/$marker" ]]; then
        rm -rf -- "$dir"
        echo "removed $dir"
        removed=$((removed + 1))
      fi
    done < <(find "$scratch_root" -mindepth 1 -maxdepth 1 -type d -name "${scratch_pattern}*" \
      -user "$(id -u)" -print0)
    echo "$removed scratch drive(s) removed"
    exit 0
    ;;
  --help | -h)
    usage
    exit 0
    ;;
  *)
    echo "run-sample.sh: unknown argument '$1'" >&2
    echo "Try 'scripts/run-sample.sh --help'." >&2
    exit 2
    ;;
esac
if [[ $# -gt 1 ]]; then
  echo "run-sample.sh: one argument at most" >&2
  exit 2
fi

scripts/install-deps.sh
echo "== configuring and building in build-sample/"
cmake --preset sample
cmake --build --preset sample -j "$(nproc 2>/dev/null || echo 2)"

scratch=$(mktemp -d "$scratch_root/${scratch_pattern}XXXXXX")
touch "$scratch/$marker"
drive_c=$scratch/C
mkdir "$drive_c"

echo "== running build-sample/sample/mvinstall with drive C: in $drive_c"
status=0
(cd "$drive_c" && "$top/build-sample/sample/mvinstall") || status=$?
echo
echo "mvinstall ended with status $status; drive C: is $drive_c and holds:"
(cd "$drive_c" && find . -mindepth 1 | sort | sed 's|^\./|  |')
if $remove_this_run; then
  rm -rf -- "$scratch"
  echo "removed $scratch (the scratch drive C: and the directory that held it)"
else
  echo "(kept; scripts/run-sample.sh --clean removes it)"
fi
exit "$status"
