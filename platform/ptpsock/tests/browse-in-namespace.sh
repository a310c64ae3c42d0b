#!/bin/bash
# Runs inside `unshare -n -m --propagation private`: a private D-Bus system bus
# and Avahi daemon on loopback, the simulator ($1) announcing itself with the
# rest of the arguments, and the transport's browser ($2) watching. The
# simulator is stopped once the camera was reported, so that it goes too.
set -eu
sim=$1
browse=$2
shift 2
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon
ip link set lo up
busPid=$(dbus-daemon --system --fork --nopidfile --print-pid)
trap 'avahi-daemon --kill 2>/dev/null || true; kill "$busPid" 2>/dev/null || true' EXIT
avahi-daemon --daemonize --no-drop-root --no-chroot --no-rlimits
for _ in $(seq 100); do avahi-daemon --check 2>/dev/null && break; sleep 0.05; done

out=$(mktemp)
"$browse" >"$out" &
browsePid=$!
"$sim" --listen 127.0.0.1:0 --announce "$@" >/dev/null &
simPid=$!
for _ in $(seq 400); do grep -q '^came' "$out" && break; sleep 0.05; done
kill "$simPid"
wait "$browsePid" || true
cat "$out"
rm -f "$out"
