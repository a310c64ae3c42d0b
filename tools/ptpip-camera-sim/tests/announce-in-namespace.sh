#!/bin/bash
# Runs inside `unshare -n -m --propagation private`: a private D-Bus system bus
# and Avahi daemon on loopback, then the simulator given as $1 with --announce
# and the rest of the arguments; prints what DNS-SD browsing resolves. The
# waits are bounded at about 20 s each so that a loaded machine still passes.
set -eu
sim=$1
shift
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon
ip link set lo up
busPid=$(dbus-daemon --system --fork --nopidfile --print-pid)
trap 'avahi-daemon --kill 2>/dev/null || true; kill "$busPid" 2>/dev/null || true' EXIT
avahi-daemon --daemonize --no-drop-root --no-chroot --no-rlimits
for _ in $(seq 400); do avahi-daemon --check 2>/dev/null && break; sleep 0.05; done

"$sim" --listen 127.0.0.1:0 --announce "$@" >/dev/null &
simPid=$!
found=""
for _ in $(seq 400); do
  found=$(avahi-browse --resolve --terminate --parsable _ptp._tcp 2>/dev/null | grep '^=' || true)
  [ -n "$found" ] && break
  sleep 0.05
done
echo "$found"
kill "$simPid"
