#!/usr/bin/env bash
# SQLite for the Windows build, from Debian's own source package of the very version the Linux
# build links (libsqlite3-dev's), fetched and unpacked with Debian's patches by
# debian_source.sh; SQLite's own tool writes the amalgamation, and MinGW-w64 compiles it with
# the flags Debian builds its library with, into a static library. Nothing of SQLite is kept in
# the repository.
#
# Prints the folder holding include/sqlite3.h and lib/libsqlite3.a. Built once per version: a
# later run finds it and prints the folder at once.
#
#   scripts/windows_sqlite.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dev.sh install dpkg-dev tcl g++-mingw-w64-x86-64-posix libsqlite3-dev > /dev/null

NAME=sqlite DEV_PACKAGE=libsqlite3-dev
# shellcheck source=windows_dependency.sh
source scripts/windows_dependency.sh
mkdir -p "$work/amalgamation"
(cd "$work/amalgamation" && step "configuring the amalgamation" ../source/configure \
  --disable-tcl && step "writing the amalgamation" make sqlite3.c)
# Debian's compile flags for its libsqlite3 (debian/rules), so the two libraries agree.
flags=$(sed -n '/^export CFLAGS += -O2/,/^$/p' "$work/source/debian/rules" \
  | grep -o -- '-DSQLITE_[A-Z0-9_]*\(=[0-9]*\)\?' | tr '\n' ' ')
case "$flags" in *SQLITE_THREADSAFE=1*) ;; *)
  echo "windows_sqlite.sh: Debian's flags for SQLite not found in debian/rules" >&2; exit 1 ;;
esac
mkdir -p "$out/include" "$out/lib"
# shellcheck disable=SC2086  # the flags are words
step "compiling SQLite for Windows" x86_64-w64-mingw32-gcc-posix -O2 -fno-strict-aliasing $flags \
  -c "$work/amalgamation/sqlite3.c" -o "$work/sqlite3.obj"
step "archiving SQLite" x86_64-w64-mingw32-ar rcs "$out/lib/libsqlite3.a" \
  "$work/sqlite3.obj"
cp "$work/amalgamation/sqlite3.h" "$out/include/"
echo "$package $version, amalgamated and compiled with: $flags" > "$out/done"
rm -rf "$work"
echo "$out"
