#!/usr/bin/env bash
# Fetches Debian's source package PACKAGE at VERSION and unpacks it, with Debian's patches, into
# DEST: apt fetches it through a deb-src list of this machine's own Debian suites, kept in a
# folder of its own beside DEST, so the download is checked against the archive's signed
# indexes, and dpkg-source checks the files against the package's description as it unpacks.
#
#   scripts/debian_source.sh PACKAGE VERSION DEST
set -euo pipefail
package=$1 version=$2 dest=$3
work=$(dirname "$dest")/apt-$package
rm -rf "$work" "$dest"
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
found=0
for list in /etc/apt/sources.list.d/*.sources; do
  [ -e "$list" ] || continue
  grep -q '^URIs: .*debian' "$list" || continue
  sed 's/^Types: deb$/Types: deb-src/' "$list" > "$work/sources.list.d/$(basename "$list")"
  found=1
done
touch "$work/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list > "$work/sources.list"
  [ -s "$work/sources.list" ] && found=1
fi
[ "$found" = 1 ] || { echo "debian_source.sh: no Debian suite in /etc/apt to fetch from" >&2; exit 1; }
apt=(apt-get -q -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=$work/sources.list.d" -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache" -o "APT::Sandbox::User=root")
log=$work/fetch.log
{ "${apt[@]}" update && (cd "$work/src" && "${apt[@]}" source --download-only "$package=$version") \
  && (cd "$work/src" && dpkg-source -x "${package}_${version#*:}.dsc" "$dest"); } > "$log" 2>&1 \
  || { echo "debian_source.sh: fetching $package $version failed; the end of $log:" >&2
       tail -20 "$log" >&2; exit 1; }
rm -rf "$work"
