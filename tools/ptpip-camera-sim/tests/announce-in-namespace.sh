#!/bin/bash
# Runs inside `unshare -n -m --propagation private`: a private D-Bus system bus
# and Avahi daemon on loopback, then the simulator given as $1 with --announce
# and the rest of the arguments; prints what DNS-SD browsing resolves. The
# waits are bounded at about 20 s each so that a loaded machine still passes.
set -eu
sim=$1
shift
. "$(dirname "$0")/../../test-support/private-avahi.sh"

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
