#!/usr/bin/env bash
# Times the whole run of halvercott as a process against minimal_report, a program that only
# writes a report of the same 33 lines: wall time over many runs (hyperfine, mean ± standard
# deviation and range) and peak resident memory (GNU time, lowest and highest of 50 runs each),
# with the ratios. Also shows what the dynamic loader does for each. The node is linked statically,
# as the Quick start builds it, in build/measure (or as the preset given links it).
#   scripts/measure_run.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dev.sh packages
command -v hyperfine > /dev/null || scripts/dev.sh install hyperfine
if [ $# -gt 0 ]; then
  dir=build/$1
  cmake --preset "$1" > /dev/null
else
  dir=build/measure
  cmake --preset default -B "$dir" -DHALVERCOTT_STATIC_NODE=ON > /dev/null
fi
cmake --build "$dir" --target halvercott minimal_report > /dev/null
node=$dir/app_desktop/halvercott
minimal=$dir/app_desktop/minimal_report

cmp <("$minimal" | wc -lc) <("$node" | wc -lc) || echo "note: the two reports differ in size"
hyperfine -N --warmup 50 --runs 1000 --export-json "build/measure_run.json" \
  --export-markdown /dev/stdout "$minimal" "$node" 2> /dev/null | grep -v '^$'
python3 - "build/measure_run.json" <<'PY'
import json, sys
runs = {r["command"].rsplit("/", 1)[-1]: r for r in json.load(open(sys.argv[1]))["results"]}
m, n = runs["minimal_report"]["mean"], runs["halvercott"]["mean"]
print(f"wall time: halvercott / minimal_report = {n / m:.2f}")
PY
peaks() {  # exe: lowest and highest peak resident memory in KiB over 50 runs
  for _ in $(seq 50); do { /usr/bin/time -f '%M' "$1" > /dev/null; } 2>&1; done | sort -n \
    | sed -n '1p;$p' | paste -sd' '
}
read -r min_low min_high < <(peaks "$minimal")
read -r node_low node_high < <(peaks "$node")
echo "peak resident memory, KiB (lowest highest of 50): minimal_report $min_low $min_high," \
  "halvercott $node_low $node_high"
awk -v a="$node_low" -v b="$min_low" -v c="$node_high" -v d="$min_high" \
  'BEGIN { printf "peak memory: halvercott / minimal_report = %.2f (lowest), %.2f (highest)\n", a / b, c / d }'
for exe in "$minimal" "$node"; do
  echo "shared libraries of $(basename "$exe"): $(ldd "$exe" 2> /dev/null | grep -c '=>' || true)"
  LD_DEBUG=statistics "$exe" 2>&1 > /dev/null | grep -E 'total startup time|relocations' \
    | sed 's/^ *[0-9]*: */  /' || true
done
