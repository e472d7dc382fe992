#!/usr/bin/env bash
# What including each public header costs a consumer: the lines the preprocessor hands the
# compiler (blank lines and line markers dropped) for `#include "halvercott/..."` alone, against
# the same for the standard headers that the header and the public headers it includes name.
# Prints a Markdown table; docs/headers.md shows it.
#   scripts/header_sizes.sh [COMPILER]
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${1:-g++}
include=halvercott_core/include

lines_of() {  # source text on standard input: preprocessed lines that are not blank
  "$cxx" -std=c++2b -E -P -I "$include" -x c++ - | grep -cv '^[[:space:]]*$'
}
standard_headers() {  # header: the <...> headers it and its public includes name, one a line
  local header=$1 seen=" " queue=("$1") h
  while [ ${#queue[@]} -gt 0 ]; do
    h=${queue[0]}
    queue=("${queue[@]:1}")
    case "$seen" in *" $h "*) continue ;; esac
    seen+="$h "
    grep -oE '^#include <[^>]+>' "$include/$h" | sed -E 's/#include <(.*)>/\1/'
    while read -r inner; do queue+=("$inner"); done \
      < <(grep -oE '^#include "halvercott/[^"]+"' "$include/$h" | sed -E 's/#include "(.*)"/\1/')
  done | sort -u
}

echo "| header | lines | its standard headers alone | ratio |"
echo "|---|---:|---:|---:|"
for path in $(cd "$include" && find halvercott -name '*.hpp' | sort); do
  own=$(echo "#include \"$path\"" | lines_of)
  std=$(standard_headers "$path" | sed 's/.*/#include <&>/' | lines_of)
  awk -v h="$path" -v a="$own" -v b="$std" 'BEGIN { printf "| `%s` | %d | %d | %.2f |\n", h, a, b, a / b }'
done
