#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not there yet.
#   scripts/install-deps.sh          what building and running needs
#   scripts/install-deps.sh --tests  also what the tests and the benchmarks need
#   scripts/install-deps.sh --deb    also what building the Debian package needs
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev ncurses-base ncurses-bin)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(googletest libgtest-dev libgmock-dev libvterm-dev groff-base less)
elif [[ "${1:-}" == "--deb" ]]; then
  packages+=(build-essential debhelper dpkg-dev fakeroot lintian)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
