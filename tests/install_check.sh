#!/bin/sh
# Installs the build into a scratch prefix, stripped as the README says, and
# checks the installed tree.
# Usage: install_check.sh CMAKE BUILD_DIR VERSION
set -eu
cmake=$1
build=$2
version=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null

fail=0
for file in bin/talvern share/man/man1/talvern.1 share/doc/talvern/README.md \
  share/doc/talvern/examples/TALVERN.DEF share/doc/talvern/examples/CATALOG.QEL \
  share/doc/talvern/examples/setup.sh; do
  if [ ! -f "$prefix/$file" ]; then
    echo "not installed: $file"
    fail=1
  fi
done
if [ ! -x "$prefix/bin/talvern" ]; then
  echo "not executable: bin/talvern"
  fail=1
fi
if readelf -S "$prefix/bin/talvern" | grep -q '\.debug_info'; then
  echo "not stripped: bin/talvern"
  fail=1
fi
[ "$fail" -eq 0 ] || exit 1

expected="talvern $version
Copyright (C) 2026 The TALVERN Group
License MIT: <https://opensource.org/licenses/MIT>
There is NO WARRANTY, to the extent permitted by law."
got=$("$prefix/bin/talvern" --version)
if [ "$got" != "$expected" ]; then
  printf 'talvern --version printed:\n%s\nexpected:\n%s\n' "$got" "$expected"
  exit 1
fi

# The installed example runs as the README says.
demo="$prefix/demo"
cp -r "$prefix/share/doc/talvern/examples" "$demo"
(cd "$demo" && sh ./setup.sh && "$prefix/bin/talvern" >/dev/null)
if [ ! -s "$demo/TALVERN.DBF" ] || [ ! -s "$demo/TALVERN.SUM" ]; then
  echo "the installed example wrote no database or summary"
  exit 1
fi
