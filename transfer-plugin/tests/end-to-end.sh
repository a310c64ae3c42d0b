#!/usr/bin/env bash
# End to end: the camera simulator offers the sample pictures, OvPtpipStorage
# receives them and hands them to OvtTarrow3. Checks that every picture lands in
# <destination>/<device ID>/DCIM/<camera folder>/ under its own name, stamped
# (DateTime and Software changed) with IPTC and XMP unchanged.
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
# The destination comes from the running user's Lumetra.pref: keep the user's own
# file and put it back afterwards.
prefs_dir=$(getent passwd "$(id -u)" | cut -d: -f6)/.config/Orvel
prefs=$prefs_dir/Lumetra.pref
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  if [ -e "$work/Lumetra.pref.saved" ]; then mv "$work/Lumetra.pref.saved" "$prefs"; else rm -f "$prefs"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$prefs_dir" "$work/camera" "$work/destination"
[ -e "$prefs" ] && cp -p "$prefs" "$work/Lumetra.pref.saved"
cat > "$prefs" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>DestinationFolderPath</key><string>$work/destination</string>
<key>ShowWithApp</key><integer>2</integer>
</dict></plist>
PLIST
cp "$samples"/DSC_0001.JPG "$samples"/DSC_0002.TIF "$work/camera/"

guid='{5A1E0C2B-7D3F-4E21-9B8A-112233445566}'
"$sim" --listen 127.0.0.1:0 --guid "$guid" --name "Orvel D7" --objects "$work/camera" --once \
  > "$work/sim.out" 2> "$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  port=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "end-to-end: the simulator printed no port"; cat "$work/sim.err"; exit 1; }

peDevicePath="ptpip://127.0.0.1:$port/$guid" peDeviceID=E2ECAM peFriendlyName="Orvel D7" \
  timeout 120 "$storage" -plugin "$plugin" || { echo "end-to-end: OvPtpipStorage failed"; exit 1; }

status=0
for picture in DSC_0001.JPG DSC_0002.TIF; do
  stored=$(find "$work/destination/E2ECAM/DCIM" -name "$picture" | head -n 1)
  if [ -z "$stored" ]; then echo "missing: $picture"; status=1; continue; fi
  software=$(exiv2 -q -K Exif.Image.Software -Pv "$stored")
  [ "$software" = "Orvel StorageServerPlugin 3.3 M" ] || { echo "$picture: Software is '$software'"; status=1; }
  before=$(exiv2 -q -K Exif.Image.DateTime -Pv "$samples/$picture")
  after=$(exiv2 -q -K Exif.Image.DateTime -Pv "$stored")
  [ "$before" != "$after" ] || { echo "$picture: DateTime not stamped"; status=1; }
  for kind in i X; do
    if [ "$(exiv2 -q -p$kind "$samples/$picture")" != "$(exiv2 -q -p$kind "$stored")" ]; then
      echo "$picture: -p$kind data changed"; status=1
    fi
  done
done
[ $status -eq 0 ] && echo "end-to-end: pictures stored in $work/destination/E2ECAM/DCIM"
exit $status
