#!/bin/sh
# Checks a manual page: groff formats it without a single warning, its title line names
# the program's version, and no line of it rendered for an 80-column terminal is wider.
#   check_man_page.sh PAGE PROGRAM VERSION
# Exit status 77 (skipped) when groff is not installed.
set -u
page=$1
program=$2
version=$3

if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed (Debian: groff-base)"
  exit 77
fi

status=0
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
if [ $? -ne 0 ] || [ -n "$warnings" ]; then
  echo "groff warns about $page:"
  echo "$warnings"
  status=1
fi

if ! grep -q "^\.TH [A-Z0-9]* 1 \"[^\"]*\" \"$program $version\"" "$page"; then
  echo "$page: the .TH line does not name \"$program $version\":"
  grep '^\.TH' "$page"
  status=1
fi

# man(1) sets the line length to the terminal's width less two columns.
wide=$(groff -man -Tascii -rLL=78n -P-cbou "$page" 2>/dev/null | awk 'length($0) > 80')
if [ -n "$wide" ]; then
  echo "$page: lines wider than 80 columns:"
  echo "$wide"
  status=1
fi
exit $status
