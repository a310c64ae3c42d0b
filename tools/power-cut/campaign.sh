#!/usr/bin/env bash
# Power cuts, replayed: a camera session into file systems on loop devices
# whose every write and flush is logged (block-log), a mark in the log before
# each 0x9010 request goes out; then, at every mark and flush (and, in the long
# run, with seeded losses of the writes after the last flush), the disks as
# they stood are mounted (the journal replays) and checked, the storage server
# runs once as at the next boot, and a session offers what the camera was not
# told about. Each point checks: every file under a final name is a whole
# picture, every picture the camera was told about is stored exactly once, and
# after the session every picture is stored, none twice.
#
# Usage: campaign.sh --short|--long STAGE BLOCK_LOG MARK_PRELOAD SAMPLES [SETUP...]
# Setups: ext4 (with its journal, data=ordered), xfs, btrfs, ext4+ext4 (the
# destination on a second ext4); all of them by default. Needs root, loop
# devices and FUSE. Exits 1 with the points that lost or doubled a picture.
# With POWER_CUT_LEAVE_OUT set, the recorded session leaves out the syncs whose
# call site (as each setup's list of the session's syncs names it) begins so,
# to show what that sync guards; the runs after the cut keep every sync.
set -euo pipefail

length=$1
stage=$(realpath "$2") blocklog=$(realpath "$3") preload=$(realpath "$4") samples=$(realpath "$5")
shift 5
setups=("$@")
[ ${#setups[@]} -gt 0 ] || setups=(ext4 xfs btrfs ext4+ext4)
case $length in --short | --long) ;; *) echo "campaign: --short or --long first" >&2; exit 2 ;; esac

# Everything mounted lives in a mount namespace of its own, gone with the run.
if [ "${POWER_CUT_NAMESPACE:-}" != 1 ]; then
  exec env POWER_CUT_NAMESPACE=1 unshare -m --propagation private "$0" "$length" "$stage" "$blocklog" \
    "$preload" "$samples" "${setups[@]}"
fi

storage=$(find "$stage" -name OvPtpipStorage -type f -perm -u+x | head -n 1)
sim=$stage/bin/ptpip-camera-sim
plugin=$stage/lib/orvel/OvtTarrow3.bundle
for tool in losetup mkfs.ext4 e2fsck mkfs.xfs xfs_repair mkfs.btrfs btrfs fusermount3 exiv2; do
  command -v "$tool" >/dev/null || { echo "campaign: $tool is missing (scripts/packages.d/power-cut.txt)"; exit 1; }
done
[ -x "$storage" ] && [ -x "$sim" ] && [ -d "$plugin" ] || { echo "campaign: the stage is not built"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "campaign: runs as root (loop devices, mounts)"; exit 1; }

work=$(mktemp -d /tmp/power-cut-XXXXXX)
loops=()
serving=
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for point in "$work"/mnt/root/root/Pictures "$work"/mnt; do umount "$point" 2>/dev/null || true; done
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
  if [ -n "$serving" ]; then
    fusermount3 -u "$work/fuse" 2>/dev/null || true
    wait "$serving" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

guid='{6B2F1D3C-8E4A-4F32-AC9B-223344556677}'
device=POWERCUT
home=$(getent passwd "$(id -u)" | cut -d: -f6)
limit=120
software='Orvel StorageServerPlugin 3.3 M'

# The camera's pictures: JPEGs stamped in place and one whose Exif leaves it to
# the copy road, a TIFF, a movie (stored unchanged) and a JPEG over the synced
# tail (32 MiB). Each one's bytes are its own.
mkdir -p "$work/camera/all"
pattern() {  # TEXT BYTES
  { yes "$1" || true; } | head -c "$2"
}
picture() {  # NAME SOURCE TAIL_BYTES
  { cat "$2"; pattern "$1" "$3"; } > "$work/camera/all/$1"
}
picture DSC_0001.JPG "$samples/DSC_0001.JPG" 300000
picture DSC_0003.JPG "$samples/DSC_0001.JPG" 200000
picture DSC_0004.JPG "$samples/DSC_0001.JPG" 250000
exiv2 -q -M"set Exif.Image.ImageDescription $(printf 'd%.0s' $(seq 64000))" mo "$work/camera/all/DSC_0004.JPG"
picture DSC_0002.TIF "$samples/DSC_0002.TIF" 0
pattern MOV_0005 1500000 > "$work/camera/all/MOV_0005.MOV"
picture DSC_0006.JPG "$samples/DSC_0001.JPG" $((34 << 20))

# Whether a stored file is the whole picture ORIGINAL, stamped where pictures are.
whole() {  # STORED ORIGINAL
  local stored=$1 original=$2 size
  size=$(stat -c %s "$original")
  case $original in
    *.JPG)
      # Past the head, every byte is the received one's.
      [ "$(exiv2 -q -K Exif.Image.Software -Pv "$stored" 2>/dev/null)" = "$software" ] &&
        cmp -s <(tail -c $((size - 70000)) "$stored") <(tail -c $((size - 70000)) "$original") ;;
    *.TIF)
      [ "$(exiv2 -q -K Exif.Image.Software -Pv "$stored" 2>/dev/null)" = "$software" ] &&
        cmp -s <(head -c "$size" "$stored" | tail -c +9) <(tail -c +9 "$original") ;;
    *) cmp -s "$stored" "$original" ;;
  esac
}

# A session of the simulator offering the pictures in CAMERA, through the
# storage server; the simulator's log into SIMLOG. Extra environment first.
session() {  # CAMERA SIMLOG ROOT [VAR=VALUE...]
  local camera=$1 simlog=$2 root=$3 out port status=0
  shift 3
  out=$work/sim.out
  : > "$out"
  timeout "$limit" "$sim" --listen 127.0.0.1:0 --guid "$guid" --name "Orvel D7" --objects "$camera" --once \
    --log "$simlog" > "$out" 2> "$work/sim.err" &
  sims=($!)
  port=
  for _ in $(seq $((limit * 10))); do
    if IFS= read -r port < "$out"; then break; fi
    port=
    kill -0 "${sims[0]}" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "campaign: the simulator printed no port"; cat "$work/sim.err"; return 1; }
  env "$@" peDevicePath="ptpip://127.0.0.1:$port/$guid" peDeviceID=$device peFriendlyName="Orvel D7" \
    timeout "$limit" "$storage" -root "$root" -plugin "$plugin" || status=$?
  wait "${sims[0]}" || true
  sims=()
  return $status
}

# The storage server's start, with a camera that has just gone: its port closed.
boot() {  # ROOT
  local out=$work/sim.out port
  : > "$out"
  mkdir -p "$work/camera/none"
  # Not under timeout: the kill below must reach the simulator itself.
  "$sim" --listen 127.0.0.1:0 --guid "$guid" --objects "$work/camera/none" > "$out" 2>/dev/null &
  sims=($!)
  port=
  for _ in $(seq $((limit * 10))); do
    if IFS= read -r port < "$out"; then break; fi
    sleep 0.1
  done
  kill "${sims[0]}"
  wait "${sims[0]}" || true
  sims=()
  peDevicePath="ptpip://127.0.0.1:$port/$guid" peDeviceID=$device peFriendlyName="Orvel D7" \
    timeout "$limit" "$storage" -root "$1" -plugin "$plugin" > /dev/null 2>&1 || true
}

make_fs() {  # KIND IMAGE
  truncate -s 400M "$2"
  case $1 in
    ext4) mkfs.ext4 -q -F -E nodiscard "$2" ;;
    xfs) mkfs.xfs -q -f -K "$2" ;;
    btrfs) mkfs.btrfs -q -f -K "$2" > /dev/null ;;
  esac
}

mount_fs() {  # KIND DEVICE POINT
  case $1 in
    btrfs) mount -o nodiscard "$2" "$3" ;;
    *) mount "$2" "$3" ;;
  esac
}

check_fs() {  # KIND DEVICE
  case $1 in
    ext4) e2fsck -fn "$2" > "$work/fsck.out" 2>&1 ;;
    xfs) xfs_repair -n "$2" > "$work/fsck.out" 2>&1 ;;
    btrfs) btrfs check --readonly "$2" > "$work/fsck.out" 2>&1 ;;
  esac
}

attach() {  # FILE: the loop device over it in $attached (no subshell: cleanup must know it)
  attached=$(losetup -f --show "$1")
  loops+=("$attached")
}

detach_all() {
  for loop in "${loops[@]}"; do losetup -d "$loop"; done
  loops=()
}

# The pictures credited as received by the first N 0x9010 requests of SIMLOG.
told_by() {  # SIMLOG N
  awk -v n="$2" '/^op=0x9010/ {
      count++
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^jobresult=/) result = substr($i, 11)
        if ($i ~ /^for=/) credited = substr($i, 5)
        if ($i ~ /^handle=/) handle = substr($i, 8)
      }
      match($0, / path=.*/)
      if (RSTART) name[handle] = substr($0, RSTART + 6)
      if (count <= n && result == "0x2001" && (credited in name)) print name[credited]
    }' "$1" | sed 's|.*/||' | sort -u
}

# The source line of a call site "module+0xOFFSET" of the stage.
where_is() {  # SITE
  local module=${1%%+*} offset=${1##*+} file
  file=$(find "$stage" -name "$module" -type f | head -n 1)
  [ -n "$file" ] && command -v addr2line > /dev/null || return 0
  addr2line -e "$file" "$(printf '0x%x' $((offset - 1)))" | sed "s|.*/||"
}

failures=0
points_checked=0
for setup in "${setups[@]}"; do
  kind=${setup%%+*}
  rm -rf "${work:?}/run" && mkdir -p "$work/run" "$work/fuse" "$work/mnt"
  run=$work/run
  make_fs "$kind" "$run/disk0.img"
  disks=("$run/disk0.img")
  if [ "$setup" != "$kind" ]; then
    make_fs "${setup#*+}" "$run/disk1.img"
    disks+=("$run/disk1.img")
  fi
  for disk in "${disks[@]}"; do cp --sparse=always "$disk" "$disk.base"; done

  # The recorded run.
  "$blocklog" serve "$run/log" "$work/fuse" "${disks[@]}" &
  serving=$!
  for _ in $(seq 100); do [ -e "$work/fuse/disk0" ] && break; sleep 0.1; done
  [ -e "$work/fuse/disk0" ] || { echo "campaign: block-log did not serve"; exit 1; }
  attach "$work/fuse/disk0"
  mount_fs "$kind" "$attached" "$work/mnt"
  root=$work/mnt/root
  mkdir -p "$root/var/log/orvel" "$root$home/Pictures"
  touch "$root/var/log/orvel/PtpipStorage.log"
  if [ ${#disks[@]} -gt 1 ]; then
    attach "$work/fuse/disk1"
    mount_fs "${setup#*+}" "$attached" "$root$home/Pictures"
  fi
  sync
  echo "0x9010 0" > "$work/fuse/mark"  # the start: nothing told
  session "$work/camera/all" "$run/sim.log" "$root" POWER_CUT_MARK="$work/fuse/mark" LD_PRELOAD="$preload" \
    POWER_CUT_SYNCS="$run/syncs" POWER_CUT_LEAVE_OUT="${POWER_CUT_LEAVE_OUT:-}" ||
    { echo "campaign: $setup: the recorded session failed"; tail -n 30 "$root/var/log/orvel/PtpipStorage.log"; exit 1; }
  echo "campaign: $setup: the recorded session's syncs (count, call, site, where):"
  sort "$run/syncs" | uniq -c | while read -r count call site _ caller left; do
    printf '  %s %s %s < %s %s %s < %s\n' "$count" "$call" "$site" "$caller" "$left" "$(where_is "$site")" \
      "$(where_is "$caller")"
  done
  [ ${#disks[@]} -gt 1 ] && umount "$root$home/Pictures"
  umount "$work/mnt"
  detach_all
  fusermount3 -u "$work/fuse"
  wait "$serving"
  serving=

  mapfile -t points < <("$blocklog" points "$run/log")
  if [ "$length" = --short ]; then
    # Every mark, and every fourth flush: enough to land in each picture's
    # few flushes between its stamp and its name.
    mapfile -t points < <(printf '%s\n' "${points[@]}" | awk '/ mark / || NR % 4 == 0')
  fi
  echo "campaign: $setup: ${#points[@]} points"
  marks=0
  for point in "${points[@]}"; do
    record=${point%% *}
    case $point in *" mark "*) marks=${point##* } ;; esac
    seeds=(none)
    [ "$length" = --long ] && seeds=(none 1 2 3)
    for seed in "${seeds[@]}"; do
      where="$setup at record $record (after request $marks)"
      [ "$seed" = none ] || where+=", seed $seed"
      images=()
      for disk in "${disks[@]}"; do
        cp --sparse=always "$disk.base" "$disk.point"
        images+=("$disk.point")
      done
      if [ "$seed" = none ]; then
        "$blocklog" replay "$run/log" "$record" "${images[@]}"
      else
        "$blocklog" replay "$run/log" "$record" "$seed" "${images[@]}"
      fi
      # Mounted once, so that the journal replays; then the check.
      devices=()
      for image in "${images[@]}"; do
        attach "$image"
        devices+=("$attached")
      done
      mount_fs "$kind" "${devices[0]}" "$work/mnt"
      umount "$work/mnt"
      problems=()
      check_fs "$kind" "${devices[0]}" || problems+=("the file system check failed: $(tail -n 3 "$work/fsck.out")")
      if [ ${#devices[@]} -gt 1 ]; then
        mount_fs "${setup#*+}" "${devices[1]}" "$work/mnt" && umount "$work/mnt"
        check_fs "${setup#*+}" "${devices[1]}" || problems+=("the destination's check failed")
      fi
      mount_fs "$kind" "${devices[0]}" "$work/mnt"
      # A point before the run's first folders were durable lacks them.
      mkdir -p "$root/var/log/orvel" "$root$home/Pictures"
      [ ${#devices[@]} -gt 1 ] && mount_fs "${setup#*+}" "${devices[1]}" "$root$home/Pictures"
      touch "$root/var/log/orvel/PtpipStorage.log"
      mapfile -t told < <(told_by "$run/sim.log" "$marks")
      dcim=$root$home/Pictures/Lumetra/$device/DCIM
      stored_files() { [ -d "$dcim" ] && find "$dcim" -type f ! -name '.OvtTarrow3-*' | sort; }
      # The next boot: the server's start work, the camera not (yet) reached,
      # so that nothing ends its transfer session.
      rm -rf "$work/camera/left" && mkdir -p "$work/camera/left"
      boot "$root"
      at_boot="stored: $(stored_files | sed 's|.*/||' | tr '\n' ' ')"
      at_boot+="; received: $(ls -A "$root/var/lib/orvel/PtpipStorage" 2>/dev/null | tr '\n' ' ')"
      count_of() {  # NAME: how many final names hold that whole picture
        local stem=${1%.*} ext=${1##*.} n=0 stored
        while IFS= read -r stored; do
          case $(basename "$stored") in "$stem.$ext" | "${stem}"_[0-9]*."$ext") ;; *) continue ;; esac
          whole "$stored" "$work/camera/all/$1" && n=$((n + 1))
        done < <(stored_files)
        echo $n
      }
      for name in "${told[@]}"; do
        n=$(count_of "$name")
        [ "$n" = 1 ] || problems+=("$name, told, is stored $n times after the next start")
      done
      # Every file under a final name is a whole picture.
      while IFS= read -r stored; do
        base=$(basename "$stored")
        name=$base
        # A name the naming rule numbered: the camera's name without its number.
        [ -f "$work/camera/all/$name" ] || name=$(echo "$base" | sed -E 's/_[0-9]+(\.[^.]*)$/\1/')
        whole "$stored" "$work/camera/all/$name" || problems+=("$base is not a whole picture")
      done < <(stored_files)
      # The session after: the camera offers what it was not told about, as
      # it did (its dates kept: the server knows an object by them).
      # (Looked up in a table: a pipe into grep -q fails under pipefail whenever
      # grep quits before the writer has written, and a told picture came back.)
      declare -A is_told=()
      for name in "${told[@]}"; do is_told[$name]=1; done
      for name in $(ls "$work/camera/all"); do
        [ -n "${is_told[$name]:-}" ] || cp -p "$work/camera/all/$name" "$work/camera/left/"
      done
      unset is_told
      session "$work/camera/left" "$run/after.log" "$root" || problems+=("the session after failed")
      for name in $(ls "$work/camera/all"); do
        n=$(count_of "$name")
        [ "$n" = 1 ] || problems+=("$name is stored $n times after the session")
      done
      if [ ${#problems[@]} -gt 0 ]; then
        # What the point left, for the reader of the failure.
        problems+=("after the next start: $at_boot")
        problems+=("stored: $(stored_files | sed 's|.*/||' | tr '\n' ' ')")
        problems+=("received: $(ls -A "$root/var/lib/orvel/PtpipStorage" 2>/dev/null | tr '\n' ' ')")
        # (grep finding nothing must not end the run: the campaign counts every point.)
        problems+=("after: $(grep -c '^op=0x9010' "$run/after.log" 2>/dev/null || true) requests; $(grep -o 'jobresult=0x[0-9A-F]* for=[^ ]* job=0x0. handle=[^ ]*' "$run/after.log" 2>/dev/null | tr '\n' ' ' || true)")
        tail -n 40 "$root/var/log/orvel/PtpipStorage.log" > "$work/last-failure.log"
      fi
      [ ${#devices[@]} -gt 1 ] && umount "$root$home/Pictures"
      umount "$work/mnt"
      detach_all
      rm -f "${images[@]}" "$run/after.log"
      points_checked=$((points_checked + 1))
      if [ ${#problems[@]} -gt 0 ]; then
        failures=$((failures + 1))
        printf 'campaign: %s:\n' "$where"
        printf '  %s\n' "${problems[@]}"
      fi
    done
  done
done
echo "campaign: $points_checked points, $failures with a fault"
[ "$failures" -eq 0 ]
