#!/bin/sh
# Checks each man page given with mandoc's linter and renders it with man -l.
# Exit status 77 (skipped) when mandoc is not installed.
set -eu
if ! command -v mandoc >/dev/null 2>&1; then
  echo "skipped: mandoc is not installed (tools/install-deps.sh installs it)"
  exit 77
fi
status=0
for page in "$@"; do
  # -Wwarning: style hints (such as a missing AUTHORS section) are not faults.
  if ! mandoc -Tlint -Wwarning "$page"; then
    status=1
  fi
  if command -v man >/dev/null 2>&1; then
    if ! out=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || [ -n "$out" ]; then
      echo "$page: man -l: $out"
      status=1
    fi
  fi
done
[ $status -eq 0 ] && echo "$# man pages clean"
exit $status
