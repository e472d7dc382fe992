#!/usr/bin/env bash
# Builds examples/consumer against this checkout the three ways another project can use the
# core library, and runs it each time:
#   1. installed with `cmake --install` into a temporary prefix and found with find_package;
#   2. included with add_subdirectory;
#   3. included with FetchContent (SOURCE_DIR).
# Each build is a separate CMake project that asks for nothing but the library.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=(-G Ninja -DCMAKE_BUILD_TYPE=Release)

step() { echo "== consumer: $*"; }
run_consumer() {  # build-dir
  cmake --build "$1" > "$1.log" 2>&1 || { tail -40 "$1.log"; exit 1; }
  "$1/embed_ledger"
}

step "installed package"
cmake -S . -B "$work/library" "${generator[@]}" -DHALVERCOTT_BUILD_NODE=OFF \
  -DHALVERCOTT_BUILD_TESTS=OFF -DHALVERCOTT_BUILD_BENCHMARKS=OFF -DHALVERCOTT_BUILD_EXAMPLES=OFF \
  > "$work/library.log"
cmake --build "$work/library" >> "$work/library.log" 2>&1 || { tail -40 "$work/library.log"; exit 1; }
cmake --install "$work/library" --prefix "$work/prefix" >> "$work/library.log"
cmake -S examples/consumer -B "$work/package" "${generator[@]}" \
  -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
run_consumer "$work/package"

step "add_subdirectory"
cmake -S examples/consumer -B "$work/subdirectory" "${generator[@]}" \
  -DHALVERCOTT_USE=subdirectory -DHALVERCOTT_SOURCE_DIR="$source" > /dev/null
run_consumer "$work/subdirectory"

step "FetchContent"
cmake -S examples/consumer -B "$work/fetchcontent" "${generator[@]}" \
  -DHALVERCOTT_USE=fetchcontent -DHALVERCOTT_SOURCE_DIR="$source" > /dev/null
run_consumer "$work/fetchcontent"
