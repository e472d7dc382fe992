#!/usr/bin/env bash
# cpp-httplib for the Windows build's desk: the one header of Debian's own source package of the
# version the Linux build links (libcpp-httplib-dev's), fetched and unpacked with Debian's patches
# by debian_source.sh; on Windows it is compiled into the tool, header-only. Nothing of it is
# kept in the repository.
#
# Prints the folder holding include/httplib.h. Made once per version.
#
#   scripts/windows_httplib.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dev.sh install dpkg-dev libcpp-httplib-dev > /dev/null

NAME=httplib DEV_PACKAGE=libcpp-httplib-dev
# shellcheck source=windows_dependency.sh
source scripts/windows_dependency.sh
mkdir -p "$out/include"
cp "$work/source/httplib.h" "$out/include/"
echo "$package $version: its header" > "$out/done"
rm -rf "$work"
echo "$out"
