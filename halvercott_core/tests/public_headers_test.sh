#!/usr/bin/env bash
# The public headers hold the interface alone: each one compiles on its own, and includes
# nothing but standard headers and other public headers (no platform header, nothing internal).
#   public_headers_test.sh COMPILER INCLUDE-DIR
set -euo pipefail
cxx=$1
include=$2
status=0
for path in $(cd "$include" && find halvercott -name '*.hpp' | sort); do
  others=$(grep -E '^[[:space:]]*#[[:space:]]*include' "$include/$path" \
    | grep -vE '^#include (<[a-z_0-9]+>|"halvercott/[a-z_0-9/]+\.hpp")$' || true)
  if [ -n "$others" ]; then
    echo "$path includes more than standard and public headers: $others"
    status=1
  fi
  if ! echo "#include \"$path\"" | "$cxx" -std=c++2b -fsyntax-only -I "$include" -x c++ -; then
    echo "$path does not compile on its own"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "every public header stands alone on standard headers"
exit "$status"
