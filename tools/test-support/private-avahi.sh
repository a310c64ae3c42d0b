# Sourced inside `unshare -n -m --propagation private`: brings up loopback, a
# private D-Bus system bus and an Avahi daemon on it, and stops both when the
# sourcing script exits. The wait for the daemon is bounded (about 20 s).
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon
ip link set lo up
busPid=$(dbus-daemon --system --fork --nopidfile --print-pid)
trap 'avahi-daemon --kill 2>/dev/null || true; kill "$busPid" 2>/dev/null || true' EXIT
avahi-daemon --daemonize --no-drop-root --no-chroot --no-rlimits
for _ in $(seq 400); do avahi-daemon --check 2>/dev/null && break; sleep 0.05; done
