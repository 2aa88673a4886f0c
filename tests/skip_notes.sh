#!/bin/sh
# The notes that skipped tests leave, one file each: `clear DIR` before the
# tests run, `print DIR` after them, so ctest's output says why each test
# was skipped.
set -u
case $1 in
  clear) rm -rf "$2" ;;
  print)
    set -- "$2"/*
    if [ -e "$1" ]; then
      echo "Why tests were skipped:"
      sed 's/^/  /' "$@"
    fi
    ;;
esac
exit 0
