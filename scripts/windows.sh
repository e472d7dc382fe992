#!/usr/bin/env bash
# Cross-builds the node and its tests for 64-bit Windows with MinGW-w64, runs the unit tests
# under Wine, and checks the report of halvercott.exe the way the Linux process test does:
# exit status 0, nothing on standard error, 33 lines, the same bytes as the Linux build's report
# but for the voucher id's seconds and the head hash, with standard output on a file and on a
# pipe. Also checks that a full device is reported. Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dev.sh install cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64

cmake --preset windows-x64
cmake --build --preset windows-x64
cmake --preset default > /dev/null
cmake --build --preset default --target halvercott > /dev/null  # the reference report

export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows-x64/wineprefix"
wineboot --init > /dev/null 2>&1 || true  # creates the prefix once, so later runs say nothing
ctest --preset windows-x64

exe=build/windows-x64/app_desktop/halvercott.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
wine "$exe" extra arguments > "$work/out" 2> "$work/err" || status=$?
mask() {
  sed -E -e 's/^(\[ERP\] Auto-generated balanced Sales Voucher \(VCH-SALES-)[1-9][0-9]{9}(\) in 0\.4ms!)$/\1<seconds>\2/' \
    -e 's/^(\[AUDIT\] Head Hash: )[0-9a-f]{64}$/\1<hash>/'
}
fail() { echo "halvercott.exe: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -s "$work/err" ] || fail "wrote to standard error: $(cat "$work/err")"
[ "$(wc -l < "$work/out")" -eq 33 ] || fail "printed $(wc -l < "$work/out") lines, not 33"
! grep -q $'\r' "$work/out" || fail "wrote a carriage return"
build/default/app_desktop/halvercott | mask > "$work/expected"
mask < "$work/out" | diff -u "$work/expected" - || fail "report differs from the Linux build's"
grep -qE '^\[ERP\] .*VCH-SALES-[1-9][0-9]{9}\)' "$work/out" || fail "voucher line out of form"
status=0
wine "$exe" 2> "$work/err" | cat > "$work/piped" || status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/err" ] || fail "through a pipe: exit status $status, $(cat "$work/err")"
mask < "$work/piped" | diff -u "$work/expected" - || fail "report through a pipe differs"
grep -qE '^\[AUDIT\] Head Hash: [0-9a-f]{64}$' "$work/out" || fail "head hash out of form"

status=0
wine "$exe" > /dev/full 2> "$work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status on a full device, not 1"
grep -q '^halvercott: cannot write to standard output: ' "$work/err" || fail "full device not reported"
echo "halvercott.exe under Wine: 33 lines as on Linux to a file and a pipe, nothing on standard error, exit 0; full device reported"
