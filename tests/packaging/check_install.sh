#!/bin/sh
# Installs the build into a fresh temporary prefix and checks that the programs and their
# manual pages are there, and that the installed installer runs.
#   check_install.sh CMAKE BUILD_DIR BINDIR MANDIR
# BINDIR and MANDIR are the install directories relative to the prefix.
set -u
cmake=$1
build=$2
bindir=$3
mandir=$4

prefix=$(mktemp -d "${TMPDIR:-/tmp}/mv-install-test.XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT

if ! "$cmake" --install "$build" --prefix "$prefix"; then
  echo "cmake --install failed"
  exit 1
fi

status=0
for program in mvinstall mvpack; do
  if [ ! -f "$prefix/$bindir/$program" ] || [ ! -x "$prefix/$bindir/$program" ]; then
    echo "missing or not executable: $bindir/$program"
    status=1
  fi
  if [ ! -f "$prefix/$mandir/man1/$program.1" ]; then
    echo "missing: $mandir/man1/$program.1"
    status=1
  fi
done

version=$("$prefix/$bindir/mvinstall" --version </dev/null 2>&1)
case $version in
  "mvinstall "[0-9]*) ;;
  *)
    echo "the installed mvinstall --version printed: $version"
    status=1
    ;;
esac

[ $status -eq 0 ] && echo "installed:" && (cd "$prefix" && find . -type f | sort)
exit $status
