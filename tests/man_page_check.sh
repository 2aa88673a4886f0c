#!/bin/sh
# Renders the manual page with one checker and fails on any message it
# gives. Usage: man_page_check.sh groff|mandoc PAGE
# A missing checker skips the test (exit 77), except under CI=true, where it
# fails.
set -u
tool=$1
page=$2

if ! command -v "$tool" >/dev/null 2>&1; then
  echo "$tool is not installed"
  if [ "${CI:-}" = true ]; then
    exit 1
  fi
  # The reason, for the summary ctest prints after the tests.
  if [ -n "${TALVERN_SKIP_NOTE:-}" ]; then
    mkdir -p "$(dirname "$TALVERN_SKIP_NOTE")"
    echo "$(basename "$TALVERN_SKIP_NOTE"): $tool is not installed" >"$TALVERN_SKIP_NOTE"
  fi
  exit 77
fi

case $tool in
  groff) messages=$(groff -man -ww -z "$page" 2>&1) ;;
  mandoc) messages=$(mandoc -Tlint "$page" 2>&1) ;;
  *)
    echo "unknown checker: $tool"
    exit 2
    ;;
esac
status=$?
if [ "$status" -ne 0 ] || [ -n "$messages" ]; then
  printf '%s\n' "$messages"
  echo "$tool exited with $status"
  exit 1
fi
