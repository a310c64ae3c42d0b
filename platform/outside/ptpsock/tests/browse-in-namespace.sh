#!/bin/bash
# Runs inside `unshare -n -m --propagation private`: a private D-Bus system bus
# and Avahi daemon on loopback, the simulator ($1) announcing itself with the
# rest of the arguments, and the transport's browser ($2) watching. The
# simulator is stopped once the camera was reported, so that it goes too. Ends
# with the browser's status: a browser that failed (or whose sanitizer found
# something) fails the test even when its lines came out.
set -eu
sim=$1
browse=$2
shift 2
. "$(dirname "$0")/../../../../tools/test-support/private-avahi.sh"

out=$(mktemp)
"$browse" >"$out" &
browsePid=$!
"$sim" --listen 127.0.0.1:0 --announce "$@" >/dev/null &
simPid=$!
for _ in $(seq 400); do grep -q '^came' "$out" && break; sleep 0.05; done
kill "$simPid"
status=0
wait "$browsePid" || status=$?
cat "$out"
rm -f "$out"
exit "$status"
