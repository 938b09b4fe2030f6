#!/usr/bin/env bash
# Builds the Debian package of mvinstall and mvpack and checks it with lintian:
#   scripts/build-deb.sh [OUTDIR]     (default: build-deb/ in the source tree)
# Installs what it needs with apt-get (through sudo when not root), builds with
# `dpkg-buildpackage -us -uc -b` in a copy of the source tree in a scratch directory (removed
# at the end), and copies the .deb, .changes and .buildinfo to OUTDIR. Ends with status 1
# when lintian reports an error or a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
out_dir=${1:-$source_dir/build-deb}

scripts/install-deps.sh --deb

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
name=$(dpkg-parsechangelog -l debian/changelog -S Source)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mv-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/$name-$version
mkdir "$tree"

# The source as it stands in the work tree (tracked files and new ones that are not
# ignored), without builds or other leftovers.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$tree"
else
  tar --exclude='./build' --exclude='./build-*' --exclude='./scratch' -cf - . | tar -xf - -C "$tree"
fi

(cd "$tree" && dpkg-buildpackage -us -uc -b)

changes=$scratch/${name}_${version}_$(dpkg --print-architecture).changes
mkdir -p "$out_dir"
for file in $(awk '/^Files:/ {take = 1; next} /^[^ ]/ {take = 0} take {print $5}' "$changes"); do
  cp "$scratch/$file" "$out_dir/"
done
cp "$changes" "$out_dir/"

echo
echo "lintian $(lintian --version | awk '{print $2}') on $(basename "$changes"):"
status=0
lintian --fail-on error,warning "$changes" || status=1
[[ $status -eq 0 ]] && echo "lintian: no error, no warning"
echo "in $out_dir:"
(cd "$out_dir" && ls -1 -- *.deb)
exit $status
