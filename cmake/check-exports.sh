#!/usr/bin/env bash
# Checks the dynamic symbols a shared library defines against a list of rules:
#   require NAME   a function or object of that name (parameters aside) is exported
#   allow ERE      every exported (demangled) symbol matches one allow rule
#   forbid ERE     no exported symbol matches
# Every library also exports nothing for tests, and a SONAME, where it has one, carries its
# version (libName.so.N).
# Symbols that the sanitizers and the fuzz build's coverage instrumentation add are not ours and
# are skipped.
set -euo pipefail
library=$1
rules=$2

symbols=$(nm -D --defined-only -C "$library" | cut -d' ' -f3- |
          grep -Ev '^(__asan|__odr_asan|__ubsan|__sancov|__(start|stop)___sancov_|__lsan|_init$|_fini$|_edata$|_end$|__bss_start$)' |
          sort -u)
status=0
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
if [ -n "$soname" ] && ! [[ "$soname" =~ \.so\.[0-9]+$ ]]; then
  echo "SONAME without a version: $soname"; status=1
fi
if grep -E -e 'ForTesting' <<<"$symbols"; then
  echo "^ for tests only"; status=1
fi
names=$(sed -E 's/\(.*$//' <<<"$symbols")

while read -r kind pattern; do
  case "$kind" in
    require)
      if ! grep -qF -x -e "$pattern" <<<"$names"; then
        echo "missing export: $pattern"; status=1
      fi ;;
    forbid)
      if grep -E -e "$pattern" <<<"$symbols"; then
        echo "^ leaked (matches forbid $pattern)"; status=1
      fi ;;
  esac
done < <(grep -Ev '^\s*(#|$)' "$rules")

allow=$(awk '$1 == "allow" { sub(/^allow[ \t]+/, ""); print }' "$rules")
# One grep over every symbol: a grep per symbol took a minute for the larger libraries.
unexpected=$(grep -vE -f <(printf '%s\n' "$allow") <<<"$symbols" || true)
while IFS= read -r symbol; do
  [ -z "$symbol" ] && continue
  echo "unexpected export: $symbol"; status=1
done <<<"$unexpected"

exit $status
