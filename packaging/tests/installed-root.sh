#!/usr/bin/env bash
# The package installed into a fresh root (dpkg --root) runs the main job from the installed files
# alone, and removing and purging it leave what the Debian policy says.
#   installed-root.sh <orvel-suite .deb> <build folder> <picture>...
# The build folder is hidden while the job runs, so that nothing can come from there.
# Needs root: dpkg writes the root's database as root, and the job runs in a mount namespace of
# its own in which the root's /usr and /etc lie over the real ones (read-only), so that the unit's
# and the handler line's /usr paths name the installed files; what is written into /run, /var and
# the user's home folder stays in that namespace, so nothing outside the test's folder changes.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root (dpkg --root, a mount namespace)"; exit 77; }
deb=$1 build=$2; shift 2
pictures=("$@")
work=$(mktemp -d /tmp/orvel-installed-XXXXXX)
root=$work/root
camera_pid=
cleanup() {
  [ -n "$camera_pid" ] && kill "$camera_pid" 2>/dev/null && wait "$camera_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Maintainer scripts run on this host with DPKG_ROOT naming the root (no chroot: the root holds
# only the package); the root lacks the libraries the package depends on.
dpkg_root() { dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@"; }
listing() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | LC_ALL=C sort); }

# The folders every Debian system has, which the maintainer scripts write into.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" \
  "$root/etc/systemd/system" "$root/var/lib/systemd" "$root/var/log"
touch "$root/var/lib/dpkg/status"
listing >"$work/before"
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
listing >"$work/installed"

# Every file of the package is in place, the configuration files are conffiles, the unit is enabled.
# The name is everything after the fifth column (names may hold blanks); a link's target is dropped.
dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//; s/ -> .*$//; s|/$||' | grep -v '^\.$' | LC_ALL=C sort >"$work/packaged"
missing=$(LC_ALL=C comm -23 "$work/packaged" "$work/installed")
[ -z "$missing" ] || fail "not installed: $missing"
conffiles=$(sed -n '/^Package: orvel-suite$/,/^$/p' "$root/var/lib/dpkg/status" |
            awk '/^Conffiles:/{c=1;next} c&&/^ /{print $1;next} {c=0}' | LC_ALL=C sort)
etcfiles=$(cd "$root" && find etc/orvel -type f | sed 's|^|/|' | LC_ALL=C sort)
[ -n "$etcfiles" ] && [ "$conffiles" = "$etcfiles" ] || fail "conffiles: [$conffiles], files in /etc/orvel: [$etcfiles]"
[ "$(readlink "$root/etc/systemd/system/multi-user.target.wants/nimbrel.service")" = /usr/lib/systemd/system/nimbrel.service ] ||
  fail "the unit is not enabled"

# The installed-product record file and its lock file: 0666 for every user's programs, owned by
# root in a folder only root may change; the record file an empty property list. An upgrade keeps
# what was written into them.
preferences=$root/var/lib/orvel/Preferences
[ "$(stat -c '%a %U %F' "$preferences")" = "755 root directory" ] || fail "$preferences: $(stat -c '%a %U %F' "$preferences")"
for file in "$preferences/com.orvel.QNA2.plist" "$preferences/com.orvel.QNA2.plist.lock"; do
  [ -f "$file" ] && [ ! -L "$file" ] && [ "$(stat -c '%a %U' "$file")" = "666 root" ] ||
    fail "$file: $(stat -c '%a %U %F' "$file")"
done
[ "$(xmllint --xpath 'count(/plist/dict/*)' "$preferences/com.orvel.QNA2.plist")" = 0 ] ||
  fail "the record file is no empty property list"
sed -i 's|<dict/>|<dict><key>Camera</key><dict/></dict>|' "$preferences/com.orvel.QNA2.plist"
dpkg_root -i "$deb" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i again"; }
grep -q '<key>Camera</key>' "$preferences/com.orvel.QNA2.plist" || fail "an upgrade replaced the record file"
[ "$(stat -c '%a' "$preferences/com.orvel.QNA2.plist")" = 666 ] || fail "an upgrade changed the record file's mode"

# The job: the installed camera simulator offers the pictures, the admin names the camera in the
# installed camera list, and the installed daemon, told a test root by its configuration, starts
# the installed handler line's storage server.
mkdir -p "$work/camera" "$work/state"
cp "${pictures[@]}" "$work/camera/"
guid=$(printf '{6B2C4A10-8E31-4F5B-9C2D-%012X}' "$$")
"$root/usr/bin/ptpip-camera-sim" --listen 127.0.0.1:0 --guid "$guid" --name "Installed camera" \
  --objects "$work/camera" --log "$work/camera.log" >"$work/camera.out" 2>"$work/camera.err" &
camera_pid=$!
port=
for _ in $(seq 100); do
  port=$(head -n 1 "$work/camera.out" 2>/dev/null || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the camera simulator did not start: $(cat "$work/camera.err")"
echo "127.0.0.1 $port $guid 04B0 0427 00010000 \$DSC Installed camera" >>"$root/etc/orvel/ptpsock-cameras.conf"
printf 'DeviceList %s/paired.txt\nRootFolder %s/state\n' "$work" "$work" >>"$root/usr/lib/orvel/Pirrow.ini"
sed -i '/^DeviceList \/var/d' "$root/usr/lib/orvel/Pirrow.ini"
printf '1 %s "Installed camera" 04B0 0427\r\n' "$guid" >"$work/paired.txt"

unshare --mount --propagation private bash -s "$root" "$work" "$build" "${#pictures[@]}" <<'JOB' || fail "the main job"
set -euo pipefail
root=$1 work=$2 build=$3 want=$4
home=$(getent passwd "$(id -u)" | cut -d: -f6)
mount -t overlay overlay -o "lowerdir=$root/usr:/usr" /usr
mount -t overlay overlay -o "lowerdir=$root/etc:/etc" /etc
# What the storage server writes outside its root (it runs as the installed line says) stays here.
for place in /var /run; do
  mkdir -p "$work/upper$place" "$work/overlay-work$place"
  mount -t overlay overlay -o "lowerdir=$place,upperdir=$work/upper$place,workdir=$work/overlay-work$place" "$place"
done
mount -t tmpfs tmpfs "$home"
mount -t tmpfs tmpfs "$build"
systemd-analyze verify /usr/lib/systemd/system/nimbrel.service

/usr/lib/orvel/Nimbrel >"$work/nimbrel.out" 2>&1 &
daemon=$!
# The storage server runs as the installed line says, without the daemon's test root: the
# pictures land in the user's own Pictures folder (here the private home).
destination=$home/Pictures/Lumetra
stored=0
for _ in $(seq 300); do
  stored=$( (find "$destination" -type f 2>/dev/null || true) | wc -l)
  [ "$stored" -ge "$want" ] && break
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.1
done
kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null || true
(find "$destination" -type f 2>/dev/null || true) | sort
if [ "$stored" -lt "$want" ]; then
  echo "only $stored of $want picture(s) arrived" >&2
  tail -n 20 "$work/nimbrel.out" >&2
  exit 1
fi
JOB

# remove: the files go; the conffiles, the run-time state and the unit's enablement stay, the unit
# masked. purge: nothing of ours is left, the run-time state included.
mkdir -p "$root/var/lib/orvel/Nimbrel" "$root/var/log/orvel"
echo "1 $guid \"Installed camera\" 04B0 0427" >"$root/var/lib/orvel/Nimbrel/PairedDevices.txt"
echo "a line" >"$root/var/log/orvel/PtpipStorage.log"
dpkg_root -r orvel-suite >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
listing >"$work/removed"
left=$(LC_ALL=C comm -13 "$work/before" "$work/removed" | grep -Ev -e '^\./etc/orvel(/|$)' \
       -e '^\./etc/systemd/system/(nimbrel\.service|multi-user\.target\.wants(/nimbrel\.service)?)$' \
       -e '^\./var/lib/orvel(/|$)' -e '^\./var/log/orvel(/|$)' \
       -e '^\./var/lib/systemd/deb-systemd-helper-(enabled|masked)(/|$)' || true)
[ -z "$left" ] || fail "left after remove: $left"
for file in $etcfiles; do [ -f "$root$file" ] || fail "remove took the conffile $file"; done
[ -f "$root/var/lib/orvel/Nimbrel/PairedDevices.txt" ] || fail "remove took the paired-device list"
[ "$(readlink "$root/etc/systemd/system/nimbrel.service")" = /dev/null ] || fail "remove left the unit unmasked"
dpkg_root -P orvel-suite >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P"; }
listing >"$work/purged"
left=$(LC_ALL=C comm -13 "$work/before" "$work/purged")
[ -z "$left" ] || fail "left after purge: $left"
echo "installed root: pictures arrived; remove kept the conffiles; purge left nothing"
