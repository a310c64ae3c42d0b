#!/usr/bin/env bash
# receive_bench on loop images of the file systems people have: ext4 with its
# journal (data=ordered), XFS and btrfs, each made afresh in a sparse file of
# the temporary folder and mounted in a mount namespace of this run's own.
# Where a sync is a journal commit the road's syncs cost more than on a disk
# without a journal; these rows show it.
# Usage (as root): on-loop-images.sh RECEIVE_BENCH N S [pictures|movies] (as receive_bench takes them)
# RECEIVE_BENCH_IMAGES names the file systems (default "ext4 xfs btrfs").
set -euo pipefail
bench=$(realpath "$1")
shift
if [ "${RECEIVE_BENCH_NAMESPACE:-}" != 1 ]; then
  exec env RECEIVE_BENCH_NAMESPACE=1 unshare -m --propagation private "$0" "$bench" "$@"
fi
[ $# -ge 2 ] || { echo "usage: on-loop-images.sh RECEIVE_BENCH N S [pictures|movies]"; exit 2; }
count=$1 size=$2 kind_of_objects=${3:-pictures}
[ "$(id -u)" = 0 ] || { echo "on-loop-images: runs as root (loop devices, mounts)"; exit 1; }
work=$(mktemp -d /tmp/receive-images-XXXXXX)
loop=
cleanup() {
  umount "$work/mnt" 2>/dev/null || true
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/mnt"
status=0
for kind in ${RECEIVE_BENCH_IMAGES:-ext4 xfs btrfs}; do
  case $kind in ext4 | xfs | btrfs) ;; *) echo "on-loop-images: no image of $kind"; exit 2 ;; esac
  truncate -s 8G "$work/disk.img"
  case $kind in
    ext4) mkfs.ext4 -q -F "$work/disk.img" ;;
    xfs) mkfs.xfs -q -f "$work/disk.img" ;;
    btrfs) mkfs.btrfs -q -f "$work/disk.img" > /dev/null ;;
  esac
  loop=$(losetup -f --show "$work/disk.img")
  mount "$loop" "$work/mnt"
  echo "== $kind on a loop image ($(findmnt -no OPTIONS "$work/mnt"))"
  "$bench" "$count" "$size" "$work/mnt" "$kind_of_objects" || status=1
  umount "$work/mnt"
  losetup -d "$loop"
  loop=
  rm -f "$work/disk.img"
done
exit $status
