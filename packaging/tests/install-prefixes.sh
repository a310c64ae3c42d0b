#!/usr/bin/env bash
# `cmake --install` into a prefix of its own and, through DESTDIR, into /usr: each tree's unit and
# handler line name the places of that prefix, its configuration lies where the paths module
# looks for it, and no installed text names the build.
#   install-prefixes.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# tree | prefix the files name | configuration folder in the tree | how to install
cases=(
  "$work/one|$work/one|$work/one/etc/orvel|--prefix $work/one"
  "$work/dest|/usr|$work/dest/etc/orvel|--prefix /usr"
)
for case in "${cases[@]}"; do
  IFS='|' read -r tree prefix config how <<<"$case"
  destdir=; [ "$tree" = "$prefix" ] || destdir=$tree
  # shellcheck disable=SC2086
  DESTDIR=$destdir cmake --install "$build" $how >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install $how"; }
  inTree() { [ "$tree" = "$prefix" ] && echo "$1" || echo "$tree$1"; }

  unit=$(inTree "$prefix/lib/systemd/system/nimbrel.service")
  [ -f "$unit" ] || fail "no unit at $unit"
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  [ "$exec_start" = "$prefix/lib/orvel/Nimbrel" ] || fail "$unit: ExecStart=$exec_start"
  [ -x "$(inTree "$exec_start")" ] || fail "$unit names a daemon that is not installed: $exec_start"
  doc=$(sed -n 's|^Documentation=file://||p' "$unit")
  [ "$doc" = "$prefix/share/doc/orvel-suite/Nimbrel.md" ] || fail "$unit: Documentation=$doc"
  [ -f "$(inTree "$doc")" ] || fail "$unit names documentation that is not installed: $doc"

  handler=$config/Pirrow/OvPtpipStorage.ini
  [ -f "$handler" ] || fail "no handler file at $handler"
  named=$(grep -o '"[^"]*"' "$handler" | tr -d '"')
  [ "$(echo "$named" | wc -l)" -eq 2 ] || fail "$handler names: $named"
  for path in $named; do
    case "$path" in "$prefix/lib/orvel/"*) ;; *) fail "$handler names $path outside $prefix/lib/orvel" ;; esac
    [ -e "$(inTree "$path")" ] || fail "$handler names $path, which is not installed"
  done
  for file in ptpsock-cameras.conf OvtTarrow3.conf; do
    [ -f "$config/$file" ] || fail "no $file in $config"
  done
  if grep -rIl -- "$build" "$tree" >"$work/named-build"; then
    fail "installed files name the build: $(cat "$work/named-build")"
  fi
done

# The unit of the tree whose daemon lies where the unit says.
systemd-analyze verify "$work/one/lib/systemd/system/nimbrel.service" || fail "systemd-analyze verify"
echo "two prefixes: units and handler lines name their own places"
