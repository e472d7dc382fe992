#!/usr/bin/env bash
# Checks that every module of the core library includes only the modules docs/architecture.md
# lets it (the table between its "layers" markers): each #include of "halvercott/M/..." or
# "M/..." in halvercott_core/src/X/ or halvercott_core/include/halvercott/X/ must name X itself,
# base (a top-level "halvercott/*.hpp"), or a module X may include. Prints each include against
# the table and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed
while IFS='|' read -r _ module _ may _; do
  module=$(echo "$module" | tr -d ' ')
  [[ -z "$module" || "$module" == module || "$module" == ---* ]] && continue
  allowed[$module]=" $(echo "$may" | tr -d ' ' | tr ',' ' ') "
done < <(sed -n '/<!-- layers:/,/<!-- end of layers -->/p' docs/architecture.md | grep '^|')

modules=" ${!allowed[*]} "
failed=0
check() {  # FILE MODULE
  local file=$1 module=$2 target
  while read -r target; do
    [[ "$target" == "$module" || "$modules" != *" $target "* ]] && continue
    if [[ "${allowed[$module]}" != *" $target "* ]]; then
      echo "layers: $file includes $target, which $module may not include"
      failed=1
    fi
  done < <(sed -n 's|^#include "\(halvercott/\)\{0,1\}\([a-z_]*\)/.*|\2|p' "$file")
}
for dir in halvercott_core/src/*/ halvercott_core/include/halvercott/*/; do
  module=$(basename "$dir")
  if [[ "$modules" != *" $module "* ]]; then
    echo "layers: $dir is no module of docs/architecture.md"
    failed=1
    continue
  fi
  for file in "$dir"*; do check "$file" "$module"; done
done
# The base headers include nothing of the modules.
for file in halvercott_core/include/halvercott/*.hpp; do check "$file" base; done
if ((failed)); then exit 1; fi
echo "layers: every include stands with the table of docs/architecture.md"
