#!/usr/bin/env bash
# `cmake --install` into a prefix of its own and, through DESTDIR, into /usr: every installed file
# that names a place (menu entries, the unit, handler lines) names an installed file of that prefix,
# its configuration lies where the paths module looks for it, and no installed text names the
# build or the prefix the build was configured with.
#   install-prefixes.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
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
  # A named program: absolute, in the prefix's lib/orvel, installed and executable.
  installedProgram() {  # <file that names it> <path>
    case "$2" in "$prefix/lib/orvel/"*) ;; *) fail "$1 names $2 outside $prefix/lib/orvel" ;; esac
    [ -f "$(inTree "$2")" ] && [ -x "$(inTree "$2")" ] || fail "$1 names $2, which is not an installed program"
  }

  unit=$(inTree "$prefix/lib/systemd/system/nimbrel.service")
  [ -f "$unit" ] || fail "no unit at $unit"
  installedProgram "$unit" "$(sed -n 's/^ExecStart=//p' "$unit")"
  # The storage servers stop with the daemon (its whole control group), given more time than
  # their own 30 s for the stores they have queued.
  ! grep -q '^KillMode=' "$unit" || fail "$unit: $(grep '^KillMode=' "$unit") leaves the servers running"
  stop=$(sed -n 's/^TimeoutStopSec=//p' "$unit")
  [ -n "$stop" ] && [ "$stop" -gt 30 ] || fail "$unit: TimeoutStopSec=$stop is no longer than the servers' 30 s"
  doc=$(sed -n 's|^Documentation=.*file://\([^ ]*\).*|\1|p' "$unit")
  [ "$doc" = "$prefix/share/doc/orvel-suite/Nimbrel.md" ] || fail "$unit: Documentation names $doc"
  [ -f "$(inTree "$doc")" ] || fail "$unit names documentation that is not installed: $doc"

  # Handler lines: every quoted path is an installed file of the prefix.
  for handler in "$config"/Pirrow/*.ini; do
    while IFS= read -r path; do
      [ -e "$(inTree "$path")" ] || fail "$handler names $path, which is not installed"
      case "$path" in "$prefix/lib/orvel/"*) ;; *) fail "$handler names $path outside $prefix/lib/orvel" ;; esac
    done < <(grep -o '"[^"]*"' "$handler" | tr -d '"')
  done
  [ "$(grep -o '"[^"]*"' "$config/Pirrow/OvPtpipStorage.ini" | wc -l)" -eq 2 ] ||
    fail "the storage server's handler line names no program and plug-in"

  # Menu entries: valid, and their command is an installed program (quoted where it holds blanks).
  entries=("$(inTree "$prefix/share/applications")"/*.desktop)
  [ "${#entries[@]}" -eq 2 ] || fail "menu entries: ${entries[*]}"
  for entry in "${entries[@]}"; do
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    case "$exec_line" in
      \"*) program=${exec_line#\"}; program=${program%%\"*} ;;
      *) program=${exec_line%% *} ;;
    esac
    installedProgram "$entry" "$program"
  done

  for file in ptpsock-cameras.d/README OvtTarrow3.conf; do
    [ -f "$config/$file" ] || fail "no $file in $config"
  done
  if grep -rIl -- "$build" "$tree" >"$work/named-build"; then
    fail "installed files name the build: $(cat "$work/named-build")"
  fi
  if [ "$configured" != "$prefix" ] && grep -rIlF -- "$configured/" "$tree" >"$work/named-configured"; then
    fail "installed files name the configured prefix $configured: $(cat "$work/named-configured")"
  fi
done

# The unit of the tree whose daemon lies where the unit says, and whose manual page man finds there.
MANPATH=$work/one/share/man systemd-analyze verify "$work/one/lib/systemd/system/nimbrel.service" ||
  fail "systemd-analyze verify"
echo "two prefixes: units, handler lines and menu entries name their own places"
