#!/usr/bin/env bash
# libpq for the Windows build, PostgreSQL's client library alone, from Debian's own source
# package of the version the Linux build links (libpq-dev's), fetched and unpacked with Debian's
# patches by debian_source.sh, configured for MinGW-w64 with TLS from OPENSSL (the folder
# windows_openssl.sh prints) and without the other optional libraries (compression, locale,
# Kerberos, LDAP), and built as static libraries with the parts of PostgreSQL it needs. Nothing
# of PostgreSQL is kept in the repository.
#
# Prints the folder holding include/ (libpq-fe.h and what it includes) and lib/ (libpq.a,
# libpgcommon.a, libpgport.a). Built once per version of it and of OpenSSL: a later run prints
# the folder at once.
#
#   scripts/windows_libpq.sh OPENSSL
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dev.sh install dpkg-dev g++-mingw-w64-x86-64-posix libpq-dev > /dev/null

openssl=$1
[ -f "$openssl/lib/libssl.a" ] || { echo "windows_libpq.sh: no OpenSSL for Windows in $openssl" >&2; exit 2; }
NAME=libpq-$(basename "$openssl") DEV_PACKAGE=libpq-dev
# shellcheck source=windows_dependency.sh
source scripts/windows_dependency.sh
mkdir -p "$work/build"
cd "$work/build"
step "configuring PostgreSQL for Windows" ../source/configure --host=x86_64-w64-mingw32 \
  --without-readline --without-icu --without-zlib --with-openssl --without-lz4 \
  --without-zstd --without-gssapi --without-ldap CC=x86_64-w64-mingw32-gcc-posix \
  CPPFLAGS="-I$openssl/include" LDFLAGS="-L$openssl/lib" \
  LIBS="-lws2_32 -lgdi32 -lcrypt32 -luser32 -ladvapi32"
jobs=$(nproc)
step "writing PostgreSQL's headers" make -C src/include
step "building PostgreSQL's common code" make -C src/common -j"$jobs"
step "building PostgreSQL's portability code" make -C src/port -j"$jobs"
step "building libpq" make -C src/interfaces/libpq -j"$jobs"
mkdir -p "$out/include" "$out/lib"
cp ../source/src/interfaces/libpq/libpq-fe.h src/include/pg_config_ext.h \
  ../source/src/include/postgres_ext.h "$out/include/"
# On Windows PostgreSQL's libpq.a is the DLL's import library: the static library is made from
# libpq's own objects, so that the tools need no DLL beside them; but for its stand-in for the
# POSIX threads the toolchain's own library (winpthreads) provides.
objects=()
for object in src/interfaces/libpq/*.o; do
  [ "$(basename "$object")" = pthread-win32.o ] || objects+=("$object")
done
step "archiving libpq" x86_64-w64-mingw32-ar rcs "$out/lib/libpq.a" "${objects[@]}"
cp src/common/libpgcommon_shlib.a "$out/lib/libpgcommon.a"
cp src/port/libpgport_shlib.a "$out/lib/libpgport.a"
echo "$package $version: libpq for Windows" > "$out/done"
cd /
rm -rf "$work"
echo "$out"
