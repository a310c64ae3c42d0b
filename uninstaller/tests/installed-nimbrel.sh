#!/usr/bin/env bash
# `cmake --install` into a prefix of its own, then Sweeptor (as root, without its window) removes the
# Nimbrel module with a recording stopd4: Nimbrel's files go, the libraries another module lists stay
# ("Ignored"), a receipt is left, and nothing else in the prefix or in a sentinel tree changes.
#   installed-nimbrel.sh <build folder>
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }

bundle=$prefix/lib/orvel/Sweeptor.app
module=$prefix/lib/orvel/Uninstall/Nimbrel.ovuninst
[ -f "$module/DATA.plist" ] || fail "no Nimbrel module at $module"
# The test's receipts and system places, and a stopd4 that records what it was asked.
mkdir -p "$work/system"
printf '"ReceiptsDirectory" = "%s";\n"RootFolder" = "%s";\n' "$work/receipts" "$work/system" \
    >"$bundle/Contents/Resources/Constants.strings"
printf '#!/bin/sh\necho "$1|$2|$3" >> %s\n' "$work/stopd4-calls" >"$bundle/Contents/MacOS/stopd4"
mkdir -p "$work/sentinel/a/b" && echo kept >"$work/sentinel/a/b/file" && ln -s /etc "$work/sentinel/link"

listing() { (cd "$1" && find . -printf '%p %y %s %m\n' | LC_ALL=C sort); }
listing "$prefix" >"$work/prefix-before"
listing "$work/sentinel" >"$work/sentinel-before"

env -i Mode_NoUI=YES PATH=/usr/bin:/bin "$bundle/Contents/MacOS/Sweeptor" "$module" >"$work/out" 2>&1 ||
    { cat "$work/out"; fail "Sweeptor ended with $?"; }

removed=(lib/orvel/Nimbrel lib/orvel/Pirrow.ini lib/orvel/OvPtpipStorage.app lib/orvel/OvtTarrow3.bundle
         lib/systemd/system/nimbrel.service lib/orvel/Uninstall/Nimbrel.ovuninst
         lib/orvel/libPelta10.so.1000 lib/orvel/libPelta10.so.1000.3.0)
for path in "${removed[@]}"; do [ ! -e "$prefix/$path" ] || fail "$path is still there"; done
for library in libOrvelFoundation.so.1 libOrvelSystem.so.1; do
  [ -e "$prefix/lib/orvel/$library" ] || fail "$library, which other modules list, was removed"
  grep -qxF "Ignored	$prefix/lib/orvel/$library" "$work/receipts/Nimbrel.ovuninst/LOG.txt" ||
      fail "LOG.txt does not say $library was Ignored"
done
grep -qxF "Removed	$prefix/lib/orvel/Nimbrel" "$work/receipts/Nimbrel.ovuninst/LOG.txt" || fail "LOG.txt lacks the daemon"
[ -f "$work/receipts/Nimbrel.ovuninst/DATA.plist" ] || fail "no receipt"
[ "$(cat "$work/stopd4-calls")" = "|nimbrel.service|$prefix/lib/systemd/system/nimbrel.service" ] ||
    fail "stopd4 was asked: $(cat "$work/stopd4-calls")"

# Nothing else changed: the prefix's listing without the removed paths, and the sentinel.
listing "$prefix" >"$work/prefix-after"
pattern=$(printf '^\\./%s( |/)|' "${removed[@]}")
grep -Ev "${pattern%|}" "$work/prefix-before" >"$work/prefix-expected" || true
diff "$work/prefix-expected" "$work/prefix-after" || fail "the prefix changed beyond the module"
listing "$work/sentinel" | diff "$work/sentinel-before" - || fail "the sentinel tree changed"
echo "ok"
