#!/usr/bin/env bash
# Times the whole run of halvercott as a process against minimal_report, a program that only
# writes a report of the same 33 lines: wall time over many runs (hyperfine) and peak resident
# memory (GNU time). Also shows what the dynamic loader spends on each.
#   scripts/measure_run.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/dev.sh packages
command -v hyperfine > /dev/null || scripts/dev.sh install hyperfine
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" --target halvercott minimal_report > /dev/null
node=build/$preset/app_desktop/halvercott
minimal=build/$preset/app_desktop/minimal_report

cmp <("$minimal" | wc -lc) <("$node" | wc -lc) || echo "note: the two reports differ in size"
hyperfine -N --warmup 50 --runs 1000 --export-markdown /dev/stdout "$minimal" "$node" 2> /dev/null \
  | grep -v '^$'
for exe in "$minimal" "$node"; do
  peak=$( { /usr/bin/time -f '%M' "$exe" > /dev/null; } 2>&1 )
  echo "peak resident memory of $(basename "$exe"): ${peak} KiB"
done
for exe in "$minimal" "$node"; do
  echo "shared libraries of $(basename "$exe"): $(ldd "$exe" | grep -c '=>')"
  LD_DEBUG=statistics "$exe" 2>&1 > /dev/null | grep -E 'total startup time|relocations' | sed 's/^ *[0-9]*: */  /'
done
