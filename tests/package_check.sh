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
for path in ./usr/bin/talvern ./usr/share/man/man1/talvern.1.gz \
  ./usr/share/doc/talvern/README.md.gz ./usr/share/doc/talvern/copyright; do
  if ! printf '%s\n' "$listing" | grep -q " $path\$"; then
    printf '%s\n' "$listing"
    echo "$deb lacks $path" >&2
    exit 1
  fi
done

# Every tag is listed, pedantic ones too; any at info level or above fails
# the check, but for spelling notes on text that stays as it is: the
# summary file's "compatable", kept exactly as its readers know it, and
# "mor" and "colum", false matches on "more" and "columns" where the
# compiler stores a message in pieces.
tags=$(lintian -EvIL +pedantic --fail-on none "$deb")
printf '%s\n' "$tags"
unexpected=$(printf '%s\n' "$tags" | grep -E '^[EWI]: ' | grep -vxF \
  -e 'I: talvern: spelling-error-in-binary compatable compatible [usr/bin/talvern]' \
  -e 'I: talvern: spelling-error-in-binary mor more [usr/bin/talvern]' \
  -e 'I: talvern: spelling-error-in-binary colum column [usr/bin/talvern]') || true
if [ -n "$unexpected" ]; then
  printf 'lintian tags at info level or above:\n%s\n' "$unexpected" >&2
  exit 1
fi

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
