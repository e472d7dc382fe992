# Sourced by the scripts that build a library for the Windows build from Debian's source package
# of the version the Linux build links: with NAME (the library's folder name) and DEV_PACKAGE
# (the Linux build's -dev package) set, sets `package`, `version`, `out` (the library's folder
# under build/windows-deps) and `work` (an empty folder to build in, with the source unpacked in
# $work/source), and `step`, which runs a command with its output in $work/build.log. When the
# library of that version was built already, prints its folder and exits.
version=$(dpkg-query -W -f='${source:Version}' "$DEV_PACKAGE")
package=$(dpkg-query -W -f='${source:Package}' "$DEV_PACKAGE")
out=$PWD/build/windows-deps/$NAME-$version
if [ -f "$out/done" ]; then
  echo "$out"
  exit 0
fi
work=$PWD/build/windows-deps/$NAME-work
rm -rf "$out" "$work"
mkdir -p "$work"
step() {  # what, command...: runs it with its output in the log; on failure shows the log's end
  local what=$1
  shift
  "$@" >> "$work/build.log" 2>&1 || { echo "$NAME for Windows: $what failed; the end of" \
    "$work/build.log:" >&2; tail -20 "$work/build.log" >&2; exit 1; }
}
scripts/debian_source.sh "$package" "$version" "$work/source"
