#!/usr/bin/env bash
# Builds the installer and the sample distribution, runs the installer in a fresh scratch
# directory that serves as drive C:, then lists what it installed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

drive_c=$(mktemp -d "${TMPDIR:-/tmp}/mv-drive-c.XXXXXX")
status=0
(cd "$drive_c" && "$top/build/sample/mvinstall") || status=$?
echo
echo "mvinstall ended with status $status; drive C: is $drive_c and holds:"
(cd "$drive_c" && find . -mindepth 1 | sort | sed 's|^\./|  |')
exit "$status"
