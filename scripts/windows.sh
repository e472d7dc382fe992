#!/usr/bin/env bash
# Cross-builds the node, the books tool and their tests for 64-bit Windows with MinGW-w64 (SQLite
# from Debian's source package, Ed25519 from Debian's MinGW libgcrypt), runs the tests under
# Wine, and checks the report of halvercott.exe the way the Linux process test does:
# exit status 0, nothing on standard error, 33 lines, the same bytes as the Linux build's report
# but for the voucher id's seconds and the head hash, with standard output on a file and on a
# pipe. Also checks that a full device is reported, and that halvercott-verify.exe says what the
# Linux build's halvercott-verify says of the same exports, with the same status; and makes the
# Windows installer and runs it, and its uninstaller, silently. Installs the Debian packages it
# needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dev.sh install cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64 \
  nlohmann-json3-dev libkainjow-mustache-dev libgcrypt-mingw-w64-dev postgresql chromium chromium-driver python3-selenium \
  nsis

# SQLite, OpenSSL (for libpq's TLS), libpq and cpp-httplib from Debian's source packages of the
# Linux build's versions, each made once into the tree.
sqlite=$(scripts/windows_sqlite.sh)
openssl=$(scripts/windows_openssl.sh)
libpq=$(scripts/windows_libpq.sh "$openssl")
httplib=$(scripts/windows_httplib.sh)
cmake --preset windows-x64 -DSQLite3_INCLUDE_DIR="$sqlite/include" \
  -DSQLite3_LIBRARY="$sqlite/lib/libsqlite3.a" -DPostgreSQL_INCLUDE_DIR="$libpq/include" \
  -DPostgreSQL_LIBRARY="$libpq/lib/libpq.a" -DHALVERCOTT_WINDOWS_OPENSSL_DIR="$openssl" \
  -DHALVERCOTT_HTTPLIB_INCLUDE_DIR="$httplib/include" > /dev/null
cmake --build --preset windows-x64
cmake --preset default > /dev/null
# The reference report, and the Linux tool and an export to check the Windows tool against.
cmake --build --preset default --target halvercott halvercott-verify halvercott-books \
  halvercott_export_sample > /dev/null

export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows-x64/wineprefix"
wineboot --init > /dev/null 2>&1 || true  # creates the prefix once, so later runs say nothing
# Lets the new prefix's setup finish before the tests start processes of their own: a death
# test run while it was still settling once ended the whole test program.
wineserver -w || true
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

verify_exe=build/windows-x64/halvercott_core/halvercott-verify.exe
verify_linux=build/default/halvercott_core/halvercott-verify
build/default/halvercott_core/bench/halvercott_export_sample 2000 > "$work/export"
sed '1000s/"index":999,/"index":9999,/' "$work/export" > "$work/broken"
head -c 100 "$work/export" > "$work/not-export"
anchor=$("$verify_linux" "$work/export" \
  | sed -E 's/^verified ([0-9]+) leaves, head ([0-9a-f]{64}), root [0-9a-f]{64}$/\1:\2/')
[[ "$anchor" =~ ^2000:[0-9a-f]{64}$ ]] || fail "the Linux tool's line gave no anchor: $anchor"
same_as_linux() {  # arguments...: status, standard output and standard error as on Linux
  local status=0 linux_status=0
  wine "$verify_exe" "$@" > "$work/verify.out" 2> "$work/verify.err" || status=$?
  "$verify_linux" "$@" > "$work/linux.out" 2> "$work/linux.err" || linux_status=$?
  [ "$status" -eq "$linux_status" ] || fail "halvercott-verify.exe $*: status $status, not $linux_status"
  cmp -s "$work/verify.out" "$work/linux.out" || fail "halvercott-verify.exe $*: $(cat "$work/verify.out")"
  sed "s|$verify_exe|halvercott-verify|" "$work/verify.err" | cmp -s - "$work/linux.err" \
    || fail "halvercott-verify.exe $*: $(cat "$work/verify.err")"
}
same_as_linux "$work/export"
same_as_linux --anchor "$anchor" "$work/export"
same_as_linux --anchor "2001:${anchor#*:}" "$work/export"
same_as_linux "$work/broken"
same_as_linux "$work/not-export"
"$verify_linux" inclusion 700 "$work/export" > "$work/proof"
same_as_linux inclusion 700 "$work/export"
same_as_linux consistency 1500 "$work/export"
same_as_linux proof "$work/proof"
sed 's/"index":700/"index":701/' "$work/proof" > "$work/forged"
same_as_linux proof "$work/forged"
same_as_linux --version
same_as_linux --help
same_as_linux --anchor
# A signed checkpoint (the fuzz corpus's, with the verifier key of the key that signed it),
# verified by both with libgcrypt's Ed25519 on Windows and libcrypto's on Linux, and refused by
# both under another key or with a byte of its signature changed.
note=halvercott_core/fuzz/corpus/signed_note/checkpoint
vkey=shop.example/branch_mum_01+b510f9f4+AaL6L0o1W6LpB6UwCenjfK3fesfmagi6B2MfVTBys/JM
"$verify_linux" checkpoint "$note" --vkey "$vkey" > /dev/null || fail "the Linux tool refuses $note"
same_as_linux checkpoint "$note" --vkey "$vkey"
same_as_linux checkpoint "$note" --vkey "${vkey%?}A"
sed 's/fh0t5/fh0t6/' "$note" > "$work/spoilt-note"
same_as_linux checkpoint "$work/spoilt-note" --vkey "$vkey"
status=0
wine "$verify_exe" - < "$work/export" > "$work/verify.out" || status=$?
[ "$status" -eq 0 ] && cmp -s "$work/verify.out" <("$verify_linux" - < "$work/export") \
  || fail "halvercott-verify.exe on standard input: status $status"
echo "halvercott-verify.exe under Wine: the same output and status as on Linux for a good, a broken" \
  "and a cut export, anchors, standard input, proofs written and checked, --help and --version;" \
  "checkpoints verified and refused alike"

# The books tool: a shop's day on both, each platform's store opened by the other's tool, each
# platform's checkpoints verified by the other's verifier.
scripts/windows_books.sh

# The installer made by NSIS, installed and uninstalled silently.
scripts/windows_installer.sh

# The desk served by halvercott-books.exe under Wine, driven by Debian's headless Chromium: a day
# entered by keyboard through its forms and read back by the tool, and its refusals of requests
# without the session, the form's token or the desk's Host. Stopped with Ctrl-C, as Wine hands a
# console program an interrupt.
wrapper=$PWD/build/windows-x64/halvercott-books-under-wine
printf '#!/bin/sh\nexec wine %s "$@"\n' "$PWD/build/windows-x64/halvercott_core/halvercott-books.exe" \
  > "$wrapper"
chmod +x "$wrapper"
HALVERCOTT_DESK_STOP=INT /usr/bin/python3 halvercott_core/tests/desk_test.py "$wrapper" "" \
  -k keyboard -k without_the_session
