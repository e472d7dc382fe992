#!/usr/bin/env bash
# One entry point for building, running and testing the node.
#
#   scripts/dev.sh run                build the executable and run it: the report alone
#   scripts/dev.sh test [PRESET]      build everything and run every test (default preset), or
#                                     the same suite in the asan, tsan or clang build
#   scripts/dev.sh format             reformat the sources in place
#   scripts/dev.sh format-check       fail when a source file is not formatted
#
# Build output goes to a log under build/; when a step fails, the script names it and shows the
# end of its log. Installs the Debian packages a command needs when they are missing (as root,
# or through sudo); without apt-get it names what is missing and builds with what is there.
set -euo pipefail
cd "$(dirname "$0")/.."

node_packages=(cmake ninja-build g++ libssl-dev)
test_packages=("${node_packages[@]}" libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsqlite3-dev sqlite3 libpq-dev postgresql strace clang-format
  dpkg-dev python3-jsonschema libcpp-httplib-dev libkainjow-mustache-dev chromium chromium-driver python3-selenium)
clang_packages=(clang-19 libclang-rt-19-dev)

ensure_packages() {
  local missing=() p
  if ! command -v dpkg-query > /dev/null; then
    echo "dev.sh: not a Debian system; make sure these (or your system's equivalents) are" \
      "installed: $*" >&2
    return 0
  fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get > /dev/null; then
    echo "dev.sh: missing packages ${missing[*]}; no apt-get to install them, building with" \
      "what this machine has" >&2
    return 0
  fi
  echo "dev.sh: installing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  mkdir -p build
  # One package-list update per checkout is enough; later installs reuse it.
  if [ ! -e build/.apt-lists-updated ]; then
    "${sudo[@]}" apt-get update -q > build/apt.log 2>&1 || { tail -20 build/apt.log >&2; exit 1; }
    touch build/.apt-lists-updated
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}" >> build/apt.log 2>&1 \
    || { echo "dev.sh: installing packages failed; the end of build/apt.log:" >&2
         tail -20 build/apt.log >&2; exit 1; }
}

# Runs a build step with its output in build/PRESET.log; on failure says which step failed and
# shows the end of the log.
quietly() {  # log step-name command...
  local log=$1 name=$2
  shift 2
  if ! "$@" >> "$log" 2>&1; then
    echo "dev.sh: $name failed; the end of $log:" >&2
    tail -40 "$log" >&2
    exit 1
  fi
}

build() {  # build PRESET [TARGET...]
  local preset=$1
  shift
  mkdir -p build
  local log=build/$preset.log
  : > "$log"
  quietly "$log" "configuring ($preset)" cmake --preset "$preset"
  quietly "$log" "building ($preset)" cmake --build --preset "$preset" "${@/#/--target=}"
}

# ctest's own report without a line for each passing test: the failures with their output,
# then the summary.
run_tests() {  # PRESET
  ctest --preset "$1" 2>&1 | sed -E \
    -e '/^ *Start +[0-9]+: /d' \
    -e '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$/d'
}

sources() { git ls-files -co --exclude-standard -- '*.cpp' '*.hpp'; }

case "${1:-}" in
  run)
    ensure_packages "${node_packages[@]}"
    build node halvercott
    exec build/node/app_desktop/halvercott
    ;;
  test)
    preset=${2:-default}
    ensure_packages "${test_packages[@]}"
    case "$preset" in clang | fuzz) ensure_packages "${clang_packages[@]}" ;; esac
    build "$preset"
    run_tests "$preset"
    ;;
  packages)  # what the other commands need, installed up front
    ensure_packages "${test_packages[@]}" "${clang_packages[@]}"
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
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
