#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60) from its seed corpus, on a scratch copy so the
# repository's seeds stay as they are. Prints each target's executions and time; an input that
# fails a check is kept as build/fuzz/crash-*.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/dev.sh packages
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in to_json post_voucher audit_spine audit_export merkle_proof audit_proof; do
  mkdir -p "$scratch/$name"
  echo "== ${name}_fuzzer for ${seconds}s"
  build/fuzz/halvercott_core/fuzz/${name}_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$scratch/$name" "halvercott_core/fuzz/corpus/$name" \
    > "$scratch/$name.log" 2>&1 || { tail -40 "$scratch/$name.log"; exit 1; }
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$scratch/$name.log"
done
