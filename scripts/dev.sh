#!/usr/bin/env bash
# One entry point for building, running and testing the node.
#
#   scripts/dev.sh run                build the executable and run it
#   scripts/dev.sh test [PRESET]      build everything and run every test (default preset), or
#                                     the same suite in the asan, tsan or clang build
#   scripts/dev.sh format             reformat the sources in place
#   scripts/dev.sh format-check       fail when a source file is not formatted
#
# Installs the Debian packages the build needs when they are missing (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

base_packages=(cmake ninja-build g++ libssl-dev libgtest-dev libgmock-dev libbenchmark-dev strace
  clang-format)
clang_packages=(clang-19 libclang-rt-19-dev nlohmann-json3-dev)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  # One package-list update per checkout is enough; later installs reuse it.
  if [ ! -e build/.apt-lists-updated ]; then
    "${sudo[@]}" apt-get update -q >&2
    mkdir -p build && touch build/.apt-lists-updated
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

build() {  # build PRESET [TARGET...]
  local preset=$1
  shift
  cmake --preset "$preset"
  cmake --build --preset "$preset" "${@/#/--target=}"
}

sources() { git ls-files -co --exclude-standard -- '*.cpp' '*.hpp'; }

case "${1:-}" in
  run)
    ensure_packages "${base_packages[@]}"
    build default halvercott >&2  # standard output carries the node's report alone
    exec build/default/app_desktop/halvercott
    ;;
  test)
    preset=${2:-default}
    ensure_packages "${base_packages[@]}"
    case "$preset" in clang | fuzz) ensure_packages "${clang_packages[@]}" ;; esac
    build "$preset"
    ctest --preset "$preset"
    ;;
  packages)  # what the other commands need, installed up front
    ensure_packages "${base_packages[@]}" "${clang_packages[@]}"
    ;;
  install)  # further Debian packages by name, for the measuring scripts
    shift
    ensure_packages "$@"
    ;;
  format)
    ensure_packages clang-format
    sources | xargs clang-format -i
    ;;
  format-check)
    ensure_packages clang-format
    sources | xargs clang-format --dry-run --Werror
    ;;
  *)
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
