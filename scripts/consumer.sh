#!/usr/bin/env bash
# Builds examples/consumer against this checkout the ways another project can use the library,
# and runs it each time:
#   1. installed with `cmake --install` and found with find_package, asking for the audit and
#      store components, the program's code in a shared library of its own;
#   2. included with add_subdirectory, and 3. with FetchContent (SOURCE_DIR), the program
#      compiled with strict warnings of its own and the library's headers as system headers.
# Each build is a separate CMake project that asks for nothing but the library. Then checks what
# must fail at configure time: a component that was not built, and an audit export or a book
# store asked for without what it needs. Last, the node configured the plain way with sanitizer flags in
# CMAKE_CXX_FLAGS builds, links and runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
libraries_only=(-DHALVERCOTT_BUILD_NODE=OFF -DHALVERCOTT_BUILD_TESTS=OFF
  -DHALVERCOTT_BUILD_BENCHMARKS=OFF -DHALVERCOTT_BUILD_EXAMPLES=OFF)
strict=(-DEMBED_LEDGER_STRICT=ON)
expected_line="posted VCH-SALES-42; cash 118000 paisa; 1 leaf, chain intact; receipt: no such account"

step() { echo "== consumer: $*"; }
quiet() {  # log command...: runs the command with its output in the log, shown on failure
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { tail -40 "$log"; exit 1; }
}
run_consumer() {  # build-dir
  quiet "$1.log" cmake --build "$1"
  local out
  out=$("$1/embed_ledger")
  echo "$out"
  [ "$out" = "$expected_line" ] || { echo "consumer: unexpected output" >&2; exit 1; }
}
system_headers() {  # build-dir: the consumer sees the library's headers as system headers
  local commands
  commands=$(ninja -C "$1" -t commands embed_ledger_code)
  grep -q -- "-isystem $source/halvercott_core/include" <<< "$commands" \
    || { echo "consumer: the library's headers are not system headers in $1" >&2; exit 1; }
}
refused() {  # log expected-message cmake-arguments...: the configuration must fail saying so
  local log=$1 message=$2
  shift 2
  if cmake "$@" > "$log" 2>&1; then
    echo "consumer: configuring succeeded, but should have failed with: $message" >&2
    exit 1
  fi
  local said
  said=$(tr -s ' \n' '  ' < "$log")
  grep -qF -- "$message" <<< "$said" \
    || { tail -20 "$log"; echo "consumer: no \"$message\"" >&2; exit 1; }
  echo "refused as it should be: $message"
}

step "installed package, with the audit and store components, through a shared library"
quiet "$work/library.log" cmake -S . -B "$work/library" "${generator[@]}" "${libraries_only[@]}"
quiet "$work/library-build.log" cmake --build "$work/library"
quiet "$work/library-install.log" cmake --install "$work/library" --prefix "$work/prefix"
quiet "$work/package-configure.log" cmake -S examples/consumer -B "$work/package" \
  "${generator[@]}" -DCMAKE_PREFIX_PATH="$work/prefix" "-DHALVERCOTT_COMPONENTS=audit;store" \
  -DEMBED_LEDGER_SHARED=ON
run_consumer "$work/package"
libraries=$(ldd "$work/package/embed_ledger")  # (grep -q in a pipe could cut ldd off)
grep -q libembed_ledger_code <<< "$libraries" \
  || { echo "consumer: the program does not use its shared library" >&2; exit 1; }

step "add_subdirectory, strict warnings"
quiet "$work/subdirectory-configure.log" cmake -S examples/consumer -B "$work/subdirectory" \
  "${generator[@]}" "${strict[@]}" -DHALVERCOTT_USE=subdirectory -DHALVERCOTT_SOURCE_DIR="$source"
run_consumer "$work/subdirectory"
system_headers "$work/subdirectory"

step "FetchContent, strict warnings"
quiet "$work/fetchcontent-configure.log" cmake -S examples/consumer -B "$work/fetchcontent" \
  "${generator[@]}" "${strict[@]}" -DHALVERCOTT_USE=fetchcontent -DHALVERCOTT_SOURCE_DIR="$source"
run_consumer "$work/fetchcontent"
system_headers "$work/fetchcontent"

step "what must be refused at configure time"
quiet "$work/core-only.log" cmake -S . -B "$work/core-only" "${generator[@]}" \
  "${libraries_only[@]}" -DHALVERCOTT_BUILD_AUDIT_EXPORT=OFF
quiet "$work/core-only-build.log" cmake --build "$work/core-only"
quiet "$work/core-only-install.log" cmake --install "$work/core-only" --prefix "$work/core-prefix"
refused "$work/no-audit.log" "was built without the component(s) asked for: audit" \
  -S examples/consumer -B "$work/no-audit" "${generator[@]}" \
  -DCMAKE_PREFIX_PATH="$work/core-prefix" -DHALVERCOTT_COMPONENTS=audit
refused "$work/no-parser.log" "HALVERCOTT_BUILD_AUDIT_EXPORT is ON, but nlohmann-json" \
  -S examples/consumer -B "$work/no-parser" "${generator[@]}" -DHALVERCOTT_USE=fetchcontent \
  -DHALVERCOTT_SOURCE_DIR="$source" -DHALVERCOTT_BUILD_AUDIT_EXPORT=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=TRUE
refused "$work/no-sqlite.log" "HALVERCOTT_BUILD_STORE is ON, but SQLite 3" \
  -S examples/consumer -B "$work/no-sqlite" "${generator[@]}" -DHALVERCOTT_USE=fetchcontent \
  -DHALVERCOTT_SOURCE_DIR="$source" -DHALVERCOTT_BUILD_STORE=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=TRUE

step "the node configured the plain way with sanitizers in CMAKE_CXX_FLAGS"
quiet "$work/plain-asan.log" cmake -S . -B "$work/plain-asan" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVERCOTT_BUILD_TESTS=OFF \
  -DHALVERCOTT_BUILD_BENCHMARKS=OFF -DHALVERCOTT_BUILD_EXAMPLES=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
quiet "$work/plain-asan-build.log" cmake --build "$work/plain-asan" --target halvercott
libraries=$(ldd "$work/plain-asan/app_desktop/halvercott")
grep -q libasan <<< "$libraries" \
  || { echo "consumer: the plain configuration dropped the sanitizer" >&2; exit 1; }
lines=$("$work/plain-asan/app_desktop/halvercott" 2> "$work/plain-asan.err" | wc -l)
[ "$lines" -eq 33 ] && [ ! -s "$work/plain-asan.err" ] \
  || { cat "$work/plain-asan.err"; echo "consumer: the sanitized node printed $lines lines" >&2; exit 1; }
echo "the node under AddressSanitizer: 33 lines, nothing on standard error"
