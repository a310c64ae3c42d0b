#!/usr/bin/env bash
# The package installed into a fresh root (dpkg --root) runs the main job from the installed files
# alone, its menu entries start their programs, its manual pages render, and removing and purging
# it leave what the Debian policy says (but for the pictures that could not be stored).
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
# The README's log step: the folder is there for `touch /var/log/orvel/PtpipStorage.log`.
[ -d "$root/var/log/orvel" ] || fail "no /var/log/orvel after install"

# Menu entries: valid, their command an installed program. Manual pages: one for each program on
# PATH and for the daemon, each rendered without a warning.
for entry in lumetra orvel-quillon2; do
  file=$root/usr/share/applications/$entry.desktop
  desktop-file-validate "$file" || fail "desktop-file-validate $file"
  program=$(sed -n 's/^Exec=//p' "$file" | sed -E 's/^"([^"]*)".*/\1/; t; s/ .*//')
  [ -x "$root$program" ] || fail "$file starts $program, which is not installed"
done
pages=$(cd "$root/usr/share/man" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | paste -sd' ')
[ "$pages" = "man1/icabrowse.1.gz man1/ptpip-camera-sim.1.gz man8/Nimbrel.8.gz" ] || fail "manual pages: $pages"
for program in "$root"/usr/bin/*; do
  [ -f "$root/usr/share/man/man1/$(basename "$program").1.gz" ] || fail "no manual page for $program"
done
for page in "$root"/usr/share/man/man*/*.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err" || fail "man -l $page"
  [ -s "$work/page.txt" ] && [ ! -s "$work/page.err" ] || fail "man -l $page: $(cat "$work/page.err")"
done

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
# camera list folder, and the installed daemon, told a test root by its configuration, starts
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
echo "127.0.0.1 $port $guid 04B0 0427 00010000 \$DSC Installed camera" >"$root/etc/orvel/ptpsock-cameras.d/studio.conf"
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
# Every installed program and library finds every library it needs (through its RUNPATH), also
# those a library needs in turn.
unresolved=$(sed -n 's|^\./|/|p' "$work/packaged" | while IFS= read -r file; do
  [ -f "$file" ] && ldd "$file" 2>/dev/null | grep 'not found' | sed "s|^|$file: |"
done || true)
[ -z "$unresolved" ] || { echo "libraries not found: $unresolved" >&2; exit 1; }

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
serving=$(cd "$work/state/run/orvel" 2>/dev/null && ls Nimbrel-* | sed 's/.*\.//' | LC_ALL=C sort | paste -sd' ' || true)
kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null || true
(find "$destination" -type f 2>/dev/null || true) | sort
if [ "$stored" -lt "$want" ]; then
  echo "only $stored of $want picture(s) arrived" >&2
  tail -n 20 "$work/nimbrel.out" >&2
  exit 1
fi
# The daemon served with its pid and port files, and took them away when it ended.
[ "$serving" = "pid port" ] || { echo "run files while serving: $serving" >&2; exit 1; }
left=$(ls "$work"/state/run/orvel/Nimbrel-* 2>/dev/null || true)
[ -z "$left" ] || { echo "left after the daemon ended: $left" >&2; exit 1; }

# Each menu entry, started as a desktop starts it, runs its program (the notifier's entry runs
# LaunchQuillon, which starts the notifier); each is ended again by its pid.
started() {  # the pid of a process running <program>, if any (a test of bash's own: no fork a process)
  for proc in /proc/[0-9]*; do
    [ "$proc/exe" -ef "$1" ] 2>/dev/null && { echo "${proc#/proc/}"; return; }
  done
  true
}
launch() {  # <entry> <program it brings up> [window: it must show one]
  gio launch "/usr/share/applications/$1.desktop" >>"$work/gio.log" 2>&1 || { echo "gio launch $1 failed" >&2; cat "$work/gio.log" >&2; return 1; }
  local pid=
  for _ in $(seq 1000); do  # often: a notifier with nothing to show ends soon after it starts
    pid=$(started "$2")
    [ -n "$pid" ] && break
    sleep 0.02
  done
  [ -n "$pid" ] || { echo "gio launch $1 started no $2" >&2; cat "$work/gio.log" >&2; return 1; }
  if [ "${3:-}" != window ]; then
    echo "menu entry $1: $2 started (pid $pid)"
    kill "$pid" 2>/dev/null || true  # it may have ended already
    return 0
  fi
  # Started for a person: it shows a window.
  local window=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    [ -e "/proc/$pid" ] || break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "$2 (pid $pid, from $1) showed no window" >&2; return 1; }
  echo "menu entry $1: $2 runs (pid $pid) and shows \"$(xdotool getwindowname "$window")\""
  kill "$pid" 2>/dev/null || return 0  # it has ended already
  for _ in $(seq 100); do
    case "$(ps -o stat= -p "$pid" 2>/dev/null)" in ""|Z*) return 0 ;; esac
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}
# An X server of its own, on the first free display, which it names.
Xvfb -displayfd 3 -nolisten tcp -r 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display") HOME=$home
status=0
notifier="/usr/lib/orvel/Orvel Quillon 2/Orvel Quillon 2.app/Contents/MacOS/Orvel Quillon 2"
launch lumetra /usr/lib/orvel/Lumetra.app/Contents/MacOS/Lumetra window || status=1
# Lumetra's start runs `LaunchQuillon -a`; a notifier it brought up is gone before the menu entry
# is tried, or the entry's LaunchQuillon would only tell that one (ending) notifier its launch type.
for _ in $(seq 100); do
  pid=$(started "$notifier")
  [ -z "$pid" ] && break
  kill "$pid" 2>/dev/null || true
  sleep 0.1
done
# The notifier shows nothing and ends while no product is registered, as on a fresh install.
launch orvel-quillon2 "$notifier" || status=1
kill "$xvfb" && wait "$xvfb" 2>/dev/null || true
exit "$status"
JOB

# remove: the files go; the conffiles, the run-time state and the unit's enablement stay, the unit
# masked. purge: nothing of ours is left, the run-time state included.
mkdir -p "$root/var/lib/orvel/Nimbrel" "$root/var/log/orvel"
echo "1 $guid \"Installed camera\" 04B0 0427" >"$root/var/lib/orvel/Nimbrel/PairedDevices.txt"
echo "a line" >"$root/var/log/orvel/PtpipStorage.log"
# A picture the storage server could not store, and a received object it still holds.
mkdir -p "$root/var/lib/orvel/PtpipStorage/NotStored"
cp "${pictures[0]}" "$root/var/lib/orvel/PtpipStorage/NotStored/"
echo "received" >"$root/var/lib/orvel/PtpipStorage/CAM_A.tmp"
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
dpkg_root -P orvel-suite >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg -P"; }
listing >"$work/purged"
# Purge leaves nothing of the package but the pictures that could not be stored, and says so.
kept=./var/lib/orvel/PtpipStorage/NotStored
left=$(LC_ALL=C comm -13 "$work/before" "$work/purged" | paste -sd' ')
[ "$left" = "./var/lib/orvel ./var/lib/orvel/PtpipStorage $kept $kept/$(basename "${pictures[0]}")" ] ||
  fail "left after purge: $left"
grep -q "kept $root/var/lib/orvel/PtpipStorage/NotStored" "$work/purge.log" || fail "purge did not say what it kept: $(cat "$work/purge.log")"
echo "installed root: pictures arrived; menu entries started; remove kept the conffiles; purge left only NotStored"
