#!/bin/sh
# Builds the Debian package in a build folder, checks it with lintian,
# installs it, tries the installed program and its manual page, and removes
# it again. Needs root, dpkg-dev, lintian and man-db.
# Usage: package_check.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)

if dpkg-query -W -f '${Status}' talvern 2>/dev/null | grep -q 'install ok installed'; then
  echo "talvern is installed already; remove it before this check" >&2
  exit 1
fi

cd "$build"
rm -f talvern_*.deb
cpack -G DEB
deb=$(ls talvern_*_*.deb)
echo "package: $deb"

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/talvern ./usr/share/man/man1/talvern.1.gz; do
  if ! printf '%s\n' "$listing" | grep -q " $path\$"; then
    printf '%s\n' "$listing"
    echo "$deb lacks $path" >&2
    exit 1
  fi
done

# Errors fail the check; warnings and notes are listed.
lintian --display-info --fail-on error "$deb"

# Some images tell dpkg to leave out manual pages (path-exclude in
# /etc/dpkg/dpkg.cfg.d); a command-line path-include, read after those
# files, keeps ours so man can find it.
trap 'dpkg -r talvern >/dev/null 2>&1 || true' EXIT
dpkg --path-include='/usr/share/man/man1/talvern.1.gz' -i "$deb"

version=$(talvern --version | head -n 1)
if [ "$version" != "talvern $(dpkg-deb -f "$deb" Version)" ]; then
  echo "talvern --version gave '$version'" >&2
  exit 1
fi
page=$(man -w talvern)
if [ "$page" != /usr/share/man/man1/talvern.1.gz ]; then
  echo "man -w talvern gave '$page'" >&2
  exit 1
fi

dpkg -r talvern
trap - EXIT
if [ -e /usr/bin/talvern ] || [ -e /usr/share/man/man1/talvern.1.gz ]; then
  echo "dpkg -r talvern left files behind" >&2
  exit 1
fi
echo "package check passed: $deb"
