#!/usr/bin/env bash
# The Windows installer as a shop runs it, under Wine: made by CPack with NSIS from the Windows
# build, installed silently (/S), the programs run from where it put them, the Start-menu shortcut
# "Halvercott desk" checked for what it starts, the books the desk makes there kept, and the
# uninstaller run silently: the programs and shortcut gone, the books left in place.
# Run by scripts/windows.sh once the Windows build is made, with its WINEPREFIX.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${WINEPREFIX:?is the Wine prefix of the Windows build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "installer: $*" >&2; exit 1; }

cpack -G NSIS --config build/windows-x64/CPackConfig.cmake -B "$work/out" > "$work/cpack.log" 2>&1 \
  || { tail -20 "$work/cpack.log" >&2; fail "cpack could not make the installer"; }
installer=$(ls "$work"/out/halvercott-*-win64.exe)
drive=$WINEPREFIX/drive_c
rm -rf "$drive/Program Files/Halvercott"
wine "$installer" /S
wineserver -w
program="$drive/Program Files/Halvercott"
for file in bin/halvercott-books.exe bin/halvercott-verify.exe doc/README.md doc/gst.md \
    Uninstall.exe; do
  [ -f "$program/$file" ] || fail "$file is not in Program Files\\Halvercott"
done
version=$(wine "$program/bin/halvercott-books.exe" --version | tr -d '\r')
[ "$version" = "halvercott-books 0.1.0" ] || fail "the installed tool says: $version"

# The shortcut, for all users as the installer runs with an administrator's rights: the books
# tool, and the books in the shared documents folder opened with the desk in the browser.
shortcut=$(find "$drive" -name 'Halvercott desk.lnk' -path '*Start Menu/Programs/Halvercott/*')
[ -n "$shortcut" ] || fail "no Start-menu shortcut \"Halvercott desk\""
# A shortcut keeps its target as the folders of its path, one by one, and its working folder.
words=$(strings -el "$shortcut")
grep -qx 'halvercott-books.exe' <<< "$words" && grep -qxF 'C:\Program Files\Halvercott' <<< "$words" \
  || fail "the shortcut does not start the installed books tool: $words"
grep -qF '"C:\users\Public\Documents\Halvercott\shop.books" serve --open' <<< "$words" \
  || fail "the shortcut does not open the desk on the shop's books: $words"
books="$drive/users/Public/Documents/Halvercott"
[ -d "$books" ] || fail "the books' folder was not made"

# What the shortcut starts, on the port of a socket held open so that it stops at once: the books
# made, then the desk refused its port. The books stay through the uninstaller.
python3 - "$program/bin/halvercott-books.exe" <<'PY'
import socket, subprocess, sys
with socket.socket() as taken:
    taken.bind(("127.0.0.1", 0))
    taken.listen()
    done = subprocess.run(["wine", sys.argv[1], r"C:\users\Public\Documents\Halvercott\shop.books",
                           "serve", "--open", "--port", str(taken.getsockname()[1])],
                          capture_output=True, text=True)
assert done.returncode == 1 and done.stdout.startswith("new books in "), done
PY
[ -f "$books/shop.books" ] || fail "the desk's first start made no books"
before=$(sha256sum < "$books/shop.books")
wine "$program/Uninstall.exe" /S
wineserver -w
[ ! -e "$program/bin/halvercott-books.exe" ] || fail "the uninstaller left the books tool"
[ -z "$(find "$drive" -name 'Halvercott desk.lnk')" ] || fail "the uninstaller left the shortcut"
[ "$(sha256sum < "$books/shop.books")" = "$before" ] || fail "the uninstaller touched the books"
rm -rf "$books"
echo "installer under Wine: installed silently into Program Files with the shortcut \"Halvercott" \
  "desk\" on the shared documents' books; its tool runs and makes the books; the uninstaller" \
  "removes the programs and shortcut and leaves the books"
