#!/usr/bin/env bash
# The package installed over an earlier build asks nothing, though no terminal is there to answer:
# the administrator edited the camera list the earlier build shipped, and the files that build
# shipped in /etc/orvel had other text. The edits stay and the package ends up fully installed.
#   upgrade-over-earlier.sh <orvel-suite .deb>
# The earlier build is this package with a lower version that shipped /etc/orvel/ptpsock-cameras.conf,
# as builds did before, and other text in the camera lists' README.
# Needs root: dpkg writes the root's database as root.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root (dpkg --root)"; exit 77; }
deb=$1
work=$(mktemp -d /tmp/orvel-upgrade-XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
fail() { echo "FAIL: $*" >&2; exit 1; }
# As on a fresh system, whatever this host's dpkg.cfg says: dpkg would ask about a changed conffile.
dpkg_options=(--root="$root" --force-script-chrootless --force-depends --log=/dev/null
  --refuse-confold --refuse-confnew --refuse-confdef)
dpkg_root() { dpkg "${dpkg_options[@]}" "$@"; }
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" \
  "$root/etc/systemd/system" "$root/var/lib/systemd" "$root/var/log"
touch "$root/var/lib/dpkg/status"

version=$(dpkg-deb -f "$deb" Version)
earlier=${version%%+*}
[ "$earlier" != "$version" ] || earlier="$version~earlier"
dpkg --compare-versions "$version" gt "$earlier" || fail "version $version is not above $earlier"
dpkg-deb -R "$deb" "$work/earlier"
sed -i "s/^Version: .*/Version: $earlier/" "$work/earlier/DEBIAN/control"
printf '# The camera list of an earlier build.\n' >"$work/earlier/etc/orvel/ptpsock-cameras.conf"
printf '# The README of an earlier build.\n' >"$work/earlier/etc/orvel/ptpsock-cameras.d/README"
echo /etc/orvel/ptpsock-cameras.conf >>"$work/earlier/DEBIAN/conffiles"
(cd "$work/earlier" && find etc usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
dpkg-deb --root-owner-group -b "$work/earlier" "$work/earlier.deb" >/dev/null
dpkg_root -i "$work/earlier.deb" </dev/null >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i (earlier build)"; }

# The administrator's cameras: one in the list the earlier build shipped, one in a file of her own.
studio='192.168.1.20 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 00010000 $DSC Studio camera'
hall='192.168.1.21 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E60} 04B0 0427 00010000 $DSC Hall camera'
echo "$studio" >>"$root/etc/orvel/ptpsock-cameras.conf"
echo "$hall" >"$root/etc/orvel/ptpsock-cameras.d/hall.conf"

# No terminal: a question would read the end of standard input and fail the install.
setsid dpkg "${dpkg_options[@]}" -i "$deb" </dev/null >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i over the earlier build"; }
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status} ${Version}' orvel-suite)
[ "$status" = "install ok installed $version" ] || fail "after the upgrade: $status"
grep -qxF "$studio" "$root/etc/orvel/ptpsock-cameras.conf" || fail "the upgrade lost the edited camera list"
grep -qxF "$hall" "$root/etc/orvel/ptpsock-cameras.d/hall.conf" || fail "the upgrade lost the administrator's file"
cmp -s "$root/etc/orvel/ptpsock-cameras.d/README" <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./etc/orvel/ptpsock-cameras.d/README) ||
  fail "the shipped README was not brought up to date"
echo "upgrade over $earlier: no question, the edited lists kept"
