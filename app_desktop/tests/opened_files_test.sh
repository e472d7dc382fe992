#!/usr/bin/env bash
# The node reads no files and no settings of its own, nor do its libraries on its behalf.
# Runs the executable under strace, with OPENSSL_CONF naming a configuration file, and fails if
# the process opens anything but its shared libraries (none when it is linked statically) and
# what the C++ runtime reads to count processors.
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'openssl_conf = node_must_not_read_this\n' > "$work/openssl.cnf"
OPENSSL_CONF="$work/openssl.cnf" strace -f -qq -e trace=open,openat,openat2,creat,exit_group \
  -o "$work/trace" "$exe" > "$work/out"

grep -q 'exit_group(0)' "$work/trace" || { echo "strace did not see the run end: the check saw nothing"; exit 1; }
grep -q '^\[AUDIT\] Head Hash: [0-9a-f]\{64\}$' "$work/out" \
  || { echo "the run chained no event, so no digest was computed"; cat "$work/out"; exit 1; }

unexpected=$(grep -v 'exit_group' "$work/trace" | grep -oE '"[^"]*"' | tr -d '"' | grep -vE \
  -e '^/etc/ld\.so\.(cache|preload)$' \
  -e '\.so(\.[0-9]+)*$' \
  -e '^/sys/devices/system/cpu/(online|possible)$' || true)
if [ -n "$unexpected" ]; then
  echo "the run opened files it must not read:"
  echo "$unexpected"
  exit 1
fi
echo "opened only shared libraries and the processor count"
