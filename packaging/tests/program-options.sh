#!/usr/bin/env bash
# What a person meets on the command line of the staged programs: --help prints the usage on
# standard output (exit 0), a bad option is named on standard error (exit 2; LaunchQuillon keeps
# its exit 0), and a program that cannot do its work says why in one line on standard error.
#   program-options.sh <stage folder>
set -euo pipefail
stage=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

lumetra=$stage/lib/orvel/Lumetra.app/Contents/MacOS/Lumetra
launch=$stage/lib/orvel/Orvel\ Quillon\ 2/Orvel\ Quillon\ 2.app/Contents/SharedSupport/LaunchQuillon
storage=$stage/lib/orvel/OvPtpipStorage.app/Contents/MacOS/OvPtpipStorage
# Copies with no Pirrow.ini beside them, and their libraries where their run paths lead.
mkdir -p "$work/lib/orvel/Kavrel.app/Contents/Frameworks"
cp "$stage/lib/orvel/Nimbrel" "$work/lib/orvel/"
cp "$stage/lib/orvel/Kavrel.app/Contents/Frameworks/OvtKavrelAutoLauncher" "$work/lib/orvel/Kavrel.app/Contents/Frameworks/"
for lib in "$stage"/lib/*.so*; do ln -s "$lib" "$work/lib/"; done

# program | arguments (one word each, | between) | exit status | text on standard output | text on standard error
cases=(
  "$lumetra|--help|0|usage: Lumetra|"
  "$lumetra|--headless|--bogus|2||unknown option '--bogus'"
  "$stage/lib/orvel/Nimbrel|--help|0|usage: Nimbrel|"
  "$stage/lib/orvel/Nimbrel|--bogus|2||unknown option '--bogus'"
  "$stage/lib/orvel/Nimbrel|startICA|2||startICA needs one argument"
  "$stage/lib/orvel/Nimbrel|status|2||unknown command 'status'"
  "$stage/bin/icabrowse|--help|0|usage: icabrowse|"
  "$stage/bin/icabrowse|--bogus|2||icabrowse: unknown option '--bogus'"
  "$stage/bin/icabrowse|2||icabrowse: no action given"
  "$stage/bin/ptpip-camera-sim|--help|0|usage: ptpip-camera-sim|"
  "$stage/bin/ptpip-camera-sim|--bogus|2||unknown option --bogus"
  "$launch|--help|0|usage: LaunchQuillon|"
  "$launch|--bogus|0||unknown option: --bogus"
  "$work/lib/orvel/Nimbrel|78||Nimbrel: $work/lib/orvel/Pirrow.ini is missing"
  "$storage|-root|$work/root|1||OvPtpipStorage: the device information"
  "$work/lib/orvel/Kavrel.app/Contents/Frameworks/OvtKavrelAutoLauncher|1||OvtKavrelAutoLauncher: no usable configuration $work/lib/orvel/Pirrow.ini"
)
for case in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$case"
  count=${#fields[@]}
  # The last three fields are the expectations; an empty last one is dropped by read.
  [ "${case: -1}" = "|" ] && fields+=("") && count=$((count + 1))
  program=${fields[0]} status=${fields[count - 3]} out=${fields[count - 2]} err=${fields[count - 1]}
  arguments=("${fields[@]:1:count - 4}")
  what="$(basename "$program") ${arguments[*]}"
  got=0
  # Without a display and a session bus: nothing here may need one. A program that takes an
  # option it does not know for a start would run on: the bound only ends that failure.
  timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS ORVEL_LOG=stderr \
    "$program" "${arguments[@]}" >"$work/out" 2>"$work/err" </dev/null || got=$?
  [ "$got" = "$status" ] || fail "$what: exit status $got, not $status; stderr: $(head -c 400 "$work/err")"
  if [ -n "$out" ]; then grep -qF -- "$out" "$work/out" || fail "$what: no '$out' on standard output"; fi
  if [ -n "$err" ]; then
    grep -qF -- "$err" "$work/err" || fail "$what: no '$err' on standard error: $(head -c 400 "$work/err")"
  elif [ "$status" = 0 ] && [ -s "$work/err" ]; then
    fail "$what: standard error: $(head -c 400 "$work/err")"
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "${#cases[@]} command lines: usage, bad options and failures as a person expects"
