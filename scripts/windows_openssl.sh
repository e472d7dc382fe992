#!/usr/bin/env bash
# OpenSSL for the Windows build, its libssl and libcrypto alone, from Debian's own source package
# of the version the Linux build links (libssl-dev's), fetched and unpacked with Debian's patches
# by debian_source.sh, configured for MinGW-w64 as static libraries without its programs, tests,
# engines or the algorithms and protocols a TLS client of today does not use: what libpq needs to
# reach head office encrypted, its server's certificate verified. Nothing of OpenSSL is kept in
# the repository.
#
# Prints the folder holding include/ (openssl/*.h) and lib/ (libssl.a, libcrypto.a). Built once
# per version: a later run prints the folder at once.
#
#   scripts/windows_openssl.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dev.sh install dpkg-dev g++-mingw-w64-x86-64-posix libssl-dev perl make > /dev/null
# The archive keeps an OpenSSL's source only while it is the newest of its suite (security
# updates replace it): an older one installed is brought to the archive's first, so that the
# Linux build and the Windows one are of one version.
installed=$(dpkg-query -W -f='${Version}' libssl-dev)
candidate=$(apt-cache policy libssl-dev | sed -n 's/^  Candidate: //p')
if [ -n "$candidate" ] && [ "$installed" != "$candidate" ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --only-upgrade \
    libssl-dev libssl3 openssl >> build/apt.log 2>&1 \
    || { echo "windows_openssl.sh: bringing OpenSSL to $candidate failed (build/apt.log)" >&2
         exit 1; }
fi

NAME=openssl DEV_PACKAGE=libssl-dev
# shellcheck source=windows_dependency.sh
source scripts/windows_dependency.sh
cd "$work/source"
step "configuring OpenSSL for Windows" env CC=gcc-posix ./Configure mingw64 \
  --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$out" --libdir=lib --openssldir="$out/ssl" \
  no-shared no-tests no-engine no-dso no-module no-legacy no-deprecated no-comp \
  no-ssl3 no-dtls no-srp no-psk no-gost no-idea no-seed no-camellia no-aria no-sm2 no-sm3 \
  no-sm4 no-whirlpool no-mdc2 no-rc2 no-rc4 no-rc5 no-md4 no-bf no-cast no-des no-cms no-ts \
  no-ui-console no-autoload-config
step "building OpenSSL's libraries" make -j"$(nproc)" build_libs
step "installing OpenSSL's headers and libraries" make install_dev
echo "$package $version: OpenSSL for Windows" > "$out/done"
cd /
rm -rf "$work"
echo "$out"
