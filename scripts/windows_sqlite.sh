#!/usr/bin/env bash
# SQLite for the Windows build, from Debian's own source package of the very version the Linux
# build links (libsqlite3-dev's): apt fetches it through a deb-src list of this machine's own
# suites, kept under the build tree, so the download is checked against the archive's signed
# indexes; dpkg-source unpacks it with Debian's patches; SQLite's own tool writes the
# amalgamation, and MinGW-w64 compiles it with the flags Debian builds its library with, into
# a static library. Nothing of SQLite is kept in the repository.
#
# Prints the folder holding include/sqlite3.h and lib/libsqlite3.a. Built once per version: a
# later run finds it and prints the folder at once.
#
#   scripts/windows_sqlite.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dev.sh install dpkg-dev tcl g++-mingw-w64-x86-64-posix libsqlite3-dev > /dev/null

version=$(dpkg-query -W -f='${source:Version}' libsqlite3-dev)
package=$(dpkg-query -W -f='${source:Package}' libsqlite3-dev)
root=$PWD/build/windows-deps
out=$root/sqlite-$version
if [ -f "$out/done" ]; then
  echo "$out"
  exit 0
fi
rm -rf "$out" "$root/apt" "$root/sqlite-work"
mkdir -p "$root/apt/sources.list.d" "$root/apt/lists/partial" "$root/apt/cache/archives/partial" \
  "$root/sqlite-work"
# The machine's own Debian suites, as source entries, and apt kept inside the build tree.
found=0
for list in /etc/apt/sources.list.d/*.sources; do
  [ -e "$list" ] || continue
  grep -q '^URIs: .*debian' "$list" || continue
  sed 's/^Types: deb$/Types: deb-src/' "$list" > "$root/apt/sources.list.d/$(basename "$list")"
  found=1
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list > "$root/apt/sources.list"
  [ -s "$root/apt/sources.list" ] && found=1
fi
[ "$found" = 1 ] || { echo "windows_sqlite.sh: no Debian suite in /etc/apt to fetch from" >&2; exit 1; }
apt=(apt-get -q -o "Dir::Etc::SourceList=$root/apt/sources.list"
  -o "Dir::Etc::SourceParts=$root/apt/sources.list.d" -o "Dir::State::Lists=$root/apt/lists"
  -o "Dir::Cache=$root/apt/cache" -o "APT::Sandbox::User=root")
touch "$root/apt/sources.list"
log=$root/sqlite-work/build.log
step() {  # what, command...: runs it with its output in the log; on failure shows the log's end
  local what=$1
  shift
  "$@" >> "$log" 2>&1 || { echo "windows_sqlite.sh: $what failed; the end of $log:" >&2
                           tail -20 "$log" >&2; exit 1; }
}
step "reading the source lists" "${apt[@]}" update
(cd "$root/sqlite-work" && step "fetching $package $version" "${apt[@]}" source --download-only \
  "$package=$version")
(cd "$root/sqlite-work" && step "unpacking $package $version" dpkg-source -x \
  "${package}_${version#*:}.dsc" source)
mkdir -p "$root/sqlite-work/amalgamation"
(cd "$root/sqlite-work/amalgamation" && step "configuring the amalgamation" ../source/configure \
  --disable-tcl && step "writing the amalgamation" make sqlite3.c)
# Debian's compile flags for its libsqlite3 (debian/rules), so the two libraries agree.
flags=$(sed -n '/^export CFLAGS += -O2/,/^$/p' "$root/sqlite-work/source/debian/rules" \
  | grep -o -- '-DSQLITE_[A-Z0-9_]*\(=[0-9]*\)\?' | tr '\n' ' ')
case "$flags" in *SQLITE_THREADSAFE=1*) ;; *)
  echo "windows_sqlite.sh: Debian's flags for SQLite not found in debian/rules" >&2; exit 1 ;;
esac
mkdir -p "$out/include" "$out/lib"
# shellcheck disable=SC2086  # the flags are words
step "compiling SQLite for Windows" x86_64-w64-mingw32-gcc-posix -O2 -fno-strict-aliasing $flags \
  -c "$root/sqlite-work/amalgamation/sqlite3.c" -o "$root/sqlite-work/sqlite3.obj"
step "archiving SQLite" x86_64-w64-mingw32-ar rcs "$out/lib/libsqlite3.a" \
  "$root/sqlite-work/sqlite3.obj"
cp "$root/sqlite-work/amalgamation/sqlite3.h" "$out/include/"
echo "$package $version, amalgamated and compiled with: $flags" > "$out/done"
rm -rf "$root/sqlite-work" "$root/apt"
echo "$out"
