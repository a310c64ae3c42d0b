#!/usr/bin/env bash
# Checks that a Debian package holds every installer tool in /usr/lib/orvel/InstallerTools, each
# executable.
#   package-holds-tools.sh <package.deb>
set -euo pipefail
listing=$(dpkg-deb -c "$1")
status=0
for tool in setupquery textmatch loginrun rootrun plistkeep pidwatch startlist sologuard Lingprobe.app/Contents/MacOS/Lingprobe \
    Tepsy.app/Contents/MacOS/Tepsy Tepsy.app/Lingprobe.app/Contents/MacOS/Lingprobe; do
  if ! grep -Eq "^-rwxr-xr-x .* \./usr/lib/orvel/InstallerTools/$tool\$" <<<"$listing"; then
    echo "package lacks /usr/lib/orvel/InstallerTools/$tool" >&2
    status=1
  fi
done
exit $status
