#!/usr/bin/env bash
# End to end: the camera simulator offers the sample pictures, OvPtpipStorage
# receives them and hands them to OvtTarrow3. Checks that every picture lands in
# <destination>/<device ID>/DCIM/<camera folder>/ under its own name, stamped
# (DateTime and Software changed) with IPTC and XMP unchanged, and that no
# received or stamped temporary file is left behind.
# Usage: end-to-end.sh STAGE_DIR SAMPLES_DIR. Exits 77 (skipped) until the
# storage server is built.
set -euo pipefail
stage=$1
samples=$2

storage=$(find "$stage" -name OvPtpipStorage -type f -perm -u+x 2>/dev/null | head -n 1)
sim=$stage/bin/ptpip-camera-sim
plugin=$stage/lib/orvel/OvtTarrow3.bundle
if [ -z "$storage" ] || [ ! -x "$sim" ] || [ ! -d "$plugin" ]; then
  echo "end-to-end: OvPtpipStorage or the simulator is not built yet"
  exit 77
fi
command -v exiv2 >/dev/null || { echo "end-to-end: exiv2 missing"; exit 1; }

work=$(mktemp -d /tmp/ovt-e2e-XXXXXX)
sim_pid=
# The storage server runs below a root of its own (-root), which the plug-in
# shares: the user's folders lie below it too, so without a Lumetra.pref the
# pictures go to "Lumetra" in the Pictures folder of the user's home there.
device=E2E$$
home=$(getent passwd "$(id -u)" | cut -d: -f6)
destination=$work/root$home/Pictures/Lumetra
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/camera" "$work/root/var/log/orvel"
# The storage server writes its log only into an existing file.
touch "$work/root/var/log/orvel/PtpipStorage.log"
cp "$samples"/DSC_0001.JPG "$samples"/DSC_0002.TIF "$work/camera/"
# A packet with a namespace exiv2 does not know: reading it registers the
# namespace, which Debian's exiv2 never frees once loaded with the plug-in (the
# sanitizer run suppresses that library leak by name: scripts/lsan-suppressions.txt).
cp "$samples"/DSC_0001.JPG "$work/camera/DSC_0003.JPG"
exiv2 -q -M"reg orvelcam http://example.org/orvel-camera/1.0/" -M"set Xmp.orvelcam.Lens 24-70" mo "$work/camera/DSC_0003.JPG"

guid='{5A1E0C2B-7D3F-4E21-9B8A-112233445566}'
# Every wait below is bounded: a server that fails ends the simulator, and the
# run says why instead of hanging.
limit=120
session=0
# Says why a session failed, with the server's log and the simulator's errors.
failed() {
  echo "end-to-end: $1"
  echo "--- OvPtpipStorage's log:"; tail -n 40 "$work/root/var/log/orvel/PtpipStorage.log"
  echo "--- the simulator's stderr:"; cat "$work/sim$session.err"
  exit 1
}
# Two camera sessions offering the same pictures: the second session's copies
# must get unique names beside the first ones. The second one names its root
# relative to its working folder, as a person may type it.
receive() {
  local root=$1
  session=$((session + 1))
  # Files of this session only: a port read from the previous session's file
  # (not yet truncated by the new simulator) names a simulator that has gone.
  local out=$work/sim$session.out
  : > "$out"
  timeout "$limit" "$sim" --listen 127.0.0.1:0 --guid "$guid" --name "Orvel D7" --objects "$work/camera" --once \
    > "$out" 2> "$work/sim$session.err" &
  sim_pid=$!
  port=
  for _ in $(seq $((limit * 10))); do
    # Only a whole line: the port may be half written.
    if IFS= read -r port < "$out"; then break; fi
    port=
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || failed "the simulator printed no port"
  local status=0
  (cd "$work" && peDevicePath="ptpip://127.0.0.1:$port/$guid" peDeviceID=$device peFriendlyName="Orvel D7" \
    timeout "$limit" "$storage" -root "$root" -plugin "$plugin") || status=$?
  [ "$status" -eq 0 ] || failed "OvPtpipStorage failed (exit $status)"
  # The simulator ends with its one session; `timeout` bounds it all the same.
  status=0
  wait "$sim_pid" || status=$?
  sim_pid=
  [ "$status" -eq 0 ] || failed "the simulator did not end cleanly after the session (exit $status)"
}
receive "$work/root"
receive root

status=0
for stored_name in DSC_0001.JPG DSC_0002.TIF DSC_0003.JPG DSC_0001_1.JPG DSC_0002_1.TIF DSC_0003_1.JPG; do
  picture=${stored_name/_1./.}
  stored=$(find "$destination/$device/DCIM" -name "$stored_name" | head -n 1)
  if [ -z "$stored" ]; then echo "missing: $stored_name"; status=1; continue; fi
  software=$(exiv2 -q -K Exif.Image.Software -Pv "$stored")
  [ "$software" = "Orvel StorageServerPlugin 3.3 M" ] || { echo "$stored_name: Software is '$software'"; status=1; }
  before=$(exiv2 -q -K Exif.Image.DateTime -Pv "$work/camera/$picture")
  after=$(exiv2 -q -K Exif.Image.DateTime -Pv "$stored")
  [ "$before" != "$after" ] || { echo "$stored_name: DateTime not stamped"; status=1; }
  for kind in i X; do
    if [ "$(exiv2 -q -p$kind "$work/camera/$picture")" != "$(exiv2 -q -p$kind "$stored")" ]; then
      echo "$stored_name: -p$kind data changed"; status=1
    fi
  done
done
leftovers=$(find "$work/root" -type f ! -name PtpipStorage.log ! -path '*/run/*' ! -path "$destination/*" | head -n 5)
[ -z "$leftovers" ] || { echo "temporary files left behind:"; echo "$leftovers"; status=1; }
partial=$(find "$destination" -name '.OvtTarrow3-*' | head -n 5)
[ -z "$partial" ] || { echo "unfinished pictures left in the destination:"; echo "$partial"; status=1; }
[ $status -eq 0 ] && echo "end-to-end: pictures stored in $destination/$device/DCIM"
exit $status
